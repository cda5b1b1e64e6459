// Layout of the two dialog template forms: header, menu, class, caption, font, then DWORD-aligned items.
#include "winlib/CDialogTemplate.h"
#include <cstring>

namespace
{
// Offsets of the style words: DLGTEMPLATE starts with style and extended style; DLGTEMPLATEEX with its version,
// signature and help id, then extended style and style.
const size_t kExSignatureOffset = 2;
const size_t kExExStyleOffset = 8;
const size_t kExStyleOffset = 12;

// Copies the bytes, since a caller's template need not be DWORD-aligned in memory.
DWORD ReadDword(const void* base, size_t offset)
{
    DWORD v;
    memcpy(&v, (const BYTE*)base + offset, sizeof(v));
    return v;
}

void WriteDword(void* base, size_t offset, DWORD v)
{
    memcpy((BYTE*)base + offset, &v, sizeof(v));
}

// Low word first, which is how a DWORD lies in little-endian memory.
void PutDword(std::vector<WORD>& b, DWORD v)
{
    b.push_back(LOWORD(v));
    b.push_back(HIWORD(v));
}

void PutString(std::vector<WORD>& b, const std::wstring& s)
{
    for (wchar_t c : s)
        b.push_back((WORD)c);
    b.push_back(0);
}

void AlignDword(std::vector<WORD>& b)
{
    // Counted in words from the buffer's start, so an odd count means the next byte offset is 2
    // past a DWORD boundary.
    if (b.size() % 2)
        b.push_back(0);
}
}

void CDialogTemplate::SetFont(WORD points, LPCWSTR face, WORD weight, BYTE italic, BYTE charset)
{
    m_HasFont = true;
    m_Points = points;
    m_Face = face ? face : L"";
    m_Weight = weight;
    m_Italic = italic;
    m_Charset = charset;
}

void CDialogTemplate::AddControl(LPCWSTR className, LPCWSTR text, DWORD id, DWORD style, short x, short y,
                                 short cx, short cy, DWORD exStyle)
{
    Control c = {className ? className : L"", text ? text : L"", id, style, exStyle, x, y, cx, cy};
    m_Controls.push_back(c);
}

const DLGTEMPLATE* CDialogTemplate::Get()
{
    // Rebuilt from the fields on each call, so changes written into the returned memory, for
    // example with the static SetStyle, are lost at the next Get.
    Build();
    return (const DLGTEMPLATE*)m_Buffer.data();
}

void CDialogTemplate::Build()
{
    std::vector<WORD>& b = m_Buffer;
    b.clear();
    // The style bit must agree with the font fields written below: the system reads a size and
    // face only when DS_SETFONT is set, and a mismatch would shift every later item.
    DWORD style = m_HasFont ? (m_Style | DS_SETFONT) : (m_Style & ~DS_SETFONT);
    WORD count = (WORD)m_Controls.size();
    if (m_Extended)
    {
        b.push_back(1);      // version
        b.push_back(0xFFFF); // signature
        PutDword(b, 0);      // help id
        PutDword(b, m_ExStyle);
        PutDword(b, style);
    }
    else
    {
        PutDword(b, style);
        PutDword(b, m_ExStyle);
    }
    b.push_back(count);
    b.push_back((WORD)m_X);
    b.push_back((WORD)m_Y);
    b.push_back((WORD)m_Cx);
    b.push_back((WORD)m_Cy);
    b.push_back(0); // no menu
    b.push_back(0); // the default dialog class
    PutString(b, m_Caption);
    if (m_HasFont)
    {
        b.push_back(m_Points);
        if (m_Extended)
        {
            b.push_back(m_Weight);
            // Two bytes share one word, italic low and character set high: italic 1 with character
            // set 1 gives 0x0101.
            b.push_back((WORD)(m_Italic | (m_Charset << 8)));
        }
        PutString(b, m_Face);
    }
    for (const Control& c : m_Controls)
    {
        // Each item must start on a DWORD boundary, but the strings before it have any length. In
        // the plain form without a font, the caption "A" ends the header at 13 words, padded here
        // to 14.
        AlignDword(b);
        if (m_Extended)
        {
            PutDword(b, 0); // help id
            PutDword(b, c.exStyle);
            PutDword(b, c.style);
        }
        else
        {
            PutDword(b, c.style);
            PutDword(b, c.exStyle);
        }
        b.push_back((WORD)c.x);
        b.push_back((WORD)c.y);
        b.push_back((WORD)c.cx);
        b.push_back((WORD)c.cy);
        // The id is a DWORD in the extended form but a WORD in the plain one, where -1 becomes
        // 0xFFFF.
        if (m_Extended)
            PutDword(b, c.id);
        else
            b.push_back((WORD)c.id);
        PutString(b, c.className);
        PutString(b, c.text);
        b.push_back(0); // no creation data
    }
}

bool CDialogTemplate::IsExtended(const void* dialogTemplate)
{
    WORD version, signature;
    memcpy(&version, dialogTemplate, sizeof(version));
    memcpy(&signature, (const BYTE*)dialogTemplate + kExSignatureOffset, sizeof(signature));
    // A plain template begins with its style, so for that form these two words are the style's low
    // and high halves; only a style of 0xFFFF0001 would pass as extended.
    return version == 1 && signature == 0xFFFF;
}

DWORD CDialogTemplate::GetStyle(const void* dialogTemplate)
{
    return ReadDword(dialogTemplate, IsExtended(dialogTemplate) ? kExStyleOffset : 0);
}

void CDialogTemplate::SetStyle(void* dialogTemplate, DWORD style)
{
    // Changes the style word alone: switching DS_SETFONT here neither adds nor removes the font
    // fields that the bit announces.
    WriteDword(dialogTemplate, IsExtended(dialogTemplate) ? kExStyleOffset : 0, style);
}

DWORD CDialogTemplate::GetExStyle(const void* dialogTemplate)
{
    return ReadDword(dialogTemplate, IsExtended(dialogTemplate) ? kExExStyleOffset : 4);
}

void CDialogTemplate::SetExStyle(void* dialogTemplate, DWORD exStyle)
{
    WriteDword(dialogTemplate, IsExtended(dialogTemplate) ? kExExStyleOffset : 4, exStyle);
}

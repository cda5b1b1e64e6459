// Found-items store: the formats it needs, answered from the signature database.
#include "engine/found/CFoundItems.h"

#include <string.h>
#include <wchar.h>

#include "engine/scan/CSignatureList.h"

namespace
{
// Copies at most capacity - 1 characters of a text and terminates it.
void CopyBounded(wchar_t* out, size_t capacity, const std::wstring& text, size_t length)
{
    if (length > text.size())
        length = text.size();
    if (length > capacity - 1)
        length = capacity - 1;
    memcpy(out, text.c_str(), length * sizeof(wchar_t));
    out[length] = 0;
}

// The record's first extension, trimmed of the separators, blanks, stars and dots that
// extension lists carry ("*.jpg"): it ends the made-up name of a scan find, which becomes a file
// name when recovered. Read without touching the record, whose own extension buffer the user
// interface may be using while the analysis threads call this.
void FirstExtension(const std::wstring& extensions, wchar_t* out, size_t capacity)
{
    size_t separator = extensions.find_first_of(L";,");
    if (separator == std::wstring::npos || separator == 0)
        separator = extensions.size();
    const wchar_t* trim = L",; *.";
    size_t begin = 0;
    while (begin < separator && wcschr(trim, extensions[begin]))
        ++begin;
    size_t end = separator;
    while (end > begin && wcschr(trim, extensions[end - 1]))
        --end;
    CopyBounded(out, capacity, extensions.substr(begin, end - begin), end - begin);
}

int Fill(const CSignature* record, CFoundItemFormat* out)
{
    if (!record || !out)
        return 0;
    out->Id = (int)record->Id;
    out->GroupId = (int)record->GroupId;
    out->SearchEnable = record->SearchEnable ? 1 : 0;
    out->View = record->View ? 1 : 0;
    CopyBounded(out->Prefix, sizeof(out->Prefix) / sizeof(wchar_t), record->Prefix, record->Prefix.size());
    FirstExtension(record->FileExtensions, out->Extension, sizeof(out->Extension) / sizeof(wchar_t));
    return 1;
}

class CSignatureFormats : public IFoundItemFormats
{
public:
    int ForItem(CFoundItem* item, CFoundItemFormat* out)
    {
        if (!g_pSignatures || !item || (item->Flags & FIF_VOLUME))
            return 0;
        return Fill(g_pSignatures->FindForItem(item), out);
    }

    int ById(int formatId, CFoundItemFormat* out)
    {
        if (!g_pSignatures || formatId == 0)
            return 0;
        return Fill(g_pSignatures->FindById(formatId), out);
    }

    int GroupTitle(int groupId, wchar_t* out, int capacity)
    {
        if (!g_pSignatures || !out || capacity <= 0)
            return 0;
        const CSignature* group = g_pSignatures->FindGroup(groupId);
        if (!group)
            return 0;
        CopyBounded(out, (size_t)capacity, group->Title, group->Title.size());
        return 1;
    }
};

CSignatureFormats g_SignatureFormats;
}

IFoundItemFormats* GetSignatureFormats()
{
    return &g_SignatureFormats;
}

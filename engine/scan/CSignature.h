// One file-format record: identity, texts, size defaults, switches and patterns, with its registry form.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>
#include <mutex>
#include <string>
#include <vector>

#include "engine/scan/CSignatureStamp.h"

class CSignatureList;

// Highest record id the found items can carry (CFoundItem::FormatId is a signed 16-bit field).
#define SIGNATURE_ID_MAX 32767
// Pattern values "Signature01" to "Signature99".
#define SIGNATURE_PATTERNS_MAX 99

// The hexadecimal reader of the pattern grammar: upper-cases, skips one leading "0X", then
// accumulates 0-9/A-F in 32 bits up to the first other character (no digit gives 0).
int HexToInt(const wchar_t* text);

class CSignature
{
public:
    uint32_t Id;
    uint32_t GroupId;
    uint32_t SearchEnable;
    uint32_t View;
    uint32_t ShowFilesThisType;
    uint32_t GroupFlag;
    uint32_t DefaultSize;       // KB
    uint32_t SearchOrder;
    HICON Icon;
    int ImageIndex;
    uint32_t SizeChoice;
    wchar_t FirstExtension[100];
    std::wstring Title;
    std::wstring Description;
    std::wstring FileExtensions;
    std::wstring Prefix;
    std::wstring LastUpdate;
    std::wstring Group;
    uint32_t InternalProcessing;
    uint32_t Enable;

    CSignature();
    ~CSignature();
    CSignature(const CSignature&) = delete;
    CSignature& operator=(const CSignature&) = delete;

    // Every field to its default; the stamps are kept.
    void Reset();

    // Fills the record from the subkey `name` of the open "Signatures" key. 0, or E_FAIL without a name.
    HRESULT LoadFromRegistry(HKEY signaturesKey, const wchar_t* name);
    // Writes the values (never the patterns) under programKey\Signatures\%.5d in HKCU; 1, or 0
    // when the key cannot be opened or created. Null programKey: the application's key.
    int SaveToRegistry(const wchar_t* programKey = nullptr) const;

    // Stamps. The scan worker reads them while the user interface adds and removes them, so
    // every change goes through these calls, which hold the record's lock.
    CSignatureStamp* ParsePattern(const wchar_t* text);
    CSignatureStamp* AddStamp(uint32_t type, const uint8_t* buffer, int32_t offset, uint32_t length,
                              uint16_t repeat);
    void AppendStamp(CSignatureStamp* stamp);
    // Takes the stamp out of the list and frees it; 1 when there was one at that index.
    int RemoveStamp(size_t index);
    CSignatureStamp* GetStamp(size_t index) const;
    size_t StampCount() const;
    // Call after the bytes or the length of a stamp were changed in place (the pattern editor),
    // so the scan's lookup tables are made again from the new bytes.
    void StampsChanged();

    // 1 when any stamp matches the sector (first match wins), 0 otherwise or without stamps.
    int Matches(const uint8_t* sector, size_t available) const;

    // With a value other than -1 stores it as GroupFlag; returns GroupFlag.
    uint32_t IsGroup(int value);
    // Title in a buffer of 1,024 characters (cut to 1,023), one buffer per thread, overwritten by the next call.
    const wchar_t* GetTitle() const;
    // The first extension of FileExtensions, trimmed, in FirstExtension (at most 99 characters).
    const wchar_t* GetDefaultExtension();

    // The list that holds the record (set by CSignatureList::Add), told when stamps change.
    CSignatureList* Owner;

private:
    friend class CSignatureMatcher;
    std::vector<CSignatureStamp*> Stamps;
    mutable std::mutex m_stampsLock;
};

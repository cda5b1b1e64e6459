// The file-format database: every signature record from the registry, its groups and extension map.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/scan/CSignature.h"
#include "engine/scan/CSignatureMatcher.h"

struct CFoundItem;

// Group ids come from the computer object's id counter (low 32 bits), so group folders never
// meet the ids of volume nodes; a private counter stands in while there is no computer object.
extern int64_t (*g_pfnSignatureNextId)();
// Where the list's own log lines go (g_pLog by default; tests catch them here).
extern void (*g_pfnSignatureLog)(const wchar_t* line);

class CSignatureList
{
public:
    CSignatureList();
    ~CSignatureList();
    CSignatureList(const CSignatureList&) = delete;
    CSignatureList& operator=(const CSignatureList&) = delete;

    std::vector<CSignature*> Signatures;                       // owned, registry order
    std::vector<CSignature*> Groups;                           // owned group records, first appearance order
    std::vector<std::pair<std::wstring, CSignature*>> Extensions; // upper-case, no dot, insertion order
    std::wstring ProgramKey;                                   // key the records were loaded from

    // Reads every record under HKCU\programKey\Signatures (null: the application's key), then
    // builds the groups and the extension map. Records with ids above SIGNATURE_ID_MAX are refused
    // with a log line. Returns 0.
    int LoadAll(const wchar_t* programKey = nullptr);
    // Takes ownership; sets the record's icon and owner.
    void Add(CSignature* record);
    CSignature* AddGroup(int id, const wchar_t* name);
    void BuildGroups();
    void BuildExtensionMap();
    void AddExtension(const std::wstring& extension, CSignature* record);

    CSignature* FindById(int id) const;
    CSignature* FindGroup(int groupId) const;
    CSignature* FindByExtension(const wchar_t* extension) const;
    // The record of a found item: by its format id, else by its name's extension (then the item
    // carries that record's id from now on). Null when none.
    CSignature* FindForItem(CFoundItem* item) const;
    // Saves every record's values; the last record's result, 1 for an empty list.
    int SaveAll() const;

    // The scan's test of one sector: the records with SearchEnable set that match it, in list
    // order, into hits (at most maxHits); returns how many. Safe while the user interface edits stamps.
    int MatchSector(const uint8_t* sector, size_t available, CSignature** hits, int maxHits) const;
    // Makes the scan's tables again from the records' current stamps (called by the records).
    void RebuildMatcher();

private:
    std::atomic<const CSignatureMatcher*> m_matcher;
    // Tables the scan worker may still be reading; released with the list.
    std::vector<std::unique_ptr<const CSignatureMatcher>> m_retired;
    std::vector<std::unique_ptr<CSignature>> m_retiredGroups;
    std::unordered_map<std::wstring, size_t> m_extensionIndex;
    std::mutex m_buildLock;
    bool m_loading;
};

extern CSignatureList* g_pSignatures;

// The file-format database: every signature record from the registry, its groups and extension map.
#include "engine/scan/CSignatureList.h"
#include "engine/found/CFoundItem.h"
#include "engine/base/EngineHost.h"
#include "engine/device/IVolumeOwner.h"

#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

#include "engine/base/CLog.h"

// Loads file-format records from the registry, owns them, and answers look-ups by id, group,
// extension, found item and sector. LoadAll reads the records first and then derives the groups,
// the extension map and the matcher from them, so a later change to a record's group or extensions
// shows only after BuildGroups or BuildExtensionMap runs again. Adding a record outside a load
// rebuilds the matcher at once. Sector tests read the matcher through an atomic pointer without a
// lock, which is why replaced tables are kept, not freed.
CSignatureList* g_pSignatures = nullptr;

namespace
{
// Without a computer object (tools, some tests) a counter of our own stands in; it counts down
// from below the computer's start so its ids stay apart from the first ones the computer hands out.
volatile LONGLONG g_fallbackNextId = (LONGLONG)0xFFFFFFFFFFFF0000ull - 0x8000;

// The owner is looked up on each call, so ids switch from the private counter to the computer's as
// soon as one exists. The first fallback id is -98305, whose low 32 bits are 4294868991.
int64_t ComputerNextId()
{
    if (g_pVolumeOwner)
        return g_pVolumeOwner->NextId();
    return ::InterlockedDecrement64(&g_fallbackNextId);
}

void DefaultLog(const wchar_t* line)
{
    if (g_pLog)
        g_pLog->Add(line);
}

// Subkeys read at most: the enumeration of a damaged key must end.
const DWORD kMaxSubkeys = 32767;

std::wstring Upper(const std::wstring& text)
{
    std::wstring out = text;
    if (!out.empty())
        ::CharUpperBuffW(&out[0], (DWORD)out.size());
    return out;
}

bool IsExtensionTrim(wchar_t c)
{
    return c == L',' || c == L';' || c == L' ' || c == L'*' || c == L'.';
}
}

int64_t (*g_pfnSignatureNextId)() = ComputerNextId;
void (*g_pfnSignatureLog)(const wchar_t* line) = DefaultLog;

CSignatureList::CSignatureList() : m_matcher(nullptr), m_loading(false)
{
}

// Only the current tables, records and groups are deleted by hand; the retired ones go with their
// unique_ptr members after this body. No thread may still be in MatchSector by then.
CSignatureList::~CSignatureList()
{
    delete m_matcher.load();
    for (CSignature* record : Signatures)
        delete record;
    for (CSignature* group : Groups)
        delete group;
}

int CSignatureList::LoadAll(const wchar_t* programKey)
{
    if (!programKey)
        programKey = HostRegistryKey();
    ProgramKey = programKey;
    std::wstring path = ProgramKey + L"\\Signatures";
    HKEY key = nullptr;
    // Keeps Add from rebuilding the matcher for every record; one rebuild at the end covers them
    // all. Otherwise each added record would leave another retired set of tables in memory.
    m_loading = true;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS)
    {
        for (DWORD index = 0; index < kMaxSubkeys; ++index)
        {
            wchar_t name[256];
            // Reset on every round, because the call overwrites it with the length of the name it
            // returned.
            DWORD length = 256;
            LONG rc = ::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc != ERROR_SUCCESS)
                continue; // a name longer than 255 characters is not one of ours
            name[length < 256 ? length : 255] = L'\0';
            CSignature* record = new CSignature();
            record->LoadFromRegistry(key, name);
            // Finds carry the id in a signed 16-bit field: a larger id would lose every find.
            if (record->Id > SIGNATURE_ID_MAX)
            {
                wchar_t line[400];
                _snwprintf(line, 399, L"Signature record \"%s\" skipped: its id %u is above %d.", name,
                           record->Id, SIGNATURE_ID_MAX);
                // _snwprintf writes no terminator when the text fills the 399 characters, and a
                // registry name can be up to 255 of them.
                line[399] = L'\0';
                g_pfnSignatureLog(line);
                delete record;
                continue;
            }
            Add(record);
        }
        ::RegCloseKey(key);
    }
    m_loading = false;
    BuildGroups();
    BuildExtensionMap();
    RebuildMatcher();
    return 0;
}

void CSignatureList::Add(CSignature* record)
{
    if (!record)
        return;
    SHFILEINFOW info = {};
    std::wstring path = L".";
    path += record->GetDefaultExtension();
    // SHGFI_USEFILEATTRIBUTES makes the shell go by the extension alone, so no file of that name
    // has to exist.
    if (::SHGetFileInfoW(path.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                         SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
        record->Icon = info.hIcon;
    record->Owner = this;
    Signatures.push_back(record);
    if (!m_loading)
        RebuildMatcher();
}

CSignature* CSignatureList::AddGroup(int id, const wchar_t* name)
{
    CSignature* group = new CSignature();
    // An id of 0 asks for a fresh one from the counter.
    if (id == 0)
        id = (int)(uint32_t)(g_pfnSignatureNextId() & 0xFFFFFFFF);
    group->GroupFlag = 1;
    group->GroupId = (uint32_t)id;
    group->Title = name ? name : L"";
    Groups.push_back(group);
    return group;
}

void CSignatureList::BuildGroups()
{
    // The trees may still hold the old group records: keep them alive with the list.
    for (CSignature* group : Groups)
        m_retiredGroups.emplace_back(group);
    Groups.clear();
    std::vector<std::pair<std::wstring, int>> ids;
    // Seeded so that records of the group "Unknown" get GroupId 0xFFFFFFFF and no group record is
    // made for them. Records with groups "A", "Unknown", "A" therefore produce a single entry in
    // Groups.
    ids.emplace_back(L"Unknown", -1);
    for (CSignature* record : Signatures)
    {
        int id = 0;
        bool found = false;
        for (const auto& entry : ids)
        {
            if (entry.first == record->Group)
            {
                id = entry.second;
                found = true;
                break;
            }
        }
        if (!found)
        {
            id = (int)(uint32_t)(g_pfnSignatureNextId() & 0xFFFFFFFF);
            ids.emplace_back(record->Group, id);
            AddGroup(id, record->Group.c_str());
        }
        record->GroupId = (uint32_t)id;
    }
}

void CSignatureList::BuildExtensionMap()
{
    Extensions.clear();
    m_extensionIndex.clear();
    for (CSignature* record : Signatures)
    {
        std::wstring list = record->FileExtensions;
        while (!list.empty())
        {
            size_t sep = list.find_first_of(L";,");
            if (sep == std::wstring::npos)
            {
                AddExtension(list, record);
                break;
            }
            AddExtension(list.substr(0, sep), record);
            size_t next = sep;
            // Starts on the separator itself, so at least one character is removed and the outer
            // loop ends. With "*.jpg;*.jpeg", "*.jpg" is added first, then ";*." is skipped and
            // "jpeg" is left for the next round.
            while (next < list.size() && IsExtensionTrim(list[next]))
                ++next;
            list.erase(0, next);
        }
    }
}

void CSignatureList::AddExtension(const std::wstring& extension, CSignature* record)
{
    size_t b = 0, e = extension.size();
    while (b < e && IsExtensionTrim(extension[b]))
        ++b;
    while (e > b && IsExtensionTrim(extension[e - 1]))
        --e;
    if (b == e)
        return;
    std::wstring key = Upper(extension.substr(b, e - b));
    // The first record to claim an extension keeps it, so the order of Signatures decides between
    // records that share one.
    if (m_extensionIndex.find(key) != m_extensionIndex.end())
        return;
    // The size is taken before the append, which makes it the index of the entry added next;
    // swapping the two lines would point one past it.
    m_extensionIndex[key] = Extensions.size();
    Extensions.emplace_back(key, record);
}

CSignature* CSignatureList::FindById(int id) const
{
    for (CSignature* record : Signatures)
    {
        if (record->Id == (uint32_t)id)
            return record;
    }
    return nullptr;
}

CSignature* CSignatureList::FindGroup(int groupId) const
{
    for (CSignature* group : Groups)
    {
        if (group->GroupId == (uint32_t)groupId)
            return group;
    }
    return nullptr;
}

CSignature* CSignatureList::FindByExtension(const wchar_t* extension) const
{
    if (!extension || !*extension)
        return nullptr;
    // Case does not matter, but nothing is trimmed here: keys are stored without dots, so "jpg"
    // can be found and ".jpg" cannot.
    auto found = m_extensionIndex.find(Upper(extension));
    return found == m_extensionIndex.end() ? nullptr : Extensions[found->second].second;
}

int CSignatureList::SaveAll() const
{
    int result = 1;
    for (const CSignature* record : Signatures)
        result = record->SaveToRegistry(ProgramKey.empty() ? nullptr : ProgramKey.c_str());
    return result;
}

int CSignatureList::MatchSector(const uint8_t* sector, size_t available, CSignature** hits, int maxHits) const
{
    // The acquire pairs with the exchange in RebuildMatcher, so a thread that sees new tables sees
    // them completely filled. Before the first build the pointer is null and nothing matches.
    const CSignatureMatcher* matcher = m_matcher.load(std::memory_order_acquire);
    return matcher ? matcher->Match(sector, available, hits, maxHits) : 0;
}

void CSignatureList::RebuildMatcher()
{
    // Serialises rebuilds and guards m_retired. Build locks each record's stamps in turn, so a
    // caller must not hold a record's stamp lock here, or it would block on itself.
    std::lock_guard<std::mutex> hold(m_buildLock);
    CSignatureMatcher* fresh = CSignatureMatcher::Build(Signatures);
    if (!fresh)
        return; // no memory: the scan goes on with the tables it has
    const CSignatureMatcher* old = m_matcher.exchange(fresh, std::memory_order_acq_rel);
    // The worker may be inside the old tables right now; they stay until the list goes.
    if (old)
        m_retired.emplace_back(old);
}

CSignature* CSignatureList::FindForItem(CFoundItem* item) const
{
    if (!item)
        return nullptr;
    // A FormatId of 0 means no format is set; an id that no record has falls through to the
    // extension.
    if (item->FormatId != 0)
    {
        CSignature* record = FindById(item->FormatId);
        if (record)
            return record;
    }
    if (!item->Name || (item->Flags & FIF_VOLUME))
        return nullptr;
    // The extension of the name's last component.
    const wchar_t* name = item->Name;
    // Limits the dot search to the last component: for "a.b\readme" it looks in "readme", finds no
    // dot and gives null, not the extension "b\readme".
    const wchar_t* component = name;
    for (const wchar_t* p = name; *p; ++p)
    {
        if (*p == L'\\' || *p == L'/')
            component = p + 1;
    }
    const wchar_t* dot = wcsrchr(component, L'.');
    if (!dot)
        return nullptr;
    const wchar_t* extension = dot;
    // For a name ending in a dot this leaves an empty string, for which FindByExtension returns
    // null.
    while (*extension == L'.')
        ++extension;
    CSignature* record = FindByExtension(extension);
    // Later calls for this item are then answered by id. Ids accepted by LoadAll are at most
    // 32767, so they fit the signed field unchanged.
    if (record)
        item->FormatId = (int16_t)(record->Id & 0xFFFF);
    return record;
}

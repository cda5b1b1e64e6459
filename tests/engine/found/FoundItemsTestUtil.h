// Test helpers for found items: counted heap seams, a format table and a notification recorder.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "engine/found/CFoundItem.h"
#include "engine/found/CFoundItems.h"

// Counts every block the found-item code takes from and gives back to the heap while alive.
class CountedFoundItemHeap
{
public:
    CountedFoundItemHeap();
    ~CountedFoundItemHeap();
    long Allocated() const;
    long Freed() const;
    long Live() const { return Allocated() - Freed(); }
};

// A format table standing in for the signature database.
class FakeFormats : public IFoundItemFormats
{
public:
    struct Entry
    {
        int Id;
        int GroupId;
        int SearchEnable;
        std::wstring Prefix;
        std::wstring Extension;
        int View;
    };
    std::map<int, Entry> ById_;
    std::map<int, std::wstring> Groups;

    void AddFormat(int id, int groupId, int searchEnable, const wchar_t* prefix, const wchar_t* extension,
                   int view = 0);

    int ForItem(CFoundItem* item, CFoundItemFormat* out);
    int ById(int formatId, CFoundItemFormat* out);
    int GroupTitle(int groupId, wchar_t* out, int capacity);
};

struct RecordedChange
{
    CFoundItem* Item;
    int Code;
};

// Collects the change notifications of one store.
class ChangeRecorder
{
public:
    explicit ChangeRecorder(CFoundItems& store);
    ~ChangeRecorder();
    std::vector<RecordedChange> Changes;
    void Clear() { Changes.clear(); }

private:
    static void Sink(void* context, CFoundItem* item, int code);
    CFoundItems& m_store;
};

// A record as a file-system reader hands it over: heap name owned, size and ids set.
CFoundItem MakeWalkEntry(int64_t id, int64_t parentId, uint16_t flags, const wchar_t* name,
                         int64_t offset = 0, int64_t size = 0);

// The 728-byte found-files filter: name mask, dates, deleted-only switch and type mode.
#pragma once

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

struct CFoundItem;
class IFoundItemFormats;

// Length of the name mask in characters, terminator included.
#define FILTER_NAME_MASK_LENGTH 256
// Size of the record in memory and in the registry.
#define FILTER_RECORD_SIZE 728

// Its in-memory form is the stored form, byte for byte; reserved fields are kept as read.
// No virtual functions and nothing but the fields, so the record stays exactly 728 bytes.
class CFilesFilter
{
public:
    uint8_t Reserved0[8];
    uint32_t Reserved8;             // 1
    uint8_t Reserved12[8];
    uint32_t ShowDeletedOnly;       // 1 = only items with FIF_DELETED or FIF_CONTAINS_DELETED
    uint8_t Reserved24[24];
    uint32_t Reserved48;            // 1
    uint32_t NameMaskEnabled;
    uint32_t DateEnabled;
    uint32_t DateByDay;             // compare the creation time as local time
    uint32_t SizeEnabled;           // kept and edited; no size test exists
    uint8_t Reserved68[12];
    uint32_t TypeMode;              // 0 all, 1 known formats only, 2 known formats only when shown
    uint8_t Reserved84[36];
    wchar_t NameMask[FILTER_NAME_MASK_LENGTH];
    FILETIME DateFrom;
    FILETIME DateTo;
    uint8_t Reserved648[8];
    int64_t Reserved656;            // -1
    uint8_t Reserved664[8];
    int64_t Reserved672;            // -1
    uint8_t Reserved680[48];

    CFilesFilter();

    // Reads the stored record (HKCU\<program key>\Filter, unnamed value). Only a REG_BINARY value of
    // exactly 728 bytes is taken; a missing key is created with this (default) record. A null key
    // means the program's key.
    void Load(const wchar_t* programKey = 0);
    // Stores this record; returns 1 (0 when the key cannot be made).
    int Save(const wchar_t* programKey = 0);

    // 1 = hide the item, 0 = show it. Formats for the type mode come from the signature database
    // unless given.
    int IsFilteredOut(CFoundItem* item, IFoundItemFormats* formats = 0);

    // 1 when the name matches the mask: "?" one character, "*" any run, case-sensitive.
    static int MatchMask(const wchar_t* mask, const wchar_t* name);

    void SetDefaults();
};

static_assert(sizeof(CFilesFilter) == FILTER_RECORD_SIZE, "the filter is a 728-byte record");
static_assert(offsetof(CFilesFilter, ShowDeletedOnly) == 20, "ShowDeletedOnly at 20");
static_assert(offsetof(CFilesFilter, NameMaskEnabled) == 52, "NameMaskEnabled at 52");
static_assert(offsetof(CFilesFilter, TypeMode) == 80, "TypeMode at 80");
static_assert(offsetof(CFilesFilter, NameMask) == 120, "NameMask at 120");
static_assert(offsetof(CFilesFilter, DateFrom) == 632, "DateFrom at 632");
static_assert(offsetof(CFilesFilter, Reserved656) == 656, "reserved -1 at 656");
static_assert(offsetof(CFilesFilter, Reserved672) == 672, "reserved -1 at 672");

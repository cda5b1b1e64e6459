// The scan's lookup tables over the signature records: a dispatch on defined sector bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <vector>

class CSignature;

// An immutable snapshot of every record's stamps, compiled to 8-byte masked compares and filed
// under one defined byte of each stamp ("key"): a sector is tested only against the stamps whose
// key byte it holds, so the cost does not grow with the number of records. The result is exactly
// that of testing each record with SearchEnable set, in list order, with CSignature::Matches.
// SearchEnable and the records' ids are read live; the pattern bytes are copies, so the table is
// made again (CSignatureList::RebuildMatcher) whenever a stamp is added, removed or edited.
class CSignatureMatcher
{
public:
    // Compiles the records (kept by pointer, in order). Null when no memory is left.
    static CSignatureMatcher* Build(const std::vector<CSignature*>& records);

    // Writes the records that match the sector, in list order, each once, into hits (at most
    // maxHits of them) and returns how many. `available` bytes can be read from sector.
    int Match(const uint8_t* sector, size_t available, CSignature** hits, int maxHits) const;

    size_t KeyCount() const { return m_keys.size(); }
    size_t EntryCount() const { return m_entries.size(); }

private:
    struct Probe
    {
        uint32_t Offset;
        uint32_t Width;   // 1..8 bytes
        uint64_t Mask;
        uint64_t Value;
    };
    struct Entry
    {
        uint32_t Record;
        uint32_t FirstProbe;
        uint32_t ProbeCount;
    };

    CSignatureMatcher() : m_alwaysBegin(0), m_alwaysEnd(0) {}
    bool Test(const Entry& entry, const uint8_t* sector, size_t available) const;
    int MatchExact(const uint8_t* sector, size_t available, CSignature** hits, int maxHits) const;

    std::vector<CSignature*> m_records;
    std::vector<Probe> m_probes;
    std::vector<Entry> m_entries;        // grouped by key position, then key byte
    std::vector<uint32_t> m_keys;        // sector positions used as keys
    std::vector<uint32_t> m_bucketStart; // 257 per key: entries [start[b], start[b+1]) hold byte b
    uint32_t m_alwaysBegin;              // entries without a key byte, tested on every sector
    uint32_t m_alwaysEnd;
};

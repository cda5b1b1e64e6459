// The scan's lookup tables over the signature records: a dispatch on defined sector bytes.
#include "engine/scan/CSignatureMatcher.h"
#include "engine/scan/CSignature.h"

#include <algorithm>
#include <map>
#include <new>
#include <string.h>

namespace
{
struct Defined
{
    uint32_t Position;
    uint8_t Value;
};

// Positions and bytes a stamp requires, merged over its rules. False when the stamp can never
// match (a rule of another type or without data, a position before the sector, two rules that
// want different bytes at one position).
bool CollectDefined(const CSignatureStamp* stamp, std::vector<Defined>& out)
{
    std::map<uint32_t, uint8_t> bytes;
    for (const CSignatureRule* rule : stamp->Rules)
    {
        if (rule->Type != SIGRULE_MASKED || !rule->HasData())
            return false;
        const uint8_t* pattern = rule->GetData();
        const uint8_t* mask = rule->GetMask();
        uint32_t count = rule->Length < SIGRULE_SECTOR_BYTES ? rule->Length : SIGRULE_SECTOR_BYTES;
        for (uint32_t l = 0; l < count; ++l)
        {
            if (!mask[l])
                continue;
            int64_t position = (int64_t)rule->Offset + l;
            if (position < 0 || position > 0x7FFFFFFF)
                return false;
            auto found = bytes.find((uint32_t)position);
            if (found != bytes.end() && found->second != pattern[l])
                return false;
            bytes[(uint32_t)position] = pattern[l];
        }
    }
    out.clear();
    for (const auto& b : bytes)
        out.push_back(Defined{b.first, b.second});
    return true;
}

// How much a key byte value costs per sector that holds it: empty and erased areas are full of
// 00 and FF, text of blanks, so stamps are filed under those only when they have nothing else.
uint32_t ByteWeight(uint8_t value)
{
    if (value == 0x00 || value == 0xFF)
        return 64;
    if (value == 0x20)
        return 8;
    return 1;
}

// Cost of one more key position: one more table look-up for every sector.
const uint32_t kNewKeyCost = 6;
}

CSignatureMatcher* CSignatureMatcher::Build(const std::vector<CSignature*>& records)
{
    CSignatureMatcher* m = new (std::nothrow) CSignatureMatcher();
    if (!m)
        return nullptr;
    try
    {
        m->m_records = records;
        struct Pending
        {
            Entry E;
            int Key;        // index into keys, -1 = always tested
            uint8_t Byte;
        };
        std::vector<Pending> pending;
        std::vector<uint32_t> keys;
        std::map<uint32_t, size_t> keyIndex;
        std::map<std::pair<uint32_t, uint8_t>, uint32_t> load;
        std::vector<Defined> defined;

        for (uint32_t r = 0; r < (uint32_t)records.size(); ++r)
        {
            const CSignature* record = records[r];
            std::lock_guard<std::mutex> hold(record->m_stampsLock);
            for (const CSignatureStamp* stamp : record->Stamps)
            {
                if (!CollectDefined(stamp, defined))
                    continue;
                Pending p;
                p.E.Record = r;
                p.E.FirstProbe = (uint32_t)m->m_probes.size();
                p.Key = -1;
                p.Byte = 0;
                // 8-byte windows from the first defined position on; a window near the sector end
                // moves back so it stays inside the 512 bytes that every sector has.
                size_t i = 0;
                while (i < defined.size())
                {
                    uint32_t start = defined[i].Position;
                    uint32_t width = 8;
                    if (start < SIGRULE_SECTOR_BYTES && start + 8 > SIGRULE_SECTOR_BYTES)
                        start = SIGRULE_SECTOR_BYTES - 8;
                    uint8_t maskBytes[8] = {0}, valueBytes[8] = {0};
                    uint32_t last = start;
                    for (; i < defined.size() && defined[i].Position < start + 8; ++i)
                    {
                        maskBytes[defined[i].Position - start] = 0xFF;
                        valueBytes[defined[i].Position - start] = defined[i].Value;
                        last = defined[i].Position;
                    }
                    if (start >= SIGRULE_SECTOR_BYTES)
                        width = last - start + 1; // past the sector: read no more than asked for
                    Probe probe;
                    probe.Offset = start;
                    probe.Width = width;
                    memcpy(&probe.Mask, maskBytes, 8);
                    memcpy(&probe.Value, valueBytes, 8);
                    m->m_probes.push_back(probe);
                }
                p.E.ProbeCount = (uint32_t)m->m_probes.size() - p.E.FirstProbe;

                // The key: the defined byte inside the sector whose bucket costs least.
                uint64_t bestCost = UINT64_MAX;
                for (const Defined& d : defined)
                {
                    if (d.Position >= SIGRULE_SECTOR_BYTES)
                        break;
                    uint64_t cost = (uint64_t)ByteWeight(d.Value) * (1 + load[std::make_pair(d.Position, d.Value)]);
                    if (keyIndex.find(d.Position) == keyIndex.end())
                        cost += kNewKeyCost;
                    if (cost < bestCost)
                    {
                        bestCost = cost;
                        p.Byte = d.Value;
                        auto k = keyIndex.find(d.Position);
                        if (k == keyIndex.end())
                            p.Key = -2 - (int)d.Position; // a new key, made below if chosen
                        else
                            p.Key = (int)k->second;
                    }
                }
                if (p.Key <= -2)
                {
                    uint32_t position = (uint32_t)(-2 - p.Key);
                    keyIndex[position] = keys.size();
                    p.Key = (int)keys.size();
                    keys.push_back(position);
                }
                if (p.Key >= 0)
                    ++load[std::make_pair(keys[(size_t)p.Key], p.Byte)];
                pending.push_back(p);
            }
        }

        // Entries sorted by key and byte, in record order inside a bucket; always-tested ones last.
        std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
            uint32_t ka = a.Key < 0 ? UINT32_MAX : (uint32_t)a.Key;
            uint32_t kb = b.Key < 0 ? UINT32_MAX : (uint32_t)b.Key;
            if (ka != kb)
                return ka < kb;
            return a.Byte < b.Byte;
        });
        m->m_keys = keys;
        m->m_bucketStart.assign(keys.size() * 257, 0);
        for (const Pending& p : pending)
        {
            if (p.Key >= 0)
                ++m->m_bucketStart[(size_t)p.Key * 257 + p.Byte + 1];
        }
        uint32_t running = 0;
        for (size_t k = 0; k < keys.size(); ++k)
        {
            uint32_t* starts = &m->m_bucketStart[k * 257];
            starts[0] += running;
            for (int b = 1; b <= 256; ++b)
                starts[b] += starts[b - 1];
            running = starts[256];
        }
        m->m_alwaysBegin = running;
        for (const Pending& p : pending)
            m->m_entries.push_back(p.E);
        m->m_alwaysEnd = (uint32_t)m->m_entries.size();
    }
    catch (...)
    {
        delete m;
        return nullptr;
    }
    return m;
}

bool CSignatureMatcher::Test(const Entry& entry, const uint8_t* sector, size_t available) const
{
    const Probe* probe = &m_probes[entry.FirstProbe];
    for (uint32_t i = 0; i < entry.ProbeCount; ++i, ++probe)
    {
        if ((uint64_t)probe->Offset + probe->Width > available)
            return false;
        uint64_t v = 0;
        if (probe->Width == 8)
            memcpy(&v, sector + probe->Offset, 8);
        else
            memcpy(&v, sector + probe->Offset, probe->Width);
        if ((v & probe->Mask) != probe->Value)
            return false;
    }
    return true;
}

int CSignatureMatcher::MatchExact(const uint8_t* sector, size_t available, CSignature** hits, int maxHits) const
{
    int n = 0;
    for (CSignature* record : m_records)
    {
        if (n >= maxHits)
            break;
        if (*(volatile const uint32_t*)&record->SearchEnable && record->Matches(sector, available))
            hits[n++] = record;
    }
    return n;
}

int CSignatureMatcher::Match(const uint8_t* sector, size_t available, CSignature** hits, int maxHits) const
{
    if (!sector || !hits || maxHits <= 0)
        return 0;
    // A short sector: the windows may reach past what can be read; the plain test reads byte by byte.
    if (available < SIGRULE_SECTOR_BYTES)
        return MatchExact(sector, available, hits, maxHits);

    const size_t kLocal = 128;
    uint32_t found[kLocal];
    size_t count = 0;
    bool overflow = false;
    auto consider = [&](const Entry& e) {
        const CSignature* record = m_records[e.Record];
        if (!*(volatile const uint32_t*)&record->SearchEnable)
            return;
        if (!Test(e, sector, available))
            return;
        if (count < kLocal)
            found[count++] = e.Record;
        else
            overflow = true;
    };
    const uint32_t* starts = m_bucketStart.data();
    for (size_t k = 0; k < m_keys.size(); ++k, starts += 257)
    {
        uint8_t b = sector[m_keys[k]];
        for (uint32_t e = starts[b], end = starts[b + 1]; e < end; ++e)
            consider(m_entries[e]);
    }
    for (uint32_t e = m_alwaysBegin; e < m_alwaysEnd; ++e)
        consider(m_entries[e]);
    if (overflow)
        return MatchExact(sector, available, hits, maxHits);
    if (count == 0)
        return 0;

    // Hits are few: order them by record and drop a record's second matching stamp.
    std::sort(found, found + count);
    int n = 0;
    for (size_t i = 0; i < count && n < maxHits; ++i)
    {
        if (i && found[i] == found[i - 1])
            continue;
        hits[n++] = m_records[found[i]];
    }
    return n;
}

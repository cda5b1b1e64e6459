// The scan's dispatch tables: same result as testing every record in order, kept current after
// edits, and safe while the user interface adds and removes stamps during a scan.
#include <gtest/gtest.h>
#include "engine/scan/CSignatureList.h"

#include <atomic>
#include <random>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
int NaiveMatch(const CSignatureList& list, const uint8_t* sector, size_t available, CSignature** hits, int max)
{
    int n = 0;
    for (CSignature* r : list.Signatures)
        if (n < max && r->SearchEnable && r->Matches(sector, available))
            hits[n++] = r;
    return n;
}

CSignature* NewRecord(uint32_t id, std::initializer_list<const wchar_t*> patterns)
{
    CSignature* r = new CSignature();
    r->Id = id;
    for (const wchar_t* p : patterns)
        r->ParsePattern(p);
    return r;
}

TEST(CSignatureMatcher, AgreesWithThePlainTestOnRandomRecordsAndSectors)
{
    std::mt19937 rng(1234);
    CSignatureList list;
    // Records over a small alphabet so that sectors made from it hit often; some stamps use
    // positions near the sector end, offset rules, no defined byte, or clash within one record.
    for (uint32_t id = 30; id < 130; ++id)
    {
        CSignature* r = new CSignature();
        r->Id = id;
        int stamps = 1 + (int)(rng() % 3);
        for (int s = 0; s < stamps; ++s)
        {
            std::wstring text;
            int items = (int)(rng() % 4);
            for (int i = 0; i < items; ++i)
            {
                int pos = (rng() % 4 == 0) ? 500 + (int)(rng() % 12) : (int)(rng() % 6);
                text += std::to_wstring(pos) + L"=$" + std::to_wstring(rng() % 3) + L",";
            }
            if (text.empty())
                text = L"0=$7"; // keep most stamps defined; a few records get a match-all stamp below
            r->ParsePattern(text.c_str());
        }
        if (id % 37 == 0)
            r->ParsePattern(L" ");
        if (id % 11 == 0)
        {
            uint8_t buffer[1024] = {0};
            buffer[0] = 1;
            buffer[512] = 0xFF;
            r->AddStamp(SIGRULE_MASKED, buffer, 3, 1, 0); // sector byte 3 must be 1
        }
        if (id % 13 == 0)
            r->SearchEnable = 0;
        list.Add(r);
    }
    std::vector<uint8_t> sector(600);
    for (int round = 0; round < 20000; ++round)
    {
        for (auto& b : sector)
            b = (uint8_t)(rng() % 3);
        size_t available = (round % 50 == 0) ? 300 : sector.size();
        CSignature* a[200];
        CSignature* b[200];
        int na = list.MatchSector(sector.data(), available, a, 200);
        int nb = NaiveMatch(list, sector.data(), available, b, 200);
        ASSERT_EQ(nb, na) << "round " << round;
        for (int i = 0; i < na; ++i)
            ASSERT_EQ(b[i], a[i]) << "round " << round;
    }
}

TEST(CSignatureMatcher, FollowsEditsRemovalsAndTheSearchSwitch)
{
    CSignatureList list;
    CSignature* jpeg = NewRecord(30, {L"0=$FF,1=$D8,2=$FF"});
    CSignature* gif = NewRecord(31, {L"0='GIF89a'"});
    list.Add(jpeg);
    list.Add(gif);
    uint8_t sector[512] = {0xFF, 0xD8, 0xFE};
    CSignature* hits[4];
    EXPECT_EQ(0, list.MatchSector(sector, 512, hits, 4));
    // The pattern editor changes bytes in place and then says so.
    jpeg->GetStamp(0)->GetRule(0)->GetData()[2] = 0xFE;
    jpeg->StampsChanged();
    ASSERT_EQ(1, list.MatchSector(sector, 512, hits, 4));
    EXPECT_EQ(jpeg, hits[0]);
    // A new stamp from the "+" button, with the count the user enters.
    uint8_t buffer[1024] = {0};
    buffer[0] = 0xFF;
    memset(buffer + 512, 0xFF, 1);
    gif->AddStamp(SIGRULE_MASKED, buffer, 0, 1, 0);
    ASSERT_EQ(2, list.MatchSector(sector, 512, hits, 4));
    EXPECT_EQ(jpeg, hits[0]);
    EXPECT_EQ(gif, hits[1]);
    EXPECT_EQ(1, list.MatchSector(sector, 512, hits, 1)); // no more than asked for
    gif->RemoveStamp(1);
    EXPECT_EQ(1, list.MatchSector(sector, 512, hits, 4));
    jpeg->SearchEnable = 0;
    EXPECT_EQ(0, list.MatchSector(sector, 512, hits, 4));
}

TEST(CSignatureMatcher, ScanWorkerAndEditorRunTogether)
{
    CSignatureList list;
    CSignature* target = NewRecord(40, {L"0='AB'"});
    list.Add(target);
    list.Add(NewRecord(41, {L"0='CD'"}));
    std::atomic<bool> stop(false);
    std::atomic<long> wrong(0), seen(0);
    std::thread worker([&] {
        uint8_t ab[512] = {'A', 'B'};
        uint8_t cd[512] = {'C', 'D'};
        while (!stop.load())
        {
            CSignature* hits[4];
            // The first stamp is never removed, so AB always matches; CD never matches record 40.
            int n = list.MatchSector(ab, 512, hits, 4);
            if (n < 1 || hits[0] != target)
                ++wrong;
            n = list.MatchSector(cd, 512, hits, 4);
            if (n != 1 || hits[0]->Id != 41)
                ++wrong;
            if (target->Matches(ab, 512) != 1)
                ++wrong;
            ++seen;
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        target->ParsePattern(L"0='XY'");
        target->ParsePattern(L"0='ZW'");
        target->RemoveStamp(target->StampCount() - 1);
        target->RemoveStamp(target->StampCount() - 1);
    }
    // On a busy machine the editor can be done before the worker has had a turn: let it have one.
    for (int wait = 0; seen.load() == 0 && wait < 6000; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    worker.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(1u, target->StampCount());
}
}

// One chunk of a job's reads: its shared budget, its stop flag and the parts of buffers its reads left untried.
#include "engine/device/CReadScope.h"

#include <algorithm>

#include "engine/device/CVolume.h"

namespace
{

thread_local CReadScope* t_scope = 0;

// A cut chunk leaves a few untried pieces (the ranges pending when it stopped, or one for each piece of
// a file in single clusters); beyond this many, the rest of the chunk is kept as it is, zeros included.
const size_t kMaxUntriedPieces = 16384;

} // namespace

CReadScope::CReadScope(volatile LONG* keepGoing, bool install)
    : GaveUp(false), Stopped(false), GoneError(0), m_keepGoing(keepGoing), m_maxReads(g_SplitReadBudget.MaxReads),
      m_maxMs(g_SplitReadBudget.MaxMs), m_reads(0), m_ms(0), m_installed(install), m_previous(0)
{
    if (m_installed)
    {
        m_previous = t_scope;
        t_scope = this;
    }
}

CReadScope::~CReadScope()
{
    if (m_installed)
        t_scope = m_previous;
}

CReadScope* CReadScope::Current()
{
    return t_scope;
}

bool CReadScope::IsSpent() const
{
    return m_reads >= m_maxReads || m_ms >= m_maxMs;
}

void CReadScope::CountRead(DWORD milliseconds)
{
    m_reads++;
    m_ms = milliseconds > 0xFFFFFFFFu - m_ms ? 0xFFFFFFFFu : m_ms + milliseconds;
}

void CReadScope::NoteUntried(const void* at, size_t bytes)
{
    if (!at || bytes == 0 || m_untried.size() >= kMaxUntriedPieces)
        return;
    CBytes piece = {(uintptr_t)at, bytes};
    m_untried.push_back(piece);
}

size_t CReadScope::UntriedTail(const void* buffer, size_t bytes) const
{
    const uintptr_t start = (uintptr_t)buffer;
    uintptr_t end = start + bytes;
    // The pieces inside the buffer, from the last one back: they are parts of one buffer that no two reads
    // share, so they never overlap, and the tail ends at the first gap, which some read filled.
    std::vector<CBytes> inside;
    for (size_t i = 0; i < m_untried.size(); i++)
        if (m_untried[i].At >= start && m_untried[i].At < end)
            inside.push_back(m_untried[i]);
    std::sort(inside.begin(), inside.end(), [](const CBytes& a, const CBytes& b) { return a.At > b.At; });
    for (size_t i = 0; i < inside.size() && end > start; i++)
    {
        if (inside[i].At + inside[i].Count < end)
            break;
        end = inside[i].At;
    }
    return (size_t)(start + bytes - end);
}

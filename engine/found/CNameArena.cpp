// Names the found-items store makes for its records, packed into large blocks.
#include "engine/found/CNameArena.h"

#include <string.h>
#include <windows.h>

#include "engine/found/CFoundItem.h"

// Characters of a block: 128 KiB, a few thousand names.
static const size_t kBlockChars = 64 * 1024;

wchar_t* CNameArena::Copy(const wchar_t* name)
{
    if (!name)
        return 0;
    size_t length = wcsnlen(name, FOUND_ITEM_NAME_MAX);
    if (length + 1 > m_left)
    {
        // Taken like the records, so the tests that count the store's blocks see these too.
        size_t chars = length + 1 > kBlockChars ? length + 1 : kBlockChars;
        void* block = g_pfnFoundItemHeapAlloc(GetProcessHeap(), 0, chars * sizeof(wchar_t));
        if (!block)
            return 0;
        try
        {
            m_blocks.push_back(block);
        }
        catch (...)
        {
            g_pfnFoundItemHeapFree(GetProcessHeap(), 0, block);
            return 0;
        }
        m_next = (wchar_t*)block;
        m_left = chars;
        m_bytes += chars * sizeof(wchar_t);
    }
    wchar_t* copy = m_next;
    memcpy(copy, name, length * sizeof(wchar_t));
    copy[length] = 0;
    m_next += length + 1;
    m_left -= length + 1;
    return copy;
}

void CNameArena::Release()
{
    for (size_t i = 0; i < m_blocks.size(); ++i)
        g_pfnFoundItemHeapFree(GetProcessHeap(), 0, m_blocks[i]);
    std::vector<void*>().swap(m_blocks);
    m_next = 0;
    m_left = 0;
    m_bytes = 0;
}

void CNameArena::Swap(CNameArena& other)
{
    m_blocks.swap(other.m_blocks);
    wchar_t* next = m_next;
    m_next = other.m_next;
    other.m_next = next;
    size_t left = m_left;
    m_left = other.m_left;
    other.m_left = left;
    size_t bytes = m_bytes;
    m_bytes = other.m_bytes;
    other.m_bytes = bytes;
}

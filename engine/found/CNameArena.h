// Names the found-items store makes for its records, packed into large blocks.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include <vector>

// A scan finds millions of files, each with a made-up name ("IMG_1048576.jpg"). One heap block a
// name costs a header and rounding besides the characters; here a name costs its characters and
// its terminator. The names go all at once, with the records of one analysis. A name from here is
// not a heap block of its own: its record does not carry FIF_NAME_ALLOCATED.
class CNameArena
{
public:
    CNameArena() : m_next(0), m_left(0), m_bytes(0) {}
    ~CNameArena() { Release(); }

    // A copy of name (cut to FOUND_ITEM_NAME_MAX characters), or null when no block can be had.
    wchar_t* Copy(const wchar_t* name);
    // Frees every block; names handed out before are gone.
    void Release();
    void Swap(CNameArena& other);
    size_t Bytes() const { return m_bytes; }

private:
    CNameArena(const CNameArena&);
    CNameArena& operator=(const CNameArena&);

    std::vector<void*> m_blocks;
    wchar_t* m_next;
    size_t m_left;      // characters left in the newest block
    size_t m_bytes;     // of every block
};

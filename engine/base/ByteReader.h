// Little-endian field reads for on-disk structures, and a bounds-checked reader over a byte buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Unaligned little-endian reads at an explicit address. The caller guarantees the bytes exist;
// use CByteReader when the offset comes from the disk.
inline uint16_t Get16(const uint8_t* p)
{
    return (uint16_t)(p[0] | ((uint16_t)p[1] << 8));
}

inline uint32_t Get32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline uint64_t Get64(const uint8_t* p)
{
    return (uint64_t)Get32(p) | ((uint64_t)Get32(p + 4) << 32);
}

// Reads fields at offsets of a buffer of known size. A read that does not fit returns 0 (or copies
// nothing) and clears the sticky Ok flag, so a parser can read a whole header straight through and
// test Ok() once at the end instead of checking every offset.
class CByteReader
{
public:
    CByteReader(const void* data, size_t size)
        : m_p((const uint8_t*)data), m_size(data ? size : 0), m_pos(0), m_ok(true)
    {
    }

    bool Ok() const { return m_ok; }
    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_p; }

    // True when count bytes at offset lie inside the buffer (overflow-safe).
    bool Has(uint64_t offset, uint64_t count) const
    {
        return offset <= m_size && count <= m_size - offset;
    }

    uint8_t U8(uint64_t offset)
    {
        if (!Check(offset, 1))
            return 0;
        return m_p[(size_t)offset];
    }

    uint16_t U16(uint64_t offset)
    {
        if (!Check(offset, 2))
            return 0;
        return Get16(m_p + (size_t)offset);
    }

    uint32_t U32(uint64_t offset)
    {
        if (!Check(offset, 4))
            return 0;
        return Get32(m_p + (size_t)offset);
    }

    uint64_t U64(uint64_t offset)
    {
        if (!Check(offset, 8))
            return 0;
        return Get64(m_p + (size_t)offset);
    }

    // Copies count bytes at offset; on a miss the destination is zero-filled.
    bool Bytes(uint64_t offset, void* dest, size_t count)
    {
        uint8_t* d = (uint8_t*)dest;
        if (!Check(offset, count))
        {
            for (size_t i = 0; i < count; i++)
                d[i] = 0;
            return false;
        }
        for (size_t i = 0; i < count; i++)
            d[i] = m_p[(size_t)offset + i];
        return true;
    }

    // Pointer to count bytes at offset, or null (and not ok) when they do not fit.
    const uint8_t* Ptr(uint64_t offset, uint64_t count)
    {
        if (!Check(offset, count))
            return 0;
        return m_p + (size_t)offset;
    }

    // True when the count bytes at offset equal text (no terminator compared).
    bool Equals(uint64_t offset, const char* text, size_t count)
    {
        if (!Check(offset, count))
            return false;
        for (size_t i = 0; i < count; i++)
            if (m_p[(size_t)offset + i] != (uint8_t)text[i])
                return false;
        return true;
    }

    // Sequential reads from a cursor, same rules.
    size_t Pos() const { return m_pos; }
    void Seek(size_t pos) { m_pos = pos; }
    uint8_t Next8() { uint8_t v = U8(m_pos); m_pos += 1; return v; }
    uint16_t Next16() { uint16_t v = U16(m_pos); m_pos += 2; return v; }
    uint32_t Next32() { uint32_t v = U32(m_pos); m_pos += 4; return v; }
    uint64_t Next64() { uint64_t v = U64(m_pos); m_pos += 8; return v; }

private:
    bool Check(uint64_t offset, uint64_t count)
    {
        if (Has(offset, count))
            return true;
        m_ok = false;
        return false;
    }

    const uint8_t* m_p;
    size_t m_size;
    size_t m_pos;
    bool m_ok;
};

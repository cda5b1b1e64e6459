// Node pool for the found-items store's maps: one index entry per record per map, millions of them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <new>
#include <vector>

// Hands out blocks of one size from large chunks, so an index entry costs its own bytes and no
// heap header. Not locked: the store uses it only under its own lock. Blocks given back are
// reused; the chunks go when the pool does.
class CNodePool
{
public:
    CNodePool() : m_free(0), m_nodeSize(0), m_next(0), m_left(0) {}
    ~CNodePool()
    {
        for (size_t i = 0; i < m_chunks.size(); ++i)
            ::operator delete(m_chunks[i]);
    }

    // Null when the size is not the pool's (the caller then uses the general heap).
    void* Allocate(size_t bytes)
    {
        size_t size = Rounded(bytes);
        if (m_nodeSize == 0)
            m_nodeSize = size;
        if (size != m_nodeSize)
            return 0;
        if (m_free)
        {
            FreeBlock* block = m_free;
            m_free = block->Next;
            return block;
        }
        if (m_left < m_nodeSize)
        {
            m_chunks.reserve(m_chunks.size() + 1);
            m_next = (uint8_t*)::operator new(CHUNK_BYTES);
            m_chunks.push_back(m_next);
            m_left = CHUNK_BYTES;
        }
        void* block = m_next;
        m_next += m_nodeSize;
        m_left -= m_nodeSize;
        return block;
    }

    // False when the block is not of the pool's size.
    bool Release(void* block, size_t bytes)
    {
        if (!block || Rounded(bytes) != m_nodeSize)
            return false;
        FreeBlock* freed = (FreeBlock*)block;
        freed->Next = m_free;
        m_free = freed;
        return true;
    }

private:
    CNodePool(const CNodePool&);
    CNodePool& operator=(const CNodePool&);

    struct FreeBlock
    {
        FreeBlock* Next;
    };
    static const size_t CHUNK_BYTES = 256 * 1024;
    static size_t Rounded(size_t bytes) { return (bytes + 7) & ~(size_t)7; }

    std::vector<void*> m_chunks;
    FreeBlock* m_free;
    size_t m_nodeSize;
    uint8_t* m_next;
    size_t m_left;
};

// Allocator of the store's maps: single nodes from the pool, anything else from the heap.
template <class T>
class CPoolAllocator
{
public:
    typedef T value_type;

    explicit CPoolAllocator(CNodePool* pool = 0) : Pool(pool) {}
    template <class U>
    CPoolAllocator(const CPoolAllocator<U>& other) : Pool(other.Pool)
    {
    }

    T* allocate(size_t n)
    {
        if (n == 1 && Pool)
        {
            void* block = Pool->Allocate(sizeof(T));
            if (block)
                return static_cast<T*>(block);
        }
        return (T*)::operator new(n * sizeof(T));
    }

    void deallocate(T* block, size_t n)
    {
        if (n == 1 && Pool && Pool->Release(block, sizeof(T)))
            return;
        ::operator delete(block);
    }

    CNodePool* Pool;
};

template <class T, class U>
bool operator==(const CPoolAllocator<T>& a, const CPoolAllocator<U>& b)
{
    return a.Pool == b.Pool;
}

template <class T, class U>
bool operator!=(const CPoolAllocator<T>& a, const CPoolAllocator<U>& b)
{
    return a.Pool != b.Pool;
}

// 64-bit values shared between threads, read and written whole on 32-bit x86.
#pragma once

#include <windows.h>
#include <stdint.h>

// On a 32-bit processor a plain access of an int64_t is two 32-bit moves: a thread reading while
// another writes can see half of the new value (a position that jumps back by 4 GiB, a size that
// fails a range check). These go through the processor's 8-byte compare-exchange instead.

inline int64_t AtomicRead64(const volatile int64_t* value)
{
    // A compare-exchange that puts back what it finds reads all 8 bytes at once.
    return (int64_t)InterlockedCompareExchange64((volatile LONGLONG*)value, 0, 0);
}

inline void AtomicWrite64(volatile int64_t* value, int64_t newValue)
{
    InterlockedExchange64((volatile LONGLONG*)value, (LONGLONG)newValue);
}

// Returns the value after the addition.
inline int64_t AtomicAdd64(volatile int64_t* value, int64_t delta)
{
    return (int64_t)InterlockedExchangeAdd64((volatile LONGLONG*)value, (LONGLONG)delta) + delta;
}

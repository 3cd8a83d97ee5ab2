/*
 * Replaces the global operator new and delete so that each allocation through them goes to malloc
 * and adds its usable size to an atomic running count, while a compare-and-swap loop raises an
 * atomic peak; the HeapCounter functions read these counts, and resetPeak starts a new peak at
 * what is held now.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::size_t> gCurrent{0};
std::atomic<std::size_t> gPeak{0};

void* allocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    // The usable size, which can exceed the request, is counted so that release subtracts exactly
    // what was added.
    const std::size_t now = gCurrent.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void release(void* p) noexcept
{
    if (!p)
        return;
    gCurrent.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

namespace HeapCounter {

std::size_t current()
{
    return gCurrent.load();
}

std::size_t peak()
{
    return gPeak.load();
}

void resetPeak()
{
    gPeak.store(gCurrent.load());
}

} // namespace HeapCounter

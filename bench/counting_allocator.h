/*
 * Keeps a running total of heap bytes by routing the replaced operators through a few helpers that
 * share one atomic counter. The forms of new defined here add a block's size in Counted, and the
 * forms of delete subtract it in Free. Both ask malloc for the size, so the two amounts match
 * without a header on the block.
 */
#pragma once
// Replaces operator new and delete in the program that includes this header
// (exactly one source file of one bench program may) with versions that count
// the bytes of every live block (malloc_usable_size), on every thread.
// CountingAllocator::LiveBytes() is the count now.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace CountingAllocator {

// Constant-initialised, so allocations made by static constructors are counted too.
inline std::atomic<int64_t> g_liveBytes{0};

inline int64_t LiveBytes() {
    return g_liveBytes.load();
}

inline void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    // Relaxed order is enough: the counter guards no other memory.
    g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

inline void* Allocate(std::size_t size) {
    // malloc(0) may return null, which Counted would report as out of memory.
    return Counted(std::malloc(size ? size : 1));
}

inline void* AllocateAligned(std::size_t size, std::align_val_t align) {
    const auto a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment: 20 bytes at 16 become 35 / 16 * 16 = 32.
    return Counted(std::aligned_alloc(a, (size + a - 1) / a * a));
}

inline void Free(void* p) noexcept {
    if (!p) return;
    // The size must be read before the block is freed.
    g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace CountingAllocator

void* operator new(std::size_t size) {
    return CountingAllocator::Allocate(size);
}
void* operator new[](std::size_t size) {
    return CountingAllocator::Allocate(size);
}
// An escaping bad_alloc would terminate a noexcept function, so failure becomes null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountingAllocator::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountingAllocator::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return CountingAllocator::AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return CountingAllocator::AllocateAligned(size, align);
}
void operator delete(void* p) noexcept {
    CountingAllocator::Free(p);
}
void operator delete[](void* p) noexcept {
    CountingAllocator::Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountingAllocator::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountingAllocator::Free(p);
}
// Memory from aligned_alloc is released with plain free, so the alignment is not needed.
void operator delete(void* p, std::align_val_t) noexcept {
    CountingAllocator::Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    CountingAllocator::Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    CountingAllocator::Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    CountingAllocator::Free(p);
}

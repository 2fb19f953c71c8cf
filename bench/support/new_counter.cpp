#include "new_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<uint64_t> newCalls{0};
// Bytes held through operator new (as the allocator sizes the blocks), and the most held at once
// since the last reset.
std::atomic<uint64_t> liveBytes{0};
std::atomic<uint64_t> peakBytes{0};

void held(void* p) {
    const uint64_t live = liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    uint64_t peak = peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void released(void* p) {
    if (p != nullptr) liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

uint64_t dwg_bench::operatorNewCalls() {
    return newCalls.load(std::memory_order_relaxed);
}

uint64_t dwg_bench::resetHeapPeak() {
    const uint64_t live = liveBytes.load(std::memory_order_relaxed);
    peakBytes.store(live, std::memory_order_relaxed);
    return live;
}

uint64_t dwg_bench::heapPeakBytes() {
    return peakBytes.load(std::memory_order_relaxed);
}

// GCC pairs the replaced operators by name and warns of a mismatch with new/delete, which it is not here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        held(p);
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    released(p);
}

void operator delete(void* p, size_t) noexcept {
    released(p);
}

#include "new_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> newCalls{0};

} // namespace

uint64_t dwg_bench::operatorNewCalls() {
    return newCalls.load(std::memory_order_relaxed);
}

// GCC pairs the replaced operators by name and warns of a mismatch with new/delete, which it is not here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

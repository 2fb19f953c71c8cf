#pragma once

// A constant-time allocator over one caller-supplied arena. Its own bookkeeping lives at the start
// of the arena; blocks are carved from power-of-two size classes, so every allocation and every
// free takes a bounded number of steps whatever the heap holds. Not thread-safe: one caller at a time.

#include <cstddef>
#include <cstdint>

namespace pow2heap {

// The arena's base and every returned block are aligned to this many bytes.
inline constexpr std::size_t alignment = 16;

struct Diagnostics {
    std::size_t capacity = 0;          // bytes that blocks can be carved from
    std::size_t allocated = 0;         // bytes held by live blocks, bookkeeping included
    std::size_t peak_allocated = 0;    // the most `allocated` has been since init
    std::size_t peak_request_size = 0; // the largest amount ever asked for
    std::uint64_t oom_count = 0;       // requests that could not be served
};

class Heap;

// Places a heap over [base, base + size). Returns null when base is not aligned to `alignment` or
// the arena is too small to hold the bookkeeping and one block.
Heap* init(void* base, std::size_t size);

// A block of at least `amount` bytes, or null when amount is 0 or no free block is large enough.
void* allocate(Heap* heap, std::size_t amount);

// Returns a block to the heap; null does nothing. A pointer that this heap did not hand out as a
// live block (outside the arena, misaligned, already freed) is refused with false.
bool free(Heap* heap, void* block);

// The largest amount that a single allocation could ever be given from this heap.
std::size_t max_allocation(const Heap* heap);

// A quick consistency check of the bookkeeping (free-list heads and counters), for use at
// boundaries where a corrupted heap must not be carried further.
bool invariants_hold(const Heap* heap);

// Walks every block in address order and checks that the blocks tile the arena, that neighbours
// agree, that no two free blocks touch and that the counters match. Linear in the block count.
bool verify_all_blocks(const Heap* heap);

Diagnostics get_diagnostics(const Heap* heap);

} // namespace pow2heap

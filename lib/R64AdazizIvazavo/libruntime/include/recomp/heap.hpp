#pragma once

// The guest heap: an allocator over the guest memory the console never had, from behind the game
// and any mods up to the end of the 512 MiB window. Offered to mods as the exports recomp_alloc and
// recomp_free. No lock: its users are guest threads, which run one at a time.

#include "recomp.h"

#include <cstddef>
#include <cstdint>

extern "C" {
// r4: byte count. r2: the block's guest address, sign-extended, or 0 when the heap is full.
void recomp_alloc(uint8_t* rdram, recomp_context* ctx);
// r4: a guest address from recomp_alloc, or 0 for nothing.
void recomp_free(uint8_t* rdram, recomp_context* ctx);
}

namespace recomp {

// Places the heap at the given guest address rounded up to 16 bytes. Throws std::invalid_argument
// when that lies outside the 512 MiB window.
void init_heap(uint8_t* rdram, uint32_t heap_start);
// A host pointer into guest memory, 16-aligned, or null when no block is free.
void* alloc(uint8_t* rdram, size_t size);
// Null does nothing; a pointer the heap did not hand out is ignored and reported once.
void free(uint8_t* rdram, void* block);
void register_heap_exports();

namespace state {
// Throws std::runtime_error unless the heap is sound and was never used, so that guest memory
// alone describes it in a save state.
void validate_native_heap(uint8_t* rdram);
} // namespace state

} // namespace recomp

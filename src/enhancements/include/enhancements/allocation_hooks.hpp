#pragma once

// The process-wide allocation generations and the hooks that stamp them from the game's pool routines
// and effect births. Each hook checks everything it reads from the game before it touches the table;
// a check that fails throws std::runtime_error with a fixed message and changes nothing. Nothing in
// the game catches it, so it ends the program through the crash reporter.

#include <cstdint>
#include <mutex>

#include "enhancements/allocation_generations.hpp"

namespace dwg::enhancements {

// Guards allocation_generations (and, with it, whatever the interval trim below keeps). Taken by
// the stamping hooks, the lookups and the save-state copies.
extern std::mutex allocation_generations_mutex;
extern AllocationGenerations allocation_generations; // guarded by allocation_generations_mutex

// Runs inside the stamping hooks' critical section, after the table changed, with the RDRAM interval
// [begin, end) that changed: the texture scroll records overlapping it are dropped there. The
// texture scrolls' trim_texture_scrolls by default; tests may put another (or none) in its place.
using IntervalTrim = void (*)(uint32_t begin, uint32_t end);
void set_interval_trim(IntervalTrim trim);

} // namespace dwg::enhancements

extern "C" {

// In the pool's slot assignment, once it knows whether it found a slot (taken = 1): the slot record
// at guest `slot` (word +0 the memory's guest address, +4 its capacity) gets a new lifetime over
// `size` bytes. Throws "Invalid native allocation slot" or "Invalid native allocation size".
void dwg_record_allocation(uint8_t* rdram, uint32_t slot, uint32_t size, uint32_t taken);

// In the pool's slot clear: the slot's whole capacity loses its known lifetime. Throws "Invalid
// native release slot" or "Invalid native release extent".
void dwg_record_release(uint8_t* rdram, uint32_t slot);

// A static effect slot of `bytes` bytes at guest `address` is born again and gets a new lifetime.
// Throws "Invalid native effect slot birth".
void dwg_record_effect_birth(uint32_t address, uint32_t bytes);

// The generation of the effect whose owner is at guest `address`, 0 when none is known. Called by
// host code, not by the game. Throws "Invalid native effect owner".
uint64_t dwg_effect_generation(uint32_t address);
}

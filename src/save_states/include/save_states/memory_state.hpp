#pragma once

// The guest memory section: the 8 MiB of guest memory with the guest threads bound to it and the
// three parked root records.
//
//   u32 thread count, {thread, entry, arg, sp, id} per bound thread (sorted by record address),
//   u32 root count (3), the root records (root_state.hpp), u32 memory size (8 MiB), the memory.
//
// A thread record's `context` field (offset 32) holds a host pointer to the thread's native
// context. The image never carries it: the capture writes 0 there for every bound thread, and the
// prepared image gets the live thread's pointer.

#include <cstdint>
#include <span>
#include <vector>

#include "dazaredovir/threads.hpp"
#include "save_states/root_state.hpp"

namespace dwg::state {

inline constexpr uint32_t guest_memory_size = 0x800000;

// One bound guest thread as the section records it.
struct SavedThread {
    uint32_t thread = 0;
    uint32_t entry = 0;
    uint32_t arg = 0;
    uint32_t sp = 0;
    int32_t id = 0;

    bool operator==(const SavedThread&) const = default;
};

struct MemorySection {
    std::vector<SavedThread> threads;
    std::vector<RootState> roots;
    std::span<const uint8_t> memory; // inside the decoded payload
};

// Layout only: the schema, counts that fit, three roots, exactly 8 MiB of memory, nothing after it.
MemorySection decode_memory_section(std::span<const uint8_t> payload);

// Throws std::invalid_argument unless there are three roots, given in root order, each passing
// validate_root against itself, and std::runtime_error for a thread record outside guest memory.
std::vector<uint8_t> capture_memory(const uint8_t* rdram, std::span<const RootState> roots,
                                    std::span<const dazaredovir::state::ThreadBinding> bindings);
// With the live thread bindings.
std::vector<uint8_t> capture_memory(const uint8_t* rdram, std::span<const RootState> roots);

// The image a restore would install. Throws std::runtime_error when the section is malformed, its
// threads differ from the live bindings in any field, or a saved root fails validate_root against
// the live root of the same position; std::invalid_argument unless three live roots are given.
std::vector<uint8_t> prepare_memory(std::span<const uint8_t> payload, std::span<const RootState> live_roots,
                                    std::span<const dazaredovir::state::ThreadBinding> bindings);
std::vector<uint8_t> prepare_memory(std::span<const uint8_t> payload, std::span<const RootState> live_roots);

} // namespace dwg::state

#pragma once

// What each of the game's three root threads (0 the main thread, 1 the audio manager, 2 the
// scheduler) records when it parks for a save or restore, and the checks a saved record must pass
// before a restore may hand it back to the live thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include "recomp.h"
#include "state_sections/section_io.hpp"

namespace dwg::state {

inline constexpr uint32_t root_count = 3;

struct RootState {
    uint32_t root = 0;
    // The parked thread's guest registers. `f_odd` is a host pointer: neither saved nor compared.
    recomp_context registers{};
    // The parking hook's hi, lo, result and float control-status locals.
    std::array<uint64_t, 4> locals{};
    // The guest float rounding mode (0..3).
    uint32_t rounding_mode = 0;
};

// Throws std::runtime_error naming the first failed check: the root index differs from the live
// one's; the saved stack pointer is not a sign-extended address inside the 8 MiB of guest memory;
// the saved r0 is not zero; the saved float register mode (the mode flag and the status FR bit)
// differs from the live one's; the saved rounding mode is above 3.
void validate_root(const RootState& saved, const RootState& live);

// The record as it travels in the guest memory section: the root index, r0..r31, f0..f31, hi, lo,
// the status register, the float mode, the four locals and the rounding mode.
inline constexpr size_t root_record_size = 4 + 32 * 8 + 32 * 8 + 8 + 8 + 4 + 4 + 4 * 8 + 4;
void write_root(Writer& writer, const RootState& root);
// Throws std::runtime_error for a truncated record or a float mode word above 255.
RootState read_root(Reader& reader);

} // namespace dwg::state

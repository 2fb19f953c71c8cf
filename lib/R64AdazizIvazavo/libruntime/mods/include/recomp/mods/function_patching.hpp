#pragma once

// Redirecting a compiled game function to a mod's replacement: its first 12 bytes become
// "mov rax, <address>; jmp rax". The 16 bytes before patching are kept so the function can be
// restored. Only while no guest code runs.

#include "recomp.h"
#include "recomp/mods/function_handle.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace recomp::mods {

inline constexpr size_t patch_stub_size = 12;
inline constexpr size_t patch_saved_size = 16;

struct PatchData {
    std::array<uint8_t, patch_saved_size> saved_bytes{}; // the function's first bytes before patching
    std::string patched_by;                              // id of the mod whose replacement is written there
};

// The first patch_saved_size bytes of `func` as they are now.
std::array<uint8_t, patch_saved_size> read_function_start(recomp_func_t* func);
void patch_func(recomp_func_t* func, FunctionHandle replacement);
void unpatch_func(void* target_func, const PatchData& data);

} // namespace recomp::mods

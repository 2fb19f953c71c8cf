#pragma once

// Turns a linked fixture program into a C program for the harness in c_harness/: program.c (every
// function translated, plus the table of functions by address), program.h (image base, float
// mode, start-up function, result table) and image.bin (the loaded bytes).

#include <filesystem>
#include <string>
#include <vector>

namespace mipsxlat_test {

// Throws std::runtime_error when a function does not translate or calls an address without one.
void write_c_program(const std::filesystem::path& elf, bool fr_mode, const std::filesystem::path& dir);

// The game module's C build flags (standard and optimisation included).
const std::vector<std::string>& module_c_flags();

} // namespace mipsxlat_test

#pragma once

// Runs a linked fixture program through the live generator: every function translated as one
// batch, the image at its link address in a guest-memory reservation of the runtime's size, the
// start-up function called, and the reports read back as "label=XXXXXXXX" lines.

#include <filesystem>
#include <string>
#include <vector>

namespace mipsxlat_test {

// Throws std::runtime_error naming the function when the batch does not compile. `run_seconds`,
// when given, receives the time the program itself ran (translation and loading left out).
std::vector<std::string> run_live_program(const std::filesystem::path& elf, bool fr_mode,
                                          double* run_seconds = nullptr);

} // namespace mipsxlat_test

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Whole-file reads for tests, copied in blocks: cartridge images are tens of MiB, and a byte-wise
// read of one costs seconds under the sanitizers.
namespace dwg::test {

// Throws std::runtime_error naming the path when the file cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);
std::string read_file_text(const std::filesystem::path& path);

} // namespace dwg::test

#pragma once

#include "test_support/files.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Access to what the build made of the test cartridge.
namespace cart_test {

std::filesystem::path cart_dir();
std::filesystem::path cart_again_dir();

// Fail the calling test (ADD_FAILURE) and return empty when the file cannot be read.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

using dwg::test::TempFolder;

} // namespace cart_test

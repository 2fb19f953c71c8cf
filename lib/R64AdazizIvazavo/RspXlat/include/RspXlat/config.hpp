#pragma once
// The microcode recompiler's configuration file.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace rspxlat {

constexpr uint32_t imem_size = 0x1000;
constexpr uint32_t imem_base = 0x04001000;

struct Config {
    uint32_t text_offset = 0;
    uint32_t text_size = 0;
    uint32_t text_address = 0;
    std::filesystem::path rom_file_path;
    std::filesystem::path output_file_path;
    std::string output_function_name;
    std::vector<uint32_t> extra_indirect_branch_targets;
};

// A configuration or input that cannot be used; what() is one line for the user.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks a configuration; relative paths in it are taken from the file's folder.
Config read_config(const std::filesystem::path& path);

// The same from text; relative paths stay relative to `base`.
Config parse_config(std::string_view text, const std::filesystem::path& base);

} // namespace rspxlat

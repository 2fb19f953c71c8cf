#include "RspXlat/config.hpp"

#include "filebytes/read_file.hpp"

#include <toml++/toml.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <string>

namespace rspxlat {
namespace {

constexpr std::array<std::string_view, 7> known_keys{
    "text_offset", "text_size", "text_address", "rom_file_path",
    "output_file_path", "output_function_name", "extra_indirect_branch_targets"};

std::string hex(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

uint32_t read_u32(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        throw ConfigError("missing key '" + std::string(key) + "'");
    }
    const auto value = node->value_exact<int64_t>();
    if (!value) {
        throw ConfigError("key '" + std::string(key) + "' must be an integer");
    }
    if (*value < 0 || *value > 0xFFFFFFFFll) {
        throw ConfigError("key '" + std::string(key) + "' is out of range: " + std::to_string(*value));
    }
    return static_cast<uint32_t>(*value);
}

std::string read_string(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        throw ConfigError("missing key '" + std::string(key) + "'");
    }
    const auto value = node->value_exact<std::string>();
    if (!value || value->empty()) {
        throw ConfigError("key '" + std::string(key) + "' must be a non-empty string");
    }
    return *value;
}

bool is_identifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

} // namespace

Config parse_config(std::string_view text, const std::filesystem::path& base) {
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        throw ConfigError("not a valid TOML file (line " + std::to_string(where.line) + "): " +
                          std::string(error.description()));
    }
    for (const auto& [key, node] : table) {
        bool known = false;
        for (std::string_view name : known_keys) {
            known = known || key.str() == name;
        }
        if (!known) {
            throw ConfigError("unknown key '" + std::string(key.str()) + "'");
        }
    }

    Config config;
    config.text_offset = read_u32(table, "text_offset");
    config.text_size = read_u32(table, "text_size");
    config.text_address = read_u32(table, "text_address");
    config.rom_file_path = base / read_string(table, "rom_file_path");
    config.output_file_path = base / read_string(table, "output_file_path");
    config.output_function_name = read_string(table, "output_function_name");

    if (config.text_size == 0 || config.text_size % 4 != 0 || config.text_size > imem_size) {
        throw ConfigError("text_size " + hex(config.text_size) +
                          " must be a non-zero multiple of 4 no larger than 0x1000");
    }
    if (config.text_address < imem_base || config.text_address >= imem_base + imem_size ||
        config.text_address % 4 != 0) {
        throw ConfigError("text_address " + hex(config.text_address) +
                          " is not a 4-aligned address in instruction memory (0x04001000-0x04001FFC)");
    }
    if (!is_identifier(config.output_function_name)) {
        throw ConfigError("output_function_name '" + config.output_function_name + "' is not a C identifier");
    }

    const toml::node* targets = table.get("extra_indirect_branch_targets");
    if (targets == nullptr) {
        throw ConfigError("missing key 'extra_indirect_branch_targets'");
    }
    const toml::array* list = targets->as_array();
    if (list == nullptr) {
        throw ConfigError("key 'extra_indirect_branch_targets' must be an array of integers");
    }
    for (const toml::node& item : *list) {
        const auto value = item.value_exact<int64_t>();
        if (!value) {
            throw ConfigError("key 'extra_indirect_branch_targets' must be an array of integers");
        }
        if (*value < imem_size || *value >= 2 * imem_size || *value % 4 != 0) {
            throw ConfigError("extra indirect branch target " + hex(*value) +
                              " is not a 4-aligned address in instruction memory (0x1000-0x1FFC)");
        }
        config.extra_indirect_branch_targets.push_back(static_cast<uint32_t>(*value));
    }
    return config;
}

Config read_config(const std::filesystem::path& path) {
    filebytes::FileRead read = filebytes::read_file_limited(path);
    if (read.status != filebytes::FileRead::Status::ok) {
        throw ConfigError("cannot read configuration file '" + path.string() + "'");
    }
    return parse_config(std::string(read.bytes.begin(), read.bytes.end()), path.parent_path());
}

} // namespace rspxlat

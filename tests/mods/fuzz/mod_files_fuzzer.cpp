// libFuzzer target for the three files of the mod system a user edits or downloads. The first byte
// of an input picks the file, the rest is its text:
//   '0' "mods.json": read without a fault; what was read saves and reads back the same.
//   '1' "mod.json": accepted or refused with an error code, never an exception.
//   '2' a mod's stored configuration: read without a fault over a schema of every option kind, and
//       every value it leaves fits its option.

#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "recomp/mods/manifest.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "test_support/fuzz_folder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using recomp::config::Config;
using recomp::config::ConfigOptionType;

void write_file(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void mods_list(const uint8_t* data, size_t size) {
    const fs::path path = dwg::test::fuzz_folder() / "mods.json";
    fs::remove(fs::path(path.string() + ".bak")); // the reader's fallback; no run may see another's
    write_file(path, data, size);
    std::string mode;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    if (!recomp::mods::parse_mods_config(path, mode, enabled, order)) {
        return;
    }
    fs::remove(path);
    if (!recomp::mods::save_mods_config(path, mode, enabled, order)) {
        return; // text that is not UTF-8 cannot be written; nothing was touched
    }
    std::string mode_again;
    std::unordered_set<std::string> enabled_again;
    std::vector<std::string> order_again;
    if (!recomp::mods::parse_mods_config(path, mode_again, enabled_again, order_again) || mode_again != mode ||
        enabled_again != enabled || order_again != order) {
        std::abort();
    }
}

void manifest(const uint8_t* data, size_t size) {
    const std::vector<char> bytes(data, data + size);
    recomp::mods::ModManifest read;
    std::string error_param;
    Config config;
    (void)recomp::mods::parse_manifest(read, bytes, error_param, &config);
}

// A configuration with one option of each kind, made by the manifest reader as a mod's would be.
const std::string& schema_manifest() {
    static const std::string text = R"({"game_id": "mm", "id": "fuzz_mod", "display_name": "Fuzz",
        "version": "1.0.0", "authors": ["A"], "minimum_recomp_version": "0.1.0",
        "config_schema": {"options": [
            {"id": "quality", "name": "Quality", "type": "Enum", "options": ["Low", "Mid", "High"], "default": "Mid"},
            {"id": "speed", "name": "Speed", "type": "Number", "min": -2, "max": 10, "step": 0.5, "precision": 1,
             "default": 3},
            {"id": "whole", "name": "Whole", "type": "Number", "min": 0, "max": 100, "step": 1, "precision": 0},
            {"id": "title", "name": "Title", "type": "String", "default": "Hello"},
            {"id": "on", "name": "On", "type": "Bool", "default": true}]}})";
    return text;
}

void mod_configuration(const uint8_t* data, size_t size) {
    const fs::path folder = dwg::test::fuzz_folder() / "mod_config";
    fs::create_directories(folder);
    write_file(folder / "fuzz_mod.json", data, size);
    recomp::mods::ModManifest read;
    std::string error_param;
    Config config;
    const std::vector<char> bytes(schema_manifest().begin(), schema_manifest().end());
    if (recomp::mods::parse_manifest(read, bytes, error_param, &config) != recomp::mods::ModOpenError::Good) {
        std::abort();
    }
    config.set_id(read.mod_id);
    (void)recomp::mods::parse_mod_config_storage(read.mod_id, config);
    for (size_t index = 0; index < config.get_option_count(); ++index) {
        const recomp::config::ConfigOption option = config.get_option(index);
        const recomp::config::ConfigValueVariant value = config.get_option_value(option.id);
        bool fits = false;
        switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& kind = std::get<recomp::config::ConfigOptionEnum>(option.variant);
            fits = std::holds_alternative<uint32_t>(value) &&
                   kind.find_option_from_value(std::get<uint32_t>(value)) != kind.options.end();
            break;
        }
        case ConfigOptionType::Number:
            fits = std::holds_alternative<double>(value);
            break;
        case ConfigOptionType::String:
            fits = std::holds_alternative<std::string>(value);
            break;
        case ConfigOptionType::Bool:
            fits = std::holds_alternative<bool>(value);
            break;
        }
        if (!fits) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    recomp::register_config_path(dwg::test::fuzz_folder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    switch (data[0]) {
    case '0':
        mods_list(data + 1, size - 1);
        break;
    case '1':
        manifest(data + 1, size - 1);
        break;
    case '2':
        mod_configuration(data + 1, size - 1);
        break;
    default:
        break;
    }
    return 0;
}

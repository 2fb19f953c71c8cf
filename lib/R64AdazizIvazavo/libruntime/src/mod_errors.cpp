#include "recomp/mod_context.hpp"

#include <array>
#include <string_view>

namespace recomp::mods {

namespace {

constexpr std::array<std::string_view, 21> open_error_texts = {
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum recomp version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
};

constexpr std::array<std::string_view, 8> load_error_texts = {
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

} // namespace

std::string error_to_string(ModOpenError error) {
    auto value = static_cast<uint32_t>(error);
    if (value < open_error_texts.size()) {
        return std::string(open_error_texts[value]);
    }
    return "Unknown mod opening error: " + std::to_string(value);
}

std::string error_to_string(ModLoadError error) {
    auto value = static_cast<uint32_t>(error);
    if (value < load_error_texts.size()) {
        return std::string(load_error_texts[value]);
    }
    return "Unknown mod loading error " + std::to_string(value);
}

} // namespace recomp::mods

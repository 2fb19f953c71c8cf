#include "recomp/mods/code_errors.hpp"

#include <array>
#include <string_view>

namespace recomp::mods {

namespace {

constexpr std::array<std::string_view, 24> code_error_texts = {
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to recompile mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base recomp",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline recompiled mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

} // namespace

std::string error_to_string(CodeModLoadError error) {
    auto value = static_cast<uint32_t>(error);
    if (value < code_error_texts.size()) {
        return std::string(code_error_texts[value]);
    }
    return "Unknown code mod loading error: " + std::to_string(value);
}

std::string code_error_text(CodeModLoadError error, const std::string& detail) {
    std::string text = error_to_string(error);
    if (!detail.empty()) {
        text += ':';
        text += detail;
    }
    return text;
}

ModLoadErrorDetails code_load_error(const std::string& mod_id, CodeModLoadError error, const std::string& detail) {
    return ModLoadErrorDetails{mod_id, ModLoadError::FailedToLoadCode, code_error_text(error, detail)};
}

} // namespace recomp::mods

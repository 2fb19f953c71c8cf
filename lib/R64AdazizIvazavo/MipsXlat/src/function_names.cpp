#include "MipsXlat/function_names.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace MipsXlat {
namespace {

std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string hex(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The C library and inflate routines the game carries its own copies of; sorted for lookup.
constexpr std::array<std::string_view, 21> reserved_names = {
    "acosf",         "atan2f",          "bcmp",           "bcopy",         "bzero",
    "huft_build",    "inflate_block",   "inflate_codes",  "inflate_dynamic", "inflate_fixed",
    "inflate_stored", "ldiv",           "lldiv",          "memcpy",        "memset",
    "sinf",          "sprintf",         "sqrtf",          "strchr",        "strlen",
    "vsprintf",
};
static_assert(std::is_sorted(reserved_names.begin(), reserved_names.end()));

} // namespace

std::string main_function_name(uint32_t vram) { return "func_" + hex8(vram); }

std::string main_function_name(uint32_t vram, uint32_t rom) { return main_function_name(vram) + "_" + hex(rom); }

std::string overlay_function_name(unsigned overlay, uint32_t link_vram, uint32_t rom) {
    return "func_overlay_" + std::to_string(overlay) + "_" + hex8(link_vram) + "_" + hex(rom);
}

std::string static_function_name(unsigned file, uint32_t vram) {
    return "static_" + std::to_string(file) + "_" + hex8(vram);
}

bool is_reserved_host_name(std::string_view name) {
    // A guest "main" would be declared as a second, differently shaped main of the host program.
    if (name == "main") return true;
    return std::binary_search(reserved_names.begin(), reserved_names.end(), name);
}

std::string generated_function_name(std::string_view name, std::span<const std::string> renamed) {
    bool listed = std::find(renamed.begin(), renamed.end(), name) != renamed.end();
    if (listed || is_reserved_host_name(name)) return std::string(name) + "_recomp";
    return std::string(name);
}

} // namespace MipsXlat

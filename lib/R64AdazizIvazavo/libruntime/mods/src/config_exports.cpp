// The exports through which mod code reads its configuration and learns about itself. Strings pass
// through guest memory byte by byte: guest byte A lies at offset (A & 0x1FFFFFFF) ^ 3.
#include "recomp/mods/config_exports.hpp"

#include "recomp/base_exports.hpp"
#include "recomp/heap.hpp"
#include "recomp/mods.hpp"
#include "recomp/save.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace recomp::mods {

namespace {

constexpr uint32_t guest_mask = 0x1FFFFFFF;

gpr sign_extend_32(uint32_t value) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

uint8_t& guest_byte(uint8_t* rdram, uint32_t address) {
    return rdram[(address & guest_mask) ^ 3];
}

// The zero-ended guest string at the low 32 bits of r4.
std::string string_argument(uint8_t* rdram, const recomp_context* ctx) {
    const uint32_t address = static_cast<uint32_t>(ctx->r4);
    size_t length = 0;
    while (guest_byte(rdram, address + static_cast<uint32_t>(length)) != 0) {
        ++length;
    }
    std::string text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char>(guest_byte(rdram, address + static_cast<uint32_t>(i))));
    }
    return text;
}

// A new guest heap block holding `text` and a zero, its size the next multiple of 16; r2 gets its
// guest address, or 0 when the heap has no room.
void return_string(uint8_t* rdram, recomp_context* ctx, const std::string& text) {
    const size_t size = (text.size() + 16) & ~size_t{15};
    auto* block = static_cast<uint8_t*>(recomp::alloc(rdram, size));
    if (block == nullptr) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t address = 0x80000000u + static_cast<uint32_t>(block - rdram);
    for (size_t i = 0; i < text.size(); ++i) {
        guest_byte(rdram, address + static_cast<uint32_t>(i)) = static_cast<uint8_t>(text[i]);
    }
    guest_byte(rdram, address + static_cast<uint32_t>(text.size())) = 0;
    ctx->r2 = sign_extend_32(address);
}

void return_path(uint8_t* rdram, recomp_context* ctx, const std::filesystem::path& path) {
    // A mod built into the program has no path of its own.
    if (path.empty()) {
        return_string(rdram, ctx, "");
        return;
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return_string(rdram, ctx, error ? path.native() : absolute.native());
}

// Truncated toward zero; beyond the 32-bit range the nearest limit, NaN 0.
int32_t saturating_int32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// A 32-bit word at a guest address, kept inside the accessible window and word aligned.
void store_word(uint8_t* rdram, gpr address, uint32_t value) {
    const uint32_t offset = static_cast<uint32_t>(address) & guest_mask & ~uint32_t{3};
    std::memcpy(rdram + offset, &value, sizeof(value));
}

} // namespace

void register_config_api_exports() {
    overlays::register_ext_base_export("recomp_get_config_u32", recomp_get_config_u32);
    overlays::register_ext_base_export("recomp_get_config_double", recomp_get_config_double);
    overlays::register_ext_base_export("recomp_get_config_string", recomp_get_config_string);
    overlays::register_base_export("recomp_free_config_string", recomp_free_config_string);
    overlays::register_ext_base_export("recomp_get_mod_version", recomp_get_mod_version);
    overlays::register_ext_base_export("recomp_change_save_file", recomp_change_save_file);
    overlays::register_base_export("recomp_get_save_file_path", recomp_get_save_file_path);
    overlays::register_base_export("recomp_get_mod_folder_path", recomp_get_mod_folder_path);
    overlays::register_ext_base_export("recomp_get_mod_file_path", recomp_get_mod_file_path);
    overlays::register_ext_base_export("recomp_is_dependency_met", recomp_is_dependency_met);
}

} // namespace recomp::mods

using recomp::config::ConfigValueVariant;
using namespace recomp::mods;

extern "C" {

void recomp_get_config_u32(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index) {
    ConfigValueVariant value = recomp::mods::get_mod_config_value(mod_index, string_argument(rdram, ctx));
    int32_t result = 0;
    if (const auto* number = std::get_if<uint32_t>(&value)) {
        result = static_cast<int32_t>(*number);
    } else if (const auto* real = std::get_if<double>(&value)) {
        result = saturating_int32(*real);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        result = *flag ? 1 : 0;
    }
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(result));
}

void recomp_get_config_double(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index) {
    ConfigValueVariant value = recomp::mods::get_mod_config_value(mod_index, string_argument(rdram, ctx));
    double result = 0.0;
    if (const auto* number = std::get_if<uint32_t>(&value)) {
        result = static_cast<double>(*number);
    } else if (const auto* real = std::get_if<double>(&value)) {
        result = *real;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        result = *flag ? 1.0 : 0.0;
    }
    ctx->f0.d = result;
}

void recomp_get_config_string(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index) {
    ConfigValueVariant value = recomp::mods::get_mod_config_value(mod_index, string_argument(rdram, ctx));
    if (const auto* text = std::get_if<std::string>(&value)) {
        return_string(rdram, ctx, *text);
    } else {
        ctx->r2 = 0;
    }
}

void recomp_free_config_string(uint8_t* rdram, recomp_context* ctx) {
    // Any block of the guest heap, as recomp_free takes it: 0 is ignored, and an address that is
    // no live block is refused without touching the heap.
    recomp_free(rdram, ctx);
}

void recomp_get_mod_version(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index) {
    recomp::Version version = recomp::mods::get_mod_version(mod_index);
    store_word(rdram, ctx->r4, static_cast<uint32_t>(version.major));
    store_word(rdram, ctx->r5, static_cast<uint32_t>(version.minor));
    store_word(rdram, ctx->r6, static_cast<uint32_t>(version.patch));
}

void recomp_change_save_file(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index) {
    const std::string name = string_argument(rdram, ctx);
    const std::string mod_id = recomp::mods::get_mod_id(mod_index);
    try {
        dazaredovir::change_save_file(std::u8string(mod_id.begin(), mod_id.end()),
                                      std::u8string(name.begin(), name.end()));
    } catch (const std::invalid_argument& error) {
        // No exception may cross the guest's frames; the current save file stays.
        std::fprintf(stderr, "Mod %s cannot change the save file: %s\n", mod_id.c_str(), error.what());
    }
}

void recomp_get_save_file_path(uint8_t* rdram, recomp_context* ctx) {
    return_path(rdram, ctx, dazaredovir::get_save_file_path());
}

void recomp_get_mod_folder_path(uint8_t* rdram, recomp_context* ctx) {
    return_path(rdram, ctx, recomp::mods::get_mods_directory());
}

void recomp_get_mod_file_path(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index) {
    return_path(rdram, ctx, recomp::mods::get_mod_path(mod_index));
}

void recomp_is_dependency_met(uint8_t* rdram, recomp_context* ctx, uintptr_t mod_index) {
    DependencyState state = recomp::mods::is_dependency_met(mod_index, string_argument(rdram, ctx));
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(state)));
}

} // extern "C"

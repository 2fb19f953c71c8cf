#include "local_aot/bootstrap.hpp"

#include "local_aot/module_loader.hpp"
#include "local_aot/start_services.hpp"
#include "recomp/cartridge.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace dwg::local_aot {

namespace {

constexpr uint32_t rom_physical_base = 0x10000000u;

const SectionTableEntry* section_holding(const DwgAotModule& table, recomp_func_t* function) {
    if (function == nullptr) {
        return nullptr;
    }
    for (size_t s = 0; s < table.section_count; ++s) {
        const SectionTableEntry& section = table.sections[s];
        for (size_t f = 0; f < section.num_funcs; ++f) {
            if (section.funcs[f].func == function) {
                return &section;
            }
        }
    }
    return nullptr;
}

} // namespace

std::size_t bootstrap_function_index(const profile::GameProfile& profile) {
    const std::string prefix = "Game profile '" + std::string(profile.id) + "' ";
    if (profile.bootstrap_function.empty()) {
        throw std::runtime_error(prefix + "names no bootstrap function");
    }
    if (profile.guest_functions) {
        const auto names = *profile.guest_functions;
        const auto found = std::find(names.begin(), names.end(), profile.bootstrap_function);
        if (found != names.end()) {
            return static_cast<std::size_t>(found - names.begin());
        }
    }
    for (const profile::PinnedFunction& pinned : profile.pinned_functions) {
        if (pinned.name == profile.bootstrap_function) {
            return pinned.index;
        }
    }
    throw std::runtime_error(prefix + "does not place its bootstrap function " +
                             std::string(profile.bootstrap_function) + " in the function table");
}

void load_bootstrap_overlay_data(uint8_t* rdram, const profile::GameProfile& profile) {
    TexturePackServices& packs = texture_pack_services();
    const std::span<const uint8_t> rom = recomp::get_rom();
    // Relative on purpose: the working directory is the application folder.
    std::vector<std::filesystem::path> paths{"assets/branding"};
    const std::filesystem::path app_folder = packs.app_folder_path();
    try {
        paths.push_back(packs.prepare_font_pack(profile, rom, app_folder));
    } catch (const std::exception& error) {
        // The font pack only sharpens the game's text: a cache it cannot use, a full disk or a
        // game without a known pack must not end the start. The game draws its own glyphs.
        std::fprintf(stderr, "Native fonts: %s\n", error.what());
    }
    packs.set_base_texture_pack_paths(paths);

    const DwgAotModule& table = module();
    const std::size_t index = bootstrap_function_index(profile);
    recomp_func_t* const bootstrap = index < table.function_count ? table.functions[index] : nullptr;
    const SectionTableEntry* section = section_holding(table, bootstrap);
    if (section == nullptr) {
        throw std::runtime_error("Bootstrap overlay metadata is missing");
    }
    if (rom.size() < section->rom_addr || rom.size() - section->rom_addr < section->size) {
        throw std::runtime_error("Bootstrap overlay is outside the selected ROM");
    }
    recomp::do_rom_read(rdram, section->ram_addr, section->rom_addr + rom_physical_base, section->size);
}

} // namespace dwg::local_aot

void dwg_load_bootstrap_overlay_data(uint8_t* rdram, recomp_context*) {
    dwg::local_aot::load_bootstrap_overlay_data(rdram, dwg::profile::production_profile());
}

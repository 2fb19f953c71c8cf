#pragma once

// A small game section table for the overlay tests: four code sections given out of ROM order,
// two of them adjacent in ROM, each function a distinct host function.

#include "recomp/base_exports.hpp"
#include "recomp/overlays.hpp"

#include <array>
#include <vector>

namespace overlay_test {

template <int N>
void guest_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = N;
}

// Compiled addresses; positions after sorting by ROM: boot 0, first 1, second 2, tail 3.
inline constexpr uint32_t boot_rom = 0x1000, boot_ram = 0x80000400, boot_size = 0x400;
inline constexpr uint32_t first_rom = 0x2000, first_ram = 0x80100000, first_size = 0x100;
inline constexpr uint32_t second_rom = 0x2100, second_ram = 0x80200000, second_size = 0x80;
inline constexpr uint32_t tail_rom = 0x3000, tail_ram = 0x80300000, tail_size = 0x100;

struct GameTable {
    std::array<FuncEntry, 2> boot_funcs{{{guest_function<1>, 0x0, 0x100}, {guest_function<2>, 0x100, 0x300}}};
    std::array<FuncEntry, 2> first_funcs{{{guest_function<11>, 0x0, 0x40}, {guest_function<12>, 0x40, 0xC0}}};
    std::array<FuncEntry, 2> second_funcs{{{guest_function<21>, 0x0, 0x20}, {guest_function<22>, 0x20, 0x60}}};
    // The second entry sits exactly at the section's end and must never be found.
    std::array<FuncEntry, 2> tail_funcs{{{guest_function<31>, 0x0, 0x100}, {guest_function<32>, 0x100, 0x4}}};
    std::array<RelocEntry, 1> first_relocs{{{0x8, 0x10, 2, R_MIPS_HI16}}};
    std::vector<SectionTableEntry> sections{
        {first_rom, first_ram, first_size, first_funcs.data(), first_funcs.size(), first_relocs.data(), 1, 1},
        {tail_rom, tail_ram, tail_size, tail_funcs.data(), 1, nullptr, 0, 3},
        {boot_rom, boot_ram, boot_size, boot_funcs.data(), boot_funcs.size(), nullptr, 0, 0},
        {second_rom, second_ram, second_size, second_funcs.data(), second_funcs.size(), nullptr, 0, 2},
    };
    std::array<int, 3> overlay_ids{{1, 2, 3}}; // id 0 first, id 1 second, id 2 tail

    // Registers the table, starts a game and empties the loaded list, as a fresh start would.
    void start() {
        recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
        recomp::overlays::register_overlays({sections.data(), sections.size(), 5},
                                            {overlay_ids.data(), overlay_ids.size()});
        recomp::overlays::init_overlays();
        recomp::overlays::prepare_state({}, 0x800000).commit();
    }
};

} // namespace overlay_test

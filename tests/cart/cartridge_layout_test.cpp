// The test game's layout as the cross toolchain's readelf shows it: where the host expects code and
// data, the overlay in its link space with its relocations kept, and the hook sites of the loader.
#include "cart_files.hpp"

#include "mipself/elf_file.hpp"

#include <gtest/gtest.h>

#include "test_support/run_program.hpp"

#include <map>
#include <regex>
#include <sstream>

namespace cart_test {
namespace {

struct ReadelfView {
    std::map<std::string, std::uint32_t> section_addresses;
    std::map<std::string, std::uint32_t> symbol_values;
    std::map<std::string, int> relocation_counts; // by relocation section
};

ReadelfView readelf(const std::filesystem::path& elf) {
    const auto result = dwg::test::run_program({DWG_MIPS_READELF, "-W", "-S", "-s", "-r", elf.string()});
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    ReadelfView view;
    const std::regex section(R"(^\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]{8})\s)");
    const std::regex symbol(R"(^\s*\d+:\s+([0-9a-f]{8})\s+\d+\s+\S+\s+\S+\s+\S+\s+\S+\s+(\S+)$)");
    const std::regex relocations(R"(^Relocation section '(\S+)' at offset 0x[0-9a-f]+ contains (\d+) entr)");
    std::istringstream lines(result.out);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, section)) {
            view.section_addresses[m[1]] = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
        } else if (std::regex_search(line, m, symbol)) {
            view.symbol_values[m[2]] = static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16));
        } else if (std::regex_search(line, m, relocations)) {
            view.relocation_counts[m[1]] = std::stoi(m[2]);
        }
    }
    return view;
}

TEST(TestCartridgeLayout, SectionsSymbolsAndRelocationsAreInPlace) {
    const ReadelfView view = readelf(cart_dir() / "game.elf");
    const std::pair<const char*, std::uint32_t> sections[] = {
        {".main", 0x80000400}, {".rsp_audio", 0x8009DA10},
        {".heap_mode", 0x800A33F0}, {".runlink_globals", 0x800FEAA0}, {".overlay_001", 0x00F00000},
        {".hook_joypad", 0x800F6DA0}, {".hook_arenas", 0x800FB400}, {".hook_modes", 0x800FD7C0},
        {".hook_cursor", 0x800FF398}, {".hook_title", 0x800FF648},
    };
    for (const auto& [name, address] : sections) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(view.section_addresses.contains(name));
        EXPECT_EQ(view.section_addresses.at(name), address);
    }
    const std::pair<const char*, std::uint32_t> symbols[] = {
        {"_start", 0x80000400},       {"effect_spans", 0x80023658},         {"rsp_audio_ucode", 0x8009DA10},
        {"heap_mode", 0x800A33F0},    {"runlink_table_pointer", 0x800FEAA0}, {"runlink_module_count", 0x800FEAAC},
        {"__overlay_001_rom", 0x200000}, {"sndp_alloc_warning", 0x8009A710},
        // The hook zone's globals.
        {"joypad", 0x800F6DA0}, {"display_list_arenas", 0x800FB400}, {"display_list_arena_cursor", 0x800FB408},
        {"display_list_bank", 0x800FD7C0}, {"gameplay_mode", 0x800FD7C4},
        {"display_list_arena_capacity", 0x800FD7DC}, {"display_list_cursor", 0x800FF398},
        {"title_logo_object", 0x800FF648}, {"current_game", 0x800FD7D4},
    };
    for (const auto& [name, value] : symbols) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(view.symbol_values.contains(name));
        EXPECT_EQ(view.symbol_values.at(name), value);
    }
    for (const char* name : {"main", "mmInit", "runlinkLoadOverlay", "runlinkFreeCode", "runlinkUnloadOverlay",
                             "runlinkSuspendCode", "runlinkResumeCode", "runlinkCallResumeFunction", "overlay_entry",
                             "overlay_resume", "compute_switch", "wide_integer", "osInvalICache", "osPiStartDma"}) {
        EXPECT_TRUE(view.symbol_values.contains(name)) << name;
    }
    EXPECT_GE(view.symbol_values.at("overlay_entry"), 0x00F00000u);
    EXPECT_LT(view.symbol_values.at("overlay_entry"), 0x00F10000u);
    // --emit-relocs kept the relocations of the main code and of the overlay.
    for (const char* name : {".rel.main", ".rel.overlay_001"}) {
        ASSERT_TRUE(view.relocation_counts.contains(name)) << name;
        EXPECT_GT(view.relocation_counts.at(name), 10) << name;
    }
}

// The main code starts at ROM 0x1000, and what the host reads at fixed addresses lies inside the
// one megabyte the boot code copies, at the ROM offsets matching those addresses. As in the game, the
// main code section holds the game's data and the effect-shader spans and reaches up to the sound
// allocation warning callback.
TEST(TestCartridgeLayout, FixedDataLiesInTheBootCopy) {
    const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    for (const char* name : {".main", ".rsp_audio", ".heap_mode", ".runlink_globals", ".hook_joypad", ".hook_arenas",
                             ".hook_modes", ".hook_cursor", ".hook_title"}) {
        SCOPED_TRACE(name);
        const mipself::Section* s = elf.find_section(name);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->rom_offset.has_value());
        EXPECT_EQ(*s->rom_offset, s->addr - 0x80000400u + 0x1000u);
        EXPECT_LE(*s->rom_offset + s->size, 0x101000u);
    }
    const mipself::Section* main = elf.find_section(".main");
    EXPECT_EQ(*main->rom_offset, 0x1000u);
    const auto rom_of = [&](const mipself::Symbol* symbol) { return *main->rom_offset + (symbol->value - main->addr); };
    const mipself::Symbol* effect = elf.find_symbol("effect_spans");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->section_index, main->index);
    EXPECT_EQ(rom_of(effect), 0x24258u);
    EXPECT_EQ(rom_of(effect) + effect->size, 0x2437Cu + 0x38u);
    const mipself::Symbol* callback = elf.find_symbol("sndp_alloc_warning");
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->section_index, main->index);
    EXPECT_LE(callback->value + callback->size, main->addr + main->size);
    EXPECT_EQ(*elf.find_section(".rsp_audio")->rom_offset, 0x9E610u);
    EXPECT_EQ(elf.entry(), 0x80000400u);
}

// The hook sites that the test configuration names by offset hold the instructions it expects.
TEST(TestCartridgeLayout, LoaderHookSitesHoldTheirInstructions) {
    const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Section* main = elf.find_section(".main");
    ASSERT_NE(main, nullptr);
    auto word_at = [&](const char* symbol, std::uint32_t offset) {
        const mipself::Symbol* s = elf.find_symbol(symbol);
        EXPECT_NE(s, nullptr) << symbol;
        return s ? mipself::read_be32(elf.bytes(), main->offset + (s->value + offset - main->addr)) : 0u;
    };
    EXPECT_EQ(word_at("runlinkFreeCode", 0x10), 0x8FBF0014u);       // lw ra, 20(sp)
    EXPECT_EQ(word_at("runlinkUnloadOverlay", 0x10), 0x8FBF0014u);  // lw ra, 20(sp)
    EXPECT_EQ(word_at("runlinkResumeCode", 0x18), 0x8FB70010u);     // lw s7, 16(sp)
    EXPECT_EQ(word_at("runlinkCallResumeFunction", 0x1C) >> 16, 0x3C09u); // lui t1, ...
    EXPECT_EQ(word_at("runlinkCallResumeFunction", 0x40), 0x0320F809u);   // jalr t9
    // The hook zone's routines: the registers the hook texts read are set by then.
    EXPECT_EQ(word_at("mempool_slot_assign", 0x10), 0x38E70001u); // xori a3, a3, 1 (taken)
    EXPECT_EQ(word_at("mempool_slot_assign", 0x14), 0x00001025u); // or v0, zero, zero
    EXPECT_EQ(word_at("mempool_slot_clear", 0x04), 0x8CE20004u);  // lw v0, 4(a3)
    EXPECT_EQ(word_at("bloodSpurtAdd", 0x04), 0xAC600000u);       // sw zero, 0(v1)
    EXPECT_EQ(word_at("cart_timer_step", 0x04), 0xA3A40047u);     // sb a0, 0x47(sp)
    EXPECT_EQ(word_at("cart_timer_step", 0x10), 0x01A01025u);     // or v0, t5, zero
    EXPECT_EQ(word_at("cart_pay_reward", 0x04), 0x25080001u);     // addiu t0, t0, 1
    EXPECT_EQ(word_at("cart_pay_reward", 0x0C), 0x01001025u);     // or v0, t0, zero
    EXPECT_EQ(word_at("cart_init_start_screen", 0x04) >> 16, 0xAD04u); // sw a0, ...(t0): the logo kept
    EXPECT_EQ(word_at("cart_init_start_screen", 0x08), 0x03E00008u);   // jr ra
    EXPECT_EQ(word_at("fontCreateDisplayList", 0x14), 0x8FA60010u);    // lw a2, 16(sp): the definition
    EXPECT_EQ(word_at("fontCreateDisplayList", 0x18), 0x8FBF0014u);    // lw ra, 20(sp)
    EXPECT_EQ(word_at("cart_shotgun_fire", 0x04), 0xA3A40047u);     // sb a0, 0x47(sp)
    EXPECT_EQ(word_at("cart_shotgun_fire", 0x10), 0x00191200u);     // sll v0, t9, 8
    EXPECT_EQ(word_at("cart_shotgun_fire", 0x14), 0x004E1025u);     // or v0, v0, t6
    EXPECT_EQ(word_at("cart_shocker_capacity", 0x04), 0x00801025u); // or v0, a0, zero
    EXPECT_EQ(word_at("cart_robot_allowance", 0x04), 0x03001025u);  // or v0, t8, zero
    EXPECT_EQ(word_at("cart_read_joypad", 0x08), 0x00808025u);      // or s0, a0, zero: the controller
    EXPECT_EQ(word_at("cart_read_joypad", 0x40), 0xAD070018u);      // sw a3, 24(t0): the record written
    EXPECT_EQ(word_at("cart_read_joypad", 0x44), 0x8D020004u);      // lw v0, 4(t0)
    EXPECT_EQ(word_at("cart_save_game", 0x00), 0xA0A40003u);          // sb a0, 3(a1): the slot byte
    EXPECT_EQ(word_at("cart_save_game", 0x04), 0x00001025u);          // or v0, zero, zero
    EXPECT_EQ(word_at("cart_save_game", 0x0C), 0x00401825u);          // or v1, v0, zero
}

// Nothing but the hook zone's globals lies in the zone, and .bss comes after it.
TEST(TestCartridgeLayout, TheHookZoneHoldsOnlyItsGlobals) {
    const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    for (const mipself::Section& section : elf.sections()) {
        if (section.addr + section.size <= 0x800F6DA0u || section.addr >= 0x800FF64Cu || section.size == 0) continue;
        EXPECT_TRUE(section.name.starts_with(".hook_") || section.name == ".runlink_globals") << section.name;
    }
    const mipself::Section* bss = elf.find_section(".bss");
    ASSERT_NE(bss, nullptr);
    EXPECT_GE(bss->addr, 0x800FF64Cu);
}

// The audio microcode ends in break before its padding.
TEST(TestCartridgeLayout, MicrocodeEndsInBreak) {
    const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Section* ucode = elf.find_section(".rsp_audio");
    ASSERT_NE(ucode, nullptr);
    const auto bytes = elf.section_bytes(*ucode);
    std::uint32_t last_break = 0, breaks = 0;
    for (std::uint32_t offset = 0; offset + 4 <= 0x100; offset += 4) {
        if (mipself::read_be32(bytes, offset) == 0x0000000Du) {
            ++breaks;
            last_break = offset;
        }
    }
    EXPECT_EQ(breaks, 1u);
    EXPECT_GT(last_break, 0u);
    EXPECT_EQ(mipself::read_be32(bytes, 0x100), 0xAC100100u); // sw s0, 0x100(zero): the indirect target
}

} // namespace
} // namespace cart_test

// The test cartridge's recompiler configurations read as the two recompilers read them, and every
// record lands where the test game has what it expects.
#include "cart_files.hpp"

#include "MipsXlat/cpu_config.hpp"
#include "RspXlat/config.hpp"
#include "mipself/elf_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace cart_test {
namespace {

struct Program {
    mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");

    const mipself::Symbol& function(const std::string& name) const {
        const mipself::Symbol* s = elf.find_symbol(name);
        if (s == nullptr) throw std::runtime_error("no symbol " + name);
        return *s;
    }
    std::uint32_t word(std::uint32_t vram) const {
        const mipself::Section* main = elf.find_section(".main");
        return mipself::read_be32(elf.bytes(), main->offset + (vram - main->addr));
    }
};

TEST(TestCartridgeConfig, CpuConfigurationHasEveryRecordKindAtTheGamesAddresses) {
    const Program program;
    const MipsXlat::CpuConfig config = MipsXlat::read_cpu_config(cart_dir() / "config" / "cpu.toml");
    EXPECT_EQ(config.entrypoint, 0x80000400u);
    EXPECT_EQ(config.elf_path.filename(), "smr.us.elf");
    EXPECT_EQ(config.rom_file_path.filename(), "input.z64");
    EXPECT_EQ(config.output_func_path.filename(), "cpu");
    EXPECT_TRUE(config.uses_mips3_float_mode);
    EXPECT_FALSE(config.separate_context.empty());
    EXPECT_FALSE(config.reimplemented.empty());
    EXPECT_FALSE(config.renamed.empty());
    for (const auto& list : {config.separate_context, config.reimplemented, config.renamed}) {
        for (const std::string& name : list) EXPECT_NO_THROW(program.function(name)) << name;
    }

    ASSERT_EQ(config.instruction_patches.size(), 1u);
    const auto& patch = config.instruction_patches[0];
    EXPECT_EQ(program.word(patch.vram), 0x24020001u); // addiu v0, zero, 1 becomes ...
    EXPECT_EQ(patch.value, 0x24020002u);              // ... addiu v0, zero, 2

    ASSERT_EQ(config.fallthroughs.size(), 1u);
    const auto& first = program.function(config.fallthroughs[0].func);
    EXPECT_EQ(first.value + first.size, program.function(config.fallthroughs[0].target).value);

    // Every hook lies inside its function; each position kind and each tracking hook appears.
    std::size_t entry = 0, before = 0, after_store = 0;
    for (const auto& hook : config.hooks) {
        SCOPED_TRACE(hook.func + ": " + hook.text);
        const auto& f = program.function(hook.func);
        switch (hook.position) {
        case MipsXlat::HookPosition::Entry: ++entry; break;
        case MipsXlat::HookPosition::BeforeVram: ++before; break;
        case MipsXlat::HookPosition::AfterStore:
            ++after_store;
            EXPECT_EQ(program.word(hook.vram) >> 26, 0x2Bu); // sw
            break;
        }
        if (hook.position != MipsXlat::HookPosition::Entry) {
            EXPECT_GE(hook.vram, f.value);
            EXPECT_LT(hook.vram, f.value + f.size);
        }
    }
    EXPECT_EQ(entry, 15u); // three of them the camera query exits, one the lives snapshot, one the
                           // action travel heading, one the modern health display's return, two the
                           // effect capture's image and the frame's completion, one the state-zero skip
    EXPECT_EQ(before, 50u); // three of them the save-state rendezvous of the root loops, four the
                            // player control's opening, borrowed pass, commit and end
    EXPECT_EQ(after_store, 3u); // two of them the camera matrix's and the model matrix's tags
    for (const char* hook : {"dwg_unregister_overlay", "dwg_register_resumed_overlay", "dwg_restore_registered_runlink_header",
                             "dwg_validate_runlink_resume_target", "dwg_configure_native_heap", "dwg_record_allocation",
                             "dwg_record_release", "dwg_record_effect_birth", "dwg_install_title_logo",
                             "dwg_cpu_effect_rain", "dwg_cpu_effect_add", "dwg_cpu_effect_refraction_begin",
                             "dwg_cpu_effect_refraction_bounds_error", "dwg_cpu_effect_refraction_copy",
                             "dwg_begin_game_save", "dwg_finish_game_save", "dwg_route_modern_input",
                             "dwg_publish_native_frame_time", "dwg_prepare_diagnostic_level_transition",
                             "dwg_select_modern_action_travel_heading", "dwg_state_requested", "dwg_state_root",
                             "dwg_draw_modern_health", "dwg_bound_font_tiles", "dwg_begin_modern_player_control",
                             "dwg_apply_modern_l2_movement_and_vertical_look", "dwg_should_skip_borrowed_state_zero",
                             "dwg_finalize_modern_character_dispatch", "dwg_end_modern_player_control"}) {
        EXPECT_TRUE(std::any_of(config.hooks.begin(), config.hooks.end(),
                                [&](const auto& h) { return h.text.find(hook) != std::string::npos; }))
            << hook;
    }

    // The effect capture's pixel and sample hooks stand right before halfword stores.
    for (const auto& hook : config.hooks) {
        if (hook.text.find("dwg_cpu_effect_rain") != std::string::npos ||
            hook.text.find("dwg_cpu_effect_add") != std::string::npos ||
            hook.text.find("dwg_cpu_effect_refraction_bounds_error") != std::string::npos) {
            SCOPED_TRACE(hook.func + ": " + hook.text);
            EXPECT_EQ(program.word(hook.vram) >> 26, 0x29u); // sh
        }
    }

    const auto sections = MipsXlat::read_section_list(cart_dir() / "config" / "relocatable_sections.txt");
    EXPECT_EQ(sections, (std::vector<std::string>{".main", ".overlay_001"}));
    for (const auto& name : sections) EXPECT_NE(program.elf.find_section(name), nullptr) << name;
}

TEST(TestCartridgeConfig, RspConfigurationNamesTheMicrocode) {
    const Program program;
    const rspxlat::Config config = rspxlat::read_config(cart_dir() / "config" / "rsp.toml");
    const mipself::Section* ucode = program.elf.find_section(".rsp_audio");
    ASSERT_NE(ucode, nullptr);
    EXPECT_EQ(config.text_offset, *ucode->rom_offset);
    EXPECT_EQ(config.text_size, ucode->size);
    EXPECT_EQ(config.output_function_name, "smr_audio");
    // The handler reached through a register: "sw s0, 0x100(zero)" at its instruction-memory offset.
    ASSERT_EQ(config.extra_indirect_branch_targets.size(), 1u);
    const std::uint32_t target = config.extra_indirect_branch_targets[0];
    const std::uint32_t offset = target - (config.text_address & 0x1FFFu); // targets count from 0x04000000
    EXPECT_EQ(mipself::read_be32(program.elf.section_bytes(*ucode), offset), 0xAC100100u);
}

} // namespace
} // namespace cart_test

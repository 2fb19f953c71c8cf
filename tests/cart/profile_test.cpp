// The test profile generated from the cartridge and the CPU recompiler's run over it.
#include "cart_files.hpp"
#include "cart_profile.hpp"

#include "game_profile/microcode.hpp"

#include "local_aot/files.hpp"
#include "mipself/elf_file.hpp"
#include "re64/gbi/gbi_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace cart_test {

using namespace dwg::test_cartridge;
namespace {

TEST(TestCartridgeProfile, DescribesTheCartridgeAndItsModule) {
    const dwg::profile::GameProfile& profile = cart_profile();
    EXPECT_NO_THROW(dwg::profile::check_guest_functions(profile));
    const auto rom = read_bytes(cart_dir() / "cart.z64");
    EXPECT_EQ(profile.rom_sha256, dwg::local_aot::digest(rom));
    EXPECT_EQ(profile.internal_name, "DWG TEST CART");
    EXPECT_EQ(profile.entry_address, 0x80000400u);
    // The native definitions the cartridge carries are read once the ROM is confirmed, against the
    // digest of the span the generator wrote.
    EXPECT_EQ(profile.rom_confirmed, &cart_rom_confirmed);
    EXPECT_EQ(std::string(profile.tribal_dialogue_sha256) + "\n", read_text(cart_dir() / "definitions" / "definitions.digest"));

    const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    EXPECT_EQ(profile.module_shape.code_sections, 2u);
    EXPECT_EQ(profile.module_shape.overlays, 2u);
    EXPECT_EQ(profile.module_shape.total_sections, elf.sections().size());

    const auto names = profile.require_guest_functions();
    auto listed = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // The entry under its host name, C library names with their suffix, overlay functions by name;
    // the console library is the host's and has no entry.
    for (std::string_view name : {"recomp_entrypoint", "memcpy_recomp", "memset_recomp", "overlay_entry", "compute_switch",
                                  "wide_integer", "cart_fall_first", "cart_fall_second", "main_recomp"}) {
        EXPECT_TRUE(listed(name)) << name;
    }
    for (std::string_view name : {"_start", "main", "memset", "osCreateThread", "osCreateThread_recomp", "osInvalICache_recomp"}) {
        EXPECT_FALSE(listed(name)) << name;
    }
    EXPECT_TRUE(listed(profile.bootstrap_function));
    for (std::string_view routine : profile.hooked_routines) EXPECT_TRUE(listed(routine)) << routine;

    const std::set<std::string_view> routines(profile.hooked_routines.begin(), profile.hooked_routines.end());
    EXPECT_EQ(routines, (std::set<std::string_view>{"bloodSpurtAdd", "cart_action_compose", "cart_audio_loop", "cart_camera_keep_cutscene",
                                                    "cart_camera_keep_level",
                                                    "cart_camera_take_attached", "cart_change_level", "cart_complete_level_load", "cart_control_player",
                                                    "cart_cull_vertex", "cart_draw_health", "cart_draw_part", "cart_draw_tracer",
                                                    "cart_effects_begin", "cart_frame_finish", "cart_frame_start", "cart_fx_line", "cart_fx_plot_add",
                                                    "cart_fx_refract", "cart_init_start_screen", "cart_kill_object", "cart_main_loop", "cart_main_loop_pass",
                                                    "cart_pay_reward", "cart_player_dispatch", "cart_push_matrix", "cart_read_joypad", "cart_restart_after_death",
                                                    "cart_robot_allowance", "cart_scheduler_loop",
                                                    "cart_save_game",
                                                    "cart_set_camera", "cart_shocker_capacity", "cart_shotgun_fire", "cart_state_zero",
                                                    "cart_store_site", "cart_timer_step",
                                                    "fontCreateDisplayList", "mempool_slot_assign",
                                                    "mempool_slot_clear", "mmInit", "runlinkCallResumeFunction",
                                                    "runlinkFreeCode", "runlinkResumeCode", "runlinkUnloadOverlay"}));
    const std::set<std::string_view> hooks(profile.recording_hooks.begin(), profile.recording_hooks.end());
    EXPECT_EQ(hooks, (std::set<std::string_view>{"dwg_apply_modern_l2_movement_and_vertical_look",
                                                 "dwg_autosave_completed_level_load", "dwg_begin_camera_pass",
                                                 "dwg_begin_modern_player_control", "dwg_end_modern_player_control",
                                                 "dwg_finalize_modern_character_dispatch",
                                                 "dwg_should_skip_borrowed_state_zero",
                                                 "dwg_begin_game_save", "dwg_bound_font_tiles", "dwg_camera_query_active",
                                                 "dwg_capture_camera_sample", "dwg_complete_cpu_framebuffer", "dwg_configure_native_heap", "dwg_log_level_request",
                                                 "dwg_observe_completed_level_load",
                                                 "dwg_corpse_reward_completed",
                                                 "dwg_cpu_effect_add", "dwg_cpu_effect_begin", "dwg_cpu_effect_rain",
                                                 "dwg_culling_horizontal_tangent", "dwg_culling_vertex_x",
                                                 "dwg_prepare_matrix_tag", "dwg_prepare_world_tracer",
                                                 "dwg_validate_tracer_buffer",
                                                 "dwg_prepare_diagnostic_level_transition",
                                                 "dwg_publish_native_frame_time",
                                                 "dwg_cpu_effect_refraction_begin",
                                                 "dwg_cpu_effect_refraction_bounds_error",
                                                 "dwg_cpu_effect_refraction_copy", "dwg_draw_modern_health",
                                                 "dwg_finish_game_save",
                                                 "dwg_install_title_logo", "dwg_record_allocation", "dwg_record_effect_birth",
                                                 "dwg_record_release", "dwg_register_resumed_overlay",
                                                 "dwg_restore_registered_runlink_header", "dwg_robot_mission_allowance",
                                                 "dwg_route_modern_input", "dwg_route_pause_settings",
                                                 "dwg_select_modern_action_travel_heading",
                                                 "dwg_should_protect_tribal_object", "dwg_shotgun_upgrade_enabled",
                                                 "dwg_state_requested", "dwg_state_root",
                                                 "dwg_tag_camera_matrix", "dwg_tag_last_matrix", "dwg_throw_timer_step",
                                                 "dwg_unlimited_lives_enabled", "dwg_unregister_overlay",
                                                 "dwg_validate_runlink_resume_target",
                                                 "dwg_weapon_capacity"}));
}

// The graphics tasks' microcodes: the profile's rows, with the digests the build took, identify the
// segments where the boot copy puts the cartridge's main code, the first picture's as an F3DEX2
// build and the HUD frame's as one of the game's own family; the same image with one byte of the
// first text changed matches nothing.
TEST(TestCartridgeProfile, NamesEachGraphicsMicrocodeWithItsFamily) {
    const dwg::profile::GameProfile& profile = cart_profile();
    ASSERT_EQ(profile.graphics_microcode.size(), 2u);
    EXPECT_EQ(profile.graphics_microcode[0].family, "F3DEX2");
    EXPECT_EQ(profile.graphics_microcode[1].family, "F3DQRN");
    const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Symbol* text = elf.find_symbol("cart_gfx_ucode_text");
    const mipself::Symbol* data = elf.find_symbol("cart_gfx_ucode_data");
    const mipself::Symbol* hud_text = elf.find_symbol("cart_hud_ucode_text");
    const mipself::Symbol* hud_data = elf.find_symbol("cart_hud_ucode_data");
    ASSERT_TRUE(text != nullptr && data != nullptr && hud_text != nullptr && hud_data != nullptr);
    EXPECT_EQ(profile.graphics_microcode[0].text_size, text->size);
    EXPECT_EQ(profile.graphics_microcode[0].data_size, data->size);
    EXPECT_EQ(profile.graphics_microcode[1].text_size, hud_text->size);
    EXPECT_EQ(profile.graphics_microcode[1].data_size, hud_data->size);

    // The main code as the boot code copies it: 1 MiB from ROM 0x1000 to 0x80000400, each 32-bit
    // word in host order.
    const auto rom = read_bytes(cart_dir() / "cart.z64");
    ASSERT_GE(rom.size(), 0x101000u);
    const auto image = std::make_unique<uint8_t[]>(RE64::RDRAM::DefaultSize);
    std::fill_n(image.get(), RE64::RDRAM::DefaultSize, 0);
    for (uint32_t i = 0; i < 0x100000; ++i) image[(0x400 + i) ^ 3] = rom[0x1000 + i];
    const RE64::RDRAM rdram(image.get());

    RE64::GBIDatabase database = RE64::withMicrocodeRows(RE64::productionGBIDatabase(), dwg::profile::microcode_rows(profile));
    RE64::GBIManager manager(database);
    const RE64::GBI* table = manager.getGBIForUCode(rdram, text->value & 0xFFFFF8u, data->value & 0xFFFFF8u);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->family, static_cast<uint32_t>(RE64::GBIFamily::F3DEX2));
    const RE64::GBI* hud_table = manager.getGBIForUCode(rdram, hud_text->value & 0xFFFFF8u, hud_data->value & 0xFFFFF8u);
    ASSERT_NE(hud_table, nullptr);
    EXPECT_EQ(hud_table->family, static_cast<uint32_t>(RE64::GBIFamily::F3DQRN));

    image[(text->value & 0x7FFFFFu) + 0x20] ^= 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(manager.getGBIForUCode(rdram, text->value & 0xFFFFF8u, data->value & 0xFFFFF8u), nullptr);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("Unable to find a matching GBI in the current database.", 0), 0u) << printed;
    EXPECT_NE(printed.find("Detected name in data: RSP Gfx ucode F3DEX2 cartridge 1.00\n"), std::string::npos)
        << printed;
}

} // namespace
} // namespace cart_test

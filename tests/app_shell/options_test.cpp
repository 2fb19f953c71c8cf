// The program's user options over real configuration files in a temporary configuration folder: the
// registered schema, the first value pushes, and the change callbacks reaching each subsystem through
// the recording neighbour table (the native HUD and title setters are real and read back). The whole
// registration adapts the input layer's defaults and loads the controls file, which holds for the rest
// of a process, so it runs in a forked child.

#include "app_shell/options.hpp"

#include "gameinput/controllers.hpp"
#include "input_state.hpp"
#include "native_hud/options.hpp"
#include "neighbours_double.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "vorezadi/neighbours.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using recomp::config::Config;
using recomp::config::ConfigValueVariant;

const std::string options_golden_dir = DWG_APP_SHELL_GOLDEN_DIR;

std::string log_lines(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry + "\n";
    }
    return text;
}

// The options from `first` on, after a line naming the Config.
std::string schema_text(const Config& config, size_t first = 0) {
    std::ostringstream text;
    text << "config " << config.get_id() << (config.get_requires_apply() ? " (apply)" : "") << "\n";
    for (size_t index = first; index < config.get_option_count(); ++index) {
        const auto option = config.get_option(index);
        text << "  " << option.id << " \"" << option.name << "\" \"" << option.description << "\""
             << (option.hidden ? " hidden" : "") << "\n    ";
        if (const auto* flag = std::get_if<recomp::config::ConfigOptionBool>(&option.variant)) {
            text << "bool default " << flag->default_value;
        } else if (const auto* number = std::get_if<recomp::config::ConfigOptionNumber>(&option.variant)) {
            text << "number " << number->min << ".." << number->max << " step " << number->step << " precision "
                 << number->precision << (number->percent ? " percent" : "") << " default " << number->default_value;
        } else if (const auto* choice = std::get_if<recomp::config::ConfigOptionEnum>(&option.variant)) {
            text << "enum default " << choice->default_value;
            for (const auto& entry : choice->options) {
                text << " | " << entry.value << " " << entry.key << " \"" << entry.name << "\"";
            }
        } else {
            text << "other";
        }
        text << "\n";
    }
    return text.str();
}

// The three Configs as the settings builders hand them over, with this program's options, loaded from
// the temporary folder's files.
struct Options : ::testing::Test {
    dwg::test::TempFolder folder{"dwg-options"};
    dwg::test::NeighboursDouble neighbours;
    Config graphics{"Graphics", "graphics", true};
    Config qol{"QOL", dwg::app::qol_config_id};
    Config general{"Controls", "general"};

    void SetUp() override {
        recomp::register_config_path(folder.path());
        neighbours.install();
        dwg::app::add_graphics_options(graphics);
        dwg::app::add_qol_options(qol);
        dwg::app::add_general_options(general);
    }
    void TearDown() override { dwg::test::NeighboursDouble::uninstall(); }

    void write_file(const std::string& name, const std::string& text) { std::ofstream(folder.path() / name) << text; }

    // Loading, the first push and the callbacks, as start-up runs them.
    void start() {
        for (Config* config : {&graphics, &qol, &general}) {
            config->load_config();
        }
        dwg::app::load_enhancement_config(general, graphics);
        dwg::app::register_option_callbacks(graphics, qol, general);
    }
};

TEST_F(Options, TheSchemaEqualsTheGoldenTable) {
    EXPECT_EQ(schema_text(graphics) + schema_text(qol) + schema_text(general),
              dwg::test::read_file_text(options_golden_dir + "/options_schema.txt"));
}

TEST_F(Options, AFirstStartWithoutFilesPushesTheDefaultsInOrderAndWritesNothing) {
    dwg::hud::set_room_counters(false);
    dwg::branding::use_original_title(true);
    gameinput::set_stick_axis_inversions(true, true, true, true);
    start();
    EXPECT_EQ(log_lines(neighbours.take()), dwg::test::read_file_text(options_golden_dir + "/options_first_start.txt"));
    EXPECT_EQ(dwg::hud::options(), (dwg::hud::Options{false, true, true, true}));
    EXPECT_FALSE(dwg::branding::original_title());
    EXPECT_EQ(gameinput::detail::input_state().stick_inversions.load(), 0);
}

TEST_F(Options, EachOptionChangedOnceReachesExactlyItsSetter) {
    start();
    neighbours.take();
    // Changed in registration order, each to a value other than its default.
    const struct {
        Config* config;
        const char* key;
        ConfigValueVariant value;
        std::string expected; // the double's log; empty where a real setter is read back instead
        // Graphics values are tried (a temporary value) and then applied: the setter hears both.
    } rows[] = {
        {&general, "modern_controls", false, "enhancements.set_modern_controls 0"},
        {&general, "mouse_acceleration", true, "enhancements.set_mouse_acceleration 1"},
        {&general, "invert_left_stick_x", true, ""},
        {&general, "invert_left_stick_y", true, ""},
        {&general, "invert_right_stick_x", true, ""},
        {&general, "invert_right_stick_y", true, ""},
        {&general, "joystick_sensitivity", 45.0, "enhancements.set_joystick_sensitivity 45 100 100"},
        {&general, "joystick_sensitivity_x", 60.0, "enhancements.set_joystick_sensitivity 45 60 100"},
        {&general, "joystick_sensitivity_y", 70.5, "enhancements.set_joystick_sensitivity 45 60 70"},
        {&graphics, "draw_distance", 225.0, "enhancements.set_draw_distance_percent 225"},
        {&graphics, "fog_strength", 35.0, "enhancements.set_fog_strength_percent 35"},
        {&qol, "original_title_screen", true, ""},
        {&qol, "cutscene_skipping", false, "enhancements.set_cutscene_skipping 0"},
        {&qol, "invulnerable_tribals", true, "modernization.set_invulnerable_tribals 1"},
        {&qol, "persistent_tribal_rescues", false, "modernization.set_persistent_tribal_rescues 0"},
        {&qol, "final_tribal_requirement", 70u, "modernization.set_final_tribal_requirement 70"},
        {&qol, "skip_seen_landings", true, "modernization.set_skip_seen_landings 1"},
        {&qol, "quick_character_switching", true, "modernization.set_quick_character_switching 1"},
        {&qol, "skip_seen_character_travel", true, "modernization.set_skip_seen_character_travel 1"},
        {&qol, "sprint_mode", 2u, "modernization.set_sprint_mode 2"},
        {&qol, "ship_part_scanner", 3u, "modernization.set_ship_part_scanner 3"},
        {&qol, "guidance_text", true, "modernization.set_guidance_text 1"},
        {&qol, "double_pistol_recharge", true, "modernization.set_double_pistol_recharge 1"},
        {&qol, "double_ammo_pickups", true, "modernization.set_double_ammo_pickups 1"},
        {&qol, "unlimited_lives", false, "modernization.set_unlimited_lives 0"},
        {&qol, "mission_complete_refill", false, "modernization.set_mission_complete_refill 0"},
        {&qol, "double_enemy_drops", false, "modernization.set_double_enemy_drops 0"},
        {&qol, "fast_throws", false, "modernization.set_fast_throws 0"},
        {&qol, "double_robot_mission_time", true, "modernization.set_double_robot_mission_time 1"},
        {&qol, "hide_companion", true, "modernization.set_hide_companion 1"},
        {&qol, "half_boss_health", true, "boss.set_half_health 1"},
        {&qol, "boss_health_hud", true, "boss.set_target_hud 1"},
        {&qol, "boss_weak_point_effect", false, "boss.set_weak_point_effect 0"},
        {&qol, "mantis_final_vulnerability", false, "boss.set_mantis_final_vulnerability 0"},
        {&qol, "aurel_health", true, "modernization.set_aurel_health 1"},
        {&qol, "boss_pistol_damage", false, "boss.set_double_pistol_damage 0"},
        {&qol, "boss_phase_ammo", false, "boss.set_phase_ammo_refill 0"},
        {&qol, "persistent_dropped_pickups", true, "modernization.set_persistent_dropped_pickups 1"},
        {&qol, "shotgun_upgrade", false, "weapons.set_shotgun_upgrade 0"},
        {&qol, "flamethrower_upgrade", false, "weapons.set_flamethrower_upgrade 0"},
        {&qol, "shocker_upgrade", false, "weapons.set_shocker_upgrade 0"},
        {&qol, "persistent_corpses", true, "modernization.set_persistent_corpses 1"},
        {&qol, "modern_health", true, ""},
        {&qol, "room_counters", false, ""},
        {&qol, "area_pickups", false, ""},
        {&qol, "weapon_shortcuts_hud", false, ""},
    };
    ASSERT_EQ(std::size(rows), 46u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const auto hud_before = dwg::hud::options();
        const bool title_before = dwg::branding::original_title();
        const auto inversions_before = gameinput::detail::input_state().stick_inversions.load();
        row.config->set_option_value(row.key, row.value);
        row.config->apply_option_value(row.key); // graphics asks for confirmation; a no-op elsewhere
        const std::vector<std::string> log = neighbours.take();
        if (row.config == &graphics) {
            EXPECT_EQ(log, (std::vector<std::string>{row.expected, row.expected}));
        } else if (!row.expected.empty()) {
            EXPECT_EQ(log, std::vector<std::string>{row.expected});
        } else {
            EXPECT_EQ(log, std::vector<std::string>{});
            const bool reached = dwg::hud::options() != hud_before || dwg::branding::original_title() != title_before ||
                                 gameinput::detail::input_state().stick_inversions.load() != inversions_before;
            EXPECT_TRUE(reached) << "no real setter changed";
        }
    }
    EXPECT_EQ(dwg::hud::options(), (dwg::hud::Options{true, false, false, false}));
    EXPECT_TRUE(dwg::branding::original_title());
    EXPECT_EQ(gameinput::detail::input_state().stick_inversions.load(), 15);
}

TEST_F(Options, AnInversionReSendsAllFourAndAnEqualValueCallsNothing) {
    start();
    neighbours.take();
    gameinput::set_stick_axis_inversions(true, true, true, true);
    general.set_option_value("invert_right_stick_x", true);
    EXPECT_EQ(gameinput::detail::input_state().stick_inversions.load(), 4) << "the other three re-read as off";

    qol.set_option_value("sprint_mode", 1u);
    EXPECT_EQ(neighbours.take(), std::vector<std::string>{"modernization.set_sprint_mode 1"});
    qol.set_option_value("sprint_mode", 1u);
    general.set_option_value("joystick_sensitivity", 100.0);
    EXPECT_EQ(neighbours.take(), std::vector<std::string>{});
}

TEST_F(Options, ARevertedTemporaryFogGivesTheStoredValueAgain) {
    write_file("graphics.json", R"({"fog_strength": 55})");
    start();
    neighbours.take();
    graphics.set_option_value("fog_strength", 20.0);
    EXPECT_EQ(neighbours.take(), std::vector<std::string>{"enhancements.set_fog_strength_percent 20"});
    graphics.revert_temp_config();
    EXPECT_EQ(neighbours.take(), std::vector<std::string>{"enhancements.set_fog_strength_percent 55"});
}

TEST_F(Options, TheHiddenBookkeepingOptionsHaveNoCallback) {
    start();
    neighbours.take();
    graphics.set_option_value("full_hud_migration", true);
    graphics.apply_option_value("full_hud_migration");
    general.set_option_value("modernization_schema", 10.0);
    EXPECT_EQ(neighbours.take(), std::vector<std::string>{});
}

TEST_F(Options, FileValuesArePushedTruncatedAndTextWhereANumberBelongsPushesTheDefault) {
    write_file("graphics.json", R"({"draw_distance": 137.9, "fog_strength": "thick"})");
    write_file("general.json", R"({"joystick_sensitivity_x": 120.99, "joystick_sensitivity": "fast"})");
    const std::string graphics_before = dwg::test::read_file_text((folder.path() / "graphics.json").string());
    start();
    const std::vector<std::string> log = neighbours.take();
    const std::vector<std::string> first_push(log.begin(), log.begin() + 5);
    EXPECT_EQ(first_push, (std::vector<std::string>{
                              "enhancements.set_modern_controls 1", "enhancements.set_mouse_acceleration 0",
                              "enhancements.set_joystick_sensitivity 100 120 100",
                              "enhancements.set_draw_distance_percent 137", "enhancements.set_fog_strength_percent 100"}));
    EXPECT_EQ(dwg::test::read_file_text((folder.path() / "graphics.json").string()), graphics_before)
        << "nothing written back at start-up";
}

// Start-up's order: the registration, the loading of every file, the first push and the callbacks.
// Prints the neighbour log, "--", the ids the settings UI registered ahead of this program's options in
// each Config, after "--" the schema of this program's options, and the sound tab's volume.
void start_up_in_child(const std::filesystem::path& folder) {
    recomp::register_config_path(folder);
    dwg::test::NeighboursDouble neighbours;
    neighbours.install();
    const dwg::app::OptionConfigs configs = dwg::app::register_options();
    vorezadi::neighbours::settings_ui().finalize();
    dwg::app::load_enhancement_config(configs.general, configs.graphics);
    dwg::app::register_option_callbacks(configs.graphics, configs.qol, configs.general);
    std::fputs((log_lines(neighbours.take()) + "--\n").c_str(), stdout);

    const std::vector<std::pair<Config*, size_t>> builder_counts = {
        {&configs.graphics, 13}, {&configs.qol, 0}, {&configs.general, 7}};
    std::string ours;
    for (const auto& [config, count] : builder_counts) {
        std::printf("%s:", config->get_id().c_str());
        for (size_t index = 0; index < count; ++index) {
            std::printf(" %s", config->get_option(index).id.c_str());
        }
        std::printf("\n");
        ours += schema_text(*config, count);
    }
    std::fputs(("--\n" + ours).c_str(), stdout);
    const Config& sound = vorezadi::neighbours::get_sound_config();
    std::printf("%s main_volume %g\n", sound.get_id().c_str(), std::get<double>(sound.get_option_value("main_volume")));
}

TEST(OptionRegistration, StartUpCreatesTheTabsInOrderLoadsTheFilesAndPushesTheStoredValues) {
    dwg::test::TempFolder folder{"dwg-option-registration"};
    std::ofstream(folder.path() / "graphics.json") << R"({"draw_distance": 250, "hr_option": "Original"})";
    std::ofstream(folder.path() / "qol.json") << R"({"sprint_mode": "toggle"})";
    const auto result = dwg::test::run_in_child([&] { start_up_in_child(folder.path()); });
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;

    const std::string registration = "settings_ui.create_graphics_tab Graphics\n"
                                     "camera_settings.add_options graphics\n"
                                     "settings_ui.create_config_tab QOL qol 0\n"
                                     "settings_ui.create_general_tab 1 0 1 Controls\n"
                                     "settings_ui.create_controls_tab Bindings\n"
                                     "mods_ui.create_mods_tab\n"
                                     "audio_settings.create\n"
                                     "settings_ui.create_sound_tab Sound\n"
                                     "settings_ui.finalize\n";
    std::string pushes = dwg::test::read_file_text(options_golden_dir + "/options_first_start.txt");
    // The two stored values the files changed.
    const auto replace = [&pushes](const std::string& from, const std::string& to) {
        const size_t at = pushes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pushes.replace(at, from.size(), to);
    };
    replace("set_draw_distance_percent 100\n", "set_draw_distance_percent 250\n");
    replace("set_sprint_mode 0\n", "set_sprint_mode 2\n");
    const std::string builders = "graphics: developer_mode res_option ds_option ar_option wm_option rr_option "
                                 "rr_manual_value lighting_option texture_option msaa_option hr_option api_option "
                                 "hpfb_option\n"
                                 "qol:\n"
                                 "general: debug_mode rumble_strength mouse_sensitivity_x mouse_sensitivity_y "
                                 "mouse_sensitivity joystick_deadzone background_input_mode\n";
    EXPECT_EQ(result.out, registration + pushes + "--\n" + builders + "--\n" +
                              dwg::test::read_file_text(options_golden_dir + "/options_schema.txt") +
                              "sound main_volume 100\n");
}

TEST(OptionRegistration, ThePageCallbacksReachTheLauncherAndCameraSlotsInstalledLater) {
    dwg::test::NeighboursDouble neighbours;
    neighbours.install_settings_ui();
    std::vector<vorezadi::config::PageCallback> callbacks;
    vorezadi::neighbours::SettingsUi ui;
    ui.create_graphics_tab = [&](const std::string& title, const vorezadi::config::PageCallback& first,
                                 const vorezadi::config::PageCallback& second) -> Config& {
        callbacks = {first, second};
        return neighbours.settings->create_graphics_tab(title, first, second);
    };
    ui.create_config_tab = [&](const std::string&, const std::string&, bool, const vorezadi::config::PageCallback&,
                               const vorezadi::config::PageCallback&) -> Config& {
        throw std::runtime_error("stop after the graphics tab");
    };
    vorezadi::neighbours::install(std::move(ui));
    EXPECT_THROW(dwg::app::register_options(), std::runtime_error);
    ASSERT_EQ(callbacks.size(), 2u);

    neighbours.install(); // the launcher and camera slots arrive after the tab was made
    callbacks[0](vorezadi::no_context, nullptr);
    callbacks[1](vorezadi::no_context, nullptr);
    EXPECT_EQ(neighbours.take(), (std::vector<std::string>{"textures.init_graphics", "camera_settings.create_resets"}));
    dwg::test::NeighboursDouble::uninstall();
}

} // namespace

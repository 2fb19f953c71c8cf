// The program's user options over real configuration files in a temporary configuration folder: the
// registered schema, the first value pushes, and the change callbacks reaching each option's owner,
// whose own readers are read back. The whole registration adapts the input layer's defaults and loads
// the controls file, which holds for the rest of a process, so it runs in a forked child.

#include "app_shell/options.hpp"

#include "gameinput/controllers.hpp"
#include "input_state.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/options.hpp"
#include "modernization/options.hpp"
#include "native_hud/options.hpp"
#include "recording_links.hpp"
#include "option_readout.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"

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
    dwg::test::RecordingLinks links;
    Config graphics{"Graphics", "graphics", true};
    Config qol{"QOL", dwg::app::qol_config_id};
    Config general{"Controls", "general"};

    void SetUp() override {
        recomp::register_config_path(folder.path());
        links.install();
        dwg::app::add_graphics_options(graphics);
        dwg::app::add_qol_options(qol);
        dwg::app::add_general_options(general);
    }
    void TearDown() override {
        dwg::test::RecordingLinks::uninstall();
        // The owners are the process's own: the next test finds them at their defaults.
        dwg::test::settle_options();
    }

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

TEST_F(Options, AFirstStartWithoutFilesPushesTheDefaultsAndWritesNothing) {
    dwg::test::unsettle_options();
    start();
    EXPECT_EQ(log_lines(dwg::test::option_readout()),
              dwg::test::read_file_text(options_golden_dir + "/options_first_start.txt"));
    EXPECT_EQ(links.take(), std::vector<std::string>{}) << "no option travels through the shell's links";
}

TEST_F(Options, EachOptionChangedOnceReachesExactlyItsOwner) {
    start();
    // Changed in registration order, each to a value other than its default.
    const struct {
        Config* config;
        const char* key;
        ConfigValueVariant value;
        std::vector<std::string> expected; // the owner's readout lines that change
        // Graphics values are tried (a temporary value) and then applied.
    } rows[] = {
        {&general, "modern_controls", false, {"modern_controls 0"}},
        {&general, "mouse_acceleration", true, {"mouse_acceleration 1"}},
        {&general, "invert_left_stick_x", true, {"invert_left_stick_x 1"}},
        {&general, "invert_left_stick_y", true, {"invert_left_stick_y 1"}},
        {&general, "invert_right_stick_x", true, {"invert_right_stick_x 1"}},
        {&general, "invert_right_stick_y", true, {"invert_right_stick_y 1"}},
        {&general, "joystick_sensitivity", 45.0, {"joystick_sensitivity 45"}},
        {&general, "joystick_sensitivity_x", 60.0, {"joystick_sensitivity_x 60"}},
        {&general, "joystick_sensitivity_y", 70.5, {"joystick_sensitivity_y 70"}},
        {&graphics, "draw_distance", 225.0, {"draw_distance 225"}},
        {&graphics, "fog_strength", 35.0, {"fog_strength 35"}},
        {&qol, "original_title_screen", true, {"original_title_screen 1"}},
        {&qol, "cutscene_skipping", false, {"cutscene_skipping 0"}},
        {&qol, "invulnerable_tribals", true, {"invulnerable_tribals 1"}},
        {&qol, "persistent_tribal_rescues", false, {"persistent_tribal_rescues 0"}},
        {&qol, "final_tribal_requirement", 70u, {"final_tribal_requirement 70"}},
        {&qol, "skip_seen_landings", true, {"skip_seen_landings 1"}},
        {&qol, "quick_character_switching", true, {"quick_character_switching 1"}},
        {&qol, "skip_seen_character_travel", true, {"skip_seen_character_travel 1"}},
        {&qol, "sprint_mode", 2u, {"sprint_mode 2"}},
        {&qol, "ship_part_scanner", 3u, {"ship_part_scanner 3"}},
        {&qol, "guidance_text", true, {"guidance_text 1"}},
        {&qol, "double_pistol_recharge", true, {"double_pistol_recharge 1"}},
        {&qol, "double_ammo_pickups", true, {"double_ammo_pickups 1"}},
        {&qol, "unlimited_lives", false, {"unlimited_lives 0"}},
        {&qol, "mission_complete_refill", false, {"mission_complete_refill 0"}},
        {&qol, "double_enemy_drops", false, {"double_enemy_drops 0"}},
        {&qol, "fast_throws", false, {"fast_throws 0"}},
        {&qol, "double_robot_mission_time", true, {"double_robot_mission_time 1"}},
        {&qol, "hide_companion", true, {"hide_companion 1"}},
        {&qol, "half_boss_health", true, {"half_boss_health 1"}},
        {&qol, "boss_health_hud", true, {"boss_health_hud 1"}},
        {&qol, "boss_weak_point_effect", false, {"boss_weak_point_effect 0"}},
        {&qol, "mantis_final_vulnerability", false, {"mantis_final_vulnerability 0"}},
        {&qol, "aurel_health", true, {"aurel_health 1"}},
        {&qol, "boss_pistol_damage", false, {"boss_pistol_damage 0"}},
        {&qol, "boss_phase_ammo", false, {"boss_phase_ammo 0"}},
        {&qol, "persistent_dropped_pickups", true, {"persistent_dropped_pickups 1"}},
        {&qol, "shotgun_upgrade", false, {"shotgun_upgrade 0"}},
        {&qol, "flamethrower_upgrade", false, {"flamethrower_upgrade 0"}},
        {&qol, "shocker_upgrade", false, {"shocker_upgrade 0"}},
        {&qol, "persistent_corpses", true, {"persistent_corpses 1"}},
        {&qol, "modern_health", true, {"modern_health 1"}},
        {&qol, "room_counters", false, {"room_counters 0"}},
        {&qol, "area_pickups", false, {"area_pickups 0"}},
        {&qol, "weapon_shortcuts_hud", false, {"weapon_shortcuts_hud 0"}},
    };
    ASSERT_EQ(std::size(rows), 46u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const std::vector<std::string> before = dwg::test::option_readout();
        row.config->set_option_value(row.key, row.value);
        if (row.config == &graphics) {
            EXPECT_EQ(dwg::test::changed_options(before, dwg::test::option_readout()), row.expected) << "tried";
        }
        row.config->apply_option_value(row.key); // graphics asks for confirmation; a no-op elsewhere
        EXPECT_EQ(dwg::test::changed_options(before, dwg::test::option_readout()), row.expected);
    }
    EXPECT_EQ(links.take(), std::vector<std::string>{});
}

TEST_F(Options, AnInversionReSendsAllFourAndAnEqualValueCallsNothing) {
    start();
    gameinput::set_stick_axis_inversions(true, true, true, true);
    general.set_option_value("invert_right_stick_x", true);
    EXPECT_EQ(gameinput::detail::input_state().stick_inversions.load(), 4) << "the other three re-read as off";

    qol.set_option_value("sprint_mode", 1u);
    EXPECT_EQ(dwg::modernization::sprint_mode(), dwg::modernization::SprintMode::hold);
    // Moved behind the option's back: an equal value leaves it where it is.
    dwg::modernization::set_sprint_mode(dwg::modernization::SprintMode::off);
    dwg::enhancements::set_joystick_sensitivity(30, 100, 100);
    qol.set_option_value("sprint_mode", 1u);
    general.set_option_value("joystick_sensitivity", 100.0);
    EXPECT_EQ(dwg::modernization::sprint_mode(), dwg::modernization::SprintMode::off);
    EXPECT_EQ(dwg::enhancements::joystick_sensitivity.load(), 30);
}

TEST_F(Options, ARevertedTemporaryFogGivesTheStoredValueAgain) {
    write_file("graphics.json", R"({"fog_strength": 55})");
    start();
    EXPECT_EQ(dwg::enhancements::fog_strength_percent.load(), 55);
    graphics.set_option_value("fog_strength", 20.0);
    EXPECT_EQ(dwg::enhancements::fog_strength_percent.load(), 20);
    graphics.revert_temp_config();
    EXPECT_EQ(dwg::enhancements::fog_strength_percent.load(), 55);
}

TEST_F(Options, TheHiddenBookkeepingOptionsHaveNoCallback) {
    start();
    const std::vector<std::string> before = dwg::test::option_readout();
    graphics.set_option_value("full_hud_migration", true);
    graphics.apply_option_value("full_hud_migration");
    general.set_option_value("modernization_schema", 10.0);
    EXPECT_EQ(dwg::test::option_readout(), before);
    EXPECT_EQ(links.take(), std::vector<std::string>{});
}

TEST_F(Options, FileValuesArePushedTruncatedAndTextWhereANumberBelongsPushesTheDefault) {
    write_file("graphics.json", R"({"draw_distance": 137.9, "fog_strength": "thick"})");
    write_file("general.json", R"({"joystick_sensitivity_x": 120.99, "joystick_sensitivity": "fast"})");
    const std::string graphics_before = dwg::test::read_file_text((folder.path() / "graphics.json").string());
    dwg::test::unsettle_options();
    for (Config* config : {&graphics, &qol, &general}) {
        config->load_config();
    }
    dwg::app::load_enhancement_config(general, graphics);
    const std::vector<std::string> readout = dwg::test::option_readout();
    const auto value_of = [&readout](const std::string& key) {
        for (const std::string& line : readout) {
            if (line.starts_with(key + " ")) return line;
        }
        return std::string("missing " + key);
    };
    EXPECT_EQ(value_of("modern_controls"), "modern_controls 1");
    EXPECT_EQ(value_of("mouse_acceleration"), "mouse_acceleration 0");
    EXPECT_EQ(value_of("joystick_sensitivity"), "joystick_sensitivity 100");
    EXPECT_EQ(value_of("joystick_sensitivity_x"), "joystick_sensitivity_x 120");
    EXPECT_EQ(value_of("joystick_sensitivity_y"), "joystick_sensitivity_y 100");
    EXPECT_EQ(value_of("draw_distance"), "draw_distance 137");
    EXPECT_EQ(value_of("fog_strength"), "fog_strength 100");
    EXPECT_EQ(value_of("sprint_mode"), "sprint_mode 2") << "the QoL values wait for the callbacks' registration";
    dwg::app::register_option_callbacks(graphics, qol, general);
    EXPECT_EQ(dwg::test::read_file_text((folder.path() / "graphics.json").string()), graphics_before)
        << "nothing written back at start-up";
}

// Start-up's order: the registration, the loading of every file, the first push and the callbacks.
// Prints the neighbour log, every option's value as its owner holds it, "--", the ids the settings UI
// registered ahead of this program's options in each Config, after "--" the schema of this program's options, and the sound tab's volume.
void start_up_in_child(const std::filesystem::path& folder) {
    recomp::register_config_path(folder);
    dwg::test::RecordingLinks links;
    links.install();
    const dwg::app::OptionConfigs configs = dwg::app::register_options();
    vorezadi::linked<vorezadi::SettingsTabsLink>().finalize();
    dwg::app::load_enhancement_config(configs.general, configs.graphics);
    dwg::app::register_option_callbacks(configs.graphics, configs.qol, configs.general);
    std::fputs((log_lines(links.take()) + log_lines(dwg::test::option_readout()) + "--\n").c_str(), stdout);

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
    const Config& sound = vorezadi::linked<vorezadi::SettingsTabsLink>().get_config(vorezadi::config::sound::id);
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
    replace("draw_distance 100\n", "draw_distance 250\n");
    replace("sprint_mode 0\n", "sprint_mode 2\n");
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
    dwg::test::RecordingLinks links;
    links.install_settings_ui();
    std::vector<vorezadi::config::PageCallback> callbacks;
    // Keeps the graphics tab's callbacks and stops at the next tab; the rest refuses as the null.
    struct GraphicsTabOnly final : dwg::test::ForwardingSettingsTabs {
        GraphicsTabOnly(dwg::test::RecordingLinks& recorded, std::vector<vorezadi::config::PageCallback>& kept)
            : ForwardingSettingsTabs(null), recorder(recorded), callbacks(kept) {}
        Config& create_graphics_tab(const std::string& title, const vorezadi::config::PageCallback& first,
                                    const vorezadi::config::PageCallback& second) override {
            callbacks = {first, second};
            return recorder.settings->create_graphics_tab(title, first, second);
        }
        Config& create_config_tab(const std::string&, const std::string&, bool, const vorezadi::config::PageCallback&,
                                  const vorezadi::config::PageCallback&) override {
            throw std::runtime_error("stop after the graphics tab");
        }
        vorezadi::NoSettingsTabs null;
        dwg::test::RecordingLinks& recorder;
        std::vector<vorezadi::config::PageCallback>& callbacks;
    } tabs{links, callbacks};
    vorezadi::lend<vorezadi::SettingsTabsLink>(tabs);
    EXPECT_THROW(dwg::app::register_options(), std::runtime_error);
    ASSERT_EQ(callbacks.size(), 2u);

    links.install(); // the launcher and camera slots arrive after the tab was made
    callbacks[0](vorezadi::no_context, nullptr);
    callbacks[1](vorezadi::no_context, nullptr);
    EXPECT_EQ(links.take(), (std::vector<std::string>{"textures.init_graphics", "camera_settings.create_resets"}));
    dwg::test::RecordingLinks::uninstall();
}

} // namespace

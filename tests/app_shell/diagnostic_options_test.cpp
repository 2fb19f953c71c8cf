// The diagnostic environment variables: each (variable, value) read through the two start-up
// readers into the shell state, or refused with the variable's own message.

#include "app_shell/diagnostic_options.hpp"
#include "app_shell/scripted_input.hpp"
#include "app_shell/shell_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace app = dwg::app;
namespace diagnostics = dwg::app::diagnostics;

using Environment = std::map<std::string, std::string>;

// Reads both steps from `environment` as the start-up does; returns the refusal's text, if any, and
// records every variable looked up.
struct Reading {
    std::optional<std::string> error;
    bool conversion_error = false; // the number conversion's own exception
    std::vector<std::string> looked_up;
};

Reading read_options(const Environment& environment) {
    diagnostics::reset();
    Reading reading;
    const diagnostics::Lookup lookup = [&](const char* name) -> const char* {
        reading.looked_up.emplace_back(name);
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    try {
        diagnostics::read_state_options(lookup);
        diagnostics::read_remaining_options(lookup);
    } catch (const std::invalid_argument& refusal) {
        reading.error = refusal.what();
        reading.conversion_error = std::string(refusal.what()) == "stoull";
    } catch (const std::out_of_range& refusal) {
        reading.error = refusal.what();
        reading.conversion_error = true;
    }
    return reading;
}

const std::vector<std::string> reading_order = {
    "DWG_STATE_SAVE_VI",          "DWG_STATE_RESTORE_VI",         "DWG_STATE_RENDEZVOUS_VI",
    "DWG_INPUT_SCRIPT",           "DWG_DIAGNOSTIC_CONFIG_TAB",    "DWG_DIAGNOSTIC_VISUAL_TOGGLE",
    "RE64_PROFILE_INTERVAL",      "DWG_EXIT_AFTER_VI",            "DWG_GRACEFUL_QUIT_AFTER_VI",
};

struct NumberCase {
    const char* variable;
    const char* value;
    const std::uint64_t* stored;
    std::uint64_t expected;    // when accepted (or ignored: the value left)
    const char* error;         // null: accepted
};

constexpr const char* save_range = "DWG_STATE_SAVE_VI must be 1..1000000";
constexpr const char* toggle_range = "DWG_DIAGNOSTIC_VISUAL_TOGGLE must be an integer from 1 to 1000";
constexpr const char* exit_positive = "DWG_EXIT_AFTER_VI must be a positive integer";
constexpr const char* quit_positive = "DWG_GRACEFUL_QUIT_AFTER_VI must be a positive integer";

TEST(DiagnosticOptions, UnsetVariablesAreOffAndReadInOrder) {
    const Reading reading = read_options({});
    EXPECT_FALSE(reading.error);
    EXPECT_EQ(reading.looked_up, reading_order);
    EXPECT_EQ(app::state_save_vi, 0u);
    EXPECT_EQ(app::state_restore_vi, 0u);
    EXPECT_EQ(app::state_probe_vi, 0u);
    EXPECT_FALSE(diagnostics::state_probe_requested());
    EXPECT_TRUE(app::scripted_inputs.empty());
    EXPECT_TRUE(app::diagnostic_config_tab.empty());
    EXPECT_EQ(app::diagnostic_visual_toggle_count, 0u);
    EXPECT_EQ(app::profile_vi_interval, 0u);
    EXPECT_EQ(app::exit_after_vi, 0u);
    EXPECT_EQ(app::graceful_quit_after_vi, 0u);
}

TEST(DiagnosticOptions, NumbersAreStoredOrRefusedWithTheVariablesMessage) {
    const NumberCase cases[] = {
        {"DWG_STATE_SAVE_VI", "0", &app::state_save_vi, 0, save_range},
        {"DWG_STATE_SAVE_VI", "1000001", &app::state_save_vi, 0, save_range},
        {"DWG_STATE_SAVE_VI", "12x", &app::state_save_vi, 0, save_range},
        {"DWG_STATE_SAVE_VI", "-1", &app::state_save_vi, 0, save_range},
        {"DWG_STATE_SAVE_VI", "abc", &app::state_save_vi, 0, "stoull"},
        {"DWG_STATE_SAVE_VI", "", &app::state_save_vi, 0, "stoull"},
        {"DWG_STATE_SAVE_VI", "99999999999999999999", &app::state_save_vi, 0, "stoull"},
        {"DWG_STATE_SAVE_VI", "+7", &app::state_save_vi, 7, nullptr},
        {"DWG_STATE_SAVE_VI", " 300", &app::state_save_vi, 300, nullptr},
        {"DWG_STATE_SAVE_VI", "1000000", &app::state_save_vi, 1000000, nullptr},
        {"DWG_STATE_RESTORE_VI", "600", &app::state_restore_vi, 600, nullptr},
        {"DWG_STATE_RESTORE_VI", "0", &app::state_restore_vi, 0, "DWG_STATE_RESTORE_VI must be 1..1000000"},
        {"DWG_STATE_RENDEZVOUS_VI", "90", &app::state_probe_vi, 90, nullptr},
        {"DWG_STATE_RENDEZVOUS_VI", "9 ", &app::state_probe_vi, 0, "DWG_STATE_RENDEZVOUS_VI must be 1..1000000"},
        {"DWG_DIAGNOSTIC_VISUAL_TOGGLE", "0", &app::diagnostic_visual_toggle_count, 0, toggle_range},
        {"DWG_DIAGNOSTIC_VISUAL_TOGGLE", "1001", &app::diagnostic_visual_toggle_count, 0, toggle_range},
        {"DWG_DIAGNOSTIC_VISUAL_TOGGLE", "5x", &app::diagnostic_visual_toggle_count, 0, toggle_range},
        {"DWG_DIAGNOSTIC_VISUAL_TOGGLE", "-3", &app::diagnostic_visual_toggle_count, 0, toggle_range},
        {"DWG_DIAGNOSTIC_VISUAL_TOGGLE", "1000", &app::diagnostic_visual_toggle_count, 1000, nullptr},
        {"DWG_DIAGNOSTIC_VISUAL_TOGGLE", "+2", &app::diagnostic_visual_toggle_count, 2, nullptr},
        // A bad interval is left to the renderer's own reading: ours stays off.
        {"RE64_PROFILE_INTERVAL", "10", &app::profile_vi_interval, 0, nullptr},
        {"RE64_PROFILE_INTERVAL", "ten", &app::profile_vi_interval, 0, nullptr},
        {"RE64_PROFILE_INTERVAL", "29", &app::profile_vi_interval, 0, nullptr},
        {"RE64_PROFILE_INTERVAL", "1000001", &app::profile_vi_interval, 0, nullptr},
        {"RE64_PROFILE_INTERVAL", "60x", &app::profile_vi_interval, 0, nullptr},
        {"RE64_PROFILE_INTERVAL", "0", &app::profile_vi_interval, 0, nullptr},
        {"RE64_PROFILE_INTERVAL", "30", &app::profile_vi_interval, 30, nullptr},
        {"RE64_PROFILE_INTERVAL", "1000000", &app::profile_vi_interval, 1000000, nullptr},
        {"DWG_EXIT_AFTER_VI", "0", &app::exit_after_vi, 0, exit_positive},
        {"DWG_EXIT_AFTER_VI", "5", &app::exit_after_vi, 5, nullptr},
        {"DWG_EXIT_AFTER_VI", "5.0", &app::exit_after_vi, 0, exit_positive},
        // A wrapped or clamped number would be a VI the run never reaches: refused.
        {"DWG_EXIT_AFTER_VI", "-1", &app::exit_after_vi, 0, exit_positive},
        {"DWG_EXIT_AFTER_VI", "18446744073709551616", &app::exit_after_vi, 0, exit_positive},
        {"DWG_EXIT_AFTER_VI", "18446744073709551615", &app::exit_after_vi, 18446744073709551615ull, nullptr},
        {"DWG_GRACEFUL_QUIT_AFTER_VI", "0", &app::graceful_quit_after_vi, 0, quit_positive},
        {"DWG_GRACEFUL_QUIT_AFTER_VI", "", &app::graceful_quit_after_vi, 0, quit_positive},
        {"DWG_GRACEFUL_QUIT_AFTER_VI", "120", &app::graceful_quit_after_vi, 120, nullptr},
    };
    for (const NumberCase& number : cases) {
        SCOPED_TRACE(std::string(number.variable) + "=\"" + number.value + "\"");
        const Reading reading = read_options({{number.variable, number.value}});
        if (number.error == nullptr) {
            EXPECT_FALSE(reading.error) << *reading.error;
        } else {
            ASSERT_TRUE(reading.error);
            EXPECT_EQ(*reading.error, number.error);
            EXPECT_EQ(reading.conversion_error, std::string(number.error) == "stoull");
        }
        EXPECT_EQ(*number.stored, number.expected);
    }
}

TEST(DiagnosticOptions, ConfigTabIsOneOfTheSettingsIdsExactly) {
    for (const char* tab : {"general", "graphics", "controls", "sound", "qol"}) {
        SCOPED_TRACE(tab);
        EXPECT_FALSE(read_options({{"DWG_DIAGNOSTIC_CONFIG_TAB", tab}}).error);
        EXPECT_EQ(app::diagnostic_config_tab, tab);
    }
    for (const char* tab : {"Graphics", "mods", "", "qol ", "general,sound"}) {
        SCOPED_TRACE(std::string("\"") + tab + "\"");
        const Reading reading = read_options({{"DWG_DIAGNOSTIC_CONFIG_TAB", tab}});
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(*reading.error, "DWG_DIAGNOSTIC_CONFIG_TAB must be general, graphics, controls, sound, or qol");
        EXPECT_TRUE(app::diagnostic_config_tab.empty());
    }
}

TEST(DiagnosticOptions, InputScriptIsParsedOrRefusedByTheParser) {
    Reading reading = read_options({{"DWG_INPUT_SCRIPT", "1-10:8000:0.5:0:0:0:0:3:-4"}});
    ASSERT_FALSE(reading.error);
    ASSERT_EQ(app::scripted_inputs.size(), 1u);
    EXPECT_EQ(app::scripted_inputs[0].last, 10u);
    EXPECT_EQ(app::scripted_inputs[0].mouse_y, -4);

    reading = read_options({{"DWG_INPUT_SCRIPT", "5-9:0:0:0;1-2:0:0:0"}});
    ASSERT_TRUE(reading.error);
    EXPECT_EQ(*reading.error, dwg::scripted_input::script_error);
    EXPECT_TRUE(app::scripted_inputs.empty());
}

TEST(DiagnosticOptions, SaveAndRestoreTogetherButNeverWithTheProbe) {
    Reading reading = read_options({{"DWG_STATE_SAVE_VI", "300"}, {"DWG_STATE_RESTORE_VI", "600"}});
    ASSERT_FALSE(reading.error);
    EXPECT_EQ(app::state_save_vi, 300u);
    EXPECT_EQ(app::state_restore_vi, 600u);
    EXPECT_FALSE(diagnostics::state_probe_requested());

    const Environment with_probe[] = {
        {{"DWG_STATE_SAVE_VI", "300"}, {"DWG_STATE_RENDEZVOUS_VI", "90"}},
        {{"DWG_STATE_RESTORE_VI", "600"}, {"DWG_STATE_RENDEZVOUS_VI", "90"}},
        {{"DWG_STATE_RESTORE_VI", "600"}, {"DWG_STATE_RENDEZVOUS_VI", "bad"}},
    };
    for (const Environment& environment : with_probe) {
        SCOPED_TRACE(environment.begin()->first);
        reading = read_options(environment);
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(*reading.error, "State preflight and persistent state actions are mutually exclusive");
        EXPECT_EQ(app::state_probe_vi, 0u);
        EXPECT_FALSE(diagnostics::state_probe_requested());
    }

    reading = read_options({{"DWG_STATE_RENDEZVOUS_VI", "90"}});
    ASSERT_FALSE(reading.error);
    EXPECT_TRUE(diagnostics::state_probe_requested());
}

TEST(DiagnosticOptions, ValidateRomOnlyIsExactlyOneAndReadOnItsOwn) {
    const std::pair<const char*, bool> cases[] = {{"1", true},  {"true", false}, {"0", false},
                                                  {"11", false}, {"", false},    {" 1", false}};
    for (const auto& [value, requested] : cases) {
        SCOPED_TRACE(std::string("\"") + value + "\"");
        std::vector<std::string> looked_up;
        const bool answer = diagnostics::validate_rom_only([&](const char* name) {
            looked_up.emplace_back(name);
            return value;
        });
        EXPECT_EQ(answer, requested);
        EXPECT_EQ(looked_up, std::vector<std::string>{"DWG_VALIDATE_ROM_ONLY"});
    }
    EXPECT_FALSE(diagnostics::validate_rom_only([](const char*) -> const char* { return nullptr; }));
    // The two start-up readers leave it alone.
    const Reading reading = read_options({{"DWG_VALIDATE_ROM_ONLY", "1"}});
    EXPECT_EQ(std::count(reading.looked_up.begin(), reading.looked_up.end(), "DWG_VALIDATE_ROM_ONLY"), 0);
}

TEST(DiagnosticOptions, TheTwoQuitsExcludeEachOther) {
    const Reading reading = read_options({{"DWG_EXIT_AFTER_VI", "5"}, {"DWG_GRACEFUL_QUIT_AFTER_VI", "5"}});
    ASSERT_TRUE(reading.error);
    EXPECT_EQ(*reading.error, "DWG_EXIT_AFTER_VI and DWG_GRACEFUL_QUIT_AFTER_VI are mutually exclusive");
    EXPECT_EQ(app::exit_after_vi, 5u);
    EXPECT_EQ(app::graceful_quit_after_vi, 0u);
}

TEST(DiagnosticOptions, TheFirstBadVariableEndsTheReading) {
    struct Case {
        Environment environment;
        std::string error;
        std::string last_looked_up;
    };
    const Case cases[] = {
        // Two bad save-state numbers: the first is named.
        {{{"DWG_STATE_SAVE_VI", "0"}, {"DWG_STATE_RESTORE_VI", "0"}, {"DWG_EXIT_AFTER_VI", "0"}},
         save_range,
         "DWG_STATE_SAVE_VI"},
        // A bad tab after a good script and before a bad exit: the script stays, the exit is never read.
        {{{"DWG_STATE_SAVE_VI", "12"},
          {"DWG_INPUT_SCRIPT", "1-2:1:0:0"},
          {"DWG_DIAGNOSTIC_CONFIG_TAB", "mods"},
          {"DWG_DIAGNOSTIC_VISUAL_TOGGLE", "0"},
          {"DWG_EXIT_AFTER_VI", "0"}},
         "DWG_DIAGNOSTIC_CONFIG_TAB must be general, graphics, controls, sound, or qol",
         "DWG_DIAGNOSTIC_CONFIG_TAB"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.last_looked_up);
        const Reading reading = read_options(bad.environment);
        ASSERT_TRUE(reading.error);
        EXPECT_EQ(*reading.error, bad.error);
        ASSERT_FALSE(reading.looked_up.empty());
        EXPECT_EQ(reading.looked_up.back(), bad.last_looked_up);
    }
    // What the second case read before its bad tab stays.
    EXPECT_EQ(app::state_save_vi, 12u);
    EXPECT_EQ(app::scripted_inputs.size(), 1u);
    EXPECT_EQ(app::diagnostic_visual_toggle_count, 0u);
    EXPECT_EQ(app::exit_after_vi, 0u);
}

} // namespace

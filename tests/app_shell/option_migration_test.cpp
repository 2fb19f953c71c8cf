// The check of the loaded options and the one-time migration of older settings and bindings, over real
// files in a temporary configuration folder. The migration works on the input layer's process-wide
// profiles and the settings UI's registry, both of which hold for the rest of a process, so every start
// runs in a forked child that prints what it found; the parent compares that report and the files.

#include "app_shell/option_migration.hpp"
#include "app_shell/options.hpp"

#include "gameinput/controls_file.hpp"
#include "gameinput/game_input.hpp"
#include "gameinput/profiles.hpp"
#include "recording_links.hpp"
#include "option_readout.hpp"
#include "enhancements/modern_controls.hpp"
#include "recomp/backup_files.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "vorezadi/config_registry.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Named apart: the test sources are compiled together and share helper names.
namespace option_migration_test {
namespace {

using gameinput::GameInput;
using gameinput::InputField;
using gameinput::InputType;
using nlohmann::json;
using recomp::config::Config;

InputField button(int32_t id) { return {InputType::ControllerButton, id}; }
InputField key(int32_t id) { return {InputType::Key, id}; }
InputField wheel(int32_t id) { return {InputType::MouseWheel, id}; }

std::string atom_text(InputType type, int32_t id) {
    switch (type) {
    case InputType::None: return "none";
    case InputType::Key: return "key " + std::to_string(id);
    case InputType::MouseButton: return "mouse " + std::to_string(id);
    case InputType::ControllerButton: return "button " + std::to_string(id);
    case InputType::ControllerAxis: return "axis " + std::to_string(id);
    case InputType::MouseWheel: return "wheel " + std::to_string(id);
    }
    return "?";
}

std::string field_text(const InputField& field) {
    std::string text = atom_text(field.input_type, field.input_id);
    for (const auto& modifier : field.modifiers) {
        if (modifier.input_type != InputType::None) {
            text += " holding " + atom_text(modifier.input_type, modifier.input_id);
        }
    }
    return text;
}

std::string fields_text(const std::vector<InputField>& fields) {
    std::string text;
    for (const InputField& field : fields) {
        text += (text.empty() ? "" : "; ") + field_text(field);
    }
    return text.empty() ? "none" : text;
}

// ---------------------------------------------------------------------------------------------------
// The combination rule on its own.

TEST(ExpandHeldBindings, EachBindingCombinesWithEachModifierInSlotOrder) {
    const InputField none{};
    const struct {
        const char* name;
        std::array<InputField, 4> bindings;
        std::array<InputField, 4> modifiers;
        std::string expected; // the result, or the text of the std::invalid_argument thrown
    } rows[] = {
        {"a chord is kept as it is", {key(23).holding(key(224))}, {key(224), key(228)}, "key 23 holding key 224"},
        {"a plain binding holds each modifier", {key(20)}, {key(224), key(228)},
         "key 20 holding key 224; key 20 holding key 228"},
        {"the modifier itself stays plain", {key(224)}, {key(224), key(228)}, "key 224; key 224 holding key 228"},
        {"a wheel direction fires while the binding is held", {key(20)}, {wheel(1)}, "wheel 1 holding key 20"},
        {"without a modifier a plain binding yields nothing", {key(20), key(21)}, {}, "none"},
        {"a duplicate is added once", {key(20), key(20).holding(key(224))}, {key(224)}, "key 20 holding key 224"},
        {"empty slots are skipped on both sides", {none, key(20)}, {none, key(224)}, "key 20 holding key 224"},
        {"four combinations fit", {key(20), key(21)}, {key(224), key(228)},
         "key 20 holding key 224; key 20 holding key 228; key 21 holding key 224; key 21 holding key 228"},
        {"a fifth is refused", {key(20), key(21), key(22)}, {key(224), key(228)},
         "Too many combinations in legacy shortcut bindings"},
        {"a chord as the modifier", {key(20)}, {key(30).holding(key(224))}, "Too many or nested binding modifiers"},
        {"a modifier of another device", {button(1)}, {key(224)}, "Invalid input combination"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string result;
        try {
            result = fields_text(dwg::expand_held_bindings(row.bindings, row.modifiers));
        } catch (const std::invalid_argument& error) {
            result = error.what();
        }
        EXPECT_EQ(result, row.expected);
    }
}

// ---------------------------------------------------------------------------------------------------
// The schema check.

TEST(ConfigSchemaCheck, TheFirstMissingIdInListOrderIsNamed) {
    // Only this program's options, without the settings builders': each Config lacks the first of the
    // builders' ids in its list; qol is checked with nothing registered.
    vorezadi::config::ConfigRegistry registry;
    Config& graphics = registry.create_graphics_tab("Graphics", {}, {});
    dwg::app::add_graphics_options(graphics);
    Config bare_graphics{"Graphics", "graphics", true};
    dwg::app::add_graphics_options(bare_graphics);
    Config qol{"QOL", dwg::app::qol_config_id};
    dwg::app::add_qol_options(qol);
    Config empty_qol{"QOL", dwg::app::qol_config_id};
    Config general{"Controls", "general"};
    dwg::app::add_general_options(general);
    Config& full_general = registry.create_general_tab({true, false, true}, "Controls");
    dwg::app::add_general_options(full_general);
    Config no_draw_distance{"Graphics", "graphics", true};
    no_draw_distance.add_enum_option("lighting_option", "", "", {{0u, "Original"}}, 0);
    no_draw_distance.add_enum_option("texture_option", "", "", {{0u, "Off"}}, 0);

    const struct {
        const char* name;
        const Config& general;
        const Config& graphics;
        const Config& qol;
        std::string expected;
    } rows[] = {
        {"general without the mouse options", general, graphics, qol,
         "Configuration tab 'general' is missing required option 'mouse_sensitivity'"},
        {"graphics without the builder's", full_general, bare_graphics, qol,
         "Configuration tab 'graphics' is missing required option 'lighting_option'"},
        {"graphics with only the builder's", full_general, no_draw_distance, qol,
         "Configuration tab 'graphics' is missing required option 'draw_distance'"},
        {"an empty qol", full_general, graphics, empty_qol,
         "Configuration tab 'qol' is missing required option 'original_title_screen'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            dwg::app::validate_config_schema(row.general, row.graphics, row.qol);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), row.expected);
        }
    }
    EXPECT_NO_THROW(dwg::app::require_config_options(qol, {}));
}

// ---------------------------------------------------------------------------------------------------
// Starts in a child: the fixtures and the report.

json binding_json(const InputField& field) {
    json document;
    gameinput::to_json(document, field);
    return document;
}

// One saved profile: the actions listed take exactly these bindings, the others the device's defaults.
json profile_json(const char* profile_key, const char* device, bool custom,
                  const std::vector<std::pair<const char*, std::vector<InputField>>>& mappings) {
    json listed = json::object();
    for (const auto& [action, fields] : mappings) {
        listed[action] = json::array();
        for (const InputField& field : fields) {
            listed[action].push_back(binding_json(field));
        }
    }
    return json{{"key", profile_key}, {"name", profile_key}, {"device", device}, {"custom", custom},
                {"mappings", listed}};
}

// Profiles as the first releases saved them: the single-player profiles with the old layout, and a
// custom controller profile that only the held-binding step may touch.
std::vector<json> legacy_profiles() {
    return {
        profile_json("keyboard_sp", "Keyboard", false,
                     {{"A", {key(8)}}, {"B", {key(21)}}, {"QUICK_SWITCH", {key(20)}}, {"QUICK_SWITCH_MODIFIER", {}},
                      {"CROUCH", {key(224)}}}),
        profile_json("controller_sp", "Controller", false,
                     {{"A", {button(0)}}, {"B", {button(1)}}, {"C_LEFT", {button(2)}}, {"TOGGLE_MENU", {button(4)}},
                      {"SAVE_STATE", {button(19)}}, {"RESTORE_STATE", {button(18)}}}),
        profile_json("custom_pad", "Controller", true,
                     {{"A", {button(0)}}, {"B", {button(1)}}, {"QUICK_SWITCH", {button(12)}},
                      {"QUICK_SWITCH_MODIFIER", {button(17)}}, {"WEAPON_SLOT_1", {button(13)}},
                      {"SAVE_STATE", {button(19)}}}),
    };
}

std::string controls_text(std::vector<json> profiles, std::optional<int> binding_schema = std::nullopt) {
    json document{{"version", 4}, {"profiles", profiles}, {"controllers", json::array()}};
    if (binding_schema) {
        document["binding_schema"] = *binding_schema;
    }
    return document.dump(4);
}

using Files = std::vector<std::pair<std::string, std::string>>;

void write_files(const std::filesystem::path& folder, const Files& files) {
    for (const auto& [name, text] : files) {
        std::ofstream(folder / name) << text;
    }
}

// The registration and the loading of every file, as start-up runs them before the migration.
struct ChildStart {
    dwg::test::RecordingLinks links;
    std::optional<dwg::app::OptionConfigs> configs;

    explicit ChildStart(const std::filesystem::path& folder) {
        recomp::register_config_path(folder);
        links.install();
        configs.emplace(dwg::app::register_options());
        vorezadi::linked<vorezadi::SettingsTabsLink>().finalize();
        links.take();
    }
};

// The files whose commit reached the target (not the backups), from the write protocol's steps.
struct CommitRecorder {
    std::set<std::string> committed;
    CommitRecorder() {
        recomp::set_backup_write_hook([this](recomp::BackupWriteStep step, const std::filesystem::path& file) {
            if (step == recomp::BackupWriteStep::TargetOpen) {
                committed.insert(file.filename().string());
            }
            return true;
        });
    }
    ~CommitRecorder() { recomp::set_backup_write_hook({}); }
    std::string text() const {
        std::string list;
        for (const std::string& name : committed) {
            list += (list.empty() ? "" : " ") + name;
        }
        return list.empty() ? "-" : list;
    }
};

int profile_by_key(const std::string& profile_key) {
    const int profile = gameinput::profiles::get_input_profile_by_key(profile_key);
    if (profile < 0) {
        throw std::runtime_error("no profile " + profile_key);
    }
    return profile;
}

GameInput input_by_name(const std::string& name) {
    for (size_t index = 0; index < gameinput::game_input_count; ++index) {
        if (gameinput::get_game_input_enum_name(static_cast<GameInput>(index)) == name) {
            return static_cast<GameInput>(index);
        }
    }
    throw std::runtime_error("no action " + name);
}

std::vector<InputField> bindings_of(int profile, GameInput input) {
    std::vector<InputField> fields;
    for (size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
        const InputField field = gameinput::profiles::get_input_binding(profile, input, slot);
        if (field.input_type != InputType::None) {
            fields.push_back(field);
        }
    }
    return fields;
}

// "<profile> <ACTION>" -> "<profile> <ACTION>: <bindings>".
std::string shown_bindings(const std::vector<std::string>& shown) {
    std::string text;
    for (const std::string& entry : shown) {
        const size_t space = entry.find(' ');
        const int profile = profile_by_key(entry.substr(0, space));
        text += entry + ": " + fields_text(bindings_of(profile, input_by_name(entry.substr(space + 1)))) + "\n";
    }
    return text;
}

std::optional<json> read_json_file(const std::filesystem::path& file) {
    std::ifstream stream(file);
    if (!stream.good()) {
        return std::nullopt;
    }
    try {
        json document;
        stream >> document;
        return document;
    } catch (const json::exception&) {
        return json("unreadable");
    }
}

std::string member_text(const std::optional<json>& document, const char* member) {
    if (!document) {
        return "no file";
    }
    if (!document->is_object()) {
        return "unreadable";
    }
    const auto found = document->find(member);
    return found == document->end() ? "absent" : found->dump();
}

std::string dwg_lines(const std::string& text) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("DWG_CONFIG")) {
            kept += line + "\n";
        }
    }
    return kept;
}

// One start in the order of start-up: registration and loading, the schema check, the migration and the
// first push. Prints what the migration committed, the files' versions as stored, how many options'
// owners the first push changed, and
// the listed bindings as the controls file now holds them (read back from disk).
std::string start_report(const std::filesystem::path& folder, const std::vector<std::string>& shown) {
    ChildStart start(folder);
    const dwg::app::OptionConfigs& configs = *start.configs;
    std::string report;
    // Moved away from their defaults, so that every value the first push hands over shows.
    dwg::test::unsettle_options();
    const std::vector<std::string> unsettled = dwg::test::option_readout();
    {
        CommitRecorder commits;
        try {
            dwg::app::validate_config_schema(configs.general, configs.graphics, configs.qol);
            dwg::app::migrate_options(configs, folder);
            dwg::app::load_enhancement_config(configs.general, configs.graphics);
        } catch (const std::exception& error) {
            report += std::string("error: ") + error.what() + "\n";
        }
        report += "wrote: " + commits.text() + "\n";
    }
    const size_t pushes = dwg::test::changed_options(unsettled, dwg::test::option_readout()).size();
    const auto general = read_json_file(folder / "general.json");
    report += "binding_schema: " + member_text(read_json_file(folder / "controls.json"), "binding_schema") + "\n";
    report += "modernization_schema: " + member_text(general, "modernization_schema") +
              " mouse_sensitivity: " + member_text(general, "mouse_sensitivity") + "\n";
    report += "full_hud_migration: " + member_text(read_json_file(folder / "graphics.json"), "full_hud_migration") +
              "\n";
    report += "pushes: " + std::to_string(pushes) + "\n";
    gameinput::profiles::load_controls_config(folder / "controls.json");
    return report + shown_bindings(shown);
}

const std::string schema_line = "DWG_CONFIG_SCHEMA version=10 controls=17 graphics=16 qol=35 result=ok\n";

std::string migration_line(int from) {
    return "DWG_CONFIG_MIGRATION from=" + std::to_string(from) + " to=10 result=ok\n";
}

TEST(OptionMigration, EachStoredVersionRunsItsStepsOverTheSavedProfiles) {
    const std::string legacy = controls_text(legacy_profiles());
    const std::string legacy_recorded = controls_text(legacy_profiles(), 10);
    std::vector<json> too_many = legacy_profiles();
    too_many.push_back(profile_json("custom_keys", "Keyboard", true,
                                    {{"QUICK_SWITCH", {key(20), key(21), key(22)}},
                                     {"QUICK_SWITCH_MODIFIER", {key(224), key(228)}}}));
    const std::vector<std::string> controller_shown = {
        "controller_sp A", "controller_sp B", "controller_sp C_LEFT", "controller_sp TOGGLE_MENU",
        "controller_sp SAVE_STATE", "controller_sp RESTORE_STATE"};
    const std::vector<std::string> keyboard_shown = {"keyboard_sp A", "keyboard_sp B", "keyboard_sp CROUCH",
                                                     "keyboard_sp QUICK_SWITCH", "keyboard_sp QUICK_SWITCH_MODIFIER"};
    const std::vector<std::string> custom_shown = {"custom_pad A", "custom_pad B", "custom_pad QUICK_SWITCH",
                                                   "custom_pad ASSIGN_WEAPON_SLOT_1", "custom_pad SAVE_STATE"};
    const auto concat = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::vector<std::string> all_shown = concat(concat(controller_shown, keyboard_shown), custom_shown);

    // The bindings each group of steps leaves.
    const std::string controller_untouched = "controller_sp A: button 0\ncontroller_sp B: button 1\n"
                                             "controller_sp C_LEFT: button 2\ncontroller_sp TOGGLE_MENU: button 4\n"
                                             "controller_sp SAVE_STATE: button 19\n"
                                             "controller_sp RESTORE_STATE: button 18\n";
    const std::string controller_held = "controller_sp A: button 0\ncontroller_sp B: button 1\n"
                                        "controller_sp C_LEFT: button 2\ncontroller_sp TOGGLE_MENU: button 4\n"
                                        "controller_sp SAVE_STATE: button 19 holding button 17\n"
                                        "controller_sp RESTORE_STATE: button 18 holding button 17\n";
    const std::string controller_all = "controller_sp A: button 9\ncontroller_sp B: button 10\n"
                                       "controller_sp C_LEFT: none\ncontroller_sp TOGGLE_MENU: button 16\n"
                                       "controller_sp SAVE_STATE: button 19 holding button 17\n"
                                       "controller_sp RESTORE_STATE: button 18 holding button 17\n";
    const std::string keyboard_untouched = "keyboard_sp A: key 8\nkeyboard_sp B: key 21\nkeyboard_sp CROUCH: key 224\n"
                                           "keyboard_sp QUICK_SWITCH: key 20\n"
                                           "keyboard_sp QUICK_SWITCH_MODIFIER: none\n";
    const std::string keyboard_from_6 = "keyboard_sp A: key 8\nkeyboard_sp B: key 21\nkeyboard_sp CROUCH: key 6\n"
                                        "keyboard_sp QUICK_SWITCH: key 23 holding key 224; key 23 holding key 228\n"
                                        "keyboard_sp QUICK_SWITCH_MODIFIER: key 224; key 228\n";
    const std::string keyboard_all = "keyboard_sp A: key 8; wheel -1\nkeyboard_sp B: key 21; wheel 1\n"
                                     "keyboard_sp CROUCH: key 6\n"
                                     "keyboard_sp QUICK_SWITCH: key 23 holding key 224; key 23 holding key 228\n"
                                     "keyboard_sp QUICK_SWITCH_MODIFIER: key 224; key 228\n";
    const std::string custom_untouched = "custom_pad A: button 0\ncustom_pad B: button 1\n"
                                         "custom_pad QUICK_SWITCH: button 12\n"
                                         "custom_pad ASSIGN_WEAPON_SLOT_1: button 11 holding button 17\n"
                                         "custom_pad SAVE_STATE: button 19\n";
    const std::string custom_held = "custom_pad A: button 0\ncustom_pad B: button 1\n"
                                    "custom_pad QUICK_SWITCH: button 12 holding button 17\n"
                                    "custom_pad ASSIGN_WEAPON_SLOT_1: button 13 holding button 17\n"
                                    "custom_pad SAVE_STATE: button 19\n";
    const std::string all_configs = "wrote: controls.json general.json graphics.json qol.json\n";
    const std::string migrated = "binding_schema: 10\nmodernization_schema: 10 mouse_sensitivity: 100\n"
                                 "full_hud_migration: true\npushes: 11\n";

    const struct {
        const char* name;
        Files files;
        std::vector<std::string> shown;
        std::string out;
        std::string err;
    } rows[] = {
        {"a first start: no files at all", {}, {"controller_sp A", "controller_sp B", "keyboard_sp QUICK_SWITCH"},
         all_configs + migrated +
             "controller_sp A: button 9\ncontroller_sp B: button 10\n"
             "keyboard_sp QUICK_SWITCH: key 23 holding key 224; key 23 holding key 228\n",
         schema_line + migration_line(0)},
        {"3.9 reads as 3: every step, and the zero mouse sensitivity is fixed",
         {{"general.json", R"({"modernization_schema": 3.9, "mouse_sensitivity": 0})"}, {"controls.json", legacy}},
         all_shown, all_configs + migrated + controller_all + keyboard_all + custom_held,
         schema_line + migration_line(3)},
        {"4: every binding step, the sensitivity stays",
         {{"general.json", R"({"modernization_schema": 4, "mouse_sensitivity": 0})"}, {"controls.json", legacy}},
         all_shown,
         all_configs +
             "binding_schema: 10\nmodernization_schema: 10 mouse_sensitivity: 0\nfull_hud_migration: true\n"
             "pushes: 11\n" +
             controller_all + keyboard_all + custom_held,
         schema_line + migration_line(4)},
        {"6: the shortcut steps on, and the old controls file gets its revision",
         {{"general.json", R"({"modernization_schema": 6})"}, {"controls.json", legacy}}, all_shown,
         all_configs + migrated + controller_held + keyboard_from_6 + custom_held, schema_line + migration_line(6)},
        {"9 with the bindings' revision: only the configuration step",
         {{"general.json", R"({"modernization_schema": 9})"}, {"controls.json", legacy_recorded}},
         concat(controller_shown, custom_shown),
         "wrote: general.json graphics.json qol.json\n" + migrated + controller_untouched + custom_untouched,
         schema_line + migration_line(9)},
        {"10 without the bindings' revision: it is recorded once, nothing else",
         {{"general.json", R"({"modernization_schema": 10})"},
          {"graphics.json", R"({"full_hud_migration": true})"},
          {"controls.json", legacy}},
         controller_shown,
         "wrote: controls.json\nbinding_schema: 10\nmodernization_schema: 10 mouse_sensitivity: absent\n"
         "full_hud_migration: true\npushes: 11\n" +
             controller_untouched,
         schema_line},
        {"10 with everything recorded: nothing is written",
         {{"general.json", R"({"modernization_schema": 10})"},
          {"graphics.json", R"({"full_hud_migration": true})"},
          {"controls.json", legacy_recorded}},
         controller_shown,
         "wrote: -\nbinding_schema: 10\nmodernization_schema: 10 mouse_sensitivity: absent\n"
         "full_hud_migration: true\npushes: 11\n" +
             controller_untouched,
         schema_line},
        {"11: newer than this build, stopped before anything is written or pushed",
         {{"general.json", R"({"modernization_schema": 11})"}, {"controls.json", legacy}}, controller_shown,
         "error: Configuration schema 11 is newer than this build supports (10)\nwrote: -\nbinding_schema: absent\n"
         "modernization_schema: 11 mouse_sensitivity: absent\nfull_hud_migration: false\npushes: 0\n" +
             controller_untouched,
         schema_line},
        {"the bindings' revision 11: newer than this build, stopped before anything is written or pushed",
         {{"general.json", R"({"modernization_schema": 9})"}, {"controls.json", controls_text(legacy_profiles(), 11)}},
         controller_shown,
         "error: Configuration schema 11 is newer than this build supports (10)\nwrote: -\nbinding_schema: 11\n"
         "modernization_schema: 9 mouse_sensitivity: absent\nfull_hud_migration: false\npushes: 0\n" +
             controller_untouched,
         schema_line},
        {"a version past the 32-bit range saturates",
         {{"general.json", R"({"modernization_schema": 1e12})"}, {"controls.json", legacy_recorded}}, {},
         "error: Configuration schema 2147483647 is newer than this build supports (10)\nwrote: -\n"
         "binding_schema: 10\nmodernization_schema: 1000000000000.0 mouse_sensitivity: absent\n"
         "full_hud_migration: false\npushes: 0\n",
         schema_line},
        {"-1: every step; the custom profile only by the held-binding step",
         {{"general.json", R"({"modernization_schema": -1})"}, {"controls.json", legacy}}, all_shown,
         all_configs + migrated + controller_all + keyboard_all + custom_held, schema_line + migration_line(-1)},
        {"the general file lost, the bindings at 10: no binding step",
         {{"controls.json", legacy_recorded}}, all_shown,
         "wrote: general.json graphics.json qol.json\n" + migrated + controller_untouched + keyboard_untouched +
             custom_untouched,
         schema_line + migration_line(0)},
        {"three plain shortcuts and two modifiers: the held-binding step throws, the revision stays unset",
         {{"general.json", R"({"modernization_schema": -1})"}, {"controls.json", controls_text(too_many)}},
         concat(controller_shown, {"keyboard_sp QUICK_SWITCH", "custom_keys QUICK_SWITCH", "custom_pad QUICK_SWITCH"}),
         "error: Too many combinations in legacy shortcut bindings\nwrote: controls.json\nbinding_schema: absent\n"
         "modernization_schema: -1 mouse_sensitivity: absent\nfull_hud_migration: false\npushes: 0\n"
         "controller_sp A: button 9\ncontroller_sp B: button 10\ncontroller_sp C_LEFT: none\n"
         "controller_sp TOGGLE_MENU: button 16\ncontroller_sp SAVE_STATE: button 19\n"
         "controller_sp RESTORE_STATE: button 18\nkeyboard_sp QUICK_SWITCH: key 23\n"
         "custom_keys QUICK_SWITCH: key 20; key 21; key 22\ncustom_pad QUICK_SWITCH: button 12\n",
         schema_line},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dwg::test::TempFolder folder{"dwg-option-migration"};
        write_files(folder.path(), row.files);
        const auto result =
            dwg::test::run_in_child([&] { std::fputs(start_report(folder.path(), row.shown).c_str(), stdout); });
        ASSERT_TRUE(result.exited && result.status == 0) << result.err;
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(dwg_lines(result.err), row.err);
    }
}

TEST(OptionMigration, TheSchemaLineCarriesTheConfigsOwnOptionCounts) {
    dwg::test::TempFolder folder{"dwg-option-schema"};
    const auto result = dwg::test::run_in_child([&] {
        ChildStart start(folder.path());
        const dwg::app::OptionConfigs& configs = *start.configs;
        std::printf("DWG_CONFIG_SCHEMA version=10 controls=%zu graphics=%zu qol=%zu result=ok\n",
                    configs.general.get_option_count(), configs.graphics.get_option_count(),
                    configs.qol.get_option_count());
        dwg::app::validate_config_schema(configs.general, configs.graphics, configs.qol);
    });
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    EXPECT_EQ(result.out, schema_line);
    EXPECT_EQ(dwg_lines(result.err), schema_line);
}

// Every binding of every profile.
std::string all_bindings() {
    std::string text;
    for (int profile = 0; profile < gameinput::profiles::get_input_profile_count(); ++profile) {
        for (size_t index = 0; index < gameinput::game_input_count; ++index) {
            const auto input = static_cast<GameInput>(index);
            text += gameinput::profiles::get_input_profile_key(profile) + " " +
                    gameinput::get_game_input_enum_name(input) + ": " + fields_text(bindings_of(profile, input)) + "\n";
        }
    }
    return text;
}

const std::vector<std::function<void(const std::filesystem::path&)>> binding_steps = {
    dwg::app::migrate_default_bindings, dwg::app::migrate_weapon_direction_bindings,
    dwg::app::migrate_shortcut_bindings, dwg::app::migrate_character_chord_bindings, dwg::app::migrate_held_bindings};

// Each rule of the binding steps on its own: the single-player profile starts from the defaults, takes
// the row's bindings, and one step runs. The result is read from the profile; "saved" tells whether the
// step wrote the controls file.
TEST(OptionMigration, EachBindingRuleRewritesItsOwnSlots) {
    using Assignments = std::vector<std::pair<const char*, std::vector<InputField>>>;
    const auto axis = [](int32_t id) { return InputField{InputType::ControllerAxis, id}; };
    const struct {
        const char* name;
        size_t step; // index into binding_steps
        bool keyboard;
        Assignments bindings;
        std::string expected; // "<ACTION>: <bindings>" for each assigned action, then "saved" or "not saved"
    } rows[] = {
        // The default-binding step; the later shoulder rules (34 to 39) follow the first ones.
        {"A X with Y", 0, false, {{"A", {button(0), button(2)}}}, "A: button 10\nsaved"},
        {"A alone", 0, false, {{"A", {button(0)}}}, "A: button 10\nsaved"},
        {"A on X", 0, false, {{"A", {button(2)}}}, "A: button 10\nsaved"},
        {"A in slot 2 stays", 0, false, {{"A", {button(0), button(2), button(5)}}}, "A: button 10; button 5\nsaved"},
        {"a chord is no plain binding", 0, false, {{"A", {button(0).holding(button(17))}}},
         "A: button 0 holding button 17\nnot saved"},
        {"B with Y", 0, false, {{"B", {button(1), button(3)}}}, "B: button 9\nsaved"},
        {"B on X", 0, false, {{"B", {button(2)}}}, "B: button 9\nsaved"},
        {"B alone", 0, false, {{"B", {button(1)}}}, "B: button 9\nsaved"},
        {"B on Y", 0, false, {{"B", {button(3)}}}, "B: button 9\nsaved"},
        {"accept on X", 0, false, {{"ACCEPT_MENU", {button(2)}}}, "ACCEPT_MENU: button 0\nsaved"},
        {"accept on X with a second", 0, false, {{"ACCEPT_MENU", {button(2), button(5)}}},
         "ACCEPT_MENU: button 2; button 5\nnot saved"},
        {"back on Y", 0, false, {{"BACK_MENU", {button(3)}}}, "BACK_MENU: button 1\nsaved"},
        {"back on X", 0, false, {{"BACK_MENU", {button(2)}}}, "BACK_MENU: button 1\nsaved"},
        {"fire on the left trigger", 0, false, {{"Z", {axis(5)}}}, "Z: axis 6\nsaved"},
        {"aim on the right trigger", 0, false, {{"R", {axis(6)}}}, "R: axis 5\nsaved"},
        {"C left on X", 0, false, {{"C_LEFT", {button(2)}}}, "C_LEFT: none\nsaved"},
        {"C left on the stick and Y", 0, false, {{"C_LEFT", {axis(-3), button(3)}}}, "C_LEFT: none\nsaved"},
        {"C left on the stick", 0, false, {{"C_LEFT", {axis(-3)}}}, "C_LEFT: none\nsaved"},
        {"C right on Y", 0, false, {{"C_RIGHT", {button(3)}}}, "C_RIGHT: none\nsaved"},
        {"C right on the stick and B", 0, false, {{"C_RIGHT", {axis(3), button(1)}}}, "C_RIGHT: none\nsaved"},
        {"C right on the stick", 0, false, {{"C_RIGHT", {axis(3)}}}, "C_RIGHT: none\nsaved"},
        {"C up on the right shoulder", 0, false, {{"C_UP", {button(10)}}}, "C_UP: none\nsaved"},
        {"C up on the stick and its click", 0, false, {{"C_UP", {axis(-4), button(8)}}}, "C_UP: none\nsaved"},
        {"C up on A and the stick", 0, false, {{"C_UP", {button(0), axis(-4)}}}, "C_UP: none\nsaved"},
        {"C up on A", 0, false, {{"C_UP", {button(0)}}}, "C_UP: none\nsaved"},
        {"C down on the left shoulder", 0, false, {{"C_DOWN", {button(9)}}}, "C_DOWN: none\nsaved"},
        {"C down on the stick and the shoulder", 0, false, {{"C_DOWN", {axis(4), button(10)}}}, "C_DOWN: none\nsaved"},
        {"C down on B and the stick", 0, false, {{"C_DOWN", {button(1), axis(4)}}}, "C_DOWN: none\nsaved"},
        {"C down on B", 0, false, {{"C_DOWN", {button(1)}}}, "C_DOWN: none\nsaved"},
        {"apply on Y and Start", 0, false, {{"APPLY_MENU", {button(3), button(6)}}}, "APPLY_MENU: button 6\nsaved"},
        {"keyboard A on Space", 0, true, {{"A", {key(44)}}}, "A: key 8\nsaved"},
        {"keyboard B on Shift", 0, true, {{"B", {key(225)}}}, "B: key 21\nsaved"},
        {"keyboard C up on Up", 0, true, {{"C_UP", {key(82)}}}, "C_UP: none\nsaved"},
        {"keyboard C up on Space", 0, true, {{"C_UP", {key(44)}}}, "C_UP: none\nsaved"},
        {"keyboard C down on Down", 0, true, {{"C_DOWN", {key(81)}}}, "C_DOWN: none\nsaved"},
        {"keyboard C down on Ctrl", 0, true, {{"C_DOWN", {key(224)}}}, "C_DOWN: none\nsaved"},
        {"menu toggle on Back", 0, false, {{"TOGGLE_MENU", {button(4)}}}, "TOGGLE_MENU: button 16\nsaved"},
        {"menu toggle on the stick click and a paddle", 0, false, {{"TOGGLE_MENU", {button(8), button(17)}}},
         "TOGGLE_MENU: button 16\nsaved"},
        {"menu toggle unbound", 0, false, {{"TOGGLE_MENU", {}}}, "TOGGLE_MENU: button 16\nsaved"},
        {"menu toggle on the user's own button", 0, false, {{"TOGGLE_MENU", {button(5)}}},
         "TOGGLE_MENU: button 5\nnot saved"},
        {"menu toggle with one own button", 0, false, {{"TOGGLE_MENU", {button(16), button(2)}}},
         "TOGGLE_MENU: button 16; button 2\nnot saved"},
        {"unbound new actions take the defaults", 0, false, {{"JUMP", {}}, {"SPRINT", {}}},
         "JUMP: button 0\nSPRINT: button 2\nsaved"},
        {"unbound new keyboard actions take the defaults", 0, true, {{"CROUCH", {}}, {"QUICK_SWITCH", {}}},
         "CROUCH: key 6\nQUICK_SWITCH: key 23 holding key 224; key 23 holding key 228\nsaved"},
        {"sprint on the stick click", 0, false, {{"SPRINT", {button(7)}}}, "SPRINT: button 2\nsaved"},
        {"quick switch on the stick click", 0, false, {{"QUICK_SWITCH", {button(8)}}},
         "QUICK_SWITCH: button 12\nsaved"},
        {"L on the shoulder", 0, false, {{"L", {button(9)}}}, "L: button 3\nsaved"},
        {"D-pad down on the D-pad", 0, false, {{"DPAD_DOWN", {button(12)}}}, "DPAD_DOWN: button 8\nsaved"},
        // Weapon directions.
        {"shoulders swap", 1, false, {{"A", {button(10)}}, {"B", {button(9)}}}, "A: button 9\nB: button 10\nsaved"},
        {"shoulders with a second binding stay", 1, false, {{"A", {button(10), button(2)}}, {"B", {button(9)}}},
         "A: button 10; button 2\nB: button 9\nnot saved"},
        {"keys get the wheel", 1, true, {{"A", {key(8)}}, {"B", {key(21)}}},
         "A: key 8; wheel -1\nB: key 21; wheel 1\nsaved"},
        // Shortcuts.
        {"controller shortcuts", 2, false,
         {{"QUICK_SWITCH", {button(12)}}, {"L", {button(3)}}, {"DPAD_UP", {button(11)}}, {"DPAD_RIGHT", {button(14)}},
          {"DPAD_LEFT", {button(13)}}, {"CROUCH", {button(3)}}},
         "QUICK_SWITCH: button 3\nL: button 7\nDPAD_UP: none\nDPAD_RIGHT: none\nDPAD_LEFT: none\n"
         "CROUCH: button 3\nsaved"},
        {"keyboard Q with a modifier already bound", 2, true,
         {{"QUICK_SWITCH", {key(20)}}, {"QUICK_SWITCH_MODIFIER", {key(226)}}, {"CROUCH", {key(224)}}},
         "QUICK_SWITCH: key 10\nQUICK_SWITCH_MODIFIER: key 226\nCROUCH: key 6\nsaved"},
        {"keyboard Q with a second binding", 2, true,
         {{"QUICK_SWITCH", {key(20), key(21)}}, {"QUICK_SWITCH_MODIFIER", {}}},
         "QUICK_SWITCH: key 20; key 21\nQUICK_SWITCH_MODIFIER: none\nnot saved"},
        // The character chord.
        {"controller Y becomes B", 3, false, {{"QUICK_SWITCH", {button(3)}}}, "QUICK_SWITCH: button 1\nsaved"},
        {"keyboard G becomes T", 3, true, {{"QUICK_SWITCH", {key(10)}}}, "QUICK_SWITCH: key 23\nsaved"},
        // Held bindings without a modifier bound: plain shortcuts go, chords stay.
        {"no modifier", 4, true,
         {{"QUICK_SWITCH_MODIFIER", {}}, {"QUICK_SWITCH", {key(20), key(23).holding(key(224))}},
          {"WEAPON_SLOT_1", {key(30)}}, {"ASSIGN_WEAPON_SLOT_1", {key(31)}}},
         "QUICK_SWITCH_MODIFIER: none\nQUICK_SWITCH: key 23 holding key 224\nWEAPON_SLOT_1: key 30\n"
         "ASSIGN_WEAPON_SLOT_1: none\nsaved"},
        {"a state paddle with a second binding stays", 4, false, {{"SAVE_STATE", {button(19), button(2)}}},
         "SAVE_STATE: button 19; button 2\nsaved"},
    };
    dwg::test::TempFolder folder{"dwg-option-rules"};
    const auto result = dwg::test::run_in_child([&] {
        ChildStart start(folder.path());
        for (const auto& row : rows) {
            const int profile = row.keyboard ? gameinput::profiles::get_sp_keyboard_profile_index()
                                             : gameinput::profiles::get_sp_controller_profile_index();
            const auto device = row.keyboard ? gameinput::InputDevice::Keyboard : gameinput::InputDevice::Controller;
            for (const auto& [action, fields] : row.bindings) {
                gameinput::profiles::clear_input_binding(profile, input_by_name(action));
                for (size_t slot = 0; slot < fields.size(); ++slot) {
                    gameinput::profiles::set_input_binding(profile, input_by_name(action), slot, fields[slot]);
                }
            }
            std::string text;
            {
                CommitRecorder commits;
                binding_steps[row.step](folder.path());
                for (const auto& [action, fields] : row.bindings) {
                    const std::vector<InputField> now = bindings_of(profile, input_by_name(action));
                    text += std::string(action) + ": " + fields_text(now) + "\n";
                }
                text += commits.committed.empty() ? "not saved" : "saved";
            }
            std::printf("%s\n%s\n", row.name, text.c_str());
            for (const auto& [action, fields] : row.bindings) {
                gameinput::profiles::reset_input_binding(profile, device, input_by_name(action));
            }
        }
    });
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    std::string expected;
    for (const auto& row : rows) {
        expected += std::string(row.name) + "\n" + row.expected + "\n";
    }
    EXPECT_EQ(result.out, expected);
}

TEST(OptionMigration, TheControlsPageDefaultsPassEveryBindingStepUnchanged) {
    dwg::test::TempFolder folder{"dwg-option-defaults"};
    const auto result = dwg::test::run_in_child([&] {
        ChildStart start(folder.path());
        // A custom profile of each device with the defaults too.
        for (const auto device : {gameinput::InputDevice::Controller, gameinput::InputDevice::Keyboard}) {
            const int profile = gameinput::profiles::add_input_profile(
                device == gameinput::InputDevice::Controller ? "custom_pad" : "custom_keys", "Custom", device, true);
            gameinput::profiles::reset_profile_bindings(profile, device);
        }
        const std::string before = all_bindings();
        CommitRecorder commits;
        for (const auto& step : binding_steps) {
            step(folder.path());
        }
        std::printf("profiles %d\nwrote: %s\n%s\n", gameinput::profiles::get_input_profile_count(),
                    commits.text().c_str(), all_bindings() == before ? "unchanged" : all_bindings().c_str());
    });
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    EXPECT_EQ(result.out, "profiles 4\nwrote: controls.json\nunchanged\n") << "only the held-binding step saves";
}

// ---------------------------------------------------------------------------------------------------
// Failed saves: the temporary file of the save is a folder, so the write cannot even begin (CI runs as
// root, where permission bits would not stop it).

std::string file_state(const std::filesystem::path& file) {
    const auto document = read_json_file(file);
    return !document ? "no file" : document->is_string() ? "unreadable" : dwg::test::read_file_text(file);
}

TEST(OptionMigration, EachFailedSaveThrowsItsTextAndLeavesTheFileAsItWas) {
    const std::string legacy = controls_text(legacy_profiles());
    const Files configs_at_9 = {{"general.json", R"({"modernization_schema": 9, "mouse_sensitivity": 40})"},
                                {"graphics.json", R"({"fog_strength": 55})"},
                                {"qol.json", R"({"sprint_mode": "toggle"})"},
                                {"controls.json", controls_text(legacy_profiles(), 10)}};
    const struct {
        const char* name;
        Files files;
        size_t binding_steps_before; // binding steps run (and saved) before the blocked one; 5: none
        const char* blocked;         // the file whose temporary file is a folder
        std::string expected;        // the error, or "no error"
    } rows[] = {
        {"default bindings", {{"controls.json", legacy}}, 0, "controls.json",
         "Failed to persist controller binding migration"},
        {"weapon directions", {{"controls.json", legacy}}, 1, "controls.json",
         "Failed to persist weapon direction binding migration"},
        {"shortcuts", {{"controls.json", legacy}}, 2, "controls.json", "Failed to persist shortcut binding migration"},
        {"character chord", {{"controls.json", legacy}}, 3, "controls.json",
         "Failed to persist character chord migration"},
        {"held bindings", {{"controls.json", legacy}}, 4, "controls.json",
         "Failed to persist held input binding migration"},
        {"held bindings, the last step due at 8: the revision is not recorded",
         {{"general.json", R"({"modernization_schema": 8})"}, {"controls.json", legacy}}, 5, "controls.json",
         "Failed to persist held input binding migration"},
        {"recording the bindings' revision",
         {{"general.json", R"({"modernization_schema": 10})"}, {"controls.json", legacy}}, 5, "controls.json",
         "Failed to persist held input binding migration"},
        {"configuration step, graphics", configs_at_9, 5, "graphics.json",
         "Failed to persist the modernisation configuration migration"},
        {"configuration step, qol", configs_at_9, 5, "qol.json",
         "Failed to persist the modernisation configuration migration"},
        {"configuration step, general", configs_at_9, 5, "general.json",
         "Failed to persist the modernisation configuration migration"},
        {"HUD placement: not reported",
         {{"general.json", R"({"modernization_schema": 10})"}, {"graphics.json", R"({"hr_option": "Clamp16x9"})"},
          {"controls.json", controls_text(legacy_profiles(), 10)}},
         5, "graphics.json", "no error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dwg::test::TempFolder folder{"dwg-option-save"};
        write_files(folder.path(), row.files);
        const std::filesystem::path blocked = folder.path() / row.blocked;
        const auto result = dwg::test::run_in_child([&] {
            ChildStart start(folder.path());
            for (size_t step = 0; step < row.binding_steps_before; ++step) {
                binding_steps[step](folder.path());
            }
            const std::string before = file_state(blocked);
            const auto schema_before = gameinput::profiles::get_binding_schema();
            std::filesystem::create_directory(folder.path() / (std::string(row.blocked) + ".temp"));
            try {
                if (row.binding_steps_before < binding_steps.size()) {
                    binding_steps[row.binding_steps_before](folder.path());
                } else {
                    dwg::app::migrate_options(*start.configs, folder.path());
                }
                std::printf("no error\n");
            } catch (const std::runtime_error& error) {
                std::printf("%s\n", error.what());
            }
            const bool revision_kept = gameinput::profiles::get_binding_schema() == schema_before;
            std::printf("%s\n%s\n", file_state(blocked) == before ? "unchanged" : "changed",
                        revision_kept ? "revision kept" : "revision moved");
        });
        ASSERT_TRUE(result.exited && result.status == 0) << result.err;
        EXPECT_EQ(result.out, row.expected + "\nunchanged\nrevision kept\n");
        EXPECT_NE(file_state(blocked), "no file");
        EXPECT_NE(file_state(blocked), "unreadable");
    }
}

TEST(OptionMigration, AFailedConfigurationSaveKeepsTheStoredVersionForTheNextStart) {
    dwg::test::TempFolder folder{"dwg-option-version"};
    write_files(folder.path(), {{"general.json", R"({"modernization_schema": 3, "mouse_sensitivity": 0})"},
                                {"controls.json", controls_text(legacy_profiles(), 10)}});
    std::filesystem::create_directory(folder.path() / "qol.json.temp");
    const auto first = dwg::test::run_in_child([&] {
        ChildStart start(folder.path());
        dwg::app::migrate_options(*start.configs, folder.path());
    });
    EXPECT_NE(first.err.find("Failed to persist the modernisation configuration migration"), std::string::npos);
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "general.json"),
              R"({"modernization_schema": 3, "mouse_sensitivity": 0})");

    std::filesystem::remove(folder.path() / "qol.json.temp");
    const auto second = dwg::test::run_in_child([&] {
        ChildStart start(folder.path());
        dwg::app::migrate_options(*start.configs, folder.path());
    });
    ASSERT_TRUE(second.exited && second.status == 0) << second.err;
    EXPECT_EQ(dwg_lines(second.err), migration_line(3));
    const auto general = read_json_file(folder.path() / "general.json");
    EXPECT_EQ(member_text(general, "modernization_schema"), "10");
    EXPECT_EQ(member_text(general, "mouse_sensitivity"), "100");
}

// ---------------------------------------------------------------------------------------------------
// The HUD placement step on the graphics Config, which asks for apply confirmation.

TEST(FullHudPlacement, TheOld169PlacementBecomesExpandOnceThroughTheApplyPath) {
    const struct {
        const char* name;
        const char* file;
        uint32_t placement;
        bool written;
    } rows[] = {
        {"16:9 becomes Expand", R"({"hr_option": "Clamp16x9", "full_hud_migration": false})", 2, true},
        {"Original only sets the flag", R"({"hr_option": "Original"})", 0, true},
        {"Expand only sets the flag", R"({"hr_option": "Expand"})", 2, true},
        {"once the flag is set nothing changes", R"({"hr_option": "Clamp16x9", "full_hud_migration": true})", 1,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dwg::test::TempFolder folder{"dwg-hud-placement"};
        recomp::register_config_path(folder.path());
        std::ofstream(folder.path() / "graphics.json") << row.file;
        vorezadi::config::ConfigRegistry registry;
        Config& graphics = registry.create_graphics_tab("Graphics", {}, {});
        dwg::app::add_graphics_options(graphics);
        ASSERT_TRUE(graphics.load_config());

        dwg::app::migrate_full_hud_placement(graphics);
        EXPECT_EQ(graphics.get_option_value("hr_option"), recomp::config::ConfigValueVariant(row.placement));
        EXPECT_EQ(graphics.get_temp_option_value("hr_option"), recomp::config::ConfigValueVariant(row.placement));
        EXPECT_EQ(graphics.get_option_value("full_hud_migration"), recomp::config::ConfigValueVariant(true));
        const auto saved = read_json_file(folder.path() / "graphics.json");
        if (row.written) {
            const char* const names[] = {"\"Original\"", "\"Clamp16x9\"", "\"Expand\""};
            EXPECT_EQ(member_text(saved, "hr_option"), names[row.placement]);
            EXPECT_EQ(member_text(saved, "full_hud_migration"), "true");
        } else {
            EXPECT_EQ(dwg::test::read_file_text(folder.path() / "graphics.json"), row.file);
        }
    }
}

// The options' start-up step as a whole, in a child over a fresh folder: the neighbour log up to the
// settings UI's loading, then the schema and migration lines, then the first push, or the refusal of a
// newer schema with nothing pushed.
std::string configure_options_in_child(const std::filesystem::path& folder) {
    const auto result = dwg::test::run_in_child([&] {
        recomp::register_config_path(folder);
        dwg::test::RecordingLinks links;
        links.install();
        // Whether the controls have been pushed yet, told when the settings UI loads the files and at
        // the end.
        dwg::test::unsettle_options();
        const auto pushed_line = [] {
            return std::string("modern_controls pushed: ") +
                   (dwg::enhancements::modern_controls_enabled() ? "yes" : "no");
        };
        struct FinalizeTold final : dwg::test::ForwardingSettingsTabs {
            FinalizeTold(dwg::test::RecordingLinks& recorded, std::string (*line)())
                : ForwardingSettingsTabs(recorded.settings_tabs), recorder(recorded), pushed(line) {}
            void finalize() override {
                ForwardingSettingsTabs::finalize();
                recorder.record("at finalize " + pushed());
            }
            dwg::test::RecordingLinks& recorder;
            std::string (*pushed)();
        } tabs{links, pushed_line};
        vorezadi::lend<vorezadi::SettingsTabsLink>(tabs);
        try {
            dwg::app::configure_options(folder);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "error: %s\n", error.what());
        }
        for (const std::string& line : links.take()) std::fprintf(stderr, "%s\n", line.c_str());
        std::fputs(("at end " + pushed_line() + "\n").c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(0);
    });
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    return result.err;
}

TEST(OptionStartup, LoadsChecksMigratesThenPushesAndRegistersTheCallbacks) {
    dwg::test::TempFolder folder{"dwg-option-startup"};
    write_files(folder.path(), {{"general.json", R"({"modernization_schema": 3})"}});
    const std::string err = configure_options_in_child(folder.path());
    const size_t schema = err.find("DWG_CONFIG_SCHEMA version=10 ");
    const size_t migration = err.find("DWG_CONFIG_MIGRATION from=3 to=10 result=ok\n");
    const size_t finalize = err.find("settings_ui.finalize\n");
    const size_t first_push = err.find("at end modern_controls pushed: yes");
    ASSERT_NE(schema, std::string::npos) << err;
    ASSERT_NE(migration, std::string::npos) << err;
    ASSERT_NE(finalize, std::string::npos) << err;
    ASSERT_NE(first_push, std::string::npos) << err;
    EXPECT_LT(schema, migration);
    EXPECT_LT(finalize, first_push);
    EXPECT_NE(err.find("at finalize modern_controls pushed: no"), std::string::npos) << err;
    EXPECT_EQ(err.find("error:"), std::string::npos) << err;
    EXPECT_NE(dwg::test::read_file_text(folder.path() / "general.json").find("\"modernization_schema\": 10"),
              std::string::npos);
}

TEST(OptionStartup, ANewerSchemaStopsBeforeAnyPush) {
    dwg::test::TempFolder folder{"dwg-option-startup"};
    write_files(folder.path(), {{"general.json", R"({"modernization_schema": 11})"}});
    const std::string err = configure_options_in_child(folder.path());
    const std::string refusal = "error: Configuration schema 11 is newer than this build supports (10)\n";
    ASSERT_NE(err.find(refusal), std::string::npos) << err;
    const std::string log = err.substr(err.find(refusal) + refusal.size());
    const std::string tail = "settings_ui.finalize\nat finalize modern_controls pushed: no\n"
                             "at end modern_controls pushed: no\n";
    EXPECT_TRUE(log.ends_with(tail)) << log;
}

} // namespace
} // namespace option_migration_test

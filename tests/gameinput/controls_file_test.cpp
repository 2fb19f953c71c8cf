#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/fresh_process.hpp"
#include "gameinput/controller_profiles.hpp"
#include "gameinput/controls_file.hpp"
#include "gameinput/profiles.hpp"
#include "profile_checks.hpp"
#include "recomp/backup_files.hpp"
#include "test_fields.hpp"
#include "test_support/files.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::ControllerGUID;
using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;
using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::key;
using nlohmann::json;
namespace fs = std::filesystem;
namespace profiles = gameinput::profiles;

const fs::path golden_dir = CONTROLS_GOLDEN_DIR;

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string text_of(const fs::path& path) {
    return dwg::test::read_file_text(path);
}

fs::path with_suffix(const fs::path& path, const char* suffix) {
    return fs::path(path.string() + suffix);
}

GameInput input(size_t value) {
    return static_cast<GameInput>(value);
}

// Everything the controls file keeps, as text, for comparing a store before a save and after a load.
std::string describe_store() {
    std::ostringstream out;
    for (int profile = 0; profile < profiles::get_input_profile_count(); ++profile) {
        out << profiles::get_input_profile_key(profile) << '|' << profiles::get_input_profile_name(profile) << '|'
            << static_cast<int>(profiles::get_input_profile_device(profile)) << '|'
            << profiles::is_input_profile_custom(profile) << '\n';
        for (size_t action = 0; action < gameinput::game_input_count; ++action) {
            for (size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
                const InputField field = profiles::get_input_binding(profile, input(action), slot);
                out << ' ' << static_cast<uint32_t>(field.input_type) << ',' << field.input_id;
                for (const auto& modifier : field.modifiers) {
                    out << ',' << static_cast<uint32_t>(modifier.input_type) << ',' << modifier.input_id;
                }
            }
            out << '\n';
        }
    }
    for (size_t controller = 0; controller < profiles::get_controller_count(); ++controller) {
        const ControllerGUID& guid = profiles::get_controller_guid(static_cast<int>(controller));
        out << guid.hash << '|' << guid.serial << '|' << guid.vendor << '|' << guid.product << '|' << guid.version
            << '|' << guid.crc16 << " -> "
            << profiles::get_input_profile_key(profiles::get_controller_profile_index(static_cast<int>(controller)))
            << '\n';
    }
    const auto schema = profiles::get_binding_schema();
    out << "schema " << (schema ? std::to_string(*schema) : "unset") << '\n';
    return out.str();
}

using gameinput_test::default_slots;
using gameinput_test::slots_of;

void expect_defaults(int profile, InputDevice device) {
    gameinput_test::expect_profile_holds_defaults(profile, device);
}

// Every slot of every action of both single-player profiles holds key 30.
void scramble_single_player_profiles() {
    profiles::initialize_input_bindings();
    gameinput_test::fill_profile(profiles::get_sp_keyboard_profile_index(), key(30));
    gameinput_test::fill_profile(profiles::get_sp_controller_profile_index(), key(30));
}

// A versioned file whose profiles are `profiles_json` (a JSON array text).
std::string versioned(const std::string& profiles_json, const std::string& extra = R"(, "controllers": [])") {
    return R"({"version": 4, "profiles": )" + profiles_json + extra + "}";
}

TEST(ControlsFile, DefaultsSaveAsTheGoldenFile) {
    if (dwg::test::rerun_in_fresh_process()) {
        return;
    }
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    EXPECT_FALSE(profiles::load_controls_config(path)); // no file: the single-player defaults
    ASSERT_TRUE(profiles::save_controls_config(path));
    EXPECT_EQ(text_of(path), text_of(golden_dir / "single_player_defaults.json"));
    EXPECT_FALSE(fs::exists(with_suffix(path, ".temp")));
    EXPECT_FALSE(fs::exists(with_suffix(path, ".bak")));
}

TEST(ControlsFile, RoundTripIntoAFreshProcess) {
    const std::string phase = dwg::test::fresh_phase();
    if (phase.empty()) {
        dwg::test::TempFolder folder;
        dwg::test::run_fresh_phases({"save", "load"}, folder.path());
        return;
    }
    const fs::path path = dwg::test::fresh_folder() / "controls.json";
    const fs::path expected_path = dwg::test::fresh_folder() / "expected.txt";
    gameinput_test::VirtualPad pad(0x054C, 0x09CC, "Round Trip Pad");
    const ControllerGUID pad_guid = profiles::get_guid_from_sdl_controller(pad.controller());
    const InputField ctrl_w = key(26).holding(key(224));
    const InputField three_modifiers = key(4).holding(key(224)).holding(key(226)).holding(InputField{InputType::MouseButton, 2});

    if (phase == "save") {
        EXPECT_FALSE(profiles::load_controls_config(path));
        const int keyboard_sp = profiles::get_sp_keyboard_profile_index();
        profiles::set_input_binding(keyboard_sp, GameInput::A, 1, ctrl_w);
        profiles::set_input_binding(keyboard_sp, GameInput::QUICK_SWITCH_STICKS, 3, InputField{InputType::MouseWheel, -1});
        const int custom = profiles::add_input_profile("my_keys", "My \u00e9 keys", InputDevice::Keyboard, true);
        profiles::set_input_binding(custom, GameInput::JUMP, 0, three_modifiers);
        const int mp = profiles::get_or_create_mp_keyboard_profile_index(1);
        profiles::set_input_binding(mp, GameInput::B, 2, key(5));
        const int pad_profile = gameinput::get_or_create_controller_profile_index(pad_guid);
        profiles::set_input_binding(pad_profile, GameInput::Z, 3, button(7).holding(axis(-6)));
        profiles::add_controller(pad_guid, pad_profile);
        const int custom_pad = profiles::add_input_profile("my_pad", "My pad", InputDevice::Controller, true);
        const ControllerGUID serial_guid{gameinput::hash_controller_identity(1, 2, 3, 4), "abc", 1, 2, 3, 4};
        profiles::add_controller(serial_guid, custom_pad);
        profiles::set_binding_schema(10);
        ASSERT_TRUE(profiles::save_controls_config(path));
        write_text(expected_path, describe_store());

        // The written shapes: a chord lists its one modifier, a plain binding has no "modifiers".
        const json saved = json::parse(text_of(path));
        const json& a_slots = saved["profiles"][0]["mappings"]["A"];
        EXPECT_EQ(a_slots[0], json::parse(R"({"input_id": 44, "input_type": 1})"));
        EXPECT_EQ(a_slots[1], json::parse(R"({"input_id": 26, "input_type": 1,
                                              "modifiers": [{"input_id": 224, "input_type": 1}]})"));
        EXPECT_EQ(saved.value("binding_schema", json()), 10);
        EXPECT_EQ(saved["controllers"][1], json::parse(R"({"guid": {"crc16": 4, "product": 2, "serial": "abc",
                                                           "vendor": 1, "version": 3}, "profile": "my_pad"})"));
        return;
    }

    ASSERT_TRUE(profiles::load_controls_config(path));
    EXPECT_EQ(describe_store(), text_of(expected_path));
    EXPECT_EQ(profiles::get_binding_schema(), 10);
    const int pad_profile = profiles::get_input_profile_by_key(profiles::get_string_from_controller_guid(pad_guid));
    ASSERT_GE(pad_profile, 0);
    EXPECT_EQ(profiles::get_controller_profile_index_from_sdl_controller(pad.controller()), pad_profile);
    EXPECT_EQ(profiles::get_input_binding(profiles::get_input_profile_by_key("my_keys"), GameInput::JUMP, 0),
              three_modifiers);
    EXPECT_EQ(profiles::get_indices_for_custom_profiles(InputDevice::Keyboard),
              std::vector<int>{profiles::get_input_profile_by_key("my_keys")});
}

TEST(ControlsFile, BindingSchema) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    const struct {
        const char* member;
        std::optional<int32_t> schema;
    } rows[] = {
        {"", std::nullopt},
        {R"(, "binding_schema": 10)", 10},
        {R"(, "binding_schema": "10")", std::nullopt},
        {R"(, "binding_schema": 10.0)", std::nullopt},
        {R"(, "binding_schema": -3)", -3},
        {R"(, "binding_schema": 2147483648)", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.member);
        profiles::set_binding_schema(7);
        write_text(path, versioned("[]", std::string(R"(, "controllers": [])") + row.member));
        EXPECT_TRUE(profiles::load_controls_config(path));
        EXPECT_EQ(profiles::get_binding_schema(), row.schema);
    }
    profiles::set_binding_schema(std::nullopt);
}

TEST(ControlsFile, BadContentIsRefusedAndEarlierProfilesStay) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    const std::string early = R"({"key": "early_%", "name": "Early", "device": "Keyboard",
                                  "mappings": {"A": [{"input_type": 1, "input_id": 5}]}})";
    const std::string version_message = "Unsupported controls configuration version";
    const struct {
        const char* what;
        std::string file;
        std::string message;
    } rows[] = {
        {"version 5", R"({"version": 5, "profiles": []})", version_message},
        {"version 0", R"({"version": 0, "profiles": []})", version_message},
        {"version -1", R"({"version": -1, "profiles": []})", version_message},
        {"version text", R"({"version": "4", "profiles": []})", version_message},
        {"version 4.0", R"({"version": 4.0, "profiles": []})", version_message},
        {"version null", R"({"version": null})", version_message},
        {"five bindings", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"A": [
             {"input_type": 1, "input_id": 4}, {"input_type": 1, "input_id": 5}, {"input_type": 1, "input_id": 6},
             {"input_type": 1, "input_id": 7}, {"input_type": 1, "input_id": 8}]}})",
         "Too many alternatives for input A"},
        {"fractional id", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": 4.5}]}})", "Binding fields must be signed 32-bit integers"},
        {"text id", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": "4"}]}})", "Binding fields must be signed 32-bit integers"},
        {"id 2147483648", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": 2147483648}]}})", "Binding integer is out of range"},
        {"id -2147483649", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": -2147483649}]}})", "Binding integer is out of range"},
        {"four modifiers", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": 4, "modifiers": [{"input_type": 1, "input_id": 5},
             {"input_type": 1, "input_id": 6}, {"input_type": 1, "input_id": 7}, {"input_type": 1, "input_id": 8}]}]}})",
         "Invalid binding modifier list"},
        {"modifiers not a list", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": 4, "modifiers": {"input_type": 1, "input_id": 5}}]}})",
         "Invalid binding modifier list"},
        {"nested modifiers", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": 4, "modifiers": [{"input_type": 1, "input_id": 5,
             "modifiers": [{"input_type": 1, "input_id": 6}]}]}]}})", "Nested binding modifiers"},
        {"empty modifier", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": 4, "modifiers": [{"input_type": 0, "input_id": 0}]}]}})",
         "Empty binding modifier"},
        {"key id 0", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": 0}]}})", "Invalid input binding"},
        {"modifier repeats its key", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"B": [
             {"input_type": 1, "input_id": 4, "modifiers": [{"input_type": 1, "input_id": 4}]}]}})",
         "Invalid input binding"},
    };
    int row_number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string early_key = "early_" + std::to_string(row_number++);
        std::string early_profile = early;
        early_profile.replace(early_profile.find("early_%"), 7, early_key);
        // Version rows are whole files; binding rows follow a good profile.
        const std::string file = row.file.rfind(R"({"version")", 0) == 0 ? row.file
                                                                         : versioned("[" + early_profile + ", " + row.file + "]");
        write_text(path, file);
        gameinput_test::expect_error<std::invalid_argument>([&] { (void)profiles::load_controls_config(path); },
                                                            row.message);
        if (file != row.file) {
            const int kept = profiles::get_input_profile_by_key(early_key);
            ASSERT_GE(kept, 0);
            EXPECT_EQ(profiles::get_input_binding(kept, GameInput::A, 0), key(5));
        }
    }
}

TEST(ControlsFile, ProfileShapes) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    write_text(path, versioned(R"([
        {"key": "shape_no_device", "name": "No device", "mappings": {}},
        {"key": "shape_lower_case", "name": "Lower", "device": "keyboard", "mappings": {"A": []}},
        {"key": "shape_no_mappings", "name": "No mappings", "device": "Keyboard"},
        {"key": "shape_partial", "name": "Partial", "device": "Controller", "custom": true,
         "mappings": {"B": [{"input_type": 3, "input_id": 5}], "C_UP": [], "Z": "not a list", "JUMP": null}},
        {"key": "", "name": "No key", "device": "Keyboard"},
        {"key": "shape_no_name", "device": "Keyboard"}
    ])"));
    ASSERT_TRUE(profiles::load_controls_config(path));
    EXPECT_EQ(profiles::get_input_profile_by_key("shape_no_device"), -1);
    EXPECT_EQ(profiles::get_input_profile_by_key("shape_no_name"), -1);

    const int lower = profiles::get_input_profile_by_key("shape_lower_case");
    ASSERT_GE(lower, 0);
    EXPECT_EQ(profiles::get_input_profile_device(lower), InputDevice::Controller);
    EXPECT_EQ(slots_of(lower, GameInput::A), std::vector<InputField>(4)); // listed empty
    EXPECT_EQ(slots_of(lower, GameInput::C_UP), default_slots(InputDevice::Controller, GameInput::C_UP));

    const int no_mappings = profiles::get_input_profile_by_key("shape_no_mappings");
    ASSERT_GE(no_mappings, 0);
    expect_defaults(no_mappings, InputDevice::Keyboard);

    const int partial = profiles::get_input_profile_by_key("shape_partial");
    ASSERT_GE(partial, 0);
    EXPECT_TRUE(profiles::is_input_profile_custom(partial));
    EXPECT_EQ(slots_of(partial, GameInput::B), (std::vector<InputField>{button(5), {}, {}, {}}));
    EXPECT_EQ(slots_of(partial, GameInput::C_UP), std::vector<InputField>(4));
    EXPECT_EQ(slots_of(partial, GameInput::A), default_slots(InputDevice::Controller, GameInput::A)); // absent
    EXPECT_EQ(slots_of(partial, GameInput::Z), default_slots(InputDevice::Controller, GameInput::Z)); // not a list
    EXPECT_EQ(slots_of(partial, GameInput::JUMP), std::vector<InputField>(4));

}

TEST(ControlsFile, WrongTypesGiveTheFilesErrorAndTheOtherPlayersLoad) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    const std::string type_error = "Invalid controls file, profile 2: [json.exception.type_error.302] type must be ";
    const struct {
        const char* what;
        std::string bad; // the second of three profiles
        std::string message; // the start of the error
    } rows[] = {
        {"key a number", R"({"key": 5, "name": "Bad", "device": "Keyboard"})", type_error + "string, but is number"},
        {"name a list", R"({"key": "bad", "name": ["B"], "device": "Keyboard"})", type_error + "string, but is array"},
        {"custom a number", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "custom": 1})",
         type_error + "boolean, but is number"},
        {"not an object", "7", "Invalid controls file, profile 2: not an object"},
        {"binding a number", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"A": [5]}})",
         "Invalid controls file, profile 2: "},
        {"huge id", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"A": [
             {"input_type": 1, "input_id": 99999999999999999999}]}})", "Binding fields must be signed 32-bit integers"},
        {"deep modifiers", R"({"key": "bad", "name": "Bad", "device": "Keyboard", "mappings": {"A": [
             {"input_type": 1, "input_id": 4, "modifiers": [[[[[[[[[[[[[[[[{}]]]]]]]]]]]]]]]]}]}})",
         "Invalid controls file, profile 2: [json.exception.type_error.304]"},
    };
    const std::string first = R"({"key": "first", "name": "First", "device": "Keyboard",
                                  "mappings": {"A": [{"input_type": 1, "input_id": 5}]}})";
    const std::string third = R"({"key": "third", "name": "Third", "device": "Controller",
                                  "mappings": {"B": [{"input_type": 3, "input_id": 6}]}})";
    const std::string controllers = R"(, "controllers": [
        {"guid": {"serial": "s1", "vendor": 7, "product": 1, "version": 2, "crc16": 3}, "profile": "third"}])";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        write_text(path, versioned("[" + first + ", " + row.bad + ", " + third + "]", controllers));
        try {
            (void)profiles::load_controls_config(path);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()).rfind(row.message, 0), 0u) << error.what();
        }
        // The profiles before and after the bad one, and the controller that names the later one.
        const int kept_first = profiles::get_input_profile_by_key("first");
        const int kept_third = profiles::get_input_profile_by_key("third");
        ASSERT_GE(kept_first, 0);
        ASSERT_GE(kept_third, 0);
        EXPECT_EQ(profiles::get_input_binding(kept_first, GameInput::A, 0), key(5));
        EXPECT_EQ(profiles::get_input_binding(kept_third, GameInput::B, 0), button(6));
        const ControllerGUID guid{gameinput::hash_controller_identity(7, 1, 2, 3), "s1", 7, 1, 2, 3};
        ASSERT_GE(profiles::get_controller_by_guid(guid), 0);
        EXPECT_EQ(profiles::get_controller_profile_index(profiles::get_controller_by_guid(guid)), kept_third);
    }

    // The unversioned form: a bad keyboard member leaves the controller member's bindings.
    write_text(path, R"({"keyboard": {"A": [{"input_type": "key", "input_id": 30}]},
                         "controller": {"B": [{"input_type": 3, "input_id": 9}]}})");
    scramble_single_player_profiles();
    EXPECT_THROW((void)profiles::load_controls_config(path), std::invalid_argument);
    EXPECT_EQ(profiles::get_input_binding(profiles::get_sp_controller_profile_index(), GameInput::B, 0), button(9));

    // Truncated text, bytes that are not UTF-8 and a number beyond a double cannot be read at all: the
    // defaults, and false.
    for (const std::string& text : {versioned("[" + first + "]").substr(0, 40),
                                    std::string("{\"version\": 4, \"\xff\": 1}"),
                                    versioned("[" + first + "]", R"(, "controllers": [1e400])")}) {
        SCOPED_TRACE(text);
        write_text(path, text);
        scramble_single_player_profiles();
        EXPECT_FALSE(profiles::load_controls_config(path));
        expect_defaults(profiles::get_sp_keyboard_profile_index(), InputDevice::Keyboard);
    }
}

TEST(ControlsFile, DefaultsFillWhatTheFileLacks) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    const struct {
        const char* what;
        std::string file;
        bool result;
        bool keyboard_defaults;
        bool controller_defaults;
    } rows[] = {
        {"no file", "", false, true, true},
        {"only a version", R"({"version": 4})", false, true, true},
        {"profiles not a list", R"({"version": 4, "profiles": {}})", false, true, true},
        {"unversioned keyboard only", R"({"keyboard": {"A": [{"input_type": 1, "input_id": 30}]}})", true, false, true},
        {"unversioned root not an object", R"([1, 2])", true, true, true},
        // The listed member takes defaults only into the first slots (see UnversionedKeyboardMember).
        {"unversioned with trailing text", R"({"controller": {}} trailing words)", true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(path);
        if (!std::string(row.file).empty()) {
            write_text(path, row.file);
        }
        scramble_single_player_profiles();
        EXPECT_EQ(profiles::load_controls_config(path), row.result);
        // Loads never write.
        EXPECT_EQ(fs::exists(path), !std::string(row.file).empty());
        EXPECT_FALSE(fs::exists(with_suffix(path, ".bak")));
        EXPECT_FALSE(fs::exists(with_suffix(path, ".temp")));
        const int keyboard = profiles::get_sp_keyboard_profile_index();
        const int controller = profiles::get_sp_controller_profile_index();
        if (row.keyboard_defaults) {
            expect_defaults(keyboard, InputDevice::Keyboard);
        }
        if (row.controller_defaults) {
            expect_defaults(controller, InputDevice::Controller);
        }
    }
    // The trailing text was ignored, the controller member read: C_UP takes its two defaults.
    EXPECT_EQ(slots_of(profiles::get_sp_controller_profile_index(), GameInput::C_UP),
              (std::vector<InputField>{axis(-4), button(8), key(30), key(30)}));
}

TEST(ControlsFile, UnversionedKeyboardMember) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    write_text(path, R"({"keyboard": {"A": [{"input_type": 1, "input_id": 30}, {"input_type": 2, "input_id": 1}]}})");
    scramble_single_player_profiles();
    EXPECT_TRUE(profiles::load_controls_config(path));
    const int keyboard = profiles::get_sp_keyboard_profile_index();
    EXPECT_EQ(slots_of(keyboard, GameInput::A),
              (std::vector<InputField>{key(30), InputField{InputType::MouseButton, 1}, {}, {}}));
    // Defaults go into the first slots; the slots past them keep what they held.
    EXPECT_EQ(slots_of(keyboard, GameInput::B), (std::vector<InputField>{key(225), key(30), key(30), key(30)}));
    EXPECT_EQ(slots_of(keyboard, GameInput::JUMP), std::vector<InputField>(4, key(30)));
    expect_defaults(profiles::get_sp_controller_profile_index(), InputDevice::Controller);
}

TEST(ControlsFile, ControllersNeedAKnownProfile) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    const std::string profile = R"([{"key": "ctl_target", "name": "Target", "device": "Controller", "mappings": {}}])";
    // A vendor of this run's own: the remembered controllers only grow, and a repeated run reads the
    // same file again.
    static int run = 0;
    const int vendor = 9001 + run++;
    const std::string v = std::to_string(vendor);
    write_text(path, versioned(profile, R"(, "controllers": [
        {"guid": {"serial": "s1", "vendor": )" + v + R"(, "product": 1, "version": 2, "crc16": 3}, "profile": "ctl_target"},
        {"guid": {"serial": "s2", "vendor": )" + v + R"(, "product": 4, "version": 2, "crc16": 3}, "profile": "no_such_key"},
        {"guid": "not an object", "profile": "ctl_target"},
        {"guid": {"serial": "s3", "vendor": )" + v + R"(, "product": 5, "version": 2, "crc16": 3}, "profile": 12},
        17
    ])"));
    const size_t count = profiles::get_controller_count();
    ASSERT_TRUE(profiles::load_controls_config(path));
    EXPECT_EQ(profiles::get_controller_count(), count + 1);
    const ControllerGUID known{gameinput::hash_controller_identity(vendor, 1, 2, 3), "s1", vendor, 1, 2, 3};
    const int index = profiles::get_controller_by_guid(known);
    ASSERT_GE(index, 0);
    EXPECT_EQ(profiles::get_controller_guid(index), known);
    EXPECT_EQ(profiles::get_controller_profile_index(index), profiles::get_input_profile_by_key("ctl_target"));

    // A GUID missing a member is the file's error, naming the controller.
    write_text(path, versioned(profile, R"(, "controllers": [
        {"guid": {"serial": "s1", "vendor": 9001, "product": 1, "version": 2}, "profile": "ctl_target"}])"));
    gameinput_test::expect_error<std::invalid_argument>(
        [&] { (void)profiles::load_controls_config(path); },
        "Invalid controls file, controller 1: [json.exception.out_of_range.403] key 'crc16' not found");
    // Without a controllers list the profiles still load, and the result is false.
    write_text(path, versioned(R"([{"key": "ctl_only_profiles", "name": "P", "device": "Keyboard"}])", ""));
    EXPECT_FALSE(profiles::load_controls_config(path));
    EXPECT_GE(profiles::get_input_profile_by_key("ctl_only_profiles"), 0);
}

TEST(ControlsFile, ReadsFallBackToTheBackup) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    const std::string backup = versioned(R"([{"key": "from_backup", "name": "B", "device": "Keyboard"}])");
    write_text(with_suffix(path, ".bak"), backup);
    const struct {
        const char* what;
        const char* file; // null: no file
    } rows[] = {{"missing file", nullptr}, {"empty file", ""}, {"broken file", R"({"version": 4, "profiles": [)"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(path);
        if (row.file != nullptr) {
            write_text(path, row.file);
        }
        json document;
        ASSERT_TRUE(gameinput::read_json_with_backups(path, document));
        EXPECT_EQ(document, json::parse(backup));
    }
    EXPECT_TRUE(profiles::load_controls_config(path));
    EXPECT_GE(profiles::get_input_profile_by_key("from_backup"), 0);
    // Loads never write.
    EXPECT_EQ(text_of(path), R"({"version": 4, "profiles": [)");
    EXPECT_EQ(text_of(with_suffix(path, ".bak")), backup);
    EXPECT_FALSE(fs::exists(with_suffix(path, ".temp")));

    write_text(with_suffix(path, ".bak"), "also broken");
    json document;
    EXPECT_FALSE(gameinput::read_json_with_backups(path, document));
    std::ifstream closed;
    EXPECT_FALSE(gameinput::read_json(closed, document));
}

TEST(ControlsFile, SavesKeepTheGoodBackup) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    profiles::initialize_input_bindings();
    ASSERT_TRUE(profiles::save_controls_config(path));
    const std::string first = text_of(path);
    ASSERT_TRUE(gameinput::save_json_with_backups(path, json{{"second", true}}));
    EXPECT_EQ(text_of(with_suffix(path, ".bak")), first);
    EXPECT_EQ(text_of(path), "{\n    \"second\": true\n}");
    EXPECT_FALSE(fs::exists(with_suffix(path, ".temp")));

    // A damaged current file is not worth keeping: the backup stays as it was.
    write_text(path, R"({"version": 4, "prof)");
    ASSERT_TRUE(gameinput::save_json_with_backups(path, json{{"third", 3}}));
    EXPECT_EQ(text_of(with_suffix(path, ".bak")), first);
    EXPECT_EQ(text_of(path), "{\n    \"third\": 3\n}");
}

TEST(ControlsFile, FailedWritesTouchNothing) {
    dwg::test::TempFolder folder;
    const fs::path path = folder.path() / "controls.json";
    write_text(path, "current");
    write_text(with_suffix(path, ".bak"), "backup");
    recomp::set_backup_write_hook([](recomp::BackupWriteStep step, const fs::path&) {
        return step != recomp::BackupWriteStep::TempOpen;
    });
    const bool saved = profiles::save_controls_config(path);
    recomp::set_backup_write_hook({});
    EXPECT_FALSE(saved);
    EXPECT_EQ(text_of(path), "current");
    EXPECT_EQ(text_of(with_suffix(path, ".bak")), "backup");
    EXPECT_FALSE(fs::exists(with_suffix(path, ".temp")));

    // Text that is not UTF-8 throws before a file is touched.
    EXPECT_THROW((void)gameinput::save_json_with_backups(path, json{{"name", "bad \xFF byte"}}), json::type_error);
    EXPECT_EQ(text_of(path), "current");
    EXPECT_EQ(text_of(with_suffix(path, ".bak")), "backup");
    EXPECT_FALSE(fs::exists(with_suffix(path, ".temp")));
}

TEST(ControlsJson, BindingObjects) {
    const InputField chord = key(26).holding(key(224)).holding(key(226));
    EXPECT_EQ(json(chord), json::parse(R"({"input_id": 26, "input_type": 1, "modifiers": [
        {"input_id": 224, "input_type": 1}, {"input_id": 226, "input_type": 1}]})"));
    EXPECT_EQ(json(axis(-6)), json::parse(R"({"input_id": -6, "input_type": 4})"));
    EXPECT_EQ(json(InputField{}), json::parse(R"({"input_id": 0, "input_type": 0})"));
    for (const InputField& field : {chord, axis(-6), InputField{}, button(20).holding(axis(5))}) {
        EXPECT_EQ(json(field).get<InputField>(), field);
    }
    // Unsigned integers below 2^31 are accepted; a missing member is the library's error.
    EXPECT_EQ(json::parse(R"({"input_type": 3, "input_id": 20})").get<InputField>(), button(20));
    EXPECT_THROW((void)json::parse(R"({"input_type": 3})").get<InputField>(), json::out_of_range);
}

TEST(ControlsJson, GuidAndDevice) {
    const ControllerGUID guid{gameinput::hash_controller_identity(1118, 654, 0, 27561), "SN\u00e9", 1118, 654, 0, 27561};
    const json written = guid;
    EXPECT_EQ(written, json::parse(R"({"crc16": 27561, "product": 654, "serial": "SN\u00e9", "vendor": 1118,
                                       "version": 0})"));
    EXPECT_EQ(written.get<ControllerGUID>(), guid);
    EXPECT_THROW((void)json::parse(R"({"serial": 5, "vendor": 1, "product": 1, "version": 1, "crc16": 1})")
                     .get<ControllerGUID>(),
                 json::type_error);

    EXPECT_EQ(json(InputDevice::Keyboard), "Keyboard");
    EXPECT_EQ(json(InputDevice::Controller), "Controller");
    EXPECT_EQ(json(InputDevice::None), "Controller");
    EXPECT_EQ(json("Keyboard").get<InputDevice>(), InputDevice::Keyboard);
    EXPECT_EQ(json("keyboard").get<InputDevice>(), InputDevice::Controller);
    EXPECT_EQ(json(1).get<InputDevice>(), InputDevice::Controller);
}

} // namespace

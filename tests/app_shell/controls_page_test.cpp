// The controls page's adaptation of the input layer: names, help texts, the default bindings of
// fresh controller and keyboard profiles, and the input layer's refusal of a second adaptation once
// the defaults were used. The defaults freeze for the whole process at their first lookup, so each
// check runs in a forked child that starts from the input layer's own tables.

#include "app_shell/controls_page.hpp"

#include "gameinput/game_input.hpp"
#include "gameinput/profiles.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;

const std::string golden_dir = DWG_APP_SHELL_GOLDEN_DIR;

std::string atom_text(InputType type, int32_t id) {
    const char* kind = "none";
    switch (type) {
    case InputType::None: kind = "none"; break;
    case InputType::Key: kind = "key"; break;
    case InputType::MouseButton: kind = "mouse"; break;
    case InputType::ControllerButton: kind = "button"; break;
    case InputType::ControllerAxis: kind = "axis"; break;
    case InputType::MouseWheel: kind = "wheel"; break;
    }
    return std::string(kind) + " " + std::to_string(id);
}

// One binding as "main input" then " holding modifier" for each used modifier; empty slots are left out.
std::string field_text(const InputField& field) {
    std::string text = atom_text(field.input_type, field.input_id);
    for (const auto& modifier : field.modifiers) {
        if (modifier.input_type != InputType::None) {
            text += " holding " + atom_text(modifier.input_type, modifier.input_id);
        }
    }
    return text;
}

std::string profile_bindings(int profile, GameInput input) {
    std::string text;
    for (size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
        const InputField field = gameinput::profiles::get_input_binding(profile, input, slot);
        if (field != InputField{}) {
            text += (text.empty() ? "" : "; ") + field_text(field);
        }
    }
    return text.empty() ? "none" : text;
}

// Every action: its name, help text, disabled flag and the bindings of a fresh profile of each device.
std::string controls_table() {
    using namespace gameinput::profiles;
    const int controller = add_input_profile("controls_page_controller", "Controller", InputDevice::Controller, true);
    const int keyboard = add_input_profile("controls_page_keyboard", "Keyboard", InputDevice::Keyboard, true);
    reset_profile_bindings(controller, InputDevice::Controller);
    reset_profile_bindings(keyboard, InputDevice::Keyboard);
    std::string table;
    for (size_t index = 0; index < gameinput::game_input_count; ++index) {
        const auto input = static_cast<GameInput>(index);
        table += gameinput::get_game_input_enum_name(input) + "\n";
        table += "  name: " + gameinput::get_game_input_name(input) + "\n";
        table += "  help: " + gameinput::get_game_input_description(input) + "\n";
        table += std::string("  disabled: ") + (gameinput::get_game_input_disabled(input) ? "yes" : "no") + "\n";
        table += "  controller: " + profile_bindings(controller, input) + "\n";
        table += "  keyboard: " + profile_bindings(keyboard, input) + "\n";
    }
    return table;
}

TEST(ControlsPage, FreshProfilesNamesAndHelpTextsEqualTheGoldenTable) {
    const auto result = dwg::test::run_in_child([] {
        dwg::app::configure_controls();
        std::fputs(controls_table().c_str(), stdout);
    });
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    EXPECT_EQ(result.out, dwg::test::read_file_text(golden_dir + "/controls_page.txt"));

    // The bindings the page is known by, checked on their own as well.
    EXPECT_NE(result.out.find("QUICK_SWITCH\n  name: Quick Character Switch\n"), std::string::npos);
    EXPECT_NE(result.out.find("  controller: button 1 holding button 17\n  keyboard: key 23 holding key 224; key 23 "
                              "holding key 228\nSAVE_STATE\n"),
              std::string::npos)
        << "QUICK_SWITCH is B holding L4, and T with either Ctrl";
    EXPECT_NE(result.out.find("  controller: button 8\n  keyboard: key 14\nDPAD_LEFT\n"), std::string::npos)
        << "DPAD_DOWN is the right-stick click";
    EXPECT_NE(result.out.find("  keyboard: none\nC_DOWN\n"), std::string::npos) << "no keyboard C_UP";
    EXPECT_TRUE(result.out.ends_with("button 7 holding button 8\n  keyboard: none\n")) << "no keyboard QUICK_SWITCH_STICKS";
}

TEST(ControlsPage, ASecondCallAfterTheDefaultsWereUsedIsRefusedAndChangesNothing) {
    const auto result = dwg::test::run_in_child([] {
        dwg::app::configure_controls();
        const std::string before = controls_table();
        try {
            dwg::app::configure_controls();
            std::printf("accepted\n");
        } catch (const std::runtime_error& error) {
            std::printf("%s\n", error.what());
        }
        std::printf("%s\n", controls_table() == before ? "unchanged" : "changed");
    });
    EXPECT_EQ(result.out, "Cannot set default mapping after it has been used.\nunchanged\n") << result.err;
}

TEST(ControlsPage, WithoutItTheInputLayerKeepsItsOwnDefaults) {
    // Guards the golden table against matching merely because the input layer already had them.
    const auto result = dwg::test::run_in_child([] { std::fputs(controls_table().c_str(), stdout); });
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    EXPECT_NE(result.out, dwg::test::read_file_text(golden_dir + "/controls_page.txt"));
}

} // namespace

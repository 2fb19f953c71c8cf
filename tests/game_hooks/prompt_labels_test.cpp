// Binding names, the five labels and the prompt device, read from the real profile store and
// player table.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "game_hooks/input_prompts.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/player_assignment.hpp"
#include "gameinput/profiles.hpp"
#include "prompt_fixture.hpp"
#include "virtual_pads.hpp"

namespace {

namespace prompts = dwg::input_prompts;
using gameinput::GameInput;
using gameinput::InputField;
using gameinput::InputType;
using prompt_test::chord;
using prompt_test::key;
using prompt_test::mouse;
using prompt_test::pad_button;

InputField atom(InputType type, int id) {
    return {type, id, {}};
}

std::string label_string(const prompts::Label& label) {
    return label.data();
}

TEST(BindingNames, EveryKindOfInputByTheTable) {
    struct Row {
        InputField binding;
        const char* name;
    };
    const Row rows[] = {
        {InputField{}, ""},
        {key(SDL_SCANCODE_A), "A"},
        {key(SDL_SCANCODE_KP_PLUS), "KEYPAD +"},
        {key(SDL_SCANCODE_LSHIFT), "LEFT SHIFT"},
        {key(SDL_SCANCODE_APOSTROPHE), "'"},
        {key(SDL_SCANCODE_UNKNOWN), ""},
        {key(SDL_NUM_SCANCODES), ""},
        {key(-1), ""},
        {mouse(1), "MOUSE 1"},
        {mouse(99), "MOUSE 99"},
        {mouse(0), ""},
        {mouse(100), ""},
        {pad_button(0), "A"},
        {pad_button(1), "B"},
        {pad_button(2), "X"},
        {pad_button(3), "Y"},
        {pad_button(4), "VIEW"},
        {pad_button(5), "HOME"},
        {pad_button(6), "MENU"},
        {pad_button(7), "LS"},
        {pad_button(8), "RS"},
        {pad_button(9), "LB"},
        {pad_button(10), "RB"},
        {pad_button(11), "D-PAD UP"},
        {pad_button(12), "D-PAD DOWN"},
        {pad_button(13), "D-PAD LEFT"},
        {pad_button(14), "D-PAD RIGHT"},
        {pad_button(15), "OPTIONS"},
        {pad_button(16), "R4"},
        {pad_button(17), "L4"},
        {pad_button(18), "R5"},
        {pad_button(19), "L5"},
        {pad_button(20), "TOUCHPAD"},
        {pad_button(21), ""},
        {pad_button(-1), ""},
        {atom(InputType::ControllerAxis, 1), "LS RIGHT"},
        {atom(InputType::ControllerAxis, -1), "LS LEFT"},
        {atom(InputType::ControllerAxis, 2), "LS DOWN"},
        {atom(InputType::ControllerAxis, -2), "LS UP"},
        {atom(InputType::ControllerAxis, 3), "RS RIGHT"},
        {atom(InputType::ControllerAxis, -3), "RS LEFT"},
        {atom(InputType::ControllerAxis, 4), "RS DOWN"},
        {atom(InputType::ControllerAxis, -4), "RS UP"},
        {atom(InputType::ControllerAxis, 5), "LT"},
        {atom(InputType::ControllerAxis, -5), "LT"},
        {atom(InputType::ControllerAxis, 6), "RT"},
        {atom(InputType::ControllerAxis, -6), "RT"},
        {atom(InputType::ControllerAxis, 0), ""},
        {atom(InputType::ControllerAxis, 7), ""},
        {atom(InputType::ControllerAxis, -7), ""},
        {atom(InputType::MouseWheel, 1), "WHEEL UP"},
        {atom(InputType::MouseWheel, -1), "WHEEL DOWN"},
        {atom(InputType::MouseWheel, 2), ""},
        {atom(static_cast<InputType>(6), 1), ""},
        {chord(pad_button(1), {pad_button(17)}), "L4+B"},
        {chord(key(SDL_SCANCODE_A), {key(SDL_SCANCODE_LCTRL), key(SDL_SCANCODE_LSHIFT)}), "LEFT CTRL+LEFT SHIFT+A"},
        {chord(mouse(1), {key(SDL_SCANCODE_LALT)}), "LEFT ALT+MOUSE 1"},
        {chord(InputField{}, {pad_button(17)}), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " type " + std::to_string(static_cast<int>(row.binding.input_type)) +
                     " id " + std::to_string(row.binding.input_id));
        EXPECT_EQ(prompts::ascii_binding_name(row.binding), row.name);
    }
}

// Key names SDL does not have: control characters, lower case, and names long enough that a chord
// runs past the label.
const char* made_up_key_name(int scancode) {
    static const std::string names[] = {
        "", "a\tb\x7f~c", std::string(31, 'x'), std::string(32, 'y'),
    };
    if (scancode == 4) {
        return nullptr;
    }
    return names[scancode].c_str();
}

TEST(BindingNames, KeepOnlyPrintableUpperCaseAndFitTheLabel) {
    const std::string x31(31, 'X');
    const std::string y32(32, 'Y');
    struct Row {
        const char* label;
        InputField binding;
        std::string name;
    };
    const Row rows[] = {
        {"control characters dropped", key(1), "AB~C"},
        {"no name", key(4), ""},
        {"127 characters", chord(key(2), {key(2), key(2), key(2)}), x31 + "+" + x31 + "+" + x31 + "+" + x31},
        {"128 characters", chord(key(3), {key(2), key(2), key(2)}), ""},
        {"131 characters", chord(key(3), {key(3), key(3), key(3)}), ""},
        {"long modifiers, short main", chord(mouse(1), {key(3), key(3), key(3)}), y32 + "+" + y32 + "+" + y32 + "+MOUSE 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(prompts::ascii_binding_name(row.binding, made_up_key_name), row.name);
    }
}

// The prompt state as the process starts, read once before the first test of the program runs (the
// tests share the process, in any order, and the profile store only grows).
struct PromptStartState {
    int device = -1;
    std::vector<std::string> labels;
    std::string z_label;
    bool sixth_refused = false;
};

PromptStartState& prompt_start_state() {
    static PromptStartState state;
    return state;
}

class PromptStartEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static bool read = false; // an environment is set up again for every repeat
        if (read) return;
        read = true;
        PromptStartState& state = prompt_start_state();
        state.device = static_cast<int>(prompts::current_device());
        for (std::size_t i = 0; i < prompts::prompt_binding_count; ++i) {
            state.labels.push_back(label_string(prompts::read_label(static_cast<prompts::PromptBinding>(i))));
        }
        state.z_label = label_string(prompts::resolve_binding_label(GameInput::Z, false));
        try {
            prompts::read_label(static_cast<prompts::PromptBinding>(5));
        } catch (const std::out_of_range&) {
            state.sixth_refused = true;
        }
    }
};

[[maybe_unused]] ::testing::Environment* const prompt_start_environment =
    ::testing::AddGlobalTestEnvironment(new PromptStartEnvironment);

TEST(PromptLabels, StartUnboundOnTheKeyboardUntilTheFirstRefresh) {
    const PromptStartState& start = prompt_start_state();
    EXPECT_EQ(start.device, static_cast<int>(prompts::device_keyboard));
    ASSERT_EQ(start.labels.size(), prompts::prompt_binding_count);
    for (std::size_t i = 0; i < prompts::prompt_binding_count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(start.labels[i], "UNBOUND");
    }
    // No profiles exist yet: nothing to name.
    EXPECT_EQ(start.z_label, "");
    EXPECT_TRUE(start.sixth_refused);
}

TEST(PromptLabels, EachLabelNamesTheFirstNamedSlotOfItsInput) {
    prompt_test::reset_prompt_bindings();
    prompt_test::bind_keyboard(GameInput::Z, mouse(1));
    prompt_test::bind_keyboard(GameInput::A, key(SDL_SCANCODE_SPACE), 2);
    prompt_test::bind_keyboard(GameInput::INTERACT, key(SDL_SCANCODE_E), 1);
    prompt_test::bind_keyboard(GameInput::INTERACT, key(SDL_SCANCODE_F), 3);
    prompt_test::bind_keyboard(GameInput::CROUCH, key(SDL_SCANCODE_LCTRL));
    prompts::refresh_bindings(false);
    struct Row {
        prompts::PromptBinding binding;
        const char* text;
    };
    const Row rows[] = {
        {prompts::PromptBinding::Z, "MOUSE 1"},   {prompts::PromptBinding::A, "SPACE"},
        {prompts::PromptBinding::Interact, "E"},  {prompts::PromptBinding::Start, "UNBOUND"},
        {prompts::PromptBinding::Crouch, "LEFT CTRL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(label_string(prompts::read_label(row.binding)), row.text);
    }
    // The stored label of an unbound input is empty; reading it says so.
    EXPECT_EQ(label_string(prompts::resolve_binding_label(GameInput::START, false)), "");

    // A later refresh replaces the labels.
    gameinput::profiles::clear_input_binding(gameinput::profiles::get_sp_keyboard_profile_index(), GameInput::Z);
    prompts::refresh_bindings(false);
    EXPECT_EQ(label_string(prompts::read_label(prompts::PromptBinding::Z)), "UNBOUND");
}

// Player 0's device decides the profile and the device shown; without one, whether a controller
// is connected does.
TEST(PromptLabels, TheDeviceTableFollowsPlayerZero) {
    namespace profiles = gameinput::profiles;
    namespace assignment = gameinput::playerassignment;
    prompt_test::reset_prompt_bindings();
    prompt_test::bind_keyboard(GameInput::Z, mouse(1));
    profiles::set_input_binding(profiles::get_sp_controller_profile_index(), GameInput::Z, 0, pad_button(10));

    // Nobody holds a device.
    prompts::refresh_bindings(false);
    EXPECT_EQ(prompts::current_device(), prompts::device_keyboard);
    EXPECT_EQ(label_string(prompts::read_label(prompts::PromptBinding::Z)), "MOUSE 1");
    prompts::refresh_bindings(true);
    EXPECT_EQ(prompts::current_device(), prompts::device_controller);
    EXPECT_EQ(label_string(prompts::read_label(prompts::PromptBinding::Z)), "RB");

    // Player 0 holds the keyboard: its own keyboard profile, whatever is connected.
    assignment::start();
    assignment::add_keyboard_player();
    assignment::commit_player_assignment();
    const int keyboard = profiles::get_input_profile_for_player(0, gameinput::InputDevice::Keyboard);
    ASSERT_GE(keyboard, 0);
    profiles::set_input_binding(keyboard, GameInput::Z, 0, key(SDL_SCANCODE_Q));
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        prompts::refresh_bindings(connected);
        EXPECT_EQ(prompts::current_device(), prompts::device_keyboard);
        EXPECT_EQ(label_string(prompts::read_label(prompts::PromptBinding::Z)), "Q");
    }

    // Player 0 holds a controller: its controller profile, whatever is connected.
    gameinput_test::VirtualPad pad(0x6300, 0x0001, "Prompt Pad");
    ASSERT_NE(gameinput::register_controller_device(pad.device_index()), nullptr);
    const int pad_profile = profiles::add_input_profile("prompt_pad", "Prompt Pad", gameinput::InputDevice::Controller,
                                                        true);
    profiles::set_input_binding(pad_profile, GameInput::Z, 0, chord(pad_button(1), {pad_button(17)}));
    profiles::set_input_profile_for_player(0, pad_profile, gameinput::InputDevice::Controller);
    assignment::process_sdl_event(nullptr); // serves the keyboard commit's close request
    assignment::start();
    SDL_Event press{};
    press.type = SDL_CONTROLLERBUTTONDOWN;
    press.cbutton.which = pad.instance();
    press.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    assignment::process_sdl_event(&press);
    assignment::commit_player_assignment();
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        prompts::refresh_bindings(connected);
        EXPECT_EQ(prompts::current_device(), prompts::device_controller);
        EXPECT_EQ(label_string(prompts::read_label(prompts::PromptBinding::Z)), "L4+B");
    }
}

} // namespace

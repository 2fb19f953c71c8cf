// The controller read with the real input layer: SDL's virtual pads (dummy video driver), a keyboard
// stand-in, the console OS layer's controller calls, and the recording double of the shell's
// links logging every sample in order.

#include "app_shell/callback_tables.hpp"
#include "app_shell/game_input.hpp"
#include "app_shell/shell_state.hpp"

#include "recording_links.hpp"

#include "dazaredovir/input.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "gameinput/ui_hooks.hpp"
#include "input_state.hpp"
#include "virtual_pads.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gameinput::GameInput;
using gameinput::InputField;
using gameinput::InputType;

std::array<Uint8, SDL_NUM_SCANCODES> keys{};
const Uint8* fake_keyboard(int* count) {
    if (count != nullptr) {
        *count = SDL_NUM_SCANCODES;
    }
    return keys.data();
}
SDL_Keymod no_mods() { return KMOD_NONE; }
Uint32 no_mouse(int*, int*) { return 0; }

class CapturingHooks : public gameinput::UiHooks {
public:
    bool is_context_capturing_input() override { return capturing.load(); }
    std::atomic<bool> capturing{false};
};

InputField key(int scancode) { return InputField{InputType::Key, scancode}; }
InputField pad_button(int button) { return InputField{InputType::ControllerButton, button}; }

class GameInputRead : public ::testing::Test {
protected:
    void SetUp() override {
        gameinput_test::start_sdl_controllers();
        keys = {};
        gameinput::detail::set_sdl_state_getters({fake_keyboard, no_mods, no_mouse});
        gameinput::set_ui_hooks(hooks);
        gameinput::players::set_single_player_mode(true);
        gameinput::profiles::initialize_input_bindings();
        keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
        controller = gameinput::profiles::get_sp_controller_profile_index();
        gameinput::clear_all_mappings(keyboard);
        gameinput::clear_all_mappings(controller);
        ASSERT_NE(gameinput::register_controller_device(pad.device_index()), nullptr);
        links.install();
        dwg::app::reset_game_input_state();
    }
    // Everything a test set in the shell and the input layer goes back, so later tests in this
    // process start as in a fresh one.
    void TearDown() override {
        gameinput::remove_controller_state(pad.instance());
        dwg::test::RecordingLinks::uninstall();
        dwg::app::scripted_inputs.clear();
        dwg::app::vi_number = 0;
        gameinput::set_ui_hooks(nullptr);
        gameinput::detail::set_sdl_state_getters({});
    }

    // One pass of the console's controller poll, then player `player`'s read.
    static std::uint16_t read(int player = 0) {
        gameinput::poll_inputs();
        gameinput::begin_binding_frame();
        std::uint16_t buttons = 0;
        float x = 0, y = 0;
        dwg::app::get_input(player, &buttons, &x, &y);
        return buttons;
    }
    // The samples of a read, without the queries and the prompt refresh.
    std::vector<std::string> samples_of_read(int player = 0) {
        links.take();
        read(player);
        std::vector<std::string> samples;
        for (const std::string& entry : links.take()) {
            if (entry.rfind("enhancements.modern", 0) != 0 && entry.rfind("input_prompts.", 0) != 0) {
                samples.push_back(entry);
            }
        }
        return samples;
    }

    // A chord's atoms follow SDL's events: the press goes through the input layer's event filter too.
    void press_pad_button(SDL_GameControllerButton button) {
        pad.set_button(button, true);
        gameinput_test::VirtualPad::apply();
        SDL_Event event{};
        event.type = SDL_CONTROLLERBUTTONDOWN;
        event.cbutton.which = pad.instance();
        event.cbutton.button = static_cast<Uint8>(button);
        event.cbutton.state = SDL_PRESSED;
        gameinput::sdl_event_filter(nullptr, &event, false);
    }

    std::shared_ptr<CapturingHooks> hooks = std::make_shared<CapturingHooks>();
    gameinput_test::VirtualPad pad{0x045E, 0x0B13, "Game Pad"};
    dwg::test::RecordingLinks links;
    int keyboard = -1;
    int controller = -1;
};

TEST_F(GameInputRead, JumpOnThePadReadsAsAThroughTheConsolesControllerCalls) {
    gameinput::profiles::set_input_binding(controller, GameInput::JUMP, 0, pad_button(SDL_CONTROLLER_BUTTON_A));
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    gameinput_test::VirtualPad::apply();

    dazaredovir::input::set_callbacks({[] {
                                           gameinput::poll_inputs();
                                           gameinput::begin_binding_frame();
                                       },
                                       dwg::app::get_input, nullptr, dwg::app::connected_device});
    std::vector<std::uint8_t> memory(0x400000);
    constexpr std::uint32_t status_array = 0x80200000;
    std::uint8_t pattern = 0xFF;
    EXPECT_EQ(osContInit(memory.data(), 0, &pattern, status_array), 0);
    EXPECT_EQ(pattern, 0b0001) << "channel 0 alone";
    EXPECT_EQ(osContStartReadData(memory.data(), 0x80300000), 0);
    dazaredovir::OSContPad pads[4];
    std::memset(pads, 0xEE, sizeof pads);
    osContGetReadData(pads);
    EXPECT_EQ(pads[0].err_no, 0);
    EXPECT_EQ(pads[0].button, 0x8000);
    for (int channel = 1; channel < 4; ++channel) {
        EXPECT_EQ(pads[channel].err_no, 8) << channel;
    }
    dazaredovir::input::set_callbacks({});

    EXPECT_EQ(dwg::app::connected_device(0).device, 1u);
    EXPECT_EQ(dwg::app::connected_device(0).pak, 1u);
    for (int channel = 1; channel < 4; ++channel) {
        EXPECT_EQ(dwg::app::connected_device(channel).device, 0u) << channel;
        EXPECT_EQ(dwg::app::connected_device(channel).pak, 0u) << channel;
    }
}

TEST_F(GameInputRead, TheShellsPollGivesEachReadAFreshSnapshotAndBindingFrame) {
    gameinput::profiles::set_input_binding(controller, GameInput::JUMP, 0, pad_button(SDL_CONTROLLER_BUTTON_A));
    press_pad_button(SDL_CONTROLLER_BUTTON_A);
    keys[SDL_SCANCODE_SPACE] = 1; // read through the keyboard snapshot, which only a poll takes
    std::uint16_t buttons = 0;
    float x = 0, y = 0;

    dwg::app::poll_inputs();
    EXPECT_TRUE(gameinput::binding_frame_pressed(0, GameInput::JUMP, gameinput::InputDevice::Controller));
    ASSERT_TRUE(dwg::app::get_input(0, &buttons, &x, &y));
    EXPECT_EQ(buttons, 0x8000 | 0x0080);

    pad.set_button(SDL_CONTROLLER_BUTTON_A, false);
    gameinput_test::VirtualPad::apply();
    keys = {};
    dwg::app::poll_inputs();
    EXPECT_FALSE(gameinput::binding_frame_pressed(0, GameInput::JUMP, gameinput::InputDevice::Controller))
        << "a new frame holds only what was pressed since the last";
    ASSERT_TRUE(dwg::app::get_input(0, &buttons, &x, &y));
    EXPECT_EQ(buttons, 0x0000);
}

TEST_F(GameInputRead, ConfirmKeysAddTheirBitForPlayerZeroOnly) {
    for (const int scancode : {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
        SCOPED_TRACE(scancode);
        keys = {};
        keys[static_cast<std::size_t>(scancode)] = 1;
        EXPECT_EQ(read(0), 0x0080);
        EXPECT_EQ(read(1), 0x0000);
    }
    keys = {};
    EXPECT_EQ(read(0), 0x0000);
}

TEST_F(GameInputRead, ModernControlsSuppressTheRightStickAroundTheProfileReadOnly) {
    // The console's A on the right stick pushed right.
    gameinput::profiles::set_input_binding(controller, GameInput::A, 0,
                                           InputField{InputType::ControllerAxis, SDL_CONTROLLER_AXIS_RIGHTX + 1});
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    gameinput_test::VirtualPad::apply();
    for (const bool modern : {false, true}) {
        SCOPED_TRACE(modern);
        links.modern_controls = modern;
        for (const int player : {0, 2}) {
            SCOPED_TRACE(player);
            EXPECT_EQ(read(player), modern ? 0x0000 : 0x8000);
            EXPECT_FALSE(gameinput::detail::input_state().right_analog_suppressed.load());
        }
    }
    const std::vector<std::string> samples = samples_of_read(3);
    ASSERT_EQ(samples.size(), 1u);
    // The right stick pushed fully right as aim; no mouse for the other players.
    EXPECT_EQ(samples[0].rfind("enhancements.sample_aim 3 0.99", 0), 0u) << samples[0];
    EXPECT_TRUE(samples[0].ends_with(" 0 0 0")) << samples[0];
}

TEST_F(GameInputRead, AWeaponSlotHeldUnderAMenuFiresOnlyWhenPressedAgain) {
    gameinput::profiles::set_input_binding(keyboard, GameInput::WEAPON_SLOT_1, 0, key(SDL_SCANCODE_1));
    samples_of_read(); // released: a press from here on would count
    hooks->capturing = true;
    keys[SDL_SCANCODE_1] = 1;
    // Disabled input: zero samples and reset latches.
    EXPECT_EQ(samples_of_read(), (std::vector<std::string>{
                                     "enhancements.sample_direct_actions 0 0 0",
                                     "modernization.sample_weapon_actions 0",
                                     "modernization.sample_actions 0 0",
                                     "enhancements.clear_mouse_aim",
                                     "enhancements.sample_aim 0 0 0 0 0",
                                 }));
    hooks->capturing = false;
    EXPECT_EQ(samples_of_read()[1], "modernization.sample_weapon_actions 0") << "still held from under the menu";
    keys[SDL_SCANCODE_1] = 0;
    EXPECT_EQ(samples_of_read()[1], "modernization.sample_weapon_actions 0");
    keys[SDL_SCANCODE_1] = 1;
    EXPECT_EQ(samples_of_read()[1], "modernization.sample_weapon_actions 1");
}

TEST_F(GameInputRead, AKeyPressFiresWhileThePadsBindingIsHeldFromBeforeTheReset) {
    gameinput::profiles::set_input_binding(keyboard, GameInput::WEAPON_SLOT_2, 0, key(SDL_SCANCODE_2));
    gameinput::profiles::set_input_binding(controller, GameInput::WEAPON_SLOT_2, 0, pad_button(SDL_CONTROLLER_BUTTON_X));
    pad.set_button(SDL_CONTROLLER_BUTTON_X, true);
    gameinput_test::VirtualPad::apply();
    EXPECT_EQ(samples_of_read()[1], "modernization.sample_weapon_actions 0");
    keys[SDL_SCANCODE_2] = 1;
    EXPECT_EQ(samples_of_read()[1], "modernization.sample_weapon_actions 2");
}

TEST_F(GameInputRead, EachLatchedActionHasItsMaskBitAndBothSticksSwitchCharacter) {
    const struct {
        GameInput input;
        const char* weapons;
        const char* actions;
    } rows[] = {
        {GameInput::WEAPON_SLOT_1, "1", "0 0"},
        {GameInput::WEAPON_SLOT_2, "2", "0 0"},
        {GameInput::WEAPON_SLOT_3, "4", "0 0"},
        {GameInput::WEAPON_SLOT_4, "8", "0 0"},
        {GameInput::ASSIGN_WEAPON_SLOT_1, "16", "0 0"},
        {GameInput::ASSIGN_WEAPON_SLOT_2, "32", "0 0"},
        {GameInput::ASSIGN_WEAPON_SLOT_3, "64", "0 0"},
        {GameInput::ASSIGN_WEAPON_SLOT_4, "128", "0 0"},
        {GameInput::QUICK_GRENADE, "256", "0 0"},
        {GameInput::ASSIGN_THROWABLE, "512", "0 0"},
        {GameInput::QUICK_SWITCH, "0", "0 1"},
        {GameInput::SPRINT, "0", "1 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.input));
        gameinput::clear_all_mappings(keyboard);
        gameinput::profiles::set_input_binding(keyboard, row.input, 0, key(SDL_SCANCODE_G));
        keys[SDL_SCANCODE_G] = 0;
        samples_of_read();
        keys[SDL_SCANCODE_G] = 1;
        const std::vector<std::string> samples = samples_of_read();
        ASSERT_EQ(samples.size(), 5u);
        EXPECT_EQ(samples[1], std::string("modernization.sample_weapon_actions ") + row.weapons);
        EXPECT_EQ(samples[2], std::string("modernization.sample_actions ") + row.actions);
        keys[SDL_SCANCODE_G] = 0;
    }

    // Both stick clicks: the quick character switch, without QUICK_SWITCH itself.
    gameinput::profiles::set_input_binding(
        controller, GameInput::QUICK_SWITCH_STICKS, 0,
        pad_button(SDL_CONTROLLER_BUTTON_RIGHTSTICK).holding(pad_button(SDL_CONTROLLER_BUTTON_LEFTSTICK)));
    samples_of_read();
    press_pad_button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
    samples_of_read();
    press_pad_button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    EXPECT_EQ(samples_of_read()[2], "modernization.sample_actions 0 1");
}

TEST_F(GameInputRead, AScriptDrivesPlayerZeroAtChosenVis) {
    dwg::app::scripted_inputs = dwg::scripted_input::parse("10-20:8000:0.5:0:0:0:19");
    const struct {
        std::uint64_t vi;
        std::uint16_t buttons;
        const char* line;
    } rows[] = {
        {9, 0x0000, ""},
        {10, 0x8040, "DWG_INPUT vi=10 buttons=8000 x=0.5 y=0 aim_x=0 aim_y=0 actions=0019\n"},
        {20, 0x8040, ""},
        {21, 0x0000, "DWG_INPUT vi=21 buttons=0000 x=0 y=0 aim_x=0 aim_y=0 actions=0000\n"},
        {22, 0x0000, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.vi);
        dwg::app::vi_number = row.vi;
        ::testing::internal::CaptureStderr();
        std::uint16_t buttons = 0xFFFF;
        float x = 9, y = 9;
        EXPECT_TRUE(dwg::app::get_input(0, &buttons, &x, &y));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.line);
        EXPECT_EQ(buttons, row.buttons);
    }

    // Under a capturing menu: the record's buttons and stick, none of its actions.
    hooks->capturing = true;
    dwg::app::vi_number = 15;
    ::testing::internal::CaptureStderr();
    std::uint16_t buttons = 0;
    float x = 0, y = 0;
    links.take();
    EXPECT_TRUE(dwg::app::get_input(0, &buttons, &x, &y));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(buttons, 0x8000);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(links.take(), (std::vector<std::string>{
                                     "input_prompts.refresh_bindings 0",
                                     "enhancements.sample_direct_actions 0 0 0",
                                     "modernization.sample_weapon_actions 0",
                                     "modernization.sample_actions 0 0",
                                     "enhancements.clear_mouse_aim",
                                     "enhancements.sample_aim 0 0 0 0 0",
                                 }));
}

} // namespace

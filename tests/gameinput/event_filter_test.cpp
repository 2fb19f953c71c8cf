#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "action_edges.hpp"
#include "event_seams.hpp"
#include "binding_fixture.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/controller_profiles.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/mouse.hpp"
#include "gameinput/player_assignment.hpp"
#include "gameinput/profiles.hpp"
#include "player_state.hpp"
#include "profile_checks.hpp"
#include "recomp/game_status.hpp"
#include "test_fields.hpp"
#include "test_support/child_process.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;
using gameinput_test::axis;
using gameinput_test::button;
using gameinput_test::key;
using gameinput_test::key_event;
using gameinput_test::VirtualPad;
namespace binding = gameinput::binding;
namespace profiles = gameinput::profiles;

bool filter(SDL_Event event) {
    return gameinput::sdl_event_filter(nullptr, &event, false);
}

SDL_Event key_with(bool down, int scancode, uint16_t mods, bool repeat = false) {
    SDL_Event event = key_event(down, scancode);
    event.key.keysym.mod = mods;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

constexpr int32_t menu_code(GameInput input, bool controller, bool press) {
    return (0x4457 << 16) + static_cast<int32_t>(input) * 4 + (controller ? 2 : 0) + (press ? 1 : 0);
}

class EventFilter : public gameinput_test::BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        recomp::game_status = 0;
        gameinput::playerassignment::stop();
        gameinput::detail::clear_pending_presses();
        BindingTest::TearDown();
    }

    // The menu-input codes queued so far (other queued events are dropped).
    std::vector<int32_t> menu_codes() {
        std::vector<int32_t> codes;
        for (const SDL_Event& event : hooks->take_queued()) {
            if (event.type == SDL_USEREVENT) {
                codes.push_back(event.user.code);
            }
        }
        return codes;
    }
    // The types of the events queued so far.
    std::vector<uint32_t> queued_types() {
        std::vector<uint32_t> types;
        for (const SDL_Event& event : hooks->take_queued()) {
            types.push_back(event.type);
        }
        return types;
    }
};

TEST_F(EventFilter, KeyboardCaptureFeeding) {
    struct Case {
        std::string name;
        std::vector<SDL_Event> events;
        InputField stored;
        bool still_binding;
    };
    const std::vector<Case> cases{
        {"Escape cancels", {key_event(true, SDL_SCANCODE_ESCAPE)}, {}, false},
        {"a repeated Escape cancels too", {key_with(true, SDL_SCANCODE_ESCAPE, 0, true)}, {}, false},
        {"repeats are dropped", {key_with(true, SDL_SCANCODE_W, 0, true), key_with(false, SDL_SCANCODE_W, 0, true)}, {},
         true},
        {"a key press and release", {key_event(true, SDL_SCANCODE_W), key_event(false, SDL_SCANCODE_W)},
         key(SDL_SCANCODE_W), false},
        {"a wheel amount of 0 is dropped", {gameinput_test::wheel_event(0)}, {}, true},
        {"wheel up", {gameinput_test::wheel_event(2)}, InputField{InputType::MouseWheel, 1}, false},
        {"wheel down", {gameinput_test::wheel_event(-1)}, InputField{InputType::MouseWheel, -1}, false},
        {"flipped up reads down", {gameinput_test::wheel_event(1, true)}, InputField{InputType::MouseWheel, -1}, false},
        {"flipped down reads up", {gameinput_test::wheel_event(-3, true)}, InputField{InputType::MouseWheel, 1}, false},
        {"mouse buttons", {gameinput_test::mouse_button_event(true, 2), gameinput_test::mouse_button_event(false, 2)},
         InputField{InputType::MouseButton, 2}, false},
        {"focus loss cancels", {key_event(true, SDL_SCANCODE_W), gameinput_test::focus_lost_event()}, {}, false},
        {"pad removal cancels", {[] {
             SDL_Event event{};
             event.type = SDL_CONTROLLERDEVICEREMOVED;
             event.cdevice.which = 4242;
             return event;
         }()},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profiles::clear_input_binding(sp_keyboard, GameInput::JUMP);
        binding::start_scanning(0, GameInput::JUMP, 0, InputDevice::Keyboard);
        for (const SDL_Event& event : c.events) {
            EXPECT_FALSE(filter(event));
        }
        EXPECT_EQ(binding::is_binding(), c.still_binding);
        EXPECT_EQ(profiles::get_input_binding(sp_keyboard, GameInput::JUMP, 0), c.stored);
        EXPECT_EQ(queued_types(), std::vector<uint32_t>{}) << "nothing of a capture reaches the UI";
        binding::stop_scanning();
        binding::stop_skipping_events();
        // The pass after the capture sees events normally.
        filter(key_event(false, SDL_SCANCODE_W));
        EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_KEYUP});
    }
}

TEST_F(EventFilter, ControllerCaptureFeedsBothAxisDirections) {
    VirtualPad pad(0x6600, 0x0001, "Filter Pad Axis");
    ASSERT_NE(gameinput::register_controller_device(pad.device_index()), nullptr);
    struct Case {
        int16_t value;
        InputField stored;
    };
    const Case cases[] = {{16384, axis(2)}, {-16384, axis(-2)}, {16383, {}}, {-32768, axis(-2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        profiles::clear_input_binding(sp_controller, GameInput::CROUCH);
        binding::start_scanning(0, GameInput::CROUCH, 0, InputDevice::Controller);
        filter(gameinput_test::controller_axis_event(pad.instance(), SDL_CONTROLLER_AXIS_LEFTY, c.value));
        filter(gameinput_test::controller_axis_event(pad.instance(), SDL_CONTROLLER_AXIS_LEFTY, 0));
        EXPECT_EQ(profiles::get_input_binding(sp_controller, GameInput::CROUCH, 0), c.stored);
        EXPECT_EQ(binding::is_binding(), c.stored == InputField{});
        // Keys during a controller capture take the ordinary path.
        filter(key_event(true, SDL_SCANCODE_Q));
        EXPECT_EQ(binding::is_binding(), c.stored == InputField{});
        binding::stop_scanning();
        binding::stop_skipping_events();
        hooks->take_queued();
    }
}

TEST_F(EventFilter, MenuEventsOnePressAndOneReleasePerHold) {
    VirtualPad pad(0x6600, 0x0002, "Filter Pad Menu");
    ASSERT_NE(gameinput::register_controller_device(pad.device_index()), nullptr);
    profiles::set_input_binding(sp_keyboard, GameInput::ACCEPT_MENU, 0, key(SDL_SCANCODE_RETURN));
    profiles::set_input_binding(sp_controller, GameInput::ACCEPT_MENU, 0, button(SDL_CONTROLLER_BUTTON_A));
    profiles::set_input_binding(sp_keyboard, GameInput::TOGGLE_MENU, 0, key(SDL_SCANCODE_ESCAPE));
    profiles::set_input_binding(sp_keyboard, GameInput::TAB_RIGHT_MENU, 0, InputField{InputType::MouseWheel, 1});
    hooks->capturing = true;

    filter(key_event(true, SDL_SCANCODE_RETURN));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{0x44570081});
    filter(key_event(true, SDL_SCANCODE_Q));
    filter(key_event(false, SDL_SCANCODE_Q));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{}) << "held: no second press";
    filter(key_event(false, SDL_SCANCODE_RETURN));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{menu_code(GameInput::ACCEPT_MENU, false, false)});

    // A pad press carries the controller bit; its release does not.
    filter(gameinput_test::controller_button_event(true, pad.instance(), SDL_CONTROLLER_BUTTON_A));
    filter(gameinput_test::controller_button_event(false, pad.instance(), SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(menu_codes(), (std::vector<int32_t>{menu_code(GameInput::ACCEPT_MENU, true, true),
                                                  menu_code(GameInput::ACCEPT_MENU, false, false)}));

    // A wheel-bound menu action presses and releases within one event.
    filter(gameinput_test::wheel_event(1));
    EXPECT_EQ(menu_codes(), (std::vector<int32_t>{menu_code(GameInput::TAB_RIGHT_MENU, false, true),
                                                  menu_code(GameInput::TAB_RIGHT_MENU, false, false)}));

    // Without a UI context capturing input only the menu toggle publishes.
    hooks->capturing = false;
    filter(key_event(true, SDL_SCANCODE_RETURN));
    filter(key_event(true, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{menu_code(GameInput::TOGGLE_MENU, false, true)});
    // Return was held when Accept became enabled: nothing until it is pressed again.
    hooks->capturing = true;
    filter(key_event(false, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{menu_code(GameInput::TOGGLE_MENU, false, false)});
    filter(key_event(true, SDL_SCANCODE_Q));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{});
    filter(key_event(false, SDL_SCANCODE_RETURN));
    filter(key_event(true, SDL_SCANCODE_RETURN));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{menu_code(GameInput::ACCEPT_MENU, false, true)});
    // Becoming disabled while held sends the release; enabled again while still held, a new press.
    hooks->capturing = false;
    filter(key_event(false, SDL_SCANCODE_Q));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{menu_code(GameInput::ACCEPT_MENU, false, false)});
    hooks->capturing = true;
    filter(key_event(true, SDL_SCANCODE_Q));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{menu_code(GameInput::ACCEPT_MENU, false, true)});
}

TEST_F(EventFilter, Forwarding) {
    filter(key_with(true, SDL_SCANCODE_RETURN, KMOD_LALT));
    EXPECT_EQ(hooks->fullscreen_toggles.load(), 1);
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{}) << "Alt+Return is not forwarded";
    filter(key_event(true, SDL_SCANCODE_F11));
    EXPECT_EQ(hooks->fullscreen_toggles.load(), 2);
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_KEYDOWN});
    // Repeats are dropped while the game has the input, handled while a menu has it.
    filter(key_with(true, SDL_SCANCODE_F11, 0, true));
    EXPECT_EQ(hooks->fullscreen_toggles.load(), 2);
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{});
    hooks->capturing = true;
    filter(key_with(true, SDL_SCANCODE_F11, 0, true));
    EXPECT_EQ(hooks->fullscreen_toggles.load(), 3);
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_KEYDOWN});
    hooks->capturing = false;

    // Unknown event types follow the rule.
    SDL_Event unknown{};
    unknown.type = SDL_USEREVENT + 7;
    filter(unknown);
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_USEREVENT + 7});

    // While an assignment waits for players only pad button releases get through.
    gameinput::playerassignment::start();
    filter(unknown);
    filter(gameinput_test::controller_button_event(true, 77, 0));
    filter(gameinput_test::controller_button_event(false, 77, 0));
    filter(key_event(false, SDL_SCANCODE_A));
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_CONTROLLERBUTTONUP});
    // The filter hands events to the assignment: a key makes a player and the blocking ends.
    filter(key_event(true, SDL_SCANCODE_A));
    EXPECT_FALSE(gameinput::playerassignment::is_blocking_input());
    hooks->take_queued();
    filter(unknown);
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_USEREVENT + 7});
}

TEST_F(EventFilter, QuitBeforeAndAfterAStart) {
    // The quit ends the program: each row runs in a child of its own.
    const dwg::test::ChildResult direct = dwg::test::run_in_child([this] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        const bool ended = filter(quit);
        std::printf("ended=%d exited=%d prompts=%d queued=%zu\n", ended, recomp::exited.load(),
                    hooks->quit_prompts.load(), hooks->take_queued().size());
    });
    EXPECT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(direct.out, "ended=1 exited=1 prompts=0 queued=0\n");

    const dwg::test::ChildResult pumped = dwg::test::run_in_child([this] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_Event f11 = key_event(true, SDL_SCANCODE_F11);
        SDL_PushEvent(&quit);
        SDL_PushEvent(&f11);
        gameinput::handle_events();
        // Later passes handle nothing.
        SDL_PushEvent(&f11);
        gameinput::handle_events();
        std::printf("exited=%d toggles=%d prompts=%d\n", recomp::exited.load(), hooks->fullscreen_toggles.load(),
                    hooks->quit_prompts.load());
    });
    EXPECT_EQ(pumped.status, 0) << pumped.err;
    EXPECT_EQ(pumped.out, "exited=1 toggles=0 prompts=0\n");

    recomp::game_status = static_cast<int32_t>(recomp::GameStatus::Running);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(filter(quit));
    EXPECT_EQ(hooks->quit_prompts.load(), 1);
    EXPECT_EQ(hooks->mouse_activations.load(), 1);
    EXPECT_FALSE(recomp::exited.load());
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{});
}

TEST_F(EventFilter, FocusLossClearsMotionAtomsAndPresses) {
    profiles::set_input_binding(sp_keyboard, GameInput::A, 0, key(SDL_SCANCODE_W));
    gameinput_test::feed_key(SDL_SCANCODE_W, true);
    gameinput::begin_binding_frame();
    auto& table = gameinput::detail::action_edges();
    ASSERT_EQ(table[0][0][static_cast<size_t>(GameInput::A)].frame_presses.load(), 1);
    table[0][0][static_cast<size_t>(GameInput::SAVE_STATE)].pending_presses = 0b11;
    table[9][1][static_cast<size_t>(GameInput::B)].held_slots = 0b0110;
    table[9][1][static_cast<size_t>(GameInput::B)].pending_presses = 0b0110;
    gameinput::add_mouse_deltas(3.0f, 4.0f);

    filter(gameinput_test::focus_lost_event());
    gameinput::poll_inputs();
    float x = 1.0f;
    float y = 1.0f;
    gameinput::take_mouse_deltas(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(gameinput_test::atom_state(-1, {InputType::Key, SDL_SCANCODE_W}).claim, gameinput::claim_blocked);
    EXPECT_EQ(table[0][0][static_cast<size_t>(GameInput::A)].frame_presses.load(), 0);
    EXPECT_EQ(table[0][0][static_cast<size_t>(GameInput::SAVE_STATE)].pending_presses.load(), 0);
    EXPECT_EQ(table[9][1][static_cast<size_t>(GameInput::B)].pending_presses.load(), 0);
    EXPECT_EQ(table[9][1][static_cast<size_t>(GameInput::B)].held_slots, 0b0110);
    EXPECT_FALSE(gameinput::take_binding_press(GameInput::SAVE_STATE, InputDevice::None, 0));
}

TEST_F(EventFilter, DropsAndWheelAmounts) {
    SDL_Event event{};
    event.type = SDL_DROPBEGIN;
    filter(event);
    for (const char* path : {"mods/one.zip", "mods/two words.zip"}) {
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(path);
        filter(event);
    }
    event.type = SDL_DROPCOMPLETE;
    event.drop.file = nullptr;
    filter(event);
    EXPECT_EQ(hooks->drops, (std::vector<std::vector<std::filesystem::path>>{{"mods/one.zip", "mods/two words.zip"}}));
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{});

    struct Case {
        int32_t y;
        bool flipped;
        int64_t stored;
    };
    const Case cases[] = {{3, false, 3},
                          {3, true, -3},
                          {INT32_MIN, false, INT32_MIN},
                          {INT32_MIN, true, INT32_MAX},
                          {INT32_MAX, true, -INT32_MAX}};
    auto& state = gameinput::detail::input_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + (c.flipped ? " flipped" : ""));
        {
            std::lock_guard lock(state.mouse_mutex);
            state.wheel_accumulated = 0;
        }
        filter(gameinput_test::wheel_event(c.y, c.flipped));
        std::lock_guard lock(state.mouse_mutex);
        EXPECT_EQ(state.wheel_accumulated, c.stored);
    }
    // No wheel steps while a menu has the input.
    hooks->capturing = true;
    {
        std::lock_guard lock(state.mouse_mutex);
        state.wheel_accumulated = 0;
    }
    filter(gameinput_test::wheel_event(5));
    std::lock_guard lock(state.mouse_mutex);
    EXPECT_EQ(state.wheel_accumulated, 0);
}

TEST_F(EventFilter, PadsArriveAndLeaveThroughSdlsQueue) {
    // Single-player: a new pad is deferred; a second pad of the same identity replaces it.
    const size_t deferred_before = gameinput::get_deferred_controller_count();
    auto first = std::make_unique<VirtualPad>(0x6700, 0x0001, "Queue Pad Deferred");
    gameinput::handle_events();
    auto twin = std::make_unique<VirtualPad>(0x6700, 0x0001, "Queue Pad Deferred");
    gameinput::handle_events();
    EXPECT_EQ(gameinput::get_registered_controller_count(), 2u);
    EXPECT_EQ(gameinput::get_deferred_controller_count(), deferred_before + 1);
    const gameinput::ControllerGUID deferred = profiles::get_guid_from_sdl_controller(first->controller());
    EXPECT_EQ(profiles::get_controller_by_guid(deferred), -1);

    // Multiplayer: a new pad gets its own profile with the controller defaults.
    gameinput::detail::with_player_state([](gameinput::detail::PlayerState& state) { state.single_player_mode = false; });
    VirtualPad fresh(0x6700, 0x0002, "Queue Pad Fresh");
    gameinput::handle_events();
    const gameinput::ControllerGUID guid = profiles::get_guid_from_sdl_controller(fresh.controller());
    const int profile = profiles::get_input_profile_by_key(profiles::get_string_from_controller_guid(guid));
    ASSERT_GE(profile, 0);
    EXPECT_EQ(profiles::get_input_profile_name(profile), "Controller");
    gameinput_test::expect_profile_holds_defaults(profile, InputDevice::Controller);
    EXPECT_EQ(profiles::get_controller_profile_index(profiles::get_controller_by_guid(guid)), profile);

    // A remembered pad keeps its profile.
    VirtualPad known_template(0x6700, 0x0003, "Queue Pad Known");
    const gameinput::ControllerGUID known = profiles::get_guid_from_sdl_controller(known_template.controller());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const int chosen = gameinput_test::fresh_profile(InputDevice::Controller);
    profiles::add_controller(known, chosen);
    VirtualPad known_pad(0x6700, 0x0003, "Queue Pad Known");
    gameinput::handle_events();
    EXPECT_EQ(profiles::get_controller_profile_index(profiles::get_controller_by_guid(known)), chosen);
    EXPECT_EQ(profiles::get_input_profile_by_key(profiles::get_string_from_controller_guid(known)), -1);

    // Removal is reported on standard output, and the bindings are published again: a menu action
    // held on the pad that left is released.
    profiles::set_input_binding(sp_controller, GameInput::BACK_MENU, 0, button(SDL_CONTROLLER_BUTTON_B));
    gameinput::detail::with_player_state([](gameinput::detail::PlayerState& state) { state.single_player_mode = true; });
    hooks->capturing = true;
    const SDL_JoystickID leaving = first->instance();
    filter(gameinput_test::controller_button_event(true, leaving, SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{menu_code(GameInput::BACK_MENU, true, true)});
    const size_t registered = gameinput::get_registered_controller_count();
    testing::internal::CaptureStdout();
    first.reset();
    gameinput::handle_events();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Controller removed: " + std::to_string(leaving) + "\n"), std::string::npos) << out;
    EXPECT_EQ(gameinput::get_registered_controller_count(), registered - 1);
    EXPECT_EQ(gameinput::get_controller_from_joystick_id(leaving), nullptr);
    EXPECT_EQ(menu_codes(), std::vector<int32_t>{menu_code(GameInput::BACK_MENU, false, false)});
}

TEST_F(EventFilter, MouseMotionCountsInRelativeModeWithFocusOnly) {
    static bool relative = false;
    static bool focused = false;
    gameinput::detail::RelativeMouseCalls calls;
    calls.get_relative_mode = [] { return relative ? SDL_TRUE : SDL_FALSE; };
    calls.keyboard_focus = [] { return focused ? reinterpret_cast<SDL_Window*>(&focused) : nullptr; };
    gameinput::detail::set_relative_mouse_calls(calls);
    struct Case {
        std::string name;
        bool relative, focused, capturing;
        float x, y;
    };
    const Case cases[] = {
        {"relative with focus", true, true, false, 3.0f, -2.0f},
        {"not relative", false, true, false, 0.0f, 0.0f},
        {"no focus", true, false, false, 0.0f, 0.0f},
        {"a menu has the input", true, true, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relative = c.relative;
        focused = c.focused;
        hooks->capturing = c.capturing;
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.xrel = 3;
        motion.motion.yrel = -2;
        filter(motion);
        gameinput::poll_inputs();
        float x = 9.0f;
        float y = 9.0f;
        gameinput::get_mouse_deltas(&x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_MOUSEMOTION}) << "forwarded by the rule";
    }
    gameinput::detail::set_relative_mouse_calls({});
}

TEST_F(EventFilter, OverlaidButtonsTakeOnlyTheOverlaysOwnEvents) {
    VirtualPad handheld(0x6900, 0x0001, "Filter Pad Handheld");
    ASSERT_NE(gameinput::register_controller_device(handheld.device_index()), nullptr);
    constexpr int grip = SDL_CONTROLLER_BUTTON_PADDLE1;
    gameinput::set_controller_button_overlay(0x6900, 0x0001, 1u << grip, 0);
    ASSERT_EQ(gameinput::controller_overlay_source(), handheld.instance());
    const gameinput::InputAtom grip_atom{InputType::ControllerButton, grip};

    EXPECT_FALSE(filter(gameinput_test::controller_button_event(true, handheld.instance(), grip)));
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{});
    EXPECT_EQ(gameinput_test::atom_state(handheld.instance(), grip_atom).value, 0.0f) << "not recorded";

    SDL_Event synthesized = gameinput_test::controller_button_event(true, handheld.instance(), grip);
    EXPECT_FALSE(gameinput::sdl_event_filter(nullptr, &synthesized, true));
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_CONTROLLERBUTTONDOWN});
    // Buttons the overlay does not drive take SDL's events.
    filter(gameinput_test::controller_button_event(true, handheld.instance(), SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(queued_types(), std::vector<uint32_t>{SDL_CONTROLLERBUTTONDOWN});
    EXPECT_EQ(gameinput_test::atom_state(handheld.instance(), {InputType::ControllerButton, 0}).value, 1.0f);
    gameinput::set_controller_button_overlay(0, 0, 0, 0);
}

// Key events carry the key code SDL maps the scan code to, which is 0 while SDL's video is down (as
// in the self tests, which start no video): presses, captures and bindings come from the scan code
// alone, so a script gives the same results with the codes 0 and with the real ones.
TEST_F(EventFilter, KeyCodesPlayNoPartInPressesCapturesOrBindings) {
    const auto script = [this](bool real_codes) {
        return dwg::test::run_in_child([&] {
            if (real_codes) {
                SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(3);
            }
            const auto key_change = [&](bool down, SDL_Scancode code) {
                SDL_Event event = key_event(down, code);
                event.key.keysym.sym = SDL_GetKeyFromScancode(code);
                filter(event);
            };
            std::string record = "codes " + std::to_string(SDL_GetKeyFromScancode(SDL_SCANCODE_G) != 0) + "\n";
            const auto pressed = [](GameInput input) {
                return std::to_string(gameinput::take_binding_press(input, InputDevice::None, 0));
            };
            profiles::set_input_binding(sp_keyboard, GameInput::SAVE_STATE, 0,
                                        key(SDL_SCANCODE_G).holding(key(SDL_SCANCODE_LCTRL)));
            key_change(true, SDL_SCANCODE_LCTRL);
            key_change(true, SDL_SCANCODE_G);
            key_change(false, SDL_SCANCODE_G);
            const std::string first = pressed(GameInput::SAVE_STATE);
            record += "save " + first + pressed(GameInput::SAVE_STATE) + "\n";
            key_change(false, SDL_SCANCODE_LCTRL);

            binding::start_scanning(0, GameInput::A, 0, InputDevice::Keyboard);
            key_change(true, SDL_SCANCODE_LALT);
            key_change(true, SDL_SCANCODE_G);
            record += "capturing " + std::to_string(binding::is_binding());
            key_change(false, SDL_SCANCODE_G);
            record += std::to_string(binding::is_binding()) + " bound " +
                      std::to_string(profiles::get_input_binding(sp_keyboard, GameInput::A, 0) ==
                                     key(SDL_SCANCODE_G).holding(key(SDL_SCANCODE_LALT))) +
                      "\n";
            key_change(false, SDL_SCANCODE_LALT);
            binding::stop_skipping_events();

            binding::start_scanning(0, GameInput::A, 0, InputDevice::Keyboard);
            key_change(true, SDL_SCANCODE_ESCAPE);
            record += "escape " + std::to_string(binding::is_binding()) + " kept " +
                      std::to_string(profiles::get_input_binding(sp_keyboard, GameInput::A, 0) ==
                                     key(SDL_SCANCODE_G).holding(key(SDL_SCANCODE_LALT))) +
                      "\n";
            std::fputs(record.c_str(), stdout);
            std::fflush(stdout);
            _exit(0);
        });
    };
    const auto without_video = script(false);
    const auto with_video = script(true);
    ASSERT_EQ(without_video.status, 0) << without_video.err;
    ASSERT_EQ(with_video.status, 0) << with_video.err;
    EXPECT_EQ(without_video.out, "codes 0\nsave 10\ncapturing 10 bound 1\nescape 0 kept 1\n");
    EXPECT_EQ(with_video.out, "codes 1\nsave 10\ncapturing 10 bound 1\nescape 0 kept 1\n");
}

} // namespace

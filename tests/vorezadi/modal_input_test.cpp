// Modals on the whole input path: synthetic SDL events go through the input layer's event filter
// into input routing's hooks, and the per-frame driver's prepare hook routes them into a UI state on
// SDL's dummy video and the engine's recording render interface, where the modal's context is
// updated. The menu bindings sit in the input layer's real profile store; the controller is one of
// SDL's virtual pads.

#include "../gameinput/virtual_pads.hpp"
#include "modal_footer.hpp"
#include "recording_links.hpp"
#include "single_player_start.hpp"
#include "ui_assets_tree.hpp"

#include "recomp/game_status.hpp"

#include <vorezadi/create_element.hpp>
#include <vorezadi/modal.hpp>
#include <vorezadi/paths.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/styling.hpp>
#include <vorezadi/tabbed_modal.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_events.hpp>
#include <vorezadi/ui_input.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <gameinput/controllers.hpp>
#include <gameinput/events.hpp>
#include <gameinput/player_assignment.hpp>
#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>
#include <gameinput/ui_hooks.hpp>
#include <uikit/recording_render.hpp>
#include <uikit/uikit.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace modal_input_test {

using gameinput::GameInput;
using gameinput::InputField;
using gameinput::InputType;
using vorezadi::Element;
using vorezadi::Modal;
using Groups = std::vector<vorezadi_test::FooterGroup>;

// Input routing's controller repeat reads this clock: it never moves, so no repeat is made.
std::chrono::steady_clock::time_point still_clock() { return std::chrono::steady_clock::time_point{} + std::chrono::hours(1); }

const InputField escape{InputType::Key, SDL_SCANCODE_ESCAPE, {}};
const InputField start_button{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_START, {}};

class ModalInputTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("modal input", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        gameinput_test::start_sdl_controllers();
        pad = new gameinput_test::VirtualPad(0x6b00, 0x0001, "Modal Pad");
        ASSERT_NE(gameinput::register_controller_device(pad->device_index()), nullptr);
        // The profile store is the process's: set up once, whichever suite comes first.
        if (gameinput::profiles::get_sp_keyboard_profile_index() < 0) {
            gameinput::profiles::initialize_input_bindings();
        }
    }
    static void TearDownTestSuite() {
        gameinput::remove_controller_state(pad->instance());
        delete pad;
        pad = nullptr;
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void SetUp() override {
        vorezadi_test::start_single_player();
        // No game: with one started, the toggle key opens the settings.
        recomp::reset_game_status_for_tests();
        // Escape toggles the menu on the keyboard, Start on a controller; nothing else is a menu input.
        const int keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
        const int controller = gameinput::profiles::get_sp_controller_profile_index();
        for (GameInput input : {GameInput::TOGGLE_MENU, GameInput::ACCEPT_MENU, GameInput::BACK_MENU,
                                GameInput::APPLY_MENU, GameInput::TAB_LEFT_MENU, GameInput::TAB_RIGHT_MENU}) {
            gameinput::profiles::clear_input_binding(keyboard, input);
            gameinput::profiles::clear_input_binding(controller, input);
        }
        gameinput::profiles::set_input_binding(keyboard, GameInput::TOGGLE_MENU, 0, escape);
        gameinput::profiles::set_input_binding(controller, GameInput::TOGGLE_MENU, 0, start_button);

        vorezadi::window = window;
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi_test::register_fonts();
        vorezadi::set_input_clock(still_clock);
        testing::internal::CaptureStderr();
        auto state = std::make_unique<vorezadi::UIState>(window, &recording);
        testing::internal::GetCapturedStderr();
        vorezadi::install_ui_state(std::move(state));
        {
            // The application's sheet, as the init hook loads it: the primary font for every document.
            vorezadi::UiStateLock lock;
            vorezadi::init_styling(vorezadi::get_ui_state()->engine(), vorezadi::file::get_asset_path("recomp.rcss"));
        }
        gameinput::set_ui_hooks(std::make_shared<vorezadi::RoutingInputHooks>());
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        gameinput::set_ui_hooks(nullptr);
        vorezadi::deinit_hook();
        vorezadi::install_ui_state_calls({});
        vorezadi::set_input_clock(nullptr);
        SDL_Event event;
        while (vorezadi::try_deque_event(event)) {
        }
    }

    // Through the input layer, as SDL's event watch hands it over.
    static void filter(SDL_Event event) { gameinput::sdl_event_filter(nullptr, &event, false); }
    static SDL_Event key(bool down, SDL_Scancode scancode) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(window);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        return event;
    }
    static SDL_Event pad_button(bool down, SDL_GameControllerButton button) {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = pad->instance();
        event.cbutton.button = static_cast<Uint8>(button);
        event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }
    // A key pressed and let go, and a pad button the same, within one frame: the press is what counts.
    static void tap_key(SDL_Scancode scancode) {
        filter(key(true, scancode));
        filter(key(false, scancode));
    }
    static void tap_pad(SDL_GameControllerButton button) {
        filter(pad_button(true, button));
        filter(pad_button(false, button));
    }
    // One frame's prepare hook: routing, the UI actions, then every shown context's updates.
    static void frame() {
        testing::internal::CaptureStderr();
        vorezadi::prepare_hook(640, 480);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    static bool controller_active() {
        vorezadi::UiStateLock lock;
        return vorezadi::get_cont_active();
    }
    static Groups footer(const Modal& modal) {
        vorezadi::UiStateLock lock;
        return vorezadi_test::footer_groups(modal);
    }

    static inline SDL_Window* window = nullptr;
    static inline gameinput_test::VirtualPad* pad = nullptr;
    vorezadi_test::AssetsTree tree;
    vorezadi_test::RecordingLinks links;
    uikit::testing::RecordingRenderInterface recording;
};

TEST_F(ModalInputTest, TheToggleKeyClosesTheOpenModalAndRunsTheOnCloseCallback) {
    Modal* modal = Modal::create_modal(vorezadi::ModalType{});
    int closed = 0;
    modal->context.open();
    modal->set_on_close_callback([&] { closed++; });
    // Something to hold the focus, as every dialog has: key presses go to the focused element.
    auto* entry = vorezadi::create_element<Element>(modal->body, vorezadi::event_mask(vorezadi::EventType::Focus),
                                                    std::string("div"), false);
    entry->set_height(40, vorezadi::Unit::Dp);
    entry->enable_focus();
    modal->open();
    modal->context.close();
    frame(); // laid out
    modal->context.open();
    ASSERT_TRUE(entry->focus());
    modal->context.close();

    // A key that is no menu input reaches the engine but runs no action.
    tap_key(SDL_SCANCODE_DOWN);
    frame();
    EXPECT_TRUE(modal->is_open());
    EXPECT_EQ(closed, 0);

    tap_key(SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_FALSE(modal->is_open());
    EXPECT_FALSE(vorezadi::is_context_shown(modal->context));
    EXPECT_EQ(closed, 1);
    // Once hidden, the modal hears no more presses.
    tap_key(SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_EQ(closed, 1);
}

TEST_F(ModalInputTest, TheToggleKeyClosesATabbedModalOnTheTabItFocusedWhenOpening) {
    auto* modal = vorezadi::TabbedModal::create_modal(vorezadi::ModalType{});
    std::vector<std::string> log;
    modal->context.open();
    for (const char* id : {"A", "B"}) {
        const std::string name(id);
        modal->add_tab(
            name, name, [&log, name](vorezadi::ContextId, Element*) { log.push_back("create " + name); },
            nullptr, [&log, name](vorezadi::TabCloseContext c) { log.push_back("close " + name + std::to_string(c.value)); });
    }
    modal->set_on_close_callback([&log] { log.push_back("closed"); });
    modal->open();
    modal->context.close();
    frame();
    {
        vorezadi::UiStateLock lock;
        const uikit::Element* focused = vorezadi::get_ui_state()->context().focus_element();
        EXPECT_EQ(focused, modal->get_tab_set()->get_tabs()[0]->get_base());
    }
    tap_key(SDL_SCANCODE_ESCAPE);
    frame();
    EXPECT_FALSE(modal->is_open());
    EXPECT_EQ(log, (std::vector<std::string>{"create A", "close A1", "closed"}));
}

TEST_F(ModalInputTest, SwitchingBetweenKeyboardAndControllerReRendersThePromptsOnlyWhileOpen) {
    Modal* modal = Modal::create_modal(vorezadi::ModalType{});
    const Groups keyboard_prompts{{"Close:", escape.to_string()}};
    const Groups controller_prompts{{"Close:", start_button.to_string()}};
    modal->context.open();
    modal->open();
    modal->context.close();
    frame();
    EXPECT_FALSE(controller_active());
    EXPECT_EQ(footer(*modal), keyboard_prompts);

    // The D-pad is no menu input here: it only moves the focus, and makes the controller the device in use.
    tap_pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    frame();
    EXPECT_TRUE(controller_active());
    EXPECT_EQ(footer(*modal), controller_prompts);
    tap_key(SDL_SCANCODE_DOWN);
    frame();
    EXPECT_FALSE(controller_active());
    EXPECT_EQ(footer(*modal), keyboard_prompts);

    // Closed: neither the frames nor the modal's own Updates render the prompts again.
    modal->context.open();
    modal->close();
    modal->context.close();
    tap_pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    frame();
    EXPECT_TRUE(controller_active());
    modal->context.open();
    modal->context.process_updates();
    modal->context.close();
    EXPECT_EQ(footer(*modal), keyboard_prompts);
    // Opened again: the next Update sees the controller.
    modal->context.open();
    modal->open();
    modal->context.close();
    EXPECT_EQ(footer(*modal), keyboard_prompts);
    frame();
    EXPECT_EQ(footer(*modal), controller_prompts);
}

TEST_F(ModalInputTest, InMultiplayerTheFooterFollowsThePadOfTheFirstPlayer) {
    gameinput::players::set_single_player_mode(false);
    Modal* modal = Modal::create_modal(vorezadi::ModalType{});
    modal->context.open();
    modal->open();
    modal->context.close();
    frame();
    EXPECT_EQ(footer(*modal), Groups{}) << "no player has a device yet";

    // The pad claims the first player through the input layer's filter.
    gameinput::playerassignment::start();
    tap_pad(SDL_CONTROLLER_BUTTON_A);
    gameinput::playerassignment::commit_player_assignment();
    gameinput::playerassignment::stop();
    ASSERT_EQ(gameinput::players::get_player_input_device(0, false), gameinput::InputDevice::Controller);
    const int profile = gameinput::profiles::get_input_profile_for_player(0, gameinput::InputDevice::Controller);
    ASSERT_GE(profile, 0);
    gameinput::profiles::clear_input_binding(profile, GameInput::TOGGLE_MENU);
    gameinput::profiles::set_input_binding(profile, GameInput::TOGGLE_MENU, 1, start_button);
    frame();
    EXPECT_EQ(footer(*modal), (Groups{{"Close:", start_button.to_string()}}));
}

} // namespace modal_input_test

// Input routing driven by synthetic SDL events through the prepare hook: SDL's dummy video driver,
// a UI state on the engine's recording render interface with the build's assets, menu bindings in
// the input layer's real profile store and a steady clock the test moves. What the engine receives
// is heard by a capture-phase listener on the shown document.

#include "recording_links.hpp"
#include "launcher_game.hpp"
#include "ui_assets_tree.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_events.hpp>
#include <vorezadi/ui_input.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <gameinput/binding.hpp>
#include <gameinput/controllers.hpp>
#include <gameinput/events.hpp>
#include <gameinput/profiles.hpp>
#include <recomp/game_status.hpp>
#include <uikit/recording_render.hpp>
#include <uikit/uikit.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui_input_test {

using namespace std::chrono_literals;
using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputType;
using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::UIState;
using vorezadi::Unit;
using vorezadi_test::add_element;

std::chrono::steady_clock::time_point test_now{};
std::chrono::steady_clock::time_point read_test_now() { return test_now; }

constexpr SDL_JoystickID pad = 7;

// Every key and pointer event the engine dispatches into the document, in order.
class Heard : public uikit::EventListener {
public:
    void ProcessEvent(uikit::Event& event) override {
        if (event.phase() == uikit::EventPhase::bubble) {
            return;
        }
        std::string line = event.name();
        if (line == "keydown" || line == "keyup") {
            line += " " + std::to_string(event.parameter_int("key_identifier", -1));
        }
        lines.push_back(line);
    }
    // The lines since the last take, without the pointer's enter and leave events.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        for (std::string& line : lines) {
            if (line != "mouseover" && line != "mouseout") {
                taken.push_back(std::move(line));
            }
        }
        lines.clear();
        return taken;
    }
    std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

class UiInputTest : public testing::Test {
public:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // Player 0's menu bindings: Return accepts, Backspace goes back, Escape toggles the menu;
        // the pad's A accepts, B goes back, Start toggles. The arrows and the D-pad are bound to
        // no menu action.
        gameinput::profiles::initialize_input_bindings();
        const int keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
        const int controller = gameinput::profiles::get_sp_controller_profile_index();
        for (GameInput input : {GameInput::TOGGLE_MENU, GameInput::ACCEPT_MENU, GameInput::BACK_MENU,
                                GameInput::APPLY_MENU, GameInput::TAB_LEFT_MENU, GameInput::TAB_RIGHT_MENU}) {
            gameinput::profiles::clear_input_binding(keyboard, input);
            gameinput::profiles::clear_input_binding(controller, input);
        }
        const auto bind = [](int profile, GameInput input, InputType type, int32_t id) {
            gameinput::profiles::set_input_binding(profile, input, 0, gameinput::InputField{type, id, {}});
        };
        bind(keyboard, GameInput::ACCEPT_MENU, InputType::Key, SDL_SCANCODE_RETURN);
        bind(keyboard, GameInput::BACK_MENU, InputType::Key, SDL_SCANCODE_BACKSPACE);
        bind(keyboard, GameInput::TOGGLE_MENU, InputType::Key, SDL_SCANCODE_ESCAPE);
        bind(keyboard, GameInput::TAB_RIGHT_MENU, InputType::MouseButton, SDL_BUTTON_X1);
        bind(keyboard, GameInput::TAB_LEFT_MENU, InputType::MouseWheel, -1);
        bind(controller, GameInput::ACCEPT_MENU, InputType::ControllerButton, SDL_CONTROLLER_BUTTON_A);
        bind(controller, GameInput::BACK_MENU, InputType::ControllerButton, SDL_CONTROLLER_BUTTON_B);
        bind(controller, GameInput::TOGGLE_MENU, InputType::ControllerButton, SDL_CONTROLLER_BUTTON_START);
        bind(controller, GameInput::TAB_LEFT_MENU, InputType::ControllerAxis, -(SDL_CONTROLLER_AXIS_RIGHTX + 1));
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void SetUp() override {
        vorezadi::window = window;
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi_test::register_fonts();
        vorezadi_test::offer_launcher_game();
        vorezadi::set_input_clock(read_test_now);
        test_now = std::chrono::steady_clock::time_point{} + 1000h;
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::deinit_hook();
        vorezadi::install_ui_state_calls({});
        vorezadi::set_input_clock(nullptr);
        vorezadi::set_cursor_visible(true);
        recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::None));
        if (gameinput::binding::is_binding()) {
            gameinput::binding::stop_scanning();
        }
        gameinput::binding::stop_skipping_events();
        SDL_Event event;
        while (vorezadi::try_deque_event(event)) {
        }
    }

    // A fresh state with one shown context that captures input and the mouse: a frame "window"
    // holding the focusable boxes "b1" and "b2" (b2 carries "autofocus") and, below them, the
    // plain box "plain". Starts with no input mode known and nothing focused.
    UIState& start() {
        testing::internal::CaptureStderr();
        auto made = std::make_unique<UIState>(window, &recording);
        testing::internal::GetCapturedStderr();
        UIState& state = *made;
        vorezadi::install_ui_state(std::move(made));
        vorezadi::set_cursor_visible(true);
        named.clear();
        shown = make_context("b", true);
        vorezadi::show_context(shown, "");
        shown.get_document()->add_event_listener("keydown", &heard, true);
        shown.get_document()->add_event_listener("keyup", &heard, true);
        shown.get_document()->add_event_listener("mousemove", &heard, true);
        shown.get_document()->add_event_listener("mousedown", &heard, true);
        shown.get_document()->add_event_listener("mouseup", &heard, true);
        shown.get_document()->add_event_listener("mousescroll", &heard, true);
        // Showing focused the autofocus element; the scenarios start from nothing focused.
        blur_all();
        state.context().update();
        heard.lines.clear();
        return state;
    }
    ContextId make_context(const std::string& prefix, bool with_autofocus) {
        const ContextId id = vorezadi::create_context();
        id.set_captures_mouse(true);
        id.set_captures_input(true);
        id.open();
        Element* frame = add_element<Element>(id, id.get_root_element(), 0, "div", false);
        frame->set_id("window");
        frame->set_width(640, Unit::Px);
        frame->set_height(480, Unit::Px);
        for (const char* n : {"1", "2"}) {
            // Boxes hear the pointer, so the document remembers the one last hovered.
            Element* box = add_element<Element>(
                id, frame, vorezadi::event_mask(vorezadi::EventType::Hover) | vorezadi::event_mask(vorezadi::EventType::Focus),
                "div", false);
            box->set_id(prefix + n);
            box->set_width(100, Unit::Px);
            box->set_height(20, Unit::Px);
            box->enable_focus();
            named[prefix + n] = box;
        }
        if (with_autofocus) {
            named.at(prefix + "2")->set_attribute("autofocus", "");
        }
        Element* plain = add_element<Element>(id, frame, 0, "div", false);
        plain->set_id("plain");
        plain->set_height(20, Unit::Px);
        id.close();
        return id;
    }
    void blur_all() {
        if (uikit::Element* focused = vorezadi::get_ui_state()->context().focus_element()) {
            uikit::blur(*focused);
        }
    }
    std::string focused_name() {
        const uikit::Element* focused = vorezadi::get_ui_state()->context().focus_element();
        return focused == nullptr ? "nothing" : focused->id().empty() ? "the document" : std::string(focused->id());
    }
    bool frame_marked_mouse_active() {
        return shown.get_document()->element_by_id("window")->has_attribute("mouse-active");
    }

    // Event makers, all for the test window.
    SDL_Event key(bool down, SDL_Scancode scancode, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(window);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        return event;
    }
    SDL_Event pad_button(bool down, SDL_GameControllerButton button) {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = pad;
        event.cbutton.button = static_cast<Uint8>(button);
        event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }
    SDL_Event stick(SDL_GameControllerAxis axis, float value) {
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = pad;
        event.caxis.axis = static_cast<Uint8>(axis);
        event.caxis.value = static_cast<Sint16>(std::max(-32768.0f, std::min(32767.0f, value * 32768.0f)));
        return event;
    }
    SDL_Event menu(GameInput input, bool pressed, bool by_controller = false) {
        return user_code(gameinput::menu_input_tag * 65536 + static_cast<int32_t>(input) * 4 +
                         (by_controller ? 2 : 0) + (pressed ? 1 : 0));
    }
    SDL_Event user_code(int32_t code) {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        event.user.code = code;
        return event;
    }
    SDL_Event motion(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(window);
        event.motion.x = x;
        event.motion.y = y;
        return event;
    }
    SDL_Event click(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(window);
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    SDL_Event wheel(int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SDL_GetWindowID(window);
        event.wheel.y = y;
        event.wheel.preciseY = static_cast<float>(y);
        return event;
    }

    // Queues the events and runs one frame, `after` later than the last; what the engine heard.
    Lines frame(std::vector<SDL_Event> events, std::chrono::milliseconds after = 0ms) {
        test_now += after;
        for (const SDL_Event& event : events) {
            vorezadi::queue_event(event);
        }
        testing::internal::CaptureStderr();
        vorezadi::prepare_hook(640, 480);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors, "");
        return heard.take();
    }

    static inline SDL_Window* window = nullptr;
    vorezadi_test::AssetsTree tree;
    vorezadi_test::RecordingLinks links;
    uikit::testing::RecordingRenderInterface recording;
    Heard heard;
    ContextId shown;
    std::map<std::string, Element*> named;
};

const std::string down_key = "keydown " + std::to_string(uikit::key_down);
const std::string down_key_up = "keyup " + std::to_string(uikit::key_down);
const std::string left_key = "keydown " + std::to_string(uikit::key_left);
const std::string right_key = "keydown " + std::to_string(uikit::key_right);
const std::string escape_key = "keydown " + std::to_string(uikit::key_escape);
const std::string return_key = "keydown " + std::to_string(uikit::key_return);
const std::string return_key_up = "keyup " + std::to_string(uikit::key_return);

TEST_F(UiInputTest, KeyConversionsAndMenuReservations) {
    EXPECT_EQ(vorezadi::convert_sdl_to_rml(SDLK_DOWN), uikit::key_down);
    EXPECT_EQ(vorezadi::convert_sdl_to_rml(SDLK_RETURN), uikit::key_return);
    EXPECT_EQ(vorezadi::convert_sdl_to_rml(SDLK_F14), uikit::key_f1 + 13);
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(vorezadi::convert_sdl_to_rml(SDLK_F15 + n), uikit::key_f15 + n);
    }
    EXPECT_EQ(vorezadi::convert_sdl_to_rml(SDLK_F24 + 1), uikit::key_unknown);
    EXPECT_EQ(vorezadi::convert_sdl_to_rml(SDLK_CAPSLOCK), uikit::key_unknown);

    SDL_ControllerButtonEvent button{};
    const std::pair<SDL_GameControllerButton, int> buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDLK_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDLK_LEFT}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDLK_RIGHT},
        {SDL_CONTROLLER_BUTTON_X, 0},                  {SDL_CONTROLLER_BUTTON_A, 0},
    };
    for (const auto& [pressed, keycode] : buttons) {
        SCOPED_TRACE(pressed);
        button.button = static_cast<Uint8>(pressed);
        EXPECT_EQ(vorezadi::cont_button_to_key(button), keycode);
    }
    SDL_ControllerAxisEvent axis{};
    const struct {
        SDL_GameControllerAxis axis;
        float value;
        int keycode;
    } axes[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 0.0f, SDLK_RIGHT}, {SDL_CONTROLLER_AXIS_LEFTX, -0.1f, SDLK_LEFT},
        {SDL_CONTROLLER_AXIS_LEFTY, -0.1f, SDLK_UP},   {SDL_CONTROLLER_AXIS_LEFTY, 0.0f, SDLK_DOWN},
        {SDL_CONTROLLER_AXIS_RIGHTX, 0.9f, 0},
    };
    for (const auto& a : axes) {
        SCOPED_TRACE(testing::Message() << a.axis << " at " << a.value);
        axis.axis = static_cast<Uint8>(a.axis);
        EXPECT_EQ(vorezadi::cont_axis_to_key(axis, a.value), a.keycode);
    }

    const struct {
        gameinput::InputAtom atom;
        bool reserved;
    } atoms[] = {
        {{InputType::Key, SDL_SCANCODE_RETURN}, true},
        {{InputType::Key, SDL_SCANCODE_DOWN}, false},
        {{InputType::MouseButton, SDL_BUTTON_X1}, true},
        {{InputType::MouseButton, SDL_BUTTON_LEFT}, false},
        {{InputType::MouseWheel, -1}, true},
        {{InputType::MouseWheel, 1}, false},
        {{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_A}, true},
        // The keyboard profile holds no controller bindings and the other way round.
        {{InputType::ControllerButton, SDL_SCANCODE_RETURN}, false},
        {{InputType::Key, SDL_CONTROLLER_BUTTON_A}, false},
        {{InputType::ControllerAxis, -(SDL_CONTROLLER_AXIS_RIGHTX + 1)}, true},
        {{InputType::ControllerAxis, SDL_CONTROLLER_AXIS_RIGHTX + 1}, false},
    };
    for (const auto& a : atoms) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(a.atom.input_type) << " " << a.atom.input_id);
        EXPECT_EQ(vorezadi::menu_atom_reserved(a.atom), a.reserved);
    }
    // A modifier of a binding reserves nothing.
    const int keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
    gameinput::InputField chord{InputType::Key, SDL_SCANCODE_F, {}};
    chord.modifiers[0] = {InputType::Key, SDL_SCANCODE_LSHIFT};
    gameinput::profiles::set_input_binding(keyboard, GameInput::APPLY_MENU, 0, chord);
    EXPECT_TRUE(vorezadi::menu_atom_reserved({InputType::Key, SDL_SCANCODE_F}));
    EXPECT_FALSE(vorezadi::menu_atom_reserved({InputType::Key, SDL_SCANCODE_LSHIFT}));
    gameinput::profiles::clear_input_binding(keyboard, GameInput::APPLY_MENU);
    // With D-pad down bound to a menu action, the button is no arrow any more.
    const int controller = gameinput::profiles::get_sp_controller_profile_index();
    gameinput::profiles::set_input_binding(controller, GameInput::APPLY_MENU, 1,
                                           {InputType::ControllerButton, SDL_CONTROLLER_BUTTON_DPAD_DOWN, {}});
    button.button = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    EXPECT_EQ(vorezadi::cont_button_to_key(button), 0);
    gameinput::profiles::clear_input_binding(controller, GameInput::APPLY_MENU);
    EXPECT_EQ(vorezadi::cont_button_to_key(button), SDLK_DOWN);
}

TEST_F(UiInputTest, EventPhaseScenarios) {
    const struct {
        const char* name;
        std::function<void(UiInputTest&, UIState&)> run;
    } scenarios[] = {
        {"a D-pad press while the keyboard's Down is held sends nothing until the key is released",
         [](UiInputTest& t, UIState& state) {
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_DOWN)}), Lines{down_key});
             EXPECT_EQ(t.frame({t.pad_button(true, SDL_CONTROLLER_BUTTON_DPAD_DOWN)}), Lines{});
             EXPECT_TRUE(state.cont_active);
             EXPECT_EQ(t.frame({t.pad_button(false, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                                t.pad_button(true, SDL_CONTROLLER_BUTTON_DPAD_DOWN)}),
                       Lines{});
             EXPECT_EQ(t.frame({t.key(false, SDL_SCANCODE_DOWN)}), Lines{down_key_up});
             EXPECT_EQ(t.frame({t.pad_button(false, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                                t.pad_button(true, SDL_CONTROLLER_BUTTON_DPAD_DOWN)}),
                       Lines{down_key});
         }},
        {"a keyboard Down while the D-pad holds Down is swallowed, not passed on",
         [](UiInputTest& t, UIState& state) {
             EXPECT_EQ(t.frame({t.pad_button(true, SDL_CONTROLLER_BUTTON_DPAD_DOWN)}), Lines{down_key});
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_DOWN)}), Lines{});
             // The swallowed press still counts as keyboard use.
             EXPECT_FALSE(state.cont_active);
             EXPECT_EQ(t.frame({t.key(false, SDL_SCANCODE_DOWN), t.key(true, SDL_SCANCODE_DOWN)}),
                       (Lines{down_key_up}));
             EXPECT_EQ(t.frame({t.pad_button(false, SDL_CONTROLLER_BUTTON_DPAD_DOWN), t.key(false, SDL_SCANCODE_DOWN),
                                t.key(true, SDL_SCANCODE_DOWN)}),
                       (Lines{down_key_up, down_key}));
         }},
        {"SDL's repeat of an unbound arrow is delivered again; a second press without release is not",
         [](UiInputTest& t, UIState&) {
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_LEFT), t.key(true, SDL_SCANCODE_LEFT, true)}),
                       (Lines{left_key, left_key}));
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_LEFT)}), Lines{});
         }},
        {"the raw Escape sets no activity and is never passed on",
         [](UiInputTest& t, UIState& state) {
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_ESCAPE), t.key(false, SDL_SCANCODE_ESCAPE)}), Lines{});
             EXPECT_FALSE(state.input_mode_known);
             EXPECT_TRUE(vorezadi::get_cursor_visible());
             EXPECT_EQ(t.focused_name(), "the document");
             // The toggle menu input the input layer sends for it counts as keyboard use.
             EXPECT_EQ(t.frame({t.menu(GameInput::TOGGLE_MENU, true)}), Lines{escape_key});
             EXPECT_TRUE(state.input_mode_known);
             EXPECT_FALSE(vorezadi::get_cursor_visible());
         }},
        {"TOGGLE_MENU during a game opens the settings; with them shown it sends Escape without repeat",
         [](UiInputTest& t, UIState&) {
             recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::Running));
             t.links.calls.clear();
             EXPECT_EQ(t.frame({t.menu(GameInput::TOGGLE_MENU, true)}), Lines{});
             EXPECT_EQ(std::count(t.links.calls.begin(), t.links.calls.end(), "config::open"), 1);
             EXPECT_FALSE(vorezadi::get_cursor_visible());
             EXPECT_EQ(t.frame({t.menu(GameInput::TOGGLE_MENU, false)}),
                       Lines{"keyup " + std::to_string(uikit::key_escape)});
             // The shown context stands for the settings menu now.
             const ContextId settings = t.shown;
             t.links.config_context = settings;
             t.links.calls.clear();
             EXPECT_EQ(t.frame({t.menu(GameInput::TOGGLE_MENU, true)}), Lines{escape_key});
             EXPECT_EQ(std::count(t.links.calls.begin(), t.links.calls.end(), "config::open"), 0);
             EXPECT_EQ(t.frame({}, 600ms), Lines{});
             // Before a game has started the toggle reaches the engine as well.
             t.links.config_context = vorezadi::no_context;
             recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::None));
             EXPECT_EQ(t.frame({t.menu(GameInput::TOGGLE_MENU, true)}), Lines{escape_key});
         }},
        {"a stick at 0.6 presses once, repeats every 50 ms after 500 ms, until it falls below 0.15",
         [](UiInputTest& t, UIState& state) {
             EXPECT_EQ(t.frame({t.stick(SDL_CONTROLLER_AXIS_LEFTX, 0.6f)}), Lines{right_key});
             EXPECT_TRUE(state.stick_x_held);
             EXPECT_EQ(t.frame({t.stick(SDL_CONTROLLER_AXIS_LEFTX, 0.7f)}, 499ms), Lines{});
             EXPECT_EQ(t.frame({}, 1ms), Lines{right_key});
             EXPECT_EQ(t.frame({}, 49ms), Lines{});
             EXPECT_EQ(t.frame({}, 1ms), Lines{right_key});
             // A late frame makes one repeat, not the ones it missed.
             EXPECT_EQ(t.frame({}, 200ms), Lines{right_key});
             EXPECT_EQ(t.frame({t.stick(SDL_CONTROLLER_AXIS_LEFTX, 0.2f)}, 1ms), Lines{right_key});
             EXPECT_TRUE(state.stick_x_held);
             EXPECT_EQ(t.frame({t.stick(SDL_CONTROLLER_AXIS_LEFTX, 0.14f)}, 50ms), Lines{});
             EXPECT_FALSE(state.stick_x_held);
             EXPECT_EQ(t.frame({}, 500ms), Lines{});
             EXPECT_TRUE(state.cont_active);
         }},
        {"a stick from -0.8 straight to +0.1 clears its held flag and stops the LEFT repeat",
         [](UiInputTest& t, UIState& state) {
             EXPECT_EQ(t.frame({t.stick(SDL_CONTROLLER_AXIS_LEFTX, -0.8f)}), Lines{left_key});
             EXPECT_EQ(t.frame({t.stick(SDL_CONTROLLER_AXIS_LEFTX, 0.1f)}), Lines{});
             EXPECT_FALSE(state.stick_x_held);
             EXPECT_EQ(t.frame({}, 600ms), Lines{});
             // Up on the other axis is pressed by its own held flag.
             EXPECT_EQ(t.frame({t.stick(SDL_CONTROLLER_AXIS_LEFTY, -0.9f)}),
                       Lines{"keydown " + std::to_string(uikit::key_up)});
             // A stick bound to a menu action drives no arrows.
             EXPECT_EQ(t.frame({t.stick(SDL_CONTROLLER_AXIS_RIGHTX, -0.9f)}), Lines{});
         }},
        {"after a keyboard frame, 99 pixels of motion keep keyboard mode and 100 switch to the mouse",
         [](UiInputTest& t, UIState& state) {
             t.frame({t.key(true, SDL_SCANCODE_A)});
             EXPECT_FALSE(vorezadi::get_cursor_visible());
             EXPECT_EQ(t.frame({t.motion(99, 0)}), Lines{"mousemove"});
             EXPECT_FALSE(state.mouse_active);
             EXPECT_FALSE(vorezadi::get_cursor_visible());
             EXPECT_FALSE(t.frame_marked_mouse_active());
             EXPECT_EQ(t.frame({t.motion(60, 80)}), Lines{"mousemove"});
             EXPECT_TRUE(state.mouse_active);
             EXPECT_TRUE(vorezadi::get_cursor_visible());
             EXPECT_TRUE(t.frame_marked_mouse_active());
             EXPECT_EQ(state.last_mouse_position, (uikit::Vector2i{60, 80}));
             // In mouse mode every motion counts, however small.
             EXPECT_EQ(t.frame({t.motion(61, 80)}), Lines{"mousemove"});
             EXPECT_EQ(state.last_mouse_position, (uikit::Vector2i{61, 80}));
         }},
        {"after a controller frame no motion switches to the mouse, a button press does",
         [](UiInputTest& t, UIState& state) {
             t.frame({t.pad_button(true, SDL_CONTROLLER_BUTTON_X)});
             EXPECT_TRUE(state.cont_active);
             t.frame({t.motion(500, 400)});
             EXPECT_FALSE(state.mouse_active);
             EXPECT_FALSE(vorezadi::get_cursor_visible());
             // The adapter moves the pointer to the press first.
             EXPECT_EQ(t.frame({t.click(true, 5, 5), t.click(false, 5, 5)}),
                       (Lines{"mousemove", "mousedown", "mouseup"}));
             EXPECT_TRUE(state.mouse_active);
             EXPECT_FALSE(state.cont_active);
             EXPECT_TRUE(vorezadi::get_cursor_visible());
         }},
        {"a click and a key in one frame end in keyboard mode with the cursor hidden",
         [](UiInputTest& t, UIState& state) {
             t.frame({t.motion(300, 300)});
             EXPECT_TRUE(state.mouse_active);
             // The click lands beside the boxes: it focuses the document.
             t.frame({t.click(true, 300, 300), t.click(false, 300, 300), t.key(true, SDL_SCANCODE_A)});
             EXPECT_FALSE(state.mouse_active);
             EXPECT_FALSE(vorezadi::get_cursor_visible());
             EXPECT_FALSE(t.frame_marked_mouse_active());
             // Leaving mouse mode focused the autofocus element (nothing was hovered that takes focus).
             EXPECT_EQ(t.focused_name(), "b2");
             // A frame without input re-asserts the cursor from the mode.
             vorezadi::set_cursor_visible(true);
             t.frame({});
             EXPECT_FALSE(vorezadi::get_cursor_visible());
         }},
        {"leaving mouse mode focuses the hovered element; entering it drops the focus",
         [](UiInputTest& t, UIState& state) {
             t.frame({t.motion(300, 300)});
             // The pointer rests on b1 (the first box at the frame's top left).
             t.frame({t.motion(10, 5)});
             state.context().update();
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_A)}), Lines{"keydown " + std::to_string(uikit::key_a)});
             EXPECT_EQ(t.focused_name(), "b1");
             t.frame({t.motion(400, 400)});
             EXPECT_TRUE(state.mouse_active);
             EXPECT_EQ(t.focused_name(), "the document");
         }},
        {"F8 toggles the debugger only with debug mode on, and is passed on either way",
         [](UiInputTest& t, UIState& state) {
             const std::string f8 = "keydown " + std::to_string(uikit::key_f1 + 7);
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_F8), t.key(false, SDL_SCANCODE_F8)}),
                       (Lines{f8, "keyup " + std::to_string(uikit::key_f1 + 7)}));
             EXPECT_FALSE(uikit::is_debugger_visible(state.context()));
             t.links.debug_mode = true;
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_F8)}), Lines{f8});
             EXPECT_TRUE(uikit::is_debugger_visible(state.context()));
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_F8)}), Lines{f8});
             EXPECT_FALSE(uikit::is_debugger_visible(state.context()));
         }},
        {"with all input disabled presses are dropped and menu releases still reach the engine",
         [](UiInputTest& t, UIState& state) {
             EXPECT_EQ(t.frame({t.menu(GameInput::ACCEPT_MENU, true)}), Lines{return_key});
             gameinput::binding::start_scanning(0, GameInput::A, 0, InputDevice::Keyboard);
             ASSERT_TRUE(gameinput::all_input_disabled());
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_DOWN), t.pad_button(true, SDL_CONTROLLER_BUTTON_DPAD_UP),
                                t.stick(SDL_CONTROLLER_AXIS_LEFTX, 0.9f), t.motion(400, 400), t.click(true, 5, 5),
                                t.menu(GameInput::BACK_MENU, true)}),
                       Lines{});
             EXPECT_FALSE(state.stick_x_held);
             EXPECT_FALSE(state.mouse_active);
             // The release stops the repeat the press started.
             EXPECT_EQ(t.frame({t.menu(GameInput::ACCEPT_MENU, false)}), Lines{return_key_up});
             gameinput::binding::stop_scanning();
             gameinput::binding::stop_skipping_events();
             EXPECT_EQ(t.frame({}, 1000ms), Lines{});
         }},
        {"menu presses repeat until released; reserved keys, buttons and wheel turns are held back",
         [](UiInputTest& t, UIState&) {
             EXPECT_EQ(t.frame({t.menu(GameInput::ACCEPT_MENU, true, true)}), Lines{return_key});
             EXPECT_EQ(t.frame({}, 500ms), Lines{return_key});
             EXPECT_EQ(t.frame({t.menu(GameInput::ACCEPT_MENU, false, true)}, 50ms), Lines{return_key_up});
             EXPECT_EQ(t.frame({}, 50ms), Lines{});
             // Return is bound to accept; Backspace to back; X1 and a downward turn to the tabs.
             EXPECT_EQ(t.frame({t.motion(5, 5), t.key(true, SDL_SCANCODE_RETURN), t.key(false, SDL_SCANCODE_RETURN),
                                t.key(true, SDL_SCANCODE_BACKSPACE), t.click(true, 5, 5, SDL_BUTTON_X1),
                                t.wheel(-1), t.wheel(1)}),
                       (Lines{"mousemove", "mousescroll"}));
         }},
        {"a key the adapter cannot convert changes nothing in the engine",
         [](UiInputTest& t, UIState&) {
             EXPECT_EQ(t.frame({t.key(true, SDL_SCANCODE_CAPSLOCK), t.key(false, SDL_SCANCODE_CAPSLOCK)}), Lines{});
             EXPECT_EQ(t.focused_name(), "b2");
         }},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        UIState& state = start();
        scenario.run(*this, state);
        links.config_context = vorezadi::no_context;
        links.debug_mode = false;
        recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::None));
        vorezadi::deinit_hook();
    }
}

TEST_F(UiInputTest, MenuInputCodesReadBackAndOthersAreIgnored) {
    UIState& state = start();
    const std::map<GameInput, uikit::KeyIdentifier> rows = {
        {GameInput::ACCEPT_MENU, uikit::key_return},
        {GameInput::APPLY_MENU, uikit::key_f_letter},
        {GameInput::BACK_MENU, uikit::key_f15},
        {GameInput::TOGGLE_MENU, uikit::key_escape},
        {GameInput::TAB_LEFT_MENU, static_cast<uikit::KeyIdentifier>(uikit::key_f15 + 1)},
        {GameInput::TAB_RIGHT_MENU, static_cast<uikit::KeyIdentifier>(uikit::key_f15 + 2)},
    };
    for (uint32_t n = 0; n < gameinput::game_input_count; ++n) {
        const auto input = static_cast<GameInput>(n);
        for (bool by_controller : {false, true}) {
            SCOPED_TRACE(testing::Message() << gameinput::get_game_input_enum_name(input)
                                            << (by_controller ? " by controller" : " by keyboard"));
            const auto row = rows.find(input);
            const Lines pressed = frame({menu(input, true, by_controller)});
            const Lines released = frame({menu(input, false, by_controller)});
            if (row == rows.end()) {
                EXPECT_EQ(pressed, Lines{});
                EXPECT_EQ(released, Lines{});
                continue;
            }
            EXPECT_EQ(pressed, Lines{"keydown " + std::to_string(row->second)});
            EXPECT_EQ(released, Lines{"keyup " + std::to_string(row->second)});
            EXPECT_EQ(state.cont_active, by_controller);
        }
    }
    // Codes beside the tag's range are other user events: passed on, and the engine ignores them.
    state.cont_active = true;
    state.input_mode_known = false;
    EXPECT_EQ(frame({user_code(gameinput::menu_input_tag * 65536 + 176),
                     user_code(gameinput::menu_input_tag * 65536 - 1), user_code(INT32_MIN)}),
              Lines{});
    EXPECT_TRUE(state.cont_active);
    EXPECT_FALSE(state.input_mode_known);
    // Codes 0 and 1 are the stick's held reports.
    frame({user_code(0), user_code(1)});
    EXPECT_TRUE(state.stick_x_held);
    EXPECT_TRUE(state.stick_y_held);
}

TEST_F(UiInputTest, TheBackgroundHintIsSetOnTheFirstFrameAndOnChangesOnly) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "unset");
    const struct {
        bool option;
        const char* hint;
    } frames[] = {
        {false, "0"}, {false, "unset"}, {true, "1"}, {true, "unset"}, {false, "0"},
    };
    // No UI state is needed: the hint comes first in the frame.
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << f.option << " then " << f.hint);
        links.background_input_mode = f.option;
        vorezadi::prepare_hook(640, 480);
        EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), f.hint);
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "unset");
    }
}

TEST_F(UiInputTest, ActivatingTheMouseSwitchesModeAndDropsFocusThroughTheInputHooks) {
    UIState& state = start();
    frame({key(true, SDL_SCANCODE_A)});
    EXPECT_EQ(focused_name(), "b2");
    vorezadi::RoutingInputHooks hooks;
    gameinput::UiHooks& as_input_sees_it = hooks;
    EXPECT_FALSE(as_input_sees_it.get_cursor_visible());
    as_input_sees_it.activate_mouse();
    EXPECT_TRUE(state.mouse_active);
    EXPECT_TRUE(as_input_sees_it.get_cursor_visible());
    EXPECT_EQ(focused_name(), "the document");
    EXPECT_TRUE(frame_marked_mouse_active());

    // With a controller active the focus stays.
    frame({pad_button(true, SDL_CONTROLLER_BUTTON_X)});
    vorezadi::UiStateLock lock;
    EXPECT_TRUE(vorezadi::get_cont_active());
    EXPECT_EQ(focused_name(), "b2");
    vorezadi::activate_mouse();
    EXPECT_TRUE(state.mouse_active);
    EXPECT_EQ(focused_name(), "b2");
    vorezadi::set_cont_active(false);
    EXPECT_FALSE(state.cont_active);
}

} // namespace ui_input_test

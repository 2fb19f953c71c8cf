#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "event_seams.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/ui_hooks.hpp"
#include "recomp/game_status.hpp"
#include "test_support/private_display.hpp"
#include "test_support/run_program.hpp"

// Last: the X11 headers behind it define macros (None, Bool, Status) that other headers use as names.
#include <SDL2/SDL_syswm.h>

// The poll and the reads with SDL's own keyboard, modifier and mouse state, on a focused window of a
// virtual X server of the suite's own driven by xdotool: on the shared one, another test's window
// could take the focus or the pointer between a press and its read.
namespace {

using gameinput::InputField;
using gameinput::InputType;

class RealDevices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display = std::make_unique<dwg::test::PrivateDisplay>();
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
        }
    }
    static void TearDownTestSuite() {
        SDL_Quit();
        display.reset();
    }

    void SetUp() override {
        // A small window with the pointer moved over it before each action.
        window = SDL_CreateWindow("input test", 490, 370, 140, 100, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_RaiseWindow(window);
        SDL_PumpEvents();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        xid = std::to_string(info.info.x11.window);
        SDL_GetWindowPosition(window, &x, &y);
    }

    void TearDown() override {
        // Nothing stays held for the suite's next test, whatever this one did.
        dwg::test::run_program({"xdotool", "keyup", "a", "Alt_L", "Return", "mouseup", "1"});
        SDL_DestroyWindow(window);
    }

    // Focuses the window, points at it and runs the xdotool actions until `seen` holds. Focus is given
    // explicitly and a lost one retried: the server has no window manager to give it.
    bool drive(const std::vector<std::string>& actions, const std::function<bool()>& seen) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const bool focused = xdotool({"windowraise", xid, "mousemove", std::to_string(x + 50), std::to_string(y + 50),
                                          "windowfocus", "--sync", xid}) &&
                                 pump_until([this] {
                                     return SDL_GetKeyboardFocus() == window && SDL_GetMouseFocus() == window;
                                 });
            if (focused && xdotool(actions) && pump_until(seen)) {
                return true;
            }
        }
        return false;
    }

    static bool xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        const auto sent = dwg::test::run_program(arguments);
        EXPECT_TRUE(sent.exited && sent.status == 0) << sent.err;
        return sent.exited && sent.status == 0;
    }

    // Takes SDL's events in until `seen` holds, for two seconds at most.
    static bool pump_until(const std::function<bool()>& seen) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            SDL_Event event;
            SDL_WaitEventTimeout(&event, 10);
            if (seen()) {
                return true;
            }
        }
        return false;
    }

    static std::unique_ptr<dwg::test::PrivateDisplay> display;
    SDL_Window* window = nullptr;
    std::string xid;
    int x = 0;
    int y = 0;
};
std::unique_ptr<dwg::test::PrivateDisplay> RealDevices::display;

// SDL's relative-mouse switch as the pump sees it, with failures on request; the keyboard focus is the
// X server's, unless a row takes it away.
struct RelativeSwitch {
    bool relative = false;
    int answer = 0;
    bool hide_focus = false;
    std::vector<bool> switches; // each call, in order
    std::vector<int> cursor;    // each cursor call, in order
};
RelativeSwitch relative_switch;

gameinput::detail::RelativeMouseCalls recording_switch() {
    gameinput::detail::RelativeMouseCalls calls;
    calls.keyboard_focus = [] { return relative_switch.hide_focus ? nullptr : SDL_GetKeyboardFocus(); };
    calls.get_relative_mode = [] { return relative_switch.relative ? SDL_TRUE : SDL_FALSE; };
    calls.set_relative_mode = [](SDL_bool enabled) {
        relative_switch.switches.push_back(enabled == SDL_TRUE);
        if (relative_switch.answer == 0) {
            relative_switch.relative = enabled == SDL_TRUE;
        } else {
            SDL_SetError("forced");
        }
        return relative_switch.answer;
    };
    calls.show_cursor = [](int toggle) {
        relative_switch.cursor.push_back(toggle);
        return toggle;
    };
    return calls;
}

struct SettingsHooks : gameinput::UiHooks {
    bool is_context_capturing_input() override { return capturing; }
    double get_mouse_sensitivity() override { return sensitivity; }
    bool has_mouse_sensitivity_option() override { return option; }
    bool get_cursor_visible() override { return cursor_visible; }

    bool capturing = false;
    double sensitivity = 100.0;
    bool option = true;
    bool cursor_visible = true;
};

bool key_down(SDL_Scancode scancode) {
    return SDL_GetKeyboardState(nullptr)[scancode] != 0;
}

// One test, so that two windows of this program never take the focus from each other.
TEST_F(RealDevices, KeysModifiersAndMouseButtonsReadSdlsState) {
    const InputField a{InputType::Key, SDL_SCANCODE_A};
    const InputField enter{InputType::Key, SDL_SCANCODE_RETURN};
    ASSERT_TRUE(drive({"keydown", "a"}, [] { return key_down(SDL_SCANCODE_A); }));
    gameinput::poll_inputs();
    EXPECT_TRUE(gameinput::get_input_digital(0, a));
    EXPECT_FALSE(gameinput::get_input_digital(0, enter));

    ASSERT_TRUE(drive({"keyup", "a"}, [] { return !key_down(SDL_SCANCODE_A); }));
    EXPECT_FALSE(gameinput::get_input_digital(0, a)); // SDL keeps its array current between polls

    ASSERT_TRUE(drive({"keydown", "Return"}, [] { return key_down(SDL_SCANCODE_RETURN); }));
    gameinput::poll_inputs();
    EXPECT_TRUE(gameinput::get_input_digital(0, enter));
    ASSERT_TRUE(drive({"keydown", "Alt_L"}, [] { return (SDL_GetModState() & KMOD_LALT) != 0; }));
    gameinput::poll_inputs(); // the modifiers are taken at the poll
    EXPECT_FALSE(gameinput::get_input_digital(0, enter));
    EXPECT_TRUE(gameinput::should_override_keystate(SDL_SCANCODE_RETURN, SDL_GetModState()));
    ASSERT_TRUE(drive({"keyup", "Alt_L"}, [] { return (SDL_GetModState() & KMOD_ALT) == 0; }));
    gameinput::poll_inputs();
    EXPECT_TRUE(gameinput::get_input_digital(0, enter));
    ASSERT_TRUE(drive({"keyup", "Return"}, [] { return !key_down(SDL_SCANCODE_RETURN); }));

    const InputField left{InputType::MouseButton, SDL_BUTTON_LEFT};
    const InputField right{InputType::MouseButton, SDL_BUTTON_RIGHT};
    auto left_down = [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0; };
    // A press that went to another window on an earlier attempt is let go first.
    ASSERT_TRUE(drive({"mouseup", "1", "mousedown", "1"}, left_down));
    EXPECT_TRUE(gameinput::get_input_digital(0, left));
    EXPECT_EQ(gameinput::get_input_analog(0, left), 1.0f);
    EXPECT_FALSE(gameinput::get_input_digital(0, right));
    ASSERT_TRUE(drive({"mouseup", "1"}, [&] { return !left_down(); }));
    EXPECT_FALSE(gameinput::get_input_digital(0, left));

    // Relative mouse mode, in the same test so that this program's windows never compete for focus.
    auto hooks = std::make_shared<SettingsHooks>();
    gameinput::set_ui_hooks(hooks);
    gameinput::detail::set_relative_mouse_calls(recording_switch());
    ASSERT_TRUE(drive({"getwindowfocus"}, [this] { return SDL_GetKeyboardFocus() == window; }));
    // wanted: whether relative mode is wanted this pass; the switch may fail to follow.
    auto pass = [&](const std::string& name, bool wanted, bool expect_relative, std::vector<bool> expect_switches) {
        SCOPED_TRACE(name);
        relative_switch.switches.clear();
        relative_switch.cursor.clear();
        gameinput::handle_events();
        EXPECT_EQ(relative_switch.relative, expect_relative);
        EXPECT_EQ(relative_switch.switches, expect_switches);
        // The cursor is hidden while relative mode is wanted, else it follows the UI.
        EXPECT_EQ(relative_switch.cursor, std::vector<int>{wanted || !hooks->cursor_visible ? 0 : 1});
    };
    pass("no game yet", false, false, {});
    recomp::game_status = static_cast<int32_t>(recomp::GameStatus::Running);
    pass("a started game with focus", true, true, {true});
    pass("no change, no call", true, true, {});
    hooks->capturing = true;
    pass("a menu has the input", false, false, {false});
    hooks->capturing = false;
    hooks->sensitivity = 0.0;
    pass("sensitivity 0", false, false, {});
    hooks->sensitivity = std::nan("");
    pass("a sensitivity that is not a number", true, true, {true});
    hooks->option = false;
    hooks->cursor_visible = false;
    pass("no sensitivity option", false, false, {false});
    hooks->option = true;
    hooks->cursor_visible = true;
    relative_switch.hide_focus = true;
    pass("no keyboard focus", false, false, {});
    relative_switch.hide_focus = false;

    // Failures are printed once per run of failures, and the switch is retried every pass.
    relative_switch.answer = -1;
    testing::internal::CaptureStderr();
    pass("first failure", true, false, {true});
    pass("second failure", true, false, {true});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Raw mouse capture failed: forced\n");
    relative_switch.answer = 0;
    pass("success", true, true, {true});
    relative_switch.answer = -1;
    hooks->capturing = true;
    testing::internal::CaptureStderr();
    pass("a new failure after a success", false, true, {false});
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Raw mouse capture failed: forced\n");

    recomp::game_status = 0;
    gameinput::detail::set_relative_mouse_calls({});
    gameinput::set_ui_hooks(nullptr);
}

} // namespace

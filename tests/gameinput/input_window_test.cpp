#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "gameinput/controllers.hpp"
#include "test_support/run_program.hpp"

// Last: the X11 headers behind it define macros (None, Bool, Status) that other headers use as names.
#include <SDL2/SDL_syswm.h>

// The poll and the reads with SDL's own keyboard, modifier and mouse state, on a focused window of a
// virtual X server driven by xdotool.
namespace {

using gameinput::InputField;
using gameinput::InputType;

class RealDevices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
        }
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        // A place on xvfb-run's 640 by 480 screen away from other components' test windows, so the
        // pointer is over this one.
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
        // Nothing stays held on the shared X server, whatever the test did.
        dwg::test::run_program({"xdotool", "keyup", "a", "Alt_L", "Return", "mouseup", "1"});
        SDL_DestroyWindow(window);
    }

    // Focuses the window, points at it and runs the xdotool actions until `seen` holds. Other tests
    // may open windows on the same X server at once, so focus is given explicitly and lost focus retried.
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

    SDL_Window* window = nullptr;
    std::string xid;
    int x = 0;
    int y = 0;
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
}

} // namespace

// The game window on the virtual X server: SDL's hints and subsystems, the window's title, size,
// place and flags, and a video driver that cannot start (in a child, whose SDL starts afresh).

#include "app_shell/gfx_callbacks.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/window_loss.hpp"
#include "vorezadi/render_hooks.hpp"

#include <test_support/bounded_wait.hpp>
#include <test_support/child_process.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Status, ...) would break the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace window_gpu_test {

std::vector<std::string> hint_changes;

void record_hint(void* name, const char*, const char*, const char* value) {
    hint_changes.push_back(std::string(static_cast<const char*>(name)) + "=" + (value != nullptr ? value : "(null)"));
}

TEST(GameWindow, HintsInOrderThenSubsystemsThenTheWindowTheRendererAdopts) {
    static const char* const hints[] = {SDL_HINT_WINDOWS_DPI_AWARENESS, SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH,
                                        SDL_HINT_MOUSE_RELATIVE_MODE_WARP, SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE};
    for (const char* hint : hints) {
        SDL_AddHintCallback(hint, record_hint, const_cast<char*>(hint));
    }
    hint_changes.clear(); // each callback hears the current value when it is added

    ASSERT_EQ(dwg::app::create_gfx(), nullptr);
    EXPECT_EQ(hint_changes, (std::vector<std::string>{"SDL_WINDOWS_DPI_AWARENESS=permonitorv2",
                                                      "SDL_MOUSE_FOCUS_CLICKTHROUGH=1",
                                                      "SDL_MOUSE_RELATIVE_MODE_WARP=0",
                                                      "SDL_MOUSE_RELATIVE_SYSTEM_SCALE=0"}));
    const Uint32 wanted = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER;
    EXPECT_EQ(SDL_WasInit(wanted), wanted);

    SDL_Window* window = dwg::app::create_window(nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(dwg::app::window, window);
    EXPECT_EQ(vorezadi::window, window) << "the UI builds its state on the game window";
    EXPECT_EQ(dwg::app::game_window_id.load(), SDL_GetWindowID(window));
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Starmoor Recompiled 0.3.176");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 900);
    const Uint32 flags = SDL_GetWindowFlags(window);
    for (const Uint32 flag : {SDL_WINDOW_RESIZABLE, SDL_WINDOW_ALLOW_HIGHDPI, SDL_WINDOW_VULKAN}) {
        SCOPED_TRACE(flag);
        EXPECT_NE(flags & flag, 0u);
    }
    // Centred on its display (the virtual screen is smaller than the window).
    SDL_Rect bounds{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds), 0) << SDL_GetError();
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, bounds.x + (bounds.w - 1600) / 2);
    EXPECT_EQ(y, bounds.y + (bounds.h - 900) / 2);

    const dazaredovir::gfx_callbacks_t table = dwg::app::gfx_callbacks();
    EXPECT_EQ(table.create_gfx, &dwg::app::create_gfx);
    EXPECT_EQ(table.create_window, &dwg::app::create_window);
    EXPECT_EQ(table.update_gfx, &dwg::app::update_gfx);

    SDL_DestroyWindow(window);
    dwg::app::window = nullptr;
    vorezadi::window = nullptr;
    SDL_Quit();
}

TEST(GameWindow, AVideoDriverThatCannotStartEndsTheStartWithSdlsReason) {
    const auto child = dwg::test::run_in_child([] {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        try {
            dwg::app::create_gfx();
            std::printf("started\n");
        } catch (const std::runtime_error& error) {
            std::printf("%s\n", error.what());
        }
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.out.rfind("Failed to initialize SDL video/input: ", 0), 0u) << child.out;
    EXPECT_NE(child.out.find("no-such-driver"), std::string::npos) << "SDL's reason names the driver: " << child.out;
}

// Where SDL can start only a driver that shows no window, the start names the display it could not
// open (in children, whose SDL starts afresh): the user's own choice of such a driver is refused at
// once, and so is an environment that names no display.
TEST(GameWindow, AStartThatCanShowNoWindowNamesTheDisplay) {
    struct Case {
        const char* name;
        const char* driver;  // SDL_VIDEODRIVER, or null for SDL's own choice
        const char* display; // DISPLAY, or null for none
        std::string message;
    };
    const Case cases[] = {
        {"a driver without windows chosen", "offscreen", ":4321",
         "Failed to initialize SDL video/input: cannot open the display \":4321\" (DISPLAY): no video driver can show "
         "a window there (SDL settled on \"offscreen\")"},
        {"no display named", nullptr, nullptr,
         "Failed to initialize SDL video/input: no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is "
         "set"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto child = dwg::test::run_in_child([&] {
            unsetenv("WAYLAND_DISPLAY");
            test.driver != nullptr ? setenv("SDL_VIDEODRIVER", test.driver, 1) : unsetenv("SDL_VIDEODRIVER");
            test.display != nullptr ? setenv("DISPLAY", test.display, 1) : unsetenv("DISPLAY");
            try {
                dwg::app::create_gfx();
                std::printf("started on %s\n", SDL_GetCurrentVideoDriver());
            } catch (const std::runtime_error& error) {
                std::printf("%s\n", error.what());
            }
            std::printf("video %s\n", SDL_WasInit(SDL_INIT_VIDEO) != 0 ? "running" : "stopped");
            std::fflush(stdout);
        });
        ASSERT_TRUE(child.exited) << child.err;
        EXPECT_EQ(child.out, test.message + "\nvideo stopped\n") << child.err;
    }
}

// A display whose server is still starting when the program starts (launched a moment before, not
// yet accepting clients) is waited for: the game window opens on it through X11 rather than the
// start settling on a driver that shows no window.
TEST(GameWindow, ADisplayStillStartingIsWaitedFor) {
    const auto child = dwg::test::run_in_child([] {
        // A display number no other server holds, taken from this process's id.
        int number = 2000 + getpid() % 20000;
        while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
        const std::string display = ":" + std::to_string(number);
        const pid_t server = fork();
        if (server == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        // No wait for the server's readiness: the program starts as it comes up.
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        std::string outcome;
        try {
            dwg::app::create_gfx();
            dwg::app::create_window(nullptr);
            outcome = std::string("window on ") + SDL_GetCurrentVideoDriver();
        } catch (const std::runtime_error& error) {
            outcome = error.what();
        }
        dwg::app::release_window();
        SDL_Quit();
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        std::printf("%s\n", outcome.c_str());
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.out, "window on x11\n") << child.err;
}

// The window destroyed by another X client, as `xdotool windowclose` or a window manager's kill
// does (in a child, whose SDL and Xlib start afresh): its loss is noticed from the X server's
// DestroyNotify, and the errors of requests that still name it, up to SDL's own destruction of it
// before SDL_Quit, are printed instead of ending the process.
TEST(GameWindow, AWindowDestroyedFromOutsideIsNoticedAndItsErrorsDoNotEndTheProcess) {
    const auto child = dwg::test::run_in_child([] {
        dwg::app::create_gfx();
        SDL_Window* window = dwg::app::create_window(nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
            throw std::runtime_error("the game window is not an X11 window");
        }
        std::printf("lost before %d\n", dwg::app::window_lost() ? 1 : 0);
        Display* other = XOpenDisplay(nullptr);
        if (other == nullptr) {
            throw std::runtime_error("the X server cannot be reached");
        }
        XDestroyWindow(other, info.info.x11.window);
        XCloseDisplay(other);
        dwg::test::wait_until(
            [] {
                SDL_PumpEvents();
                return dwg::app::window_lost();
            },
            "the game window's loss", std::chrono::milliseconds(1));
        // The system window events were taken by the watch, not queued for the program.
        std::printf("system events queued %d\n", SDL_HasEvent(SDL_SYSWMEVENT) == SDL_TRUE ? 1 : 0);
        // A request that names the gone window fails at the server.
        SDL_SetWindowTitle(window, "gone");
        SDL_PumpEvents();
        dwg::app::release_window();
        std::printf("window %s\n", dwg::app::window == nullptr && vorezadi::window == nullptr ? "forgotten" : "kept");
        SDL_Quit();
        std::printf("quit\n");
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "lost before 0\nsystem events queued 0\nwindow forgotten\nquit\n") << child.err;
    EXPECT_NE(child.err.find("X error (not fatal): BadWindow (invalid Window parameter)"), std::string::npos)
        << child.err;
    EXPECT_EQ(child.err.find("X Error of failed request"), std::string::npos) << child.err;
}

} // namespace window_gpu_test

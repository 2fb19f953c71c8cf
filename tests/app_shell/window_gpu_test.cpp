// The game window on the virtual X server: SDL's hints and subsystems, the window's title, size,
// place and flags, and a video driver that cannot start (in a child, whose SDL starts afresh).

#include "app_shell/gfx_callbacks.hpp"
#include "app_shell/shell_state.hpp"
#include "vorezadi/render_hooks.hpp"

#include <test_support/child_process.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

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

} // namespace window_gpu_test

#include "re64/app/application_window.hpp"

#include "fake_listener.hpp"
#include "test_support/child_process.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using RE64::ApplicationWindow;

TEST(ApplicationWindow, OwnWindowIsCentredOnTheDesktop) {
    struct Case {
        int width, height, x, y;
    };
    const Case cases[] = {
        {1024, 600, -128, -60}, {1920, 1080, 320, 180}, {1280, 720, 0, 0},
        {1281, 721, 0, 0},      {1279, 719, 0, 0},      {640, 480, -320, -120},
        {3840, 2160, 1280, 720}, {1283, 725, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        int x = 7;
        int y = 7;
        ApplicationWindow::centredPosition(c.width, c.height, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(ApplicationWindow, StartsEmpty) {
    ApplicationWindow window;
    EXPECT_EQ(window.window, nullptr);
    EXPECT_EQ(window.sdlWindow, nullptr);
    EXPECT_EQ(window.listener, nullptr);
    EXPECT_EQ(window.getRefreshRate(), 0u);
    EXPECT_FALSE(window.fullScreen);
    EXPECT_EQ(window.lastPositionX, 2147483647);
    EXPECT_EQ(window.lastPositionY, 2147483647);
    EXPECT_EQ(window.previousFilter, nullptr);
    EXPECT_FALSE(window.filterInstalled);
}

TEST(ApplicationWindow, VideoThatCannotStartLeavesNoWindow) {
    dwg::test::ChildResult result = dwg::test::run_in_child([] {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        re64_test::FakeListener listener(true);
        ApplicationWindow window;
        window.setup("RE64", &listener);
        std::printf("window=%d sdlWindow=%d listener=%d\n", window.window != nullptr, window.sdlWindow != nullptr,
                    window.listener != nullptr);
        // Nothing to filter for, so nothing is installed.
        window.sdlCheckFilterInstallation();
        std::printf("installed=%d\n", window.filterInstalled ? 1 : 0);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string prefix = "Failed to init SDL2 video: ";
    ASSERT_EQ(result.out.rfind(prefix, 0), 0u) << result.out;
    size_t lineEnd = result.out.find('\n');
    EXPECT_GT(lineEnd, prefix.size()); // SDL's reason follows
    EXPECT_EQ(result.out.substr(lineEnd + 1), "window=0 sdlWindow=0 listener=0\ninstalled=0\n");
}

TEST(ApplicationWindow, FailuresWithoutAWindowArePrintedAndKeepTheRate) {
    ApplicationWindow window;
    window.refreshRate = 77;
    testing::internal::CaptureStderr();
    window.detectRefreshRate();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window.getRefreshRate(), 77u);
    EXPECT_EQ(errors.rfind("SDL_GetWindowDisplayIndex failed. Error: ", 0), 0u) << errors;
    EXPECT_EQ(errors.substr(errors.size() - 2), ".\n");
}

TEST(ApplicationWindow, ListenerThatDoesNotWantTheFilterIsNotAsked) {
    re64_test::FakeListener listener(false);
    ApplicationWindow window;
    window.setup(static_cast<SDL_Window*>(nullptr), &listener, 0);
    window.sdlCheckFilterInstallation();
    EXPECT_FALSE(window.filterInstalled);
    EXPECT_EQ(window.sdlWindow, nullptr);
    // Without SDL video the fallback finds nothing either.
    re64_test::FakeListener wanting(true);
    ApplicationWindow other;
    other.setup(static_cast<SDL_Window*>(nullptr), &wanting, 0);
    EXPECT_EQ(other.sdlWindow, nullptr);
    other.sdlCheckFilterInstallation();
    EXPECT_FALSE(other.filterInstalled);
}

} // namespace

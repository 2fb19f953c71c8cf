#include "re64/app/application_window.hpp"

#include "fake_listener.hpp"
#include "test_support/child_process.hpp"
#include "test_support/run_program.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Last: the X11 headers behind it define macros (None, Bool, Status) that other headers use as names.
#include <SDL2/SDL_syswm.h>

// Runs under a virtual X server with SDL's x11 video driver.
namespace {

using RE64::ApplicationWindow;
using re64_test::FakeListener;
using re64_test::userEvent;

// The host's own filter: records the user codes it sees and drops code 2.
struct HostFilter {
    std::mutex mutex;
    std::vector<int> codes; // guarded by mutex

    static int filter(void* userdata, SDL_Event* event) {
        auto* self = static_cast<HostFilter*>(userdata);
        if (event->type != SDL_USEREVENT) {
            return 1;
        }
        std::lock_guard lock(self->mutex);
        self->codes.push_back(event->user.code);
        return event->user.code == 2 ? 0 : 1;
    }
    std::vector<int> seen() {
        std::lock_guard lock(mutex);
        return codes;
    }
};

std::vector<int> queuedUserCodes() {
    SDL_PumpEvents();
    std::vector<int> codes;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT) == 1) {
        codes.push_back(event.user.code);
    }
    return codes;
}

std::vector<int> userCodes(const std::vector<SDL_Event>& events) {
    std::vector<int> codes;
    for (const SDL_Event& event : events) {
        if (event.type == SDL_USEREVENT) {
            codes.push_back(event.user.code);
        }
    }
    return codes;
}

// Pushes user event `code`, which the listener and the host's filter have each seen once, and which
// ends up in the queue.
void expectKeptAndSeenOnce(FakeListener& listener, HostFilter& hostFilter, int code) {
    SDL_Event event = userEvent(code);
    EXPECT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_EQ(userCodes(listener.events()), std::vector<int>{code});
    EXPECT_EQ(hostFilter.seen(), std::vector<int>{code});
    EXPECT_EQ(queuedUserCodes(), std::vector<int>{code});
}

// Comes first: its child starts SDL video itself, from a process that has not touched SDL.
TEST(ApplicationWindowOpen, OwnWindowStartsVideoItself) {
    dwg::test::ChildResult result = dwg::test::run_in_child([] {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        FakeListener listener(false);
        ApplicationWindow window;
        window.setup("RE64", &listener);
        std::printf("opened=%d same=%d listener=%d\n", window.window != nullptr, window.window == window.sdlWindow,
                    window.listener == &listener);
        if (window.window != nullptr) {
            SDL_DestroyWindow(window.window);
        }
        SDL_VideoQuit();
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "opened=1 same=1 listener=1\n");
}

class ApplicationWindowX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        first = SDL_CreateWindow("first", 0, 0, 64, 64, 0);
        ASSERT_NE(first, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_DestroyWindow(first);
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_EQ(SDL_GetWindowID(first), 1u);
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        for (SDL_Window* window : created) {
            SDL_DestroyWindow(window);
        }
    }
    SDL_Window* hostWindow(int x = 100, int y = 80, int width = 320, int height = 240) {
        SDL_Window* window = SDL_CreateWindow("host", x, y, width, height, SDL_WINDOW_SHOWN);
        EXPECT_NE(window, nullptr) << SDL_GetError();
        created.push_back(window);
        return window;
    }

    static SDL_Window* first;
    std::vector<SDL_Window*> created;
};

SDL_Window* ApplicationWindowX11::first = nullptr;

TEST_F(ApplicationWindowX11, OpenedWindowHasTheTitleSizeAndFlagsAskedFor) {
    FakeListener listener(false);
    ApplicationWindow window;
    window.setup("RE64", &listener);
    ASSERT_NE(window.window, nullptr);
    created.push_back(window.window);
    EXPECT_EQ(window.sdlWindow, window.window);
    EXPECT_EQ(window.listener, &listener);
    EXPECT_STREQ(SDL_GetWindowTitle(window.window), "RE64");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window.window, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(SDL_GetWindowFlags(window.window) & 0x10000020u, 0x10000020u);

    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    int expectedX = 0;
    int expectedY = 0;
    ApplicationWindow::centredPosition(desktop.w, desktop.h, expectedX, expectedY);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window.window, &x, &y);
    EXPECT_EQ(x, expectedX);
    EXPECT_EQ(y, expectedY);
}

TEST_F(ApplicationWindowX11, AdoptedOnAnotherThreadTheWindowServesEverything) {
    SDL_Window* host = hostWindow();
    HostFilter hostFilter;
    SDL_SetEventFilter(&HostFilter::filter, &hostFilter);
    FakeListener listener(true);
    ApplicationWindow window;
    bool firstMove = false;
    bool secondMove = true;
    // The renderer sets up on its own thread while this one keeps pumping events.
    std::thread renderer([&] {
        window.setup(host, &listener, 12345);
        window.detectRefreshRate();
        window.sdlCheckFilterInstallation();
        firstMove = window.detectWindowMoved();
        secondMove = window.detectWindowMoved();
    });
    renderer.join();

    EXPECT_EQ(window.window, host);
    EXPECT_EQ(window.sdlWindow, host);
    EXPECT_TRUE(window.filterInstalled);
    EXPECT_TRUE(firstMove);
    EXPECT_FALSE(secondMove);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(host, &x, &y);
    EXPECT_EQ(window.lastPositionX, x);
    EXPECT_EQ(window.lastPositionY, y);
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(host), &mode), 0);
    EXPECT_EQ(window.getRefreshRate(), uint32_t(mode.refresh_rate));

    expectKeptAndSeenOnce(listener, hostFilter, 3);
}

TEST_F(ApplicationWindowX11, WithoutAWindowAListenerThatFiltersGetsWindowOne) {
    FakeListener wanting(true);
    ApplicationWindow window;
    window.setup(static_cast<SDL_Window*>(nullptr), &wanting, 0);
    EXPECT_EQ(window.window, nullptr);
    EXPECT_EQ(window.sdlWindow, first);
    window.sdlCheckFilterInstallation();
    EXPECT_TRUE(window.filterInstalled);

    FakeListener notWanting(false);
    ApplicationWindow other;
    other.setup(static_cast<SDL_Window*>(nullptr), &notWanting, 0);
    EXPECT_EQ(other.sdlWindow, nullptr);
}

TEST_F(ApplicationWindowX11, FullScreenSwitchesOnlyWhenTheStateChanges) {
    SDL_Window* host = hostWindow();
    FakeListener listener(false);
    ApplicationWindow window;
    window.setup(host, &listener, 0);
    constexpr uint32_t desktopFullScreen = 0x1001;

    window.setFullScreen(true);
    EXPECT_TRUE(window.fullScreen);
    EXPECT_EQ(SDL_GetWindowFlags(host) & desktopFullScreen, desktopFullScreen);

    // Someone else leaves full screen; asking for the state already recorded does nothing.
    ASSERT_EQ(SDL_SetWindowFullscreen(host, 0), 0);
    window.setFullScreen(true);
    EXPECT_EQ(SDL_GetWindowFlags(host) & desktopFullScreen, 0u);

    window.setFullScreen(false);
    EXPECT_FALSE(window.fullScreen);
    ASSERT_EQ(SDL_SetWindowFullscreen(host, desktopFullScreen), 0);
    window.setFullScreen(false);
    EXPECT_EQ(SDL_GetWindowFlags(host) & desktopFullScreen, desktopFullScreen);
    window.setFullScreen(true); // recorded false -> switches, with the desktop flag
    EXPECT_EQ(SDL_GetWindowFlags(host) & desktopFullScreen, desktopFullScreen);
    window.setFullScreen(false);
    EXPECT_EQ(SDL_GetWindowFlags(host) & desktopFullScreen, 0u);
    window.makeResizable();
}

TEST_F(ApplicationWindowX11, MovesAreNoticedOnce) {
    SDL_Window* host = hostWindow(40, 30);
    FakeListener listener(false);
    ApplicationWindow window;
    window.setup(host, &listener, 0);
    EXPECT_TRUE(window.detectWindowMoved());
    EXPECT_FALSE(window.detectWindowMoved());
    EXPECT_FALSE(window.detectWindowMoved());

    SDL_SetWindowPosition(host, 140, 90);
    SDL_PumpEvents();
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(host, &x, &y);
    EXPECT_EQ(x, 140);
    EXPECT_EQ(y, 90);
    EXPECT_TRUE(window.detectWindowMoved());
    EXPECT_EQ(window.lastPositionX, 140);
    EXPECT_EQ(window.lastPositionY, 90);
    EXPECT_FALSE(window.detectWindowMoved());
}

TEST_F(ApplicationWindowX11, FilterIsInstalledOnceAndOnlyWhenWanted) {
    SDL_Window* host = hostWindow();
    HostFilter hostFilter;
    SDL_SetEventFilter(&HostFilter::filter, &hostFilter);

    FakeListener listener(false);
    ApplicationWindow window;
    window.setup(host, &listener, 0);
    window.sdlCheckFilterInstallation();
    EXPECT_FALSE(window.filterInstalled);
    SDL_EventFilter current = nullptr;
    void* userdata = nullptr;
    ASSERT_TRUE(SDL_GetEventFilter(&current, &userdata));
    EXPECT_EQ(current, &HostFilter::filter);

    listener.wantsFilter = true;
    window.sdlCheckFilterInstallation();
    EXPECT_TRUE(window.filterInstalled);
    ASSERT_TRUE(SDL_GetEventFilter(&current, &userdata));
    EXPECT_EQ(current, &ApplicationWindow::sdlEventFilter);
    EXPECT_EQ(window.previousFilter, &HostFilter::filter);
    EXPECT_EQ(window.previousFilterUserdata, &hostFilter);

    // Installing again would discard what is queued; a second check leaves the queue alone.
    SDL_Event event = userEvent(5);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    int questions = listener.filterQuestions.load();
    window.sdlCheckFilterInstallation();
    EXPECT_GE(listener.filterQuestions.load(), questions);
    EXPECT_EQ(queuedUserCodes(), std::vector<int>{5});
}

TEST_F(ApplicationWindowX11, ListenerFirstThenTheHostsFilterThenKept) {
    struct Case {
        const char* name;
        bool hostFilter;
        int code;
        int pushResult;
        bool reachesHost;
        bool queued;
    };
    const Case cases[] = {
        {"consumed by the listener", true, 1, 0, false, false},
        {"dropped by the host", true, 2, 0, true, false},
        {"kept by the host", true, 3, 1, true, true},
        {"consumed, no host filter", false, 1, 0, false, false},
        {"no host filter", false, 2, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_SetEventFilter(nullptr, nullptr);
        HostFilter hostFilter;
        if (c.hostFilter) {
            SDL_SetEventFilter(&HostFilter::filter, &hostFilter);
        }
        FakeListener listener(true);
        listener.consumedCode = 1;
        ApplicationWindow window;
        window.setup(first, &listener, 0);
        window.sdlCheckFilterInstallation();

        SDL_Event event = userEvent(c.code);
        EXPECT_EQ(SDL_PushEvent(&event), c.pushResult);
        EXPECT_EQ(userCodes(listener.events()), std::vector<int>{c.code});
        EXPECT_EQ(hostFilter.seen(), c.reachesHost ? std::vector<int>{c.code} : std::vector<int>{});
        EXPECT_EQ(queuedUserCodes(), c.queued ? std::vector<int>{c.code} : std::vector<int>{});
    }
}

TEST_F(ApplicationWindowX11, AGoneWindowOnlyForwards) {
    HostFilter hostFilter;
    SDL_SetEventFilter(&HostFilter::filter, &hostFilter);
    FakeListener listener(true);
    listener.consumedCode = 3;
    {
        ApplicationWindow window;
        window.setup(first, &listener, 0);
        window.sdlCheckFilterInstallation();
        SDL_Event event = userEvent(3);
        EXPECT_EQ(SDL_PushEvent(&event), 0);
    }
    expectKeptAndSeenOnce(listener, hostFilter, 3);
}

TEST_F(ApplicationWindowX11, ARealKeyPressReachesTheListener) {
    SDL_Window* host = hostWindow(200, 150, 200, 160);
    FakeListener listener(true);
    ApplicationWindow window;
    window.setup(host, &listener, 0);
    window.sdlCheckFilterInstallation();
    ASSERT_TRUE(window.filterInstalled);
    SDL_RaiseWindow(host);
    SDL_PumpEvents();

    // Other tests may open windows on the same X server at the same time, so the keyboard focus is
    // given to this window explicitly, besides the pointer that is moved onto it.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(host, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    std::string xid = std::to_string(info.info.x11.window);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(host, &x, &y);

    auto sawF5 = [&] {
        for (const SDL_Event& event : listener.events()) {
            if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_F5) {
                return true;
            }
        }
        return false;
    };
    for (int attempt = 0; attempt < 3 && !sawF5(); ++attempt) {
        auto sent = dwg::test::run_program({"xdotool", "mousemove", std::to_string(x + 50), std::to_string(y + 50),
                                            "windowfocus", "--sync", xid, "key", "F5"});
        ASSERT_TRUE(sent.exited && sent.status == 0) << sent.err;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!sawF5() && std::chrono::steady_clock::now() < deadline) {
            SDL_Event event;
            SDL_WaitEventTimeout(&event, 20);
        }
    }
    EXPECT_TRUE(sawF5());
}

} // namespace

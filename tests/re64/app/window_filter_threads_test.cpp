#include "re64/app/application_window.hpp"

#include "fake_listener.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// The filter runs on whichever thread pumps events. Destroying the window while another thread
// pushes and pumps must neither touch the dead window nor cut the host's filter off. SDL's dummy
// video driver: no display is needed (the ThreadSanitizer pass has none).
namespace {

using RE64::ApplicationWindow;
using re64_test::FakeListener;
using re64_test::userEvent;

std::atomic<int> hostSeen{0};

int countingHostFilter(void*, SDL_Event* event) {
    if (event->type == SDL_USEREVENT) {
        hostSeen.fetch_add(1);
    }
    return 1;
}

TEST(ApplicationWindowThreads, DestroyingTheWindowWhileEventsFlow) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* host = SDL_CreateWindow("host", 0, 0, 64, 64, 0);
    ASSERT_NE(host, nullptr) << SDL_GetError();
    SDL_SetEventFilter(&countingHostFilter, nullptr);

    auto listener = std::make_unique<FakeListener>(true);
    auto window = std::make_unique<ApplicationWindow>();
    window->setup(host, listener.get(), 0);
    window->sdlCheckFilterInstallation();
    ASSERT_TRUE(window->filterInstalled);

    // Events flow before, during and after the window goes.
    constexpr int Before = 1000;
    constexpr int After = 1000;
    std::atomic<int> pushed{0};
    std::atomic<bool> destroyed{false};
    std::thread pumping([&] {
        int afterDestruction = 0;
        for (int i = 0; afterDestruction < After; ++i) {
            if (destroyed.load()) {
                ++afterDestruction;
            }
            SDL_Event event = userEvent(i);
            if (SDL_PushEvent(&event) == 1) {
                pushed.fetch_add(1);
            }
            if (i % 64 == 0) {
                SDL_PumpEvents();
                SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            }
        }
    });
    while (pushed.load() < Before) {
        std::this_thread::yield();
    }
    window.reset();
    size_t seenByListener = listener->count();
    listener.reset();
    destroyed = true;
    pumping.join();

    // The host's filter saw every event; the listener none of the last ones.
    EXPECT_EQ(hostSeen.load(), pushed.load());
    EXPECT_GE(seenByListener, size_t(Before));
    EXPECT_LE(seenByListener, size_t(pushed.load() - After));

    SDL_SetEventFilter(nullptr, nullptr);
    SDL_DestroyWindow(host);
    SDL_Quit();
}

} // namespace

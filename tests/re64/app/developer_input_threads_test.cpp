#include "application_fixture.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

// Developer keys arrive on the thread that pushes events while the graphics thread updates the
// screen and the configuration, and finally ends the renderer. SDL's dummy video driver: the
// ThreadSanitizer pass has no display.
namespace {

using namespace re64_test;
using RE64::Application;

std::atomic<int> hostKeys{0}; // key-downs the host's filter saw

int countingHostKeys(void*, SDL_Event* event) {
    if (event->type == SDL_KEYDOWN) {
        hostKeys.fetch_add(1);
    }
    return 1;
}

SDL_Event keyDown(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    return event;
}

// Pushes F1 to F4 in turn and counts, per key, how many a filter consumed and how many were queued.
// Written by the pushing thread only; read once it has finished a phase (published by an atomic).
struct Pusher {
    int consumed[4] = {};
    int kept = 0;
    int next = 0;

    void pushOne() {
        const int key = next++ % 4;
        SDL_Event event = keyDown(SDL_Scancode(SDL_SCANCODE_F1 + key));
        if (SDL_PushEvent(&event) == 1) {
            ++kept;
        } else {
            ++consumed[key];
        }
        if (next % 32 == 0) {
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        }
    }
    int consumedTotal() const { return consumed[0] + consumed[1] + consumed[2] + consumed[3]; }
};

TEST(ApplicationDeveloperInputThreads, KeysWhileTheRendererRunsAndEnds) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("host", 0, 0, 64, 64, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SetEventFilter(&countingHostKeys, nullptr);

    auto log = std::make_shared<CallLog>();
    rhi::RecordingInterfaceReport report;
    ConsoleImage console;
    auto components = recordingComponents(log, report);
    std::shared_ptr<RecordingComponents::Seen> seen = components->seen;
    auto app = std::make_unique<Application>(console.core(window), quietConfiguration(), std::move(components));
    app->userConfig.developerMode = true;
    captureOutput([&] { ASSERT_EQ(app->setup(0), Application::SetupResult::Success); });
    app->updateScreen();
    ASSERT_TRUE(app->appWindow->filterInstalled);

    // Phase 1: keys against a running renderer, which keeps taking VI updates and configurations.
    // Phase 2: keys while the renderer ends. Phase 3: keys after end returned.
    constexpr int Rounds = 400;
    Pusher phases[3];
    std::atomic<int> phase{1};
    std::atomic<int> finished{0};
    std::thread pushing([&] {
        for (int p = 1; p <= 3; ++p) {
            while (phase.load() < p) {
                std::this_thread::yield();
            }
            for (int i = 0; i < Rounds; ++i) {
                phases[p - 1].pushOne();
            }
            finished = p;
        }
    });
    while (finished.load() < 1) {
        // The host writes the configuration record before it publishes it.
        app->userConfig.developerMode = true;
        app->updateUserConfig(false);
        app->updateScreen();
    }
    const Pusher& running = phases[0];
    EXPECT_EQ(running.kept, 0);
    // Every consumed key flipped its switch once; every second F1 opened an inspector.
    EXPECT_EQ(app->workloadQueue->developerFlag().load(), running.consumed[1] % 2 == 1);
    EXPECT_EQ(app->presentQueue->presentFromRAM().load(), running.consumed[2] % 2 == 1);
    EXPECT_EQ(app->textureCache->replacementMapEnabled().load(), running.consumed[3] % 2 == 0);
    {
        std::lock_guard lock(seen->inspectorMutex);
        EXPECT_EQ(seen->inspectorCreations.size(), size_t(running.consumed[0] + 1) / 2);
    }

    phase = 2;
    app->end();
    while (finished.load() < 2) {
        std::this_thread::yield();
    }
    phase = 3;
    pushing.join();

    // During end each key went to one side; after it every key reached the host.
    EXPECT_EQ(phases[1].kept + phases[1].consumedTotal(), Rounds);
    EXPECT_EQ(phases[2].kept, Rounds);
    EXPECT_EQ(hostKeys.load(), phases[1].kept + phases[2].kept);

    app.reset();
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace

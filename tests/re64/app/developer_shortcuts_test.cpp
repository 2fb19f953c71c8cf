#include "application_fixture.hpp"

#include "test_support/files.hpp"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

// The renderer application's event filter and developer shortcuts under a virtual X server (SDL's
// x11 driver). Events are pushed with SDL_PushEvent, which runs the filters on the pushing thread.
// The application runs on the recording driver, with recording doubles for the queues, the texture
// cache and the inspector.
namespace {

using namespace re64_test;
using RE64::Application;

// The host's own filter, installed before the renderer's: records every key-down and user event it
// is handed and keeps them all.
struct HostFilter {
    std::mutex mutex;
    std::vector<int> keys;  // key-down scancodes; guarded by mutex
    std::vector<int> codes; // user event codes; guarded by mutex

    static int filter(void* userdata, SDL_Event* event) {
        auto* self = static_cast<HostFilter*>(userdata);
        std::lock_guard lock(self->mutex);
        if (event->type == SDL_KEYDOWN) {
            self->keys.push_back(event->key.keysym.scancode);
        } else if (event->type == SDL_USEREVENT) {
            self->codes.push_back(event->user.code);
        }
        return 1;
    }
    std::vector<int> seenKeys() {
        std::lock_guard lock(mutex);
        return keys;
    }
    std::vector<int> seenCodes() {
        std::lock_guard lock(mutex);
        return codes;
    }
};

SDL_Event keyDown(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return event;
}

SDL_Event userEvent(int code) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = code;
    return event;
}

// 1 when the event was queued (no filter dropped it), 0 when a filter consumed it.
int push(SDL_Event event) {
    int result = SDL_PushEvent(&event);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return result;
}

class DeveloperShortcuts : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_Quit();
    }

    void SetUp() override {
        window = SDL_CreateWindow("host", 0, 0, 64, 64, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SetEventFilter(&HostFilter::filter, &host);
        installLoggingHooks(log);
    }

    void TearDown() override {
        app.reset();
        removeHooks();
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_DestroyWindow(window);
    }

    void start(bool developerMode) {
        auto components = recordingComponents(log, report);
        seen = components->seen;
        RE64::ApplicationConfiguration configuration = quietConfiguration();
        configuration.appPath = temp.path() / "re64";
        app = std::make_unique<Application>(console.core(window), configuration, std::move(components));
        app->userConfig.developerMode = developerMode;
        Application::SetupResult result = Application::SetupResult::RendererInitFailure;
        Captured captured = captureOutput([&] { result = app->setup(0); });
        ASSERT_EQ(result, Application::SetupResult::Success) << captured.err;
    }

    SDL_EventFilter currentFilter() {
        SDL_EventFilter filter = nullptr;
        void* userdata = nullptr;
        SDL_GetEventFilter(&filter, &userdata);
        return filter;
    }

    size_t inspectorEvents() {
        std::lock_guard lock(seen->inspectorMutex);
        return seen->inspectorEvents.size();
    }

    std::vector<std::string> inspectorLines() {
        std::vector<std::string> lines;
        for (const std::string& line : log->lines()) {
            if (line.rfind("inspector.", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

public:
    bool workloadFlag() { return app->workloadQueue->developerFlag().load(); }
    bool presentFlag() { return app->presentQueue->presentFromRAM().load(); }
    bool textureFlag() { return app->textureCache->replacementMapEnabled().load(); }

protected:

    HostFilter host;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingComponents::Seen> seen;
    rhi::RecordingInterfaceReport report;
    dwg::test::TempFolder temp{"re64-shortcuts"};
    ConsoleImage console;
    SDL_Window* window = nullptr;
    std::unique_ptr<Application> app;
};

TEST_F(DeveloperShortcuts, TheFirstVIUpdateInstallsTheFilterInFrontOfTheHosts) {
    start(true);
    EXPECT_EQ(currentFilter(), &HostFilter::filter);
    app->updateScreen();
    EXPECT_EQ(currentFilter(), &RE64::ApplicationWindow::sdlEventFilter);
    EXPECT_EQ(app->appWindow->previousFilter, &HostFilter::filter);
    EXPECT_EQ(app->appWindow->previousFilterUserdata, &host);
    app->updateScreen();
    EXPECT_TRUE(app->appWindow->filterInstalled);

    // Other keys and other events go on to the host.
    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F5)), 1);
    EXPECT_EQ(push(userEvent(7)), 1);
    EXPECT_EQ(host.seenKeys(), std::vector<int>{SDL_SCANCODE_F5});
    EXPECT_EQ(host.seenCodes(), std::vector<int>{7});
}

TEST_F(DeveloperShortcuts, F2ToF4FlipTheirSwitchesAndAreConsumed) {
    struct Case {
        const char* name;
        SDL_Scancode key;
        std::function<bool(DeveloperShortcuts&)> flag;
        bool initially;
    };
    const Case cases[] = {
        {"F2: the workload queue's developer flag", SDL_SCANCODE_F2, &DeveloperShortcuts::workloadFlag, false},
        {"F3: the present queue's presentFromRAM", SDL_SCANCODE_F3, &DeveloperShortcuts::presentFlag, false},
        {"F4: the texture map's replacement switch", SDL_SCANCODE_F4, &DeveloperShortcuts::textureFlag, true},
    };
    start(true);
    app->updateScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before[] = {workloadFlag(), presentFlag(), textureFlag()};
        EXPECT_EQ(c.flag(*this), c.initially);
        EXPECT_EQ(push(keyDown(c.key)), 0);
        EXPECT_EQ(c.flag(*this), !c.initially);
        // Key repeats are not looked at: the next key-down flips back.
        EXPECT_EQ(push(keyDown(c.key)), 0);
        EXPECT_EQ(c.flag(*this), c.initially);
        EXPECT_EQ((std::vector<bool>{workloadFlag(), presentFlag(), textureFlag()}),
                  (std::vector<bool>{before[0], before[1], before[2]}));
    }
    EXPECT_EQ(host.seenKeys(), std::vector<int>{});
    EXPECT_TRUE(inspectorLines().empty());
}

TEST_F(DeveloperShortcuts, F1OpensAndClosesTheInspectorWithItsLayoutFileEachTime) {
    start(true);
    app->updateScreen();
    const std::string iniLine = "inspector.setIniPath " + (temp.path() / "re64" / "re64-imgui.ini").string();

    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_EQ(inspectorLines(), (std::vector<std::string>{"inspector.create", iniLine}));
    EXPECT_TRUE(app->inspectorOpened.load());
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        EXPECT_NE(app->presentQueue->inspector(), nullptr);
    }
    {
        std::lock_guard lock(seen->inspectorMutex);
        ASSERT_EQ(seen->inspectorCreations.size(), 1u);
        const auto& made = seen->inspectorCreations[0];
        EXPECT_EQ(made.device, app->device.get());
        EXPECT_EQ(made.swapChain, app->swapChain.get());
        EXPECT_EQ(made.graphicsAPI, RE64::UserConfiguration::GraphicsAPI::Vulkan);
        EXPECT_EQ(made.window, window);
    }

    app->inspectorOpened = false;
    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_EQ(inspectorLines(), (std::vector<std::string>{"inspector.create", iniLine, "inspector.destroy"}));
    EXPECT_FALSE(app->inspectorOpened.load());
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        EXPECT_EQ(app->presentQueue->inspector(), nullptr);
    }

    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_EQ(inspectorLines(), (std::vector<std::string>{"inspector.create", iniLine, "inspector.destroy",
                                                          "inspector.create", iniLine}));
    EXPECT_TRUE(app->inspectorOpened.load());
    EXPECT_EQ(host.seenKeys(), std::vector<int>{});
}

TEST_F(DeveloperShortcuts, AnInspectorThatCannotBeMadeIsReportedAndTheKeyGoesOn) {
    start(true);
    app->updateScreen();
    log->throwAt("inspector.create", "no overlay here");
    int pushed = -1;
    Captured captured = captureOutput([&] { pushed = push(keyDown(SDL_SCANCODE_F1)); });
    EXPECT_EQ(pushed, 1);
    EXPECT_EQ(captured.err, "Developer input failed: no overlay here\n");
    EXPECT_EQ(host.seenKeys(), std::vector<int>{SDL_SCANCODE_F1});
    EXPECT_FALSE(app->inspectorOpened.load());
    {
        std::lock_guard lock(app->presentQueue->inspectorMutex());
        EXPECT_EQ(app->presentQueue->inspector(), nullptr);
    }
    // The next key is handled as usual.
    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_TRUE(app->inspectorOpened.load());
}

TEST_F(DeveloperShortcuts, WithoutADataFolderTheInspectorGetsNoLayoutFile) {
    auto components = recordingComponents(log, report);
    seen = components->seen;
    app = std::make_unique<Application>(console.core(window), quietConfiguration(), std::move(components));
    app->userConfig.developerMode = true;
    captureOutput([&] { ASSERT_EQ(app->setup(0), Application::SetupResult::Success); });
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    EXPECT_EQ(inspectorLines(), std::vector<std::string>{"inspector.create"});
}

TEST_F(DeveloperShortcuts, TheInspectorSeesEventsFirstUnlessAFileDialogIsOpen) {
    start(true);
    app->updateScreen();
    ASSERT_EQ(push(keyDown(SDL_SCANCODE_F1)), 0);
    ASSERT_EQ(inspectorEvents(), 0u);

    // Not wanted by the overlay: on to the host.
    EXPECT_EQ(push(userEvent(1)), 1);
    EXPECT_EQ(inspectorEvents(), 1u);
    // Wanted: consumed, and a wanted key is no shortcut.
    seen->inspectorWantsInput = true;
    EXPECT_EQ(push(userEvent(2)), 0);
    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F2)), 0);
    EXPECT_EQ(inspectorEvents(), 3u);
    EXPECT_FALSE(workloadFlag());
    EXPECT_EQ(host.seenCodes(), std::vector<int>{1});

    // A file dialog is open: the overlay gets nothing, the keys still act.
    seen->fileDialogOpen = true;
    EXPECT_EQ(push(userEvent(3)), 1);
    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F2)), 0);
    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F1)), 0);
    EXPECT_EQ(inspectorEvents(), 3u);
    EXPECT_TRUE(workloadFlag());
    EXPECT_EQ(inspectorLines().back(), "inspector.destroy");
    EXPECT_EQ(host.seenCodes(), (std::vector<int>{1, 3}));
    std::lock_guard lock(seen->inspectorMutex);
    const std::vector<uint32_t> types = {seen->inspectorEvents[0].eventType, seen->inspectorEvents[1].eventType,
                                         seen->inspectorEvents[2].eventType};
    EXPECT_EQ(types, (std::vector<uint32_t>{SDL_USEREVENT, SDL_USEREVENT, SDL_KEYDOWN}));
}

TEST_F(DeveloperShortcuts, DeveloperModeOffFromTheStartInstallsNothing) {
    start(false);
    app->updateScreen();
    EXPECT_FALSE(app->appWindow->filterInstalled);
    EXPECT_EQ(currentFilter(), &HostFilter::filter);
    const SDL_Scancode keys[] = {SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4};
    for (SDL_Scancode key : keys) {
        EXPECT_EQ(push(keyDown(key)), 1);
    }
    EXPECT_EQ(host.seenKeys(), (std::vector<int>{SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4}));
    EXPECT_FALSE(workloadFlag());
    EXPECT_FALSE(presentFlag());
    EXPECT_TRUE(textureFlag());
    EXPECT_TRUE(inspectorLines().empty());
}

TEST_F(DeveloperShortcuts, SwitchedOffLaterTheFilterStaysButTheInspectorIsOutOfReach) {
    start(true);
    app->updateScreen();
    ASSERT_EQ(push(keyDown(SDL_SCANCODE_F1)), 0);
    seen->inspectorWantsInput = true;

    app->userConfig.developerMode = false;
    app->updateScreen();
    EXPECT_TRUE(app->appWindow->filterInstalled);
    EXPECT_EQ(currentFilter(), &RE64::ApplicationWindow::sdlEventFilter);

    EXPECT_EQ(push(userEvent(4)), 1);
    EXPECT_EQ(inspectorEvents(), 0u);
    int pushed = -1;
    Captured captured = captureOutput([&] { pushed = push(keyDown(SDL_SCANCODE_F1)); });
    EXPECT_EQ(pushed, 0);
    EXPECT_EQ(captured.out, "Inspector is not available: developer mode is not enabled in the configuration.\n");
    // The open inspector stays open; the other shortcuts still act.
    EXPECT_EQ(inspectorLines().back(), "inspector.setIniPath " + (temp.path() / "re64" / "re64-imgui.ini").string());
    EXPECT_EQ(push(keyDown(SDL_SCANCODE_F3)), 0);
    EXPECT_TRUE(presentFlag());
    EXPECT_EQ(host.seenCodes(), std::vector<int>{4});

    // A configuration update publishes the mode as well.
    app->userConfig.developerMode = true;
    app->updateUserConfig(false);
    EXPECT_EQ(push(userEvent(5)), 0);
    EXPECT_EQ(inspectorEvents(), 1u);
}

TEST_F(DeveloperShortcuts, AfterEndEveryEventGoesToTheHost) {
    start(true);
    app->updateScreen();
    ASSERT_EQ(push(keyDown(SDL_SCANCODE_F1)), 0);
    seen->inspectorWantsInput = true;
    app->end();
    const size_t lines = log->size();

    const SDL_Scancode keys[] = {SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4};
    for (SDL_Scancode key : keys) {
        EXPECT_EQ(push(keyDown(key)), 1);
    }
    EXPECT_EQ(push(userEvent(6)), 1);
    EXPECT_EQ(host.seenKeys(), (std::vector<int>{SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4}));
    EXPECT_EQ(host.seenCodes(), std::vector<int>{6});
    EXPECT_EQ(log->size(), lines);
    EXPECT_EQ(inspectorEvents(), 0u);

    // Called directly, the shortcuts find nothing to act on.
    for (auto shortcut : {Application::DeveloperShortcut::Inspector, Application::DeveloperShortcut::WorkloadFlag,
                          Application::DeveloperShortcut::PresentFlag, Application::DeveloperShortcut::TextureFlag}) {
        app->processDeveloperShortcut(shortcut);
    }
    EXPECT_EQ(log->size(), lines);
}

} // namespace

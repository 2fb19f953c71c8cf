#include "application_fixture.hpp"
#include "configuration_records.hpp"
#include "re64/app/configuration_file.hpp"
#include "re64/common/user_paths.hpp"

#include "re64/hle/interpreter.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/textures/texture_cache.hpp"
#include "recording/recording_interface.hpp"
#include "test_support/files.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// The renderer application on the recording driver, with recording doubles for its components.
namespace {

using namespace re64_test;
using RE64::Application;
using RE64::UserConfiguration;
using SetupResult = Application::SetupResult;

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Set-up from the window to the end, for a device without sample locations, no HDR, one sample,
// eight threads and 1 GiB of video memory.
const std::vector<std::string> SetupFromDeviceOn = {
    "hook.init",
    "uploader0.create",
    "uploader1.create",
    "uploader2.create",
    "uploader3.create",
    "uploader4.create",
    "uploader5.create",
    "worker Framebuffer Graphics.create DIRECT",
    "worker Texture Direct.create DIRECT",
    "worker Texture Copy.create COPY",
    "worker Workload Graphics.create DIRECT",
    "worker Present Graphics.create DIRECT",
    "swapChain.create",
    "pattern 1",
    "shaderLibrary.create hdr=0 resolve=1",
    "shaderLibrary.setupCommonShaders",
    "shaderLibrary.setupMultisamplingShaders 1",
    "rasterShaderCache.create 4 6",
    "rasterShaderCache.setup 1",
    "textureCache.create 2",
    "textureCache.setReplacementPoolMaxSize 715827882",
    "workloadQueue.create",
    "presentQueue.create",
    "renderTargetManager.create",
    "renderTargetManager.setMultisampling 1",
    "renderTargetManager.setUsesHDR 0",
    "workloadQueue.setup",
    "presentQueue.setup",
    "state.setup",
    "state.setRDPGBI",
};

const std::vector<std::string> FullEnd = {
    "state.destroy",
    "presentQueue.requestShutdown",
    "workloadQueue.requestShutdown",
    "presentQueue.waitForShutdown",
    "workloadQueue.waitForShutdown",
    "presentQueue.destroy",
    "workloadQueue.destroy",
    "hook.deinit",
    "uploader0.destroy",
    "uploader1.destroy",
    "uploader2.destroy",
    "uploader3.destroy",
    "uploader4.destroy",
    "uploader5.destroy",
    "renderTargetManager.destroy",
    "rasterShaderCache.destroy",
    "textureCache.destroy",
    "worker Framebuffer Graphics.destroy",
    "worker Texture Direct.destroy",
    "worker Texture Copy.destroy",
    "swapChain.destroy",
    "worker Workload Graphics.destroy",
    "worker Present Graphics.destroy",
    "shaderLibrary.destroy",
    "device.destroy",
    "interface.destroy",
    "fileDialogs.finish",
};

class ApplicationTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL's headless video: windows exist, but none can present.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("host", 0, 0, 64, 64, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        report.devices[0].capabilities.preferHDR = false;
        installLoggingHooks(log);
    }

    void TearDown() override {
        removeHooks();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // An application over the recording driver of `report`, eight threads available.
    std::unique_ptr<Application> make(const RE64::ApplicationConfiguration& configuration = quietConfiguration()) {
        auto components = std::make_unique<RecordingComponents>(log, [this](SDL_Window*) {
            return std::unique_ptr<rhi::RenderInterface>(std::make_unique<rhi::RecordingInterface>(report));
        });
        seen = components->seen;
        auto app = std::make_unique<Application>(console.core(window), configuration, std::move(components));
        app->threadsAvailable = 8;
        return app;
    }

    Captured setup(Application& app, SetupResult expected) {
        SetupResult result = SetupResult::Success;
        Captured captured = captureOutput([&] { result = app.setup(0); });
        EXPECT_EQ(result, expected) << captured.err;
        return captured;
    }

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingComponents::Seen> seen;
    rhi::RecordingInterfaceReport report;
    ConsoleImage console;
    SDL_Window* window = nullptr;
};

TEST_F(ApplicationTest, SetsUpAndEndsInOrder) {
    dwg::test::TempFolder temp("re64-app");
    RE64::ApplicationConfiguration configuration = quietConfiguration();
    configuration.appPath = temp.path() / "re64";
    auto app = make(configuration);
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "re64"));

    Captured captured = setup(*app, SetupResult::Success);
    const std::vector<std::string> expectedSetup =
        concat({"fileDialogs.initialize", "state.create", "interface.create", "device.create \"\"",
                "device.setPipelineCachePath " + (temp.path() / "re64" / "vulkan_pipeline_cache_v1.bin").string()},
               SetupFromDeviceOn);
    EXPECT_EQ(log->lines(), expectedSetup);
    EXPECT_EQ(splitLines(captured.out), (std::vector<std::string>{"Device Name: Recording device",
                                                                  "Device Vendor: 0x1234", "Driver Version: 0x1"}));
    EXPECT_EQ(splitLines(captured.err),
              (std::vector<std::string>{"RE64_GRAPHICS backend=Vulkan device=\"Recording device\" driver=0x1"}));
    EXPECT_EQ(app->chosenGraphicsAPI, UserConfiguration::GraphicsAPI::Vulkan);
    EXPECT_TRUE(app->initHookCalled);

    // The frame state sits over the host's memory and interrupt register, and drives the interpreter.
    EXPECT_EQ(seen->rdram, console.rdram.data());
    EXPECT_EQ(seen->miInterruptRegister, &console.miInterrupt);
    EXPECT_EQ(seen->checkInterrupts, &ConsoleImage::checkInterrupts);
    ASSERT_NE(app->interpreter, nullptr);
    EXPECT_EQ(app->interpreter->sink, app->state->state());
    ASSERT_NE(app->appWindow, nullptr);
    EXPECT_EQ(app->appWindow->window, window);
    EXPECT_EQ(app->appWindow->listener, app.get());

    // Uploaders 0 to 2 go to the frame state, 3 to 5 to the workload queue.
    const RE64::WorkloadQueueWiring& workload = seen->workloadWiring;
    EXPECT_EQ(workload.device, app->device.get());
    EXPECT_EQ(workload.workloadGraphicsWorker, app->workloadGraphicsWorker.get());
    EXPECT_EQ(workload.presentGraphicsWorker, app->presentGraphicsWorker.get());
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(workload.bufferUploaders[i], app->bufferUploaders[3 + i].get());
        EXPECT_EQ(seen->stateWiring.bufferUploaders[i], app->bufferUploaders[i].get());
    }
    EXPECT_EQ(workload.presentQueue, app->presentQueue.get());
    EXPECT_EQ(workload.sharedQueueResources, app->sharedQueueResources.get());
    EXPECT_EQ(workload.rasterShaderCache, app->rasterShaderCache.get());
    EXPECT_EQ(workload.textureCache, app->textureCache.get());
    EXPECT_EQ(workload.shaderLibrary, app->shaderLibrary.get());
    EXPECT_EQ(workload.graphicsAPI, UserConfiguration::GraphicsAPI::Vulkan);

    const RE64::PresentQueueWiring& present = seen->presentWiring;
    EXPECT_EQ(present.appWindow, app->appWindow.get());
    EXPECT_EQ(present.device, app->device.get());
    EXPECT_EQ(present.swapChain, app->swapChain.get());
    EXPECT_EQ(present.presentGraphicsWorker, app->presentGraphicsWorker.get());
    EXPECT_EQ(present.workloadQueue, app->workloadQueue.get());
    EXPECT_EQ(present.sharedQueueResources, app->sharedQueueResources.get());
    EXPECT_EQ(present.shaderLibrary, app->shaderLibrary.get());
    EXPECT_EQ(present.graphicsAPI, UserConfiguration::GraphicsAPI::Vulkan);

    const RE64::FrameStateWiring& state = seen->stateWiring;
    EXPECT_EQ(state.application, app.get());
    EXPECT_EQ(state.appWindow, app->appWindow.get());
    EXPECT_EQ(state.interpreter, app->interpreter.get());
    EXPECT_EQ(state.device, app->device.get());
    EXPECT_EQ(state.swapChain, app->swapChain.get());
    EXPECT_EQ(state.framebufferGraphicsWorker, app->framebufferGraphicsWorker.get());
    EXPECT_EQ(state.shaderLibrary, app->shaderLibrary.get());
    EXPECT_EQ(state.workloadQueue, app->workloadQueue.get());
    EXPECT_EQ(state.presentQueue, app->presentQueue.get());
    EXPECT_EQ(state.sharedQueueResources, app->sharedQueueResources.get());
    EXPECT_EQ(state.rasterShaderCache, app->rasterShaderCache.get());
    EXPECT_EQ(state.textureCache, app->textureCache.get());
    EXPECT_EQ(state.emulatorConfig, &app->emulatorConfig);
    EXPECT_EQ(state.enhancementConfig, &app->enhancementConfig);
    EXPECT_EQ(state.userConfig, &app->userConfig);
    EXPECT_EQ(state.displayListApiTimer, &app->displayListApiTimer);
    EXPECT_EQ(state.updateScreenApiTimer, &app->updateScreenApiTimer);
    EXPECT_EQ(state.graphicsAPI, UserConfiguration::GraphicsAPI::Vulkan);

    // Texture workers in the cache's order: direct, copy, workload, framebuffer.
    EXPECT_EQ(seen->textureCacheWorkers,
              (std::vector<RE64::RenderWorkerComponent*>{app->textureDirectWorker.get(), app->textureCopyWorker.get(),
                                                         app->workloadGraphicsWorker.get(),
                                                         app->framebufferGraphicsWorker.get()}));
    EXPECT_EQ(seen->textureCacheShaderLibrary, app->shaderLibrary.get());
    EXPECT_EQ(seen->rasterShaderLibrary, app->shaderLibrary.get());
    EXPECT_EQ(seen->rasterShaderFormat, rhi::RenderShaderFormat::SPIRV);

    const size_t setupLines = log->size();
    app->end();
    EXPECT_EQ(log->linesFrom(setupLines), FullEnd);
    EXPECT_TRUE(app->ended);
    EXPECT_EQ(app->device, nullptr);
    EXPECT_EQ(app->renderInterface, nullptr);

    // A second end and the destruction do nothing more; the window and interpreter go last.
    app->end();
    app.reset();
    EXPECT_EQ(log->size(), setupLines + FullEnd.size());
}

TEST_F(ApplicationTest, SharedResourcesStartWithTheApplicationsRecords) {
    auto app = make();
    app->userConfig.refreshRateTarget = 144;
    app->userConfig.developerMode = true;
    app->emulatorConfig.renderToRAM = false;
    app->enhancementConfig.presentationMode = RE64::PresentationMode::PresentEarly;
    report.devices[0].window.width = 800;
    report.devices[0].window.height = 600;
    setup(*app, SetupResult::Success);

    RE64::SharedQueueResources& shared = *app->sharedQueueResources;
    std::lock_guard lock(shared.configurationMutex);
    EXPECT_EQ(shared.userConfig, app->userConfig);
    EXPECT_TRUE(shared.userConfigChanged);
    EXPECT_FALSE(shared.discardFramebuffers);
    EXPECT_FALSE(shared.configurationApplied);
    EXPECT_FALSE(shared.emulatorConfig.renderToRAM);
    EXPECT_EQ(shared.enhancementConfig.presentationMode, RE64::PresentationMode::PresentEarly);
    EXPECT_EQ(shared.swapChainWidth, app->swapChain->getWidth());
    EXPECT_EQ(shared.swapChainHeight, app->swapChain->getHeight());
    EXPECT_EQ(shared.swapChainSizeChanged, app->swapChain->getWidth() != 0 || app->swapChain->getHeight() != 0);
    EXPECT_EQ(shared.displayRate, app->appWindow->getRefreshRate());
    EXPECT_NE(shared.framebufferManager, nullptr);
    EXPECT_TRUE(app->usesWindowMessageFilter());
}

TEST_F(ApplicationTest, ConfigurationUpdatesPublishUnderTheMutex) {
    auto app = make();
    EXPECT_THROW(app->updateUserConfig(true), std::logic_error);
    EXPECT_THROW(app->updateEnhancementConfig(), std::logic_error);
    EXPECT_FALSE(app->usesWindowMessageFilter());
    setup(*app, SetupResult::Success);
    RE64::SharedQueueResources& shared = *app->sharedQueueResources;
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.userConfigChanged = false;
        shared.configurationApplied = true;
    }

    struct Case {
        bool discard;
        int32_t downsample;
    };
    for (const Case& c : {Case{true, 2}, Case{false, 3}}) {
        SCOPED_TRACE(c.discard);
        app->userConfig.downsampleMultiplier = c.downsample;
        app->updateUserConfig(c.discard);
        std::lock_guard lock(shared.configurationMutex);
        EXPECT_EQ(shared.userConfig.downsampleMultiplier, c.downsample);
        EXPECT_TRUE(shared.userConfigChanged);
        EXPECT_EQ(shared.discardFramebuffers, c.discard);
        EXPECT_FALSE(shared.configurationApplied);
        shared.userConfigChanged = false;
        shared.configurationApplied = true;
    }

    app->enhancementConfig.scaleLOD = true;
    app->emulatorConfig.copyWithGPU = false;
    app->updateEnhancementConfig();
    {
        std::lock_guard lock(shared.configurationMutex);
        EXPECT_TRUE(shared.enhancementConfig.scaleLOD);
        EXPECT_TRUE(shared.emulatorConfig.copyWithGPU);
    }
    app->updateEmulatorConfig();
    std::lock_guard lock(shared.configurationMutex);
    EXPECT_FALSE(shared.emulatorConfig.copyWithGPU);
}

TEST_F(ApplicationTest, FullScreenGoesToTheWindow) {
    auto app = make();
    EXPECT_THROW(app->setFullScreen(true), std::logic_error);
    setup(*app, SetupResult::Success);
    app->setFullScreen(true);
    EXPECT_TRUE(app->appWindow->fullScreen);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    app->setFullScreen(false);
    EXPECT_FALSE(app->appWindow->fullScreen);
}

// The host's default factory makes the renderer's own frame state; set-up then stops, with its
// reason, at the first thing this build or this window does not have, and ends what it made.
TEST_F(ApplicationTest, ProductionFactoryStopsAfterTheFrameStateWithItsReason) {
    Application app(console.core(window), quietConfiguration());
    Application::SetupResult result = SetupResult::Success;
    Captured captured = captureOutput([&] { result = app.setup(0); });
    EXPECT_NE(result, SetupResult::Success);
    const std::vector<std::string> lines = splitLines(captured.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(captured.err.find("frame state"), std::string::npos) << captured.err;
    EXPECT_TRUE(app.ended);
    EXPECT_EQ(app.state, nullptr);
}

// The production frame state component: a real frame state over the host's memory and register.
TEST(ProductionFrameState, IsTheRenderersOwnStateOverTheHostsMemory) {
    static int checks = 0;
    checks = 0;
    ConsoleImage console;
    uint32_t mi = 0;
    std::unique_ptr<RE64::FrameStateComponent> component =
        RE64::makeProductionComponents()->createFrameState(console.rdram.data(), &mi, [] { ++checks; });
    ASSERT_NE(component, nullptr);
    RE64::State* state = component->state();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->rdram, console.rdram.data());
    ASSERT_NE(state->rsp, nullptr);
    ASSERT_NE(state->rdp, nullptr);
    component->dpInterrupt();
    component->spInterrupt();
    EXPECT_EQ(mi, 0x21u);
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(component->prepareNextWorkload(false)) << "the first workload is the queue's own";
    state->configurationSaveRequested = true;
    EXPECT_TRUE(component->pendingConfigurationSave());
    component->clearPendingConfigurationSave();
    EXPECT_FALSE(state->configurationSaveRequested);
    state->lastWorkloadId = 4;
    state->lastPresentId = 6;
    EXPECT_EQ(component->lastWorkloadId(), 4u);
    EXPECT_EQ(component->lastPresentId(), 6u);
    EXPECT_FALSE(component->paused());
    state->debuggerInspector.paused = true;
    EXPECT_TRUE(component->paused());

    // The screen operations are the state's own: without a present queue they refuse.
    EXPECT_THROW(component->updateScreen(RE64::VI{}, false, nullptr, 0), std::logic_error);
    EXPECT_FALSE(component->cpuFramebufferPending());
    component->completeCpuFramebuffer(0x1000, nullptr, 0);
    state->cpuFramebufferPending = true;
    EXPECT_TRUE(component->cpuFramebufferPending());
    state->cpuFramebufferPending = false;

    // A task keeps its flag and forgets the refresh rate the previous one asked for.
    state->refreshRate = 30;
    component->beginTask(false);
    EXPECT_FALSE(state->taskIsFrame);
    EXPECT_EQ(state->refreshRate, RE64::State::NoRefreshRate);
    component->beginTask(true);
    EXPECT_TRUE(state->taskIsFrame);
}

// Its set-up hands the state the renderer's own objects and makes the state's GPU objects on them.
TEST(ProductionFrameState, SetUpMakesTheStatesGpuObjectsOnTheRenderersOwn) {
    ConsoleImage console;
    std::unique_ptr<RE64::ApplicationComponents> components = RE64::makeProductionComponents();
    std::unique_ptr<RE64::FrameStateComponent> component =
        components->createFrameState(console.rdram.data(), &console.miInterrupt, nullptr);
    RE64::State* state = component->state();
    EXPECT_NE(state->renderTargetManager, nullptr) << "made with the state";

    RE64::UserConfiguration userConfig;
    RE64::FrameStateWiring wiring;
    wiring.userConfig = &userConfig;
    EXPECT_THROW(component->setup(wiring), std::invalid_argument) << "no device and no shader library";
    EXPECT_THROW(component->setRDPGBI(), std::logic_error) << "no interpreter was set up";

    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device = renderInterface.createDevice("");
    auto library = components->createShaderLibrary(false, false);
    library->setupCommonShaders(&renderInterface, device.get());
    auto worker = components->createRenderWorker(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    RE64::Interpreter interpreter;
    interpreter.setup(state);
    wiring.device = device.get();
    wiring.shaderLibrary = library.get();
    try {
        component->setup(wiring);
        ADD_FAILURE() << "set-up without the framebuffer worker";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The frame state needs the renderer's own \"Framebuffer Graphics\" worker");
    }
    wiring.framebufferGraphicsWorker = worker.get();
    wiring.interpreter = &interpreter;
    component->setup(wiring);
    EXPECT_EQ(state->external.device, device.get());
    EXPECT_EQ(state->external.shaderLibrary, library->shaderLibrary());
    EXPECT_EQ(state->external.framebufferGraphicsWorker, worker->renderWorker());
    EXPECT_NE(state->framebufferRenderer, nullptr);
    EXPECT_NE(state->renderFramebufferManager, nullptr);
    EXPECT_EQ(state->renderTargetManager->multisampling.sampleCount, 1u);
    component->setRDPGBI();
    component.reset();
}

// With the renderer's own texture cache the state uploads through it, evicts through it and asks
// it for replacements, through its own texture manager; a stand-in cache leaves all three empty.
// Each set-up comes with a new cache, so the manager forgets what it uploaded before.
TEST(ProductionFrameState, SetUpWiresTheTextureManagerToTheRenderersOwnCache) {
    ConsoleImage console;
    std::unique_ptr<RE64::ApplicationComponents> components = RE64::makeProductionComponents();
    std::unique_ptr<RE64::FrameStateComponent> component =
        components->createFrameState(console.rdram.data(), &console.miInterrupt, nullptr);
    RE64::State* state = component->state();
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device = renderInterface.createDevice("");
    auto library = components->createShaderLibrary(false, false);
    library->setupCommonShaders(&renderInterface, device.get());
    auto direct = components->createRenderWorker(device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    auto copy = components->createRenderWorker(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    auto framebuffer =
        components->createRenderWorker(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    auto textures =
        components->createTextureCache(direct.get(), copy.get(), framebuffer.get(), framebuffer.get(), 1, library.get());
    RE64::TextureCache* cache = textures->textureCache();
    RE64::Interpreter interpreter;
    interpreter.setup(state);
    RE64::UserConfiguration userConfig;
    RE64::FrameStateWiring wiring;
    wiring.userConfig = &userConfig;
    wiring.device = device.get();
    wiring.shaderLibrary = library.get();
    wiring.framebufferGraphicsWorker = framebuffer.get();
    wiring.interpreter = &interpreter;
    wiring.textureCache = textures.get();

    component->setup(wiring);
    EXPECT_EQ(state->external.textureCache, static_cast<RE64::TextureLookup*>(cache));
    EXPECT_EQ(state->textureManager, &state->ownedTextureManager);
    EXPECT_EQ(state->textureCacheSync, static_cast<RE64::TextureCacheSync*>(cache));
    EXPECT_EQ(state->replacementTextureCache, cache);
    EXPECT_EQ(state->rdp->replacementLookup, static_cast<RE64::ReplacementLookup*>(cache));
    state->textureManager->uploadEmpty(*state, state->external.textureCache, 1, 4, 4, 0x5151);
    EXPECT_EQ(state->ownedTextureManager.uploadedCount(), 1u);
    cache->waitForGPUUploads();

    component->setup(wiring);
    EXPECT_EQ(state->ownedTextureManager.uploadedCount(), 0u);

    RecordingTextureCache standIn(std::make_shared<CallLog>());
    wiring.textureCache = &standIn;
    component->setup(wiring);
    EXPECT_EQ(state->external.textureCache, nullptr);
    EXPECT_EQ(state->textureManager, nullptr);
    EXPECT_EQ(state->textureCacheSync, nullptr);
    EXPECT_EQ(state->replacementTextureCache, nullptr);
    EXPECT_EQ(state->rdp->replacementLookup, nullptr);
    component.reset();
}

TEST_F(ApplicationTest, UnsupportedGraphicsApisReturnTwo) {
    using API = UserConfiguration::GraphicsAPI;
    struct Case {
        API api;
        const char* message;
    };
    const Case cases[] = {
        {API::D3D12, "D3D12 is not supported on this platform. Please select a different Graphics API."},
        {API::Metal, "Metal is not supported on this platform. Please select a different Graphics API."},
        {static_cast<API>(7), "Unknown Graphics API specified in configuration."},
        {static_cast<API>(-1), "Unknown Graphics API specified in configuration."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.api));
        const size_t before = log->size();
        auto app = make();
        app->userConfig.graphicsAPI = c.api;
        Captured captured = setup(*app, SetupResult::InvalidGraphicsAPI);
        EXPECT_EQ(splitLines(captured.err), std::vector<std::string>{c.message});
        EXPECT_EQ(log->linesFrom(before), (std::vector<std::string>{"fileDialogs.initialize", "state.create"}));
        // The interpreter, the state and the window stay until the application goes.
        EXPECT_NE(app->interpreter, nullptr);
        EXPECT_NE(app->state, nullptr);
        EXPECT_NE(app->appWindow, nullptr);
        EXPECT_FALSE(app->ended);
        app.reset();
        EXPECT_EQ(log->linesFrom(before),
                  (std::vector<std::string>{"fileDialogs.initialize", "state.create", "state.destroy",
                                            "fileDialogs.finish"}));
    }
}

TEST_F(ApplicationTest, AutomaticAndVulkanProceed) {
    for (UserConfiguration::GraphicsAPI api : {UserConfiguration::GraphicsAPI::Automatic, UserConfiguration::GraphicsAPI::Vulkan}) {
        SCOPED_TRACE(int(api));
        auto app = make();
        app->userConfig.graphicsAPI = api;
        Captured captured = setup(*app, SetupResult::Success);
        EXPECT_EQ(app->chosenGraphicsAPI, UserConfiguration::GraphicsAPI::Vulkan);
        EXPECT_NE(captured.err.find("RE64_GRAPHICS backend=Vulkan "), std::string::npos);
    }
}

TEST_F(ApplicationTest, NoInterfaceReturnsThreeAndNoDeviceFour) {
    {
        auto components = std::make_unique<RecordingComponents>(log, nullptr);
        Application app(console.core(window), quietConfiguration(), std::move(components));
        Captured captured = setup(app, SetupResult::GraphicsAPIFailure);
        EXPECT_EQ(splitLines(captured.err), std::vector<std::string>{"Unable to initialize graphics API."});
    }
    EXPECT_EQ(log->lines(), (std::vector<std::string>{"fileDialogs.initialize", "state.create", "interface.create",
                                                      "state.destroy", "fileDialogs.finish"}));

    const size_t before = log->size();
    report.devices.clear();
    {
        auto app = make();
        Captured captured = setup(*app, SetupResult::GraphicsDeviceNotFound);
        EXPECT_EQ(splitLines(captured.err), (std::vector<std::string>{"Unable to find devices that support Vulkan.",
                                                                      "Unable to find compatible graphics device."}));
        EXPECT_FALSE(app->initHookCalled);
    }
    // No init hook ran, so no deinit is owed; the interface made is freed.
    EXPECT_EQ(log->linesFrom(before),
              (std::vector<std::string>{"fileDialogs.initialize", "state.create", "interface.create", "device.none",
                                        "state.destroy", "interface.destroy", "fileDialogs.finish"}));
}

TEST_F(ApplicationTest, LaterFailureEndsTheRendererAndReturnsFive) {
    const std::vector<std::string> uploadersGone = {"uploader0.destroy", "uploader1.destroy", "uploader2.destroy",
                                                    "uploader3.destroy", "uploader4.destroy", "uploader5.destroy"};
    struct Case {
        const char* failingCall;
        size_t createdUntil; // lines of SetupFromDeviceOn that ran, the failing one included
        std::vector<std::string> ending;
    };
    const Case cases[] = {
        {"worker Texture Copy.create COPY", 10,
         concat(concat({"state.destroy", "hook.deinit"}, uploadersGone),
                {"worker Framebuffer Graphics.destroy", "worker Texture Direct.destroy", "device.destroy",
                 "interface.destroy", "fileDialogs.finish"})},
        {"rasterShaderCache.setup 1", 19,
         concat(concat({"state.destroy", "hook.deinit"}, uploadersGone),
                {"rasterShaderCache.destroy", "worker Framebuffer Graphics.destroy", "worker Texture Direct.destroy",
                 "worker Texture Copy.destroy", "swapChain.destroy", "worker Workload Graphics.destroy",
                 "worker Present Graphics.destroy",
                 "shaderLibrary.destroy", "device.destroy", "interface.destroy", "fileDialogs.finish"})},
        {"state.setup", 29, FullEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingCall);
        log = std::make_shared<CallLog>();
        installLoggingHooks(log);
        auto app = make();
        log->throwAt(c.failingCall, "scripted failure");
        Captured captured = setup(*app, SetupResult::RendererInitFailure);
        const std::vector<std::string> errors = splitLines(captured.err);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), "Renderer initialization failed: scripted failure");
        EXPECT_TRUE(app->ended);
        EXPECT_FALSE(app->initHookCalled);

        std::vector<std::string> expected = {"fileDialogs.initialize", "state.create", "interface.create",
                                             "device.create \"\""};
        expected.insert(expected.end(), SetupFromDeviceOn.begin(), SetupFromDeviceOn.begin() + c.createdUntil);
        // What end tears down is what was made, in end's order; the deinit hook runs once.
        expected = concat(expected, c.ending);
        EXPECT_EQ(log->lines(), expected);
        const size_t ended = log->size();
        app.reset();
        EXPECT_EQ(log->size(), ended);
    }
}

TEST_F(ApplicationTest, ThrowingInitHookReturnsFiveWithoutDeinit) {
    installLoggingHooks(log, true);
    auto app = make();
    Captured captured = setup(*app, SetupResult::RendererInitFailure);
    EXPECT_EQ(splitLines(captured.err).back(), "Renderer initialization failed: interface renderer could not start");
    EXPECT_FALSE(app->initHookCalled);
    app.reset();
    const std::vector<std::string> lines = log->lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "hook.init"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "hook.deinit"), 0);
    EXPECT_EQ(lines.back(), "fileDialogs.finish");
}

TEST_F(ApplicationTest, DeviceWithoutOneSampleFailsWithFive) {
    report.devices[0].sampleCounts[rhi::RenderFormat::R8G8B8A8_UNORM] = rhi::RenderSampleCount::COUNT_2;
    auto app = make();
    Captured captured = setup(*app, SetupResult::RendererInitFailure);
    EXPECT_EQ(splitLines(captured.err).back(),
              "Renderer initialization failed: Graphics device does not support the selected color/depth attachment "
              "formats.");
    EXPECT_TRUE(app->ended);
}

// The antialiasing level actually used for what the device offers.
TEST_F(ApplicationTest, RequestedSampleCountIsLoweredToWhatTheDeviceOffers) {
    using AA = UserConfiguration::Antialiasing;
    using namespace rhi::RenderSampleCount;
    struct Case {
        AA requested;
        bool sampleLocations;
        rhi::RenderSampleCounts color;
        rhi::RenderSampleCounts depth;
        AA chosen;
        const char* message; // null: none
    };
    const Case cases[] = {
        {AA::MSAA4X, false, COUNT_1 | COUNT_2 | COUNT_4, COUNT_1 | COUNT_2 | COUNT_4, AA::None,
         "Requested 4x MSAA is unavailable for the active attachments; using 1x."},
        {AA::MSAA4X, true, COUNT_1 | COUNT_2 | COUNT_4, COUNT_1 | COUNT_2 | COUNT_4, AA::MSAA4X, nullptr},
        {AA::MSAA8X, true, COUNT_1 | COUNT_2 | COUNT_4 | COUNT_8, COUNT_1 | COUNT_2 | COUNT_4, AA::MSAA4X,
         "Requested 8x MSAA is unavailable for the active attachments; using 4x."},
        {AA::MSAA8X, true, COUNT_1 | COUNT_2, COUNT_1 | COUNT_2 | COUNT_8, AA::MSAA2X,
         "Requested 8x MSAA is unavailable for the active attachments; using 2x."},
        {AA::MSAA2X, true, COUNT_1 | COUNT_4 | COUNT_8, COUNT_1 | COUNT_4 | COUNT_8, AA::None,
         "Requested 2x MSAA is unavailable for the active attachments; using 1x."},
        {AA::None, false, COUNT_1, COUNT_1, AA::None, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.requested)) + (c.sampleLocations ? " with locations" : ""));
        report.devices[0].capabilities.sampleLocations = c.sampleLocations;
        report.devices[0].sampleCounts = {{rhi::RenderFormat::R8G8B8A8_UNORM, c.color},
                                          {rhi::RenderFormat::D32_FLOAT, c.depth}};
        auto app = make();
        app->userConfig.antialiasing = c.requested;
        Captured captured = setup(*app, SetupResult::Success);
        EXPECT_EQ(app->userConfig.antialiasing, c.chosen);
        std::vector<std::string> expected = {"RE64_GRAPHICS backend=Vulkan device=\"Recording device\" driver=0x1"};
        if (c.message != nullptr) {
            expected.push_back(c.message);
        }
        EXPECT_EQ(splitLines(captured.err), expected);
        const uint32_t samples = UserConfiguration::msaaSampleCount(c.chosen);
        const std::string pattern = std::to_string(samples) + (c.sampleLocations && samples > 1 ? " locations" : "");
        const std::vector<std::string> lines = log->lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "rasterShaderCache.setup " + pattern), lines.end());
    }
}

TEST_F(ApplicationTest, HighPrecisionColourFollowsTheConfigurationAndTheDevice) {
    using Format = UserConfiguration::InternalColorFormat;
    struct Case {
        Format format;
        bool preferHDR;
        bool hdr;
    };
    const Case cases[] = {
        {Format::Standard, false, false}, {Format::Standard, true, false}, {Format::High, false, true},
        {Format::High, true, true},       {Format::Automatic, false, false}, {Format::Automatic, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.format)) + (c.preferHDR ? " prefers HDR" : ""));
        rhi::RenderDeviceCapabilities capabilities;
        capabilities.preferHDR = c.preferHDR;
        UserConfiguration configuration;
        configuration.internalColorFormat = c.format;
        EXPECT_EQ(Application::selectHDR(configuration, capabilities), c.hdr);

        // The sample counts are those of the colour format in use: only the HDR one lacks 4x here.
        report.devices[0].capabilities.preferHDR = c.preferHDR;
        report.devices[0].capabilities.sampleLocations = true;
        report.devices[0].sampleCounts = {
            {rhi::RenderFormat::R16G16B16A16_UNORM, rhi::RenderSampleCount::COUNT_1 | rhi::RenderSampleCount::COUNT_2}};
        auto app = make();
        app->userConfig.internalColorFormat = c.format;
        app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
        setup(*app, SetupResult::Success);
        EXPECT_TRUE(app->shaderLibrary->usesHDR() == c.hdr);
        EXPECT_EQ(app->userConfig.antialiasing,
                  c.hdr ? UserConfiguration::Antialiasing::MSAA2X : UserConfiguration::Antialiasing::MSAA4X);
        const std::vector<std::string> lines = log->lines();
        const std::string flag = std::to_string(int(c.hdr));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "renderTargetManager.setUsesHDR " + flag), lines.end());
    }
}

TEST_F(ApplicationTest, MultisamplingChangeRunsItsSevenSteps) {
    report.devices[0].capabilities.sampleLocations = true;
    auto app = make();
    app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA2X;
    setup(*app, SetupResult::Success);
    seen->lastWorkloadId = 17;
    seen->lastPresentId = 23;

    app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA8X;
    const size_t before = log->size();
    Captured captured = captureOutput([&] { app->updateMultisampling(); });
    EXPECT_EQ(captured.err, "");
    EXPECT_EQ(log->linesFrom(before), (std::vector<std::string>{
                                          "workloadQueue.waitForWorkloadId 17",
                                          "presentQueue.waitForPresentId 23",
                                          "workloadQueue.waitForIdle",
                                          "presentQueue.waitForIdle",
                                          "rasterShaderCache.waitForAll",
                                          "rasterShaderCache.destroyAll",
                                          "pattern 8 locations",
                                          "shaderLibrary.setupMultisamplingShaders 8 locations",
                                          "rasterShaderCache.setup 8 locations",
                                          "renderTargetManager.destroyAll",
                                          "renderTargetManager.setMultisampling 8 locations",
                                          "workloadQueue.updateMultisampling",
                                          "state.updateMultisampling",
                                          "rasterShaderCache.waitForUberPipelineCreation",
                                      }));
    std::lock_guard lock(app->sharedQueueResources->outputMutex);
    for (const RE64::SharedQueueResources::OutputSlot& slot : app->sharedQueueResources->outputSlots) {
        EXPECT_TRUE(slot.invalidated);
    }
}

TEST_F(ApplicationTest, MultisamplingWithoutSampleLocationsStopsAfterValidating) {
    auto app = make();
    setup(*app, SetupResult::Success);
    app->userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    const size_t before = log->size();
    Captured captured = captureOutput([&] { app->updateMultisampling(); });
    EXPECT_EQ(splitLines(captured.err),
              std::vector<std::string>{"Requested 4x MSAA is unavailable for the active attachments; using 1x."});
    EXPECT_EQ(app->userConfig.antialiasing, UserConfiguration::Antialiasing::None);
    EXPECT_EQ(log->size(), before);
    std::lock_guard lock(app->sharedQueueResources->outputMutex);
    EXPECT_FALSE(app->sharedQueueResources->outputSlots[0].invalidated);
}

TEST_F(ApplicationTest, DestroyShaderCacheWaitsThenDestroys) {
    auto app = make();
    EXPECT_THROW(app->destroyShaderCache(), std::logic_error);
    setup(*app, SetupResult::Success);
    seen->lastWorkloadId = 4;
    seen->lastPresentId = 3;
    const size_t before = log->size();
    app->destroyShaderCache();
    EXPECT_EQ(log->linesFrom(before),
              (std::vector<std::string>{"workloadQueue.waitForWorkloadId 4", "presentQueue.waitForPresentId 3",
                                        "workloadQueue.waitForIdle", "presentQueue.waitForIdle",
                                        "rasterShaderCache.waitForAll", "rasterShaderCache.destroyAll"}));
}

TEST_F(ApplicationTest, SwapChainFollowsBufferingAndPresentWait) {
    struct Case {
        UserConfiguration::DisplayBuffering buffering;
        bool presentWait;
        uint32_t bufferCount;
        uint32_t latency;
    };
    const Case cases[] = {
        {UserConfiguration::DisplayBuffering::Triple, false, 3, 0},
        {UserConfiguration::DisplayBuffering::Double, false, 2, 0},
        {UserConfiguration::DisplayBuffering::Triple, true, 3, 2},
        {static_cast<UserConfiguration::DisplayBuffering>(5), true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.buffering)) + (c.presentWait ? " present wait" : ""));
        report.devices[0].capabilities.presentWait = c.presentWait;
        auto app = make();
        app->userConfig.displayBuffering = c.buffering;
        setup(*app, SetupResult::Success);
        const rhi::RenderSwapChainDesc& desc = seen->swapChainDesc;
        EXPECT_EQ(desc.window, window);
        EXPECT_EQ(desc.format, rhi::RenderFormat::B8G8R8A8_UNORM);
        EXPECT_EQ(desc.bufferCount, c.bufferCount);
        EXPECT_EQ(desc.presentWait, c.presentWait);
        EXPECT_EQ(desc.maxFrameLatency, c.latency);
    }
    // Another interface than Vulkan keeps one frame in flight.
    rhi::RenderDeviceCapabilities capabilities;
    capabilities.presentWait = true;
    EXPECT_EQ(Application::swapChainDesc(nullptr, UserConfiguration{}, capabilities, UserConfiguration::GraphicsAPI::D3D12)
                  .maxFrameLatency,
              1u);
}

TEST(ApplicationRules, ThreadCountsScaleWithTheMachine) {
    struct Case {
        uint32_t threads, shader, uber, stream;
    };
    const Case cases[] = {{0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1},
                          {4, 2, 2, 1}, {8, 4, 6, 2}, {16, 8, 14, 4}, {7, 3, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        const uint32_t n = Application::threadsAvailableFor(c.threads);
        const Application::ShaderThreadCounts counts = Application::shaderThreadCounts(n);
        EXPECT_EQ(counts.shaderThreads, c.shader);
        EXPECT_EQ(counts.uberPipelineThreads, c.uber);
        EXPECT_EQ(Application::textureStreamThreadCount(n), c.stream);
    }
}

TEST(ApplicationRules, ReplacementPoolIsTwoThirdsOfVideoMemoryAtLeast512MiB) {
    constexpr uint64_t MiB = 1024 * 1024;
    struct Case {
        uint64_t memory, pool;
    };
    const Case cases[] = {
        {0, 512 * MiB},          {512 * MiB, 512 * MiB},        {768 * MiB, 512 * MiB},
        {768 * MiB - 1, 512 * MiB}, {1024 * MiB, 715827882}, {8192 * MiB, 5726623061},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        EXPECT_EQ(Application::replacementPoolMaxSize(c.memory), c.pool);
    }
}

TEST_F(ApplicationTest, ReportedZeroThreadsCountAsOne) {
    auto app = make();
    app->threadsAvailable = 1;
    report.devices[0].description.dedicatedVideoMemory = 0;
    setup(*app, SetupResult::Success);
    const std::vector<std::string> lines = log->lines();
    for (const char* line : {"rasterShaderCache.create 1 1", "textureCache.create 1",
                             "textureCache.setReplacementPoolMaxSize 536870912"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // The constructor's own count: what the machine reports.
    EXPECT_EQ(make()->threadsAvailable, Application::threadsAvailableFor(std::thread::hardware_concurrency()));
}

TEST_F(ApplicationTest, EmptyDataFolderCreatesNothing) {
    dwg::test::TempFolder temp("re64-app");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    {
        auto app = make();
        EXPECT_TRUE(app->userPaths.isEmpty());
        EXPECT_TRUE(app->userPaths.imguiPath.empty());
        setup(*app, SetupResult::Success);
        const std::vector<std::string> lines = log->lines();
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("device.setPipelineCachePath", 0) == 0;
        }));
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST_F(ApplicationTest, SetUpRepairsABadMemberAndKeepsTheUsersBytes) {
    UserConfiguration changed = re64_test::changedConfiguration();
    changed.antialiasing = UserConfiguration::Antialiasing::None; // the recording device offers one sample
    for (const re64_test::BadMember& bad : re64_test::badMembers()) {
        SCOPED_TRACE(bad.key);
        dwg::test::TempFolder temp("re64-app");
        const std::filesystem::path file = temp.path() / "re64" / RE64::ConfigurationFile;
        std::filesystem::create_directories(file.parent_path());
        const std::string original = re64_test::withBadMember(changed, bad);
        std::ofstream(file, std::ios::binary) << original;

        RE64::ApplicationConfiguration configuration = quietConfiguration();
        configuration.appPath = temp.path() / "re64";
        configuration.useConfigurationFile = true;
        auto app = make(configuration);
        Captured captured = setup(*app, SetupResult::Success);
        EXPECT_NE(captured.err.find(std::string("JSON parsing error: \"") + bad.key + "\""), std::string::npos)
            << captured.err;
        UserConfiguration expected = changed;
        bad.reset(expected);
        expected.validate();
        EXPECT_EQ(app->userConfig, expected);
        app->end();

        // The user's text stays on disk beside the repaired file, which reads cleanly.
        std::filesystem::path kept = file;
        kept += ".old";
        EXPECT_EQ(dwg::test::read_file_text(kept), original);
        UserConfiguration repaired;
        EXPECT_TRUE(RE64::loadConfigurationFile(true, file.parent_path(), repaired));
        EXPECT_EQ(repaired, expected);
    }
}

TEST_F(ApplicationTest, DataFolderNamingAFileIsRefused) {
    dwg::test::TempFolder temp("re64-app");
    const std::filesystem::path file = temp.path() / "re64";
    std::ofstream(file) << "not a folder";
    RE64::ApplicationConfiguration configuration = quietConfiguration();
    configuration.appPath = file;
    EXPECT_THROW(make(configuration), std::filesystem::filesystem_error);
    // The file-dialog library opened by the constructor is closed again.
    EXPECT_EQ(log->lines(), (std::vector<std::string>{"fileDialogs.initialize", "fileDialogs.finish"}));

    // Found only at the pipeline-cache step: the folder became a file after construction.
    const std::filesystem::path folder = temp.path() / "later";
    configuration.appPath = folder;
    auto app = make(configuration);
    std::filesystem::remove(folder);
    std::ofstream(folder) << "now a file";
    Captured captured = setup(*app, SetupResult::RendererInitFailure);
    EXPECT_EQ(splitLines(captured.err).back().rfind("Renderer initialization failed: filesystem error", 0), 0u)
        << captured.err;
    EXPECT_TRUE(app->ended);
    app.reset();
    // Nothing was created anywhere else.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"later", "re64"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder));
}

TEST_F(ApplicationTest, DetectedDataFolderComesFromTheHome) {
    dwg::test::TempFolder temp("re64-app");
    const char* previous = std::getenv("HOME");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("HOME", temp.path().c_str(), 1);
    RE64::ApplicationConfiguration configuration = quietConfiguration();
    configuration.detectDataPath = true;
    configuration.appId = "re64-test";
    configuration.appPath = temp.path() / "ignored";
    auto app = make(configuration);
    setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(app->appConfig.appPath, temp.path() / ".re64-test");
    EXPECT_EQ(app->userPaths.imguiPath, temp.path() / ".re64-test" / "re64-imgui.ini");
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / ".re64-test"));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "ignored"));
}

TEST_F(ApplicationTest, CheckDirectoryCreatedMakesMissingParents) {
    dwg::test::TempFolder temp("re64-app");
    EXPECT_TRUE(Application::checkDirectoryCreated(temp.path()));
    EXPECT_TRUE(Application::checkDirectoryCreated(temp.path() / "a" / "b" / "c"));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "a" / "b" / "c"));
    std::ofstream(temp.path() / "file") << "x";
    EXPECT_THROW(Application::checkDirectoryCreated(temp.path() / "file"), std::filesystem::filesystem_error);
    EXPECT_THROW(Application::checkDirectoryCreated(temp.path() / "file" / "below"), std::filesystem::filesystem_error);
}

} // namespace

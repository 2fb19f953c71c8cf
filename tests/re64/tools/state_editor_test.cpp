// The state editor (State::inspect) in headless overlay frames on a frame state with the full sync's
// rig: an overlay and an application that only count what is asked of them, the real shared queue
// resources, present queue and texture cache, and a recording device whose report the test writes.
// Also the two places that run the editor: the full sync and the debugger's paused repeat.

#include "full_sync_rig.hpp"
#include "imgui_frames.hpp"

#include "re64/tools/camera_controller.hpp"
#include "re64/frame/editor_host.hpp"
#include "re64/tools/frame_time_plot.hpp"
#include "re64/tools/editor_overlay.hpp"
#include "re64/tools/file_dialog.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/common/profiling_timer.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/state/state_editor.hpp"
#include "re64/textures/texture_cache.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/state/workload_queue.hpp"

#include "texture_cache_support.hpp"
#include "texture_pack_support.hpp"

#include "test_support/files.hpp"
#include "test_support/portal_bus.hpp"
#include "test_support/scoped_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace state_editor_test {

namespace fs = std::filesystem;
using namespace RE64;
using testing::HasSubstr;
using testing::Not;
using API = UserConfiguration::GraphicsAPI;

class OverlayDouble final : public InspectorDrawing, public EditorOverlay {
public:
    void draw(rhi::RenderCommandList*) override {}
    // The test's own frame is already open around the editor.
    void newFrame() override { ++frames; }
    void endFrame() override { ++ends; }
    API overlayGraphicsAPI() const override { return api; }
    SDL_Window* overlayWindow() const override { return nullptr; }

    int frames = 0;
    int ends = 0;
    API api = API::Vulkan;
};

class HostDouble final : public EditorHost {
public:
    void updateMultisampling() override { ++rebuilds; }
    bool takeInspectorOpened() override { return std::exchange(opened, false); }
    int rebuilds = 0;
    bool opened = false;
};

// Waits that return at once: no render thread runs behind the queue.
class IdleWorkloadQueue final : public WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
    void waitForIdle() override {}
    void repeatLastWorkload() override {}
};

rhi::RecordingDeviceReport deviceReport(bool sampleLocations) {
    rhi::RecordingDeviceReport report;
    report.capabilities.sampleLocations = sampleLocations;
    report.capabilities.raytracing = false;
    report.capabilities.presentWait = true;
    report.description.vendor = 0x10de;
    report.description.driverVersion = 0x123456789aull;
    // The colour targets take 2 and 4 samples, the depth targets 2 and 8: only 2 is common.
    report.sampleCounts[RenderTarget::colorBufferFormat(false)] =
        rhi::RenderSampleCount::COUNT_1 | rhi::RenderSampleCount::COUNT_2 | rhi::RenderSampleCount::COUNT_4;
    report.sampleCounts[RenderTarget::depthBufferFormat()] =
        rhi::RenderSampleCount::COUNT_1 | rhi::RenderSampleCount::COUNT_2 | rhi::RenderSampleCount::COUNT_8;
    return report;
}

// A frame state with every neighbour the editor reaches; the first workload is begun and the overlay
// is open.
struct EditorRig {
    explicit EditorRig(bool sampleLocations = true) : device(deviceReport(sampleLocations)) {
        PresentQueue::External ext;
        ext.sharedResources = &shared;
        presents.setupRing(ext);
        interpreter.setup(&state);
        re64_test::sharedFullSyncRig().attach(state);
        state.external.interpreter = &interpreter;
        state.external.workloadQueue = &queue;
        state.external.presentQueue = &presents;
        state.external.sharedQueueResources = &shared;
        state.external.userConfig = &user;
        state.external.device = &device;
        state.external.shaderLibrary = &library;
        state.external.enhancementConfig = &enhancements;
        state.external.emulatorConfig = &emulator;
        emulator.renderToRAM = false;
        state.editorHost = &host;
        user.developerMode = true;
        shared.userConfigChanged = false;
        shared.discardFramebuffers = false;
        auto opened = std::make_unique<OverlayDouble>();
        overlay = opened.get();
        presents.inspector = std::move(opened);
        state.nextWorkloadNeeded = true;
        state.prepareNextWorkload(true);
    }

    // The preset editors' windows open over the lower part of "Game editor", which keeps the size it
    // fitted to the first tab; the test moves them out of the way of its clicks and makes room for
    // every tab.
    std::function<void()> body() {
        return [this] {
            state.inspect();
            ImGui::SetWindowSize("Game editor", ImVec2(1200.0f, 2800.0f));
            ImGui::SetWindowPos("Draw call library", ImVec2(0.0f, 3000.0f));
            ImGui::SetWindowPos("Preset libraries", ImVec2(640.0f, 3000.0f));
        };
    }
    std::string frame() { return frames.frame(body()); }
    void click(const std::string& label) { frames.click(label, body()); }
    // Opens the combo and picks the item.
    void choose(const std::string& combo, const std::string& item) {
        click(combo);
        click(item);
    }
    std::string tab(const std::string& label) {
        click(label);
        return frame();
    }

    rhi::RecordingDevice device;
    ShaderLibrary library{false, true};
    IdleWorkloadQueue queue;
    SharedQueueResources shared;
    PresentQueue presents;
    Interpreter interpreter;
    UserConfiguration user;
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancements;
    HostDouble host;
    OverlayDouble* overlay = nullptr;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(RDRAM::DefaultSize);
    uint32_t mi = 0;
    State state{rdram.data(), &mi, nullptr};
    re64_test::ImGuiFrames frames;
};

// --- Configuration -------------------------------------------------------------------------------

TEST(StateEditorConfiguration, UnavailableAPIIsHandedOverAsAutomatic) {
    EditorRig rig;
    EXPECT_THAT(rig.frame(), HasSubstr("User Configuration (persistent)"));
    EXPECT_THAT(rig.frame(), Not(HasSubstr("This API is not available on this platform!")));
    EXPECT_EQ(rig.overlay->frames, rig.overlay->ends);

    rig.choose("Graphics API", "D3D12");
    EXPECT_EQ(rig.user.graphicsAPI, API::Automatic) << "validate took the unavailable API back";
    std::lock_guard lock(rig.shared.configurationMutex);
    EXPECT_EQ(rig.shared.userConfig.graphicsAPI, API::Automatic);
    EXPECT_TRUE(rig.shared.userConfigChanged);
    EXPECT_FALSE(rig.shared.configurationApplied);
    EXPECT_TRUE(rig.state.configurationSaveRequested);
}

TEST(StateEditorConfiguration, NoticesForAnUnavailableAPIAndRestarts) {
    struct Case {
        const char* name;
        API chosen;
        API overlay;
        UserConfiguration::InternalColorFormat colorFormat;
        bool unavailable;
        bool restart;
    };
    using Format = UserConfiguration::InternalColorFormat;
    // The colour format the run renders with is the one configured at the first frame: Automatic.
    const Case cases[] = {
        {"as running", API::Automatic, API::Vulkan, Format::Automatic, false, false},
        {"Vulkan chosen while running it", API::Vulkan, API::Vulkan, Format::Automatic, false, false},
        {"Metal", API::Metal, API::Vulkan, Format::Automatic, true, false},
        {"D3D12", API::D3D12, API::Vulkan, Format::Automatic, true, false},
        {"another API resolved", API::Automatic, API::D3D12, Format::Automatic, false, true},
        {"another colour format", API::Vulkan, API::Vulkan, Format::High, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRig rig;
        rig.frame();
        rig.user.graphicsAPI = c.chosen;
        rig.user.internalColorFormat = c.colorFormat;
        rig.overlay->api = c.overlay;
        const std::string text = rig.frame();
        EXPECT_EQ(text.find("This API is not available on this platform!") != std::string::npos, c.unavailable);
        EXPECT_EQ(text.find("You must restart the application for this change to be applied.") != std::string::npos,
                  c.restart);
    }
}

TEST(StateEditorConfiguration, OnlyTheGameAspectRatioIsAResolutionChange) {
    struct Case {
        const char* combo;
        bool resolutionChanged;
    };
    for (const Case& c : {Case{"Aspect Ratio Mode", true}, Case{"Extended GBI Aspect Ratio Mode", false}}) {
        SCOPED_TRACE(c.combo);
        EditorRig rig;
        rig.shared.discardFramebuffers = !c.resolutionChanged;
        rig.choose(c.combo, "Manual");
        std::lock_guard lock(rig.shared.configurationMutex);
        EXPECT_TRUE(rig.shared.userConfigChanged);
        EXPECT_EQ(rig.shared.discardFramebuffers, c.resolutionChanged);
        EXPECT_EQ(rig.shared.userConfig.aspectRatio == UserConfiguration::AspectRatio::Manual, c.resolutionChanged);
        EXPECT_EQ(rig.shared.userConfig.extAspectRatio == UserConfiguration::AspectRatio::Manual, !c.resolutionChanged);
    }
}

TEST(StateEditorConfiguration, UntrackedSwitchesWaitForATrackedOne) {
    EditorRig rig;
    rig.shared.enhancementConfig.forceBranch = false;
    rig.click("Force Branch");
    EXPECT_TRUE(rig.enhancements.forceBranch);
    {
        std::lock_guard lock(rig.shared.configurationMutex);
        EXPECT_FALSE(rig.shared.enhancementConfig.forceBranch);
    }
    rig.click("Scale LOD");
    std::lock_guard lock(rig.shared.configurationMutex);
    EXPECT_TRUE(rig.shared.enhancementConfig.forceBranch);
    EXPECT_TRUE(rig.shared.enhancementConfig.scaleLOD);
    EXPECT_FALSE(rig.shared.userConfigChanged) << "the user configuration did not change";
}

TEST(StateEditorConfiguration, EmulatorSwitchesAreHandedOver) {
    EditorRig rig;
    rig.click("Post Blend Noise Negative");
    std::lock_guard lock(rig.shared.configurationMutex);
    EXPECT_TRUE(rig.shared.emulatorConfig.postBlendNoiseNegative);
    EXPECT_FALSE(rig.shared.emulatorConfig.renderToRAM) << "the whole configuration is copied";
}

TEST(StateEditorConfiguration, ACollapsedWindowHandsNothingOver) {
    EditorRig rig;
    const auto collapsed = [&] {
        ImGui::SetWindowCollapsed("Game editor", true);
        rig.state.inspect();
    };
    rig.frames.frame(collapsed);
    const std::string text = rig.frames.frame(collapsed);
    EXPECT_THAT(text, Not(HasSubstr("User Configuration (persistent)")));
    EXPECT_FALSE(rig.frames.has("Graphics API"));
    EXPECT_FALSE(rig.shared.userConfigChanged);
    EXPECT_FALSE(rig.state.configurationSaveRequested);
    EXPECT_EQ(rig.host.rebuilds, 0);
}

TEST(StateEditorConfiguration, AntialiasingOffersTheCountsBothFormatsSupport) {
    EditorRig rig;
    rig.click("Antialiasing");
    EXPECT_TRUE(rig.frames.has("None"));
    EXPECT_TRUE(rig.frames.has("MSAA 2X"));
    EXPECT_FALSE(rig.frames.has("MSAA 4X")) << "the depth targets do not take 4 samples";
    EXPECT_FALSE(rig.frames.has("MSAA 8X")) << "the colour targets do not take 8 samples";
    rig.click("MSAA 2X");
    EXPECT_EQ(rig.user.antialiasing, UserConfiguration::Antialiasing::MSAA2X);
    EXPECT_EQ(rig.host.rebuilds, 1) << "one rebuild for one changed sample count";
    rig.frame();
    EXPECT_EQ(rig.host.rebuilds, 1);
}

TEST(StateEditorConfiguration, AntialiasingNeedsSampleLocations) {
    EditorRig rig(false);
    rig.click("Antialiasing");
    EXPECT_FALSE(rig.frames.has("None")) << "a disabled list does not open";
    EXPECT_EQ(rig.user.antialiasing, UserConfiguration::Antialiasing::None);
}

TEST(StateEditorConfiguration, HardwareResolveSetsTheLibrarySwitch) {
    EditorRig rig;
    rig.choose("Hardware Resolve", "Disabled");
    EXPECT_FALSE(rig.library.usesHardwareResolve);
    rig.choose("Hardware Resolve", "Enabled");
    EXPECT_TRUE(rig.library.usesHardwareResolve);
}

TEST(StateEditorConfiguration, AReopenedOverlayTurnsTheFreeCameraOff) {
    EditorRig rig;
    rig.state.debuggerInspector.camera.enabled = true;
    rig.frame();
    EXPECT_TRUE(rig.state.debuggerInspector.camera.enabled);
    rig.host.opened = true;
    rig.frame();
    EXPECT_FALSE(rig.state.debuggerInspector.camera.enabled);
    EXPECT_FALSE(rig.host.opened) << "the flag is taken";
}

// --- Render --------------------------------------------------------------------------------------

TEST(StateEditorRender, TimersStatisticsAndDeviceFacts) {
    EditorRig rig;
    rig.frame();
    const std::string text = rig.tab("Render");
    const char* averages[] = {"Average Present (OS): ",         "Average Renderer (CPU): ",
                              "Average Renderer (GPU): ",       "Average Matching (CPU): ",
                              "Average Workload: ",             "Average Display List (API): ",
                              "Average Display List (CPU): ",   "Average Update Screen (API): ",
                              "Average Update Screen (VI Changed): ", "Average Update Screen (CPU): "};
    size_t at = 0;
    for (const char* line : averages) {
        SCOPED_TRACE(line);
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
    EXPECT_THAT(text, HasSubstr("Texture Pool Used: 0.0 MB"));
    EXPECT_THAT(text, HasSubstr("Texture Pool Limit: 0 MB"));
    EXPECT_THAT(text, HasSubstr("Specialized Shaders: 0"));
    EXPECT_THAT(text, HasSubstr("Graphics API: Vulkan"));
    EXPECT_THAT(text, HasSubstr("Display Refresh Rate (OS): 0"));
    EXPECT_THAT(text, Not(HasSubstr("Display Refresh Rate (RHI)"))) << "no display timing";
    EXPECT_THAT(text, HasSubstr("Vendor ID: 0x000010de"));
    EXPECT_THAT(text, HasSubstr("Driver Version: 0x000000123456789a"));
    for (const char* line : {"Raytracing: 0", "Raytracing State Update: 0", "Sample Locations: 1",
                             "Descriptor Indexing: 1", "Scalar Block Layout: 1", "Sampler Mirror Clamp To Edge: 1",
                             "Present Wait: 1", "Display Timing: 0", "Prefer HDR: 0"}) {
        EXPECT_THAT(text, HasSubstr(line));
    }

    rig.click("Ubershaders Only");
    EXPECT_TRUE(rig.queue.ubershadersOnly.load());
    EXPECT_FALSE(rig.queue.ubershadersVisible.load());
}

TEST(StateEditorRender, UnknownOverlayAPI) {
    EditorRig rig;
    rig.overlay->api = API::Automatic;
    rig.frame();
    EXPECT_THAT(rig.tab("Render"), HasSubstr("Graphics API: Unknown"));
}

TEST(StateEditorRender, TheGraphDrawsTheTimersInOrder) {
    EditorRig rig;
    // Each timer its own newest sample, in the graph's order; the application's two are not set.
    ProfilingTimer* timers[] = {&rig.presents.presentIntervalTimer, &rig.queue.cpuTimer,
                                &rig.queue.gpuTimer,                &rig.queue.matchingTimer,
                                &rig.queue.workloadTimer,           nullptr,
                                &rig.state.displayListTimer,        nullptr,
                                &rig.state.viChangedTimer,          &rig.state.updateScreenTimer};
    for (size_t i = 0; i < std::size(timers); ++i) {
        if (timers[i] != nullptr) {
            timers[i]->log(double(i + 1));
        }
    }
    rig.frame();
    EXPECT_THAT(rig.tab("Render"), HasSubstr("Frametimes"));
    const FrameTimePlot& plot = rig.state.frameTimePlot;
    EXPECT_EQ(plot.yMaximum(), 10.0) << "fitted after the first frame";
    for (size_t i = 0; i < std::size(timers); ++i) {
        SCOPED_TRACE(i);
        if (i == 7) {
            EXPECT_TRUE(plot.hidden(i)) << "Update Screen (API) starts hidden";
            EXPECT_TRUE(plot.points(i).empty());
            continue;
        }
        // The oldest slot first, so the one sample logged is the last point.
        const std::vector<float2>& points = plot.points(i);
        ASSERT_EQ(points.size(), timers[i] != nullptr ? timers[i]->size() : 1u);
        const double newest = timers[i] != nullptr ? double(i + 1) : 0.0;
        EXPECT_FLOAT_EQ(points.back().y, plot.toScreen(double(points.size() - 1), newest).y);
        EXPECT_FLOAT_EQ(points.front().y, plot.toScreen(0.0, 0.0).y);
    }
    rig.click("Update Screen (API)");
    rig.frame();
    EXPECT_FALSE(plot.hidden(7));
    EXPECT_EQ(plot.points(7).size(), 1u);
}

// --- Free camera ---------------------------------------------------------------------------------

// The mouse right of the test's window is off the overlay, which then leaves it to the camera.
TEST(StateEditorCamera, TheFreeCameraFliesWithTheMouseOffTheOverlay) {
    EditorRig rig;
    rig.frame();
    DebuggerCamera& camera = rig.state.debuggerInspector.camera;
    const CameraController::Point& previous = rig.state.cameraController.prevCursorPos;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(1300.7f, 100.2f);
    rig.frame();
    EXPECT_EQ(previous.x, 0) << "no call while the camera is off";

    camera.enabled = true;
    camera.nearPlane = 1.0f;
    camera.farPlane = 101.0f;
    rig.frame();
    EXPECT_EQ(previous.x, 1300) << "truncated";
    EXPECT_EQ(previous.y, 100);

    DebuggerCamera expected = camera;
    io.MousePos = ImVec2(1364.9f, 140.0f);
    io.MouseDown[ImGuiMouseButton_Middle] = true;
    rig.frame();
    io.MouseDown[ImGuiMouseButton_Middle] = false;
    // Display 1280 by 4000, speed 20.
    CameraController().movePerspective(expected, float3(64.0f / 1280.0f * 20.0f, -40.0f / 4000.0f * 20.0f, 0.0f));
    EXPECT_NE(expected.viewMatrix, float4x4::identity());
    EXPECT_EQ(camera.viewMatrix, expected.viewMatrix);
    EXPECT_EQ(camera.invViewMatrix, expected.invViewMatrix);
    EXPECT_EQ(previous.x, 1364);

    // Over the overlay the drag is the overlay's.
    io.MousePos = ImVec2(600.0f, 100.0f);
    rig.frame();
    io.MouseDown[ImGuiMouseButton_Middle] = true;
    io.MousePos = ImVec2(700.0f, 300.0f);
    rig.frame();
    io.MouseDown[ImGuiMouseButton_Middle] = false;
    EXPECT_EQ(camera.viewMatrix, expected.viewMatrix);
    EXPECT_EQ(previous.x, 700);
}

// --- Picking -------------------------------------------------------------------------------------

TEST(StateEditorPicking, MousePointToFramebufferPoint) {
    struct Case {
        float2 mouse;
        std::array<float, 2> scale;
        float2 expected;
    };
    // A 640x480 picture at (100, 50) of a 320x240 framebuffer.
    const rhi::RenderViewport viewport{100.0f, 50.0f, 640.0f, 480.0f, 0.0f, 1.0f};
    const Case cases[] = {
        {{420.0f, 290.0f}, {1.0f, 1.0f}, {160.0f, 120.0f}}, // the centre
        {{100.0f, 50.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}},
        {{740.0f, 530.0f}, {1.0f, 1.0f}, {320.0f, 240.0f}},
        {{580.0f, 170.0f}, {1.0f, 1.0f}, {240.0f, 60.0f}},
        // A wider horizontal scale widens the offset from the centre.
        {{580.0f, 170.0f}, {2.0f, 1.0f}, {320.0f, 60.0f}},
        {{260.0f, 410.0f}, {3.0f, 1.5f}, {0.0f, 180.0f}},
    };
    for (const Case& c : cases) {
        const float2 point = editorPickPoint(c.mouse, viewport, c.scale, VI::Size{320, 240});
        EXPECT_FLOAT_EQ(point.x, c.expected.x) << c.mouse.x << "," << c.mouse.y;
        EXPECT_FLOAT_EQ(point.y, c.expected.y) << c.mouse.x << "," << c.mouse.y;
    }
}

// --- The call sites ------------------------------------------------------------------------------

TEST(StateEditorCalls, FullSyncAndPausedRepeatRunTheEditorInDeveloperMode) {
    for (bool developer : {true, false}) {
        SCOPED_TRACE(developer ? "developer mode" : "no developer mode");
        EditorRig rig;
        rig.user.developerMode = developer;
        rig.frames.frame([&] { rig.state.fullSync(); });
        EXPECT_EQ(rig.overlay->frames, developer ? 1 : 0);
        EXPECT_EQ(rig.overlay->ends, rig.overlay->frames);

        rig.state.debuggerInspector.paused = true;
        rig.frames.frame([&] { rig.state.updateScreen(VI{}, false, nullptr, 0); });
        EXPECT_EQ(rig.overlay->frames, developer ? 2 : 0);
        rig.frames.frame([&] { rig.state.updateScreen(VI{}, true, nullptr, 0); });
        EXPECT_EQ(rig.overlay->frames, developer ? 2 : 0) << "a present now is no repeat";
    }
}

TEST(StateEditorCalls, NoOverlayNothingDrawn) {
    EditorRig rig;
    rig.presents.inspector.reset();
    std::string text = rig.frames.frame([&] { rig.state.fullSync(); });
    rig.state.debuggerInspector.paused = true;
    text += rig.frames.frame([&] { rig.state.updateScreen(VI{}, false, nullptr, 0); });
    EXPECT_THAT(text, Not(HasSubstr("Configuration")));
    EXPECT_FALSE(rig.frames.has("Game editor"));
    EXPECT_FALSE(rig.state.configurationSaveRequested);
}

// --- Textures ------------------------------------------------------------------------------------

TEST(StateEditorPackChoice, PacksAreChosenUntilTheFirstCancel) {
    struct Case {
        std::vector<fs::path> answers;
        std::vector<fs::path> chosen;
    };
    const Case cases[] = {
        {{""}, {}},
        {{"/packs/b.rtz", "/packs/a.rtz", ""}, {"/packs/b.rtz", "/packs/a.rtz"}},
        {{"/packs/a", "", "/packs/never"}, {"/packs/a"}},
    };
    for (const Case& c : cases) {
        size_t asked = 0;
        const std::vector<ReplacementDirectory> chosen =
            chooseReplacementDirectories([&] { return c.answers.at(asked++); });
        ASSERT_EQ(chosen.size(), c.chosen.size());
        EXPECT_EQ(asked, c.chosen.size() + 1) << "no dialog after the cancel";
        for (size_t i = 0; i < chosen.size(); ++i) {
            EXPECT_EQ(chosen[i].path, c.chosen[i]);
            EXPECT_EQ(chosen[i].zipBasePath, "");
            EXPECT_TRUE(chosen[i].active);
        }
    }
}

// The tab over a texture cache on the recording driver, its dialogs answered by a stand-in portal.
class StateEditorTextures : public testing::Test {
protected:
    static void SetUpTestSuite() { portal = std::make_unique<dwg::test::PortalBus>(); }
    static void TearDownTestSuite() { portal.reset(); }
    void SetUp() override {
        FileDialog::initialize();
        cacheRig = std::make_unique<texture_cache_test::CacheRig>(texture_cache_test::sharedQueueGPU());
        cacheRig->cache->setReplacementPoolMaxSize(uint64_t(1) << 30);
        rig.state.replacementTextureCache = cacheRig->cache.get();
        rig.frame();
    }
    void TearDown() override {
        rig.state.replacementTextureCache = nullptr;
        cacheRig.reset();
        FileDialog::finish();
    }
    fs::path writePack(const std::string& name) {
        const fs::path pack = folder.path() / name;
        texture_pack_test::writeDatabase(pack, {{0x1234, "one", "stream"}});
        texture_pack_test::writeFile(pack / "one.png", texture_pack_test::pngImage(8, 8, 1));
        return pack;
    }
    void load(const std::vector<fs::path>& packs) {
        std::vector<ReplacementDirectory> directories;
        for (const fs::path& path : packs) {
            directories.push_back({path, "", true});
        }
        ASSERT_TRUE(cache().loadReplacementDirectories(directories)) << cache().replacementLoadError();
    }
    TextureCache& cache() { return *cacheRig->cache; }
    static void answer(const fs::path& path) {
        portal->set_answer(nlohmann::json{{"response", 0}, {"uris", {"file://" + path.string()}}}.dump());
    }
    static void cancel() { portal->set_answer(R"({"response": 1})"); }

    static inline std::unique_ptr<dwg::test::PortalBus> portal;
    dwg::test::ScopedEnvironment bus{"DBUS_SESSION_BUS_ADDRESS", portal->address()};
    dwg::test::TempFolder folder{"state-editor"};
    EditorRig rig;
    std::unique_ptr<texture_cache_test::CacheRig> cacheRig;
};

TEST_F(StateEditorTextures, DumpingStartsOnlyWithAFolder) {
    std::string text = rig.tab("Textures");
    EXPECT_THAT(text, HasSubstr("Start dumping textures"));
    EXPECT_THAT(text, Not(HasSubstr("Texture replacement path:")));
    EXPECT_FALSE(rig.frames.has("Unload textures"));

    cancel();
    rig.state.dumpedTextureHashes = {1, 2};
    rig.click("Start dumping textures");
    EXPECT_TRUE(rig.state.textureDumpPath.empty());
    EXPECT_THAT(rig.frame(), HasSubstr("Start dumping textures"));

    answer(folder.path());
    rig.click("Start dumping textures");
    EXPECT_EQ(rig.state.textureDumpPath, folder.path());
    EXPECT_TRUE(rig.state.dumpedTextureHashes.empty()) << "a new folder gets every texture again";
    EXPECT_THAT(rig.frame(), HasSubstr("Stop dumping textures"));
    rig.click("Stop dumping textures");
    EXPECT_TRUE(rig.state.textureDumpPath.empty());
}

TEST_F(StateEditorTextures, OneFolderPackIsEditable) {
    const fs::path pack = writePack("pack");
    load({pack});
    std::string text = rig.tab("Textures");
    EXPECT_THAT(text, HasSubstr("Texture replacement path: " + pack.string()));
    EXPECT_THAT(text, Not(HasSubstr("Operation modes other than 'Stream' are not good for performance.")));
    EXPECT_THAT(text, Not(HasSubstr("Properties can only be edited")));
    EXPECT_TRUE(rig.frames.has("Remove unused entries"));

    rig.choose("Default Operation", "Preload");
    text = rig.frame();
    EXPECT_THAT(text, HasSubstr("Operation modes other than 'Stream' are not good for performance."));
    EXPECT_THAT(text, HasSubstr("Only set this if you know what you're doing!"));

    rig.click("Unload textures");
    EXPECT_TRUE(cache().loadedReplacementDirectories().empty());
}

TEST_F(StateEditorTextures, TwoPacksAreNotEditableAndACancelKeepsThem) {
    const fs::path first = writePack("first");
    const fs::path second = writePack("second");
    load({first, second});
    const std::string text = rig.tab("Textures");
    EXPECT_LT(text.find("Texture replacement path: " + first.string()),
              text.find("Texture replacement path: " + second.string()));
    EXPECT_THAT(text, HasSubstr("Properties can only be edited when loading a texture pack as a single directory."));
    EXPECT_FALSE(rig.frames.has("Remove unused entries"));

    cancel();
    rig.click("Load directories");
    ASSERT_EQ(cache().loadedReplacementDirectories().size(), 2u) << "nothing chosen, nothing replaced";

    answer(first);
    rig.click("Load directory");
    const std::vector<ReplacementDirectory> loaded = cache().loadedReplacementDirectories();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].path, first);
}

} // namespace state_editor_test

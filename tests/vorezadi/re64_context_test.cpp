// The renderer context over the renderer application's recording doubles: its construction steps
// and what they hand the renderer, the capability values, set-up failures, the end of the renderer,
// configuration changes and the read-backs the console OS layer polls.
#include "application_fixture.hpp"
#include "launcher_game.hpp"
#include "recording_links.hpp"
#include "ui_assets_tree.hpp"
#include "ui_host_links.hpp"

#include "re64/common/render_hooks.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "test_support/files.hpp"

#include <re64/host/re64_context.hpp>

#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_state.hpp>

#include <dazaredovir/renderer.hpp>
#include <recomp/config_path.hpp>
#include <recomp/game.hpp>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

namespace {

using RE64::ComponentsFactory;
using RE64::create_render_context;
using RE64::RE64Context;
using RE64::RE64HighPrecisionFBEnabled;
using RE64::RE64MaxMSAA;
using RE64::RE64SamplePositionsSupported;
namespace dr = dazaredovir::renderer;
using re64_test::CallLog;
using re64_test::RecordingComponents;
using Config = RE64::UserConfiguration;

// What building the launcher tells the mods UI before the settings modal is built: the game's mod
// id, from its menu and from the default entries.
const std::string launcher_calls[] = {"update_game_mod_id ", "update_game_mod_id "};

class RE64ContextTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL's headless video: windows exist, but none can present.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("host", 0, 0, 64, 64, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // The renderer's set-up builds the UI on the game window.
        vorezadi::window = window;
        vorezadi_test::register_fonts();
        vorezadi_test::offer_launcher_game();
        report.devices[0].capabilities.preferHDR = false;
        recomp::register_config_path(config_folder.path());
        // Texture changes counted by earlier cases of this process would show in the reports.
        dr::reset_graphics_config_for_tests();
        dr::set_graphics_config(dr::GraphicsConfig{});
    }

    void TearDown() override {
        vorezadi::window = nullptr;
        recomp::register_config_path({});
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The factory seam: recording doubles over the recording driver of `report`.
    ComponentsFactory factory() {
        return [this] {
            auto components = std::make_unique<RecordingComponents>(log, [this](SDL_Window*) {
                return std::unique_ptr<rhi::RenderInterface>(std::make_unique<rhi::RecordingInterface>(report));
            });
            seen = components->seen;
            return components;
        };
    }

    // A context made as the application's factory makes it (presentation mode 2), its output kept.
    std::unique_ptr<RE64Context> make(bool developer_mode = false,
                                      dr::PresentationMode mode = dr::PresentationMode::PresentEarly) {
        std::unique_ptr<RE64Context> context;
        captured = re64_test::captureOutput(
            [&] { context = std::make_unique<RE64Context>(memory.data(), window, mode, developer_mode, factory(),
                                                          vorezadi_test::ui_host_links()); });
        return context;
    }

    size_t count(const std::string& line) const {
        const std::vector<std::string> lines = log->lines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }

    dwg::test::TempFolder config_folder{"re64-context"};
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x800000);
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingComponents::Seen> seen;
    rhi::RecordingInterfaceReport report;
    SDL_Window* window = nullptr;
    vorezadi_test::RecordingLinks links;
    vorezadi_test::AssetsTree assets;
    re64_test::Captured captured;
};

TEST_F(RE64ContextTest, ConstructionHandsTheRendererTheConsoleAndTheConfiguration) {
    dr::GraphicsConfig config;
    config.res_option = dr::Resolution::Original2x;
    config.hr_option = dr::HUDRatioMode::Clamp16x9;
    config.lighting_option = 2;
    config.rr_option = dr::RefreshRate::Manual;
    config.rr_manual_value = 75;
    dr::set_graphics_config(config);

    auto context = make(true);
    ASSERT_TRUE(context->valid()) << captured.err;
    EXPECT_EQ(context->get_setup_result(), dr::RendererSetupResult::Success);
    EXPECT_EQ(context->get_chosen_api(), dr::GraphicsApi::Vulkan);
    EXPECT_EQ(context->get_applied_config(), config);

    RE64::Application& app = *context->application();
    // The guest memory, and the fourteen VI words of the console OS layer's block in its order.
    EXPECT_EQ(app.core.RDRAM, memory.data());
    EXPECT_EQ(seen->rdram, memory.data());
    EXPECT_EQ(seen->miInterruptRegister, app.core.MI_INTR_REG);
    uint32_t* const vi[] = {app.core.VI_STATUS_REG,  app.core.VI_ORIGIN_REG,  app.core.VI_WIDTH_REG,
                            app.core.VI_INTR_REG,    app.core.VI_CURRENT_REG, app.core.VI_BURST_REG,
                            app.core.VI_V_SYNC_REG,  app.core.VI_H_SYNC_REG,  app.core.VI_LEAP_REG,
                            app.core.VI_H_START_REG, app.core.VI_V_START_REG, app.core.VI_V_BURST_REG,
                            app.core.VI_X_SCALE_REG, app.core.VI_Y_SCALE_REG};
    for (size_t i = 0; i < std::size(vi); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vi[i], dr::get_vi_regs() + i);
    }
    // Every other word is the context's own and distinct.
    std::vector<const void*> words = {app.core.HEADER,          app.core.DMEM,           app.core.IMEM,
                                      app.core.MI_INTR_REG,     app.core.DPC_START_REG,  app.core.DPC_END_REG,
                                      app.core.DPC_CURRENT_REG, app.core.DPC_STATUS_REG, app.core.DPC_CLOCK_REG,
                                      app.core.DPC_BUFBUSY_REG, app.core.DPC_PIPEBUSY_REG, app.core.DPC_TMEM_REG};
    EXPECT_EQ(std::count(words.begin(), words.end(), nullptr), 0);
    std::sort(words.begin(), words.end());
    EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end());
    EXPECT_NE(seen->checkInterrupts, nullptr);
    EXPECT_EQ(app.core.window, window);

    // The configuration folder's "re64", with no settings file of the renderer's own.
    EXPECT_EQ(app.appConfig.appId, "re64");
    EXPECT_EQ(app.appConfig.appPath, config_folder.path() / "re64");
    EXPECT_FALSE(app.appConfig.detectDataPath);
    EXPECT_FALSE(app.appConfig.useConfigurationFile);
    EXPECT_TRUE(std::filesystem::is_directory(config_folder.path() / "re64"));
    EXPECT_FALSE(std::filesystem::exists(config_folder.path() / "re64" / "re64.json"));

    // The graphics configuration's rows, and the settings every context sets.
    EXPECT_EQ(app.userConfig.resolution, Config::Resolution::Manual);
    EXPECT_EQ(app.userConfig.resolutionMultiplier, 2.0);
    EXPECT_EQ(app.userConfig.extAspectRatio, Config::AspectRatio::Manual);
    EXPECT_EQ(app.userConfig.lightingMode, static_cast<Config::LightingMode>(2));
    EXPECT_EQ(app.userConfig.refreshRateTarget, 75);
    EXPECT_EQ(app.userConfig.graphicsAPI, Config::GraphicsAPI::Automatic);
    EXPECT_TRUE(app.userConfig.developerMode);
    EXPECT_TRUE(app.enhancementConfig.forceBranch);
    EXPECT_TRUE(app.enhancementConfig.scaleLOD);
    EXPECT_EQ(app.enhancementConfig.presentationMode, RE64::PresentationMode::PresentEarly);
    EXPECT_FALSE(app.appWindow->fullScreen);

    // The recording device has no sample locations: no multisampling is offered.
    EXPECT_EQ(RE64MaxMSAA(), 0);
    EXPECT_FALSE(RE64SamplePositionsSupported());
    EXPECT_FALSE(RE64HighPrecisionFBEnabled());
    // The settings modal is built by the UI's init hook during the renderer's set-up, before the
    // capabilities are known.
    EXPECT_EQ(links.calls, (std::vector<std::string>{launcher_calls[0], launcher_calls[1], "config::init_modal",
                                                          "config::graphics::update_msaa_supported false"}));
    // The original textures were asked for and are active.
    EXPECT_NE(captured.err.find("DWG_GRAPHICS texture_pack requested=original active=original"), std::string::npos);
}

TEST_F(RE64ContextTest, WithoutAConfigurationFolderTheRendererGetsNoFolder) {
    recomp::register_config_path({});
    auto context = make();
    ASSERT_TRUE(context->valid()) << captured.err;
    EXPECT_TRUE(context->application()->appConfig.appPath.empty());
    EXPECT_FALSE(std::filesystem::exists("re64"));
}

TEST_F(RE64ContextTest, FullScreenFollowsTheWindowMode) {
    dr::GraphicsConfig config;
    config.wm_option = dr::WindowMode::Fullscreen;
    dr::set_graphics_config(config);
    auto context = make();
    ASSERT_TRUE(context->valid()) << captured.err;
    EXPECT_TRUE(context->application()->appWindow->fullScreen);
}

TEST_F(RE64ContextTest, RequestedApiResolves) {
    struct Case {
        int32_t api_option;
        dr::RendererSetupResult result;
        dr::GraphicsApi chosen;
    };
    // Auto and unknown values ask for Automatic, which is Vulkan; the others are refused here but
    // still reported as the API the renderer resolved.
    const Case cases[] = {
        {0, dr::RendererSetupResult::Success, dr::GraphicsApi::Vulkan},
        {7, dr::RendererSetupResult::Success, dr::GraphicsApi::Vulkan},
        {2, dr::RendererSetupResult::Success, dr::GraphicsApi::Vulkan},
        {1, dr::RendererSetupResult::InvalidGraphicsAPI, dr::GraphicsApi::D3D12},
        {3, dr::RendererSetupResult::InvalidGraphicsAPI, dr::GraphicsApi::Metal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.api_option);
        dr::GraphicsConfig config;
        config.api_option = static_cast<dr::GraphicsApi>(c.api_option);
        dr::set_graphics_config(config);
        auto context = make();
        EXPECT_EQ(context->get_setup_result(), c.result) << captured.err;
        EXPECT_EQ(context->get_chosen_api(), c.chosen);
        EXPECT_EQ(context->valid(), c.result == dr::RendererSetupResult::Success);
    }
}

TEST_F(RE64ContextTest, SetUpFailureThroughTheFactoryLeavesAnInvalidContext) {
    log->throwAt("shaderLibrary.setupCommonShaders", "no shaders today");
    auto context = make();
    EXPECT_FALSE(context->valid());
    EXPECT_EQ(context->get_setup_result(), dr::RendererSetupResult::RendererInitFailure);
    EXPECT_EQ(context->get_chosen_api(), dr::GraphicsApi::Vulkan);
    EXPECT_EQ(context->application(), nullptr);
    EXPECT_NE(captured.err.find("Renderer initialization failed: no shaders today"), std::string::npos) << captured.err;
    // The renderer was ended once by its failed set-up; nothing more happens.
    const size_t lines = log->size();
    context->shutdown();
    context->shutdown();
    EXPECT_THROW(context->get_display_framerate(), std::logic_error);
    context.reset();
    EXPECT_EQ(log->size(), lines);
}

TEST_F(RE64ContextTest, ARefusedInterfaceKeepsTheResolvedApi) {
    auto context = std::make_unique<RE64Context>(memory.data(), window, dr::PresentationMode::PresentEarly, false, [this] {
        return std::make_unique<RecordingComponents>(log, [](SDL_Window*) { return nullptr; });
    }, vorezadi_test::ui_host_links());
    EXPECT_FALSE(context->valid());
    EXPECT_EQ(context->get_setup_result(), dr::RendererSetupResult::GraphicsAPIFailure);
    EXPECT_EQ(context->get_chosen_api(), dr::GraphicsApi::Vulkan);
}

TEST_F(RE64ContextTest, ShutdownEndsTheRendererOnce) {
    for (int shutdowns : {0, 1, 2}) {
        SCOPED_TRACE(shutdowns);
        auto context = make();
        ASSERT_TRUE(context->valid()) << captured.err;
        const size_t before = count("presentQueue.requestShutdown");
        for (int i = 0; i < shutdowns; ++i) {
            context->shutdown();
        }
        EXPECT_EQ(count("presentQueue.requestShutdown"), before + (shutdowns > 0 ? 1 : 0));
        context.reset();
        EXPECT_EQ(count("presentQueue.requestShutdown"), before + 1);
        EXPECT_EQ(count("state.destroy"), before + 1);
    }
}

TEST_F(RE64ContextTest, TheUiIsBuiltDuringConstructionOnItsThreadAndTornDownAtTheEnd) {
    // Another set of hooks registered before is replaced by the UI's.
    RE64::SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
    std::vector<std::thread::id> modal_threads;
    links.on_init_modal = [&] { modal_threads.push_back(std::this_thread::get_id()); };
    auto context = make();
    ASSERT_TRUE(context->valid()) << captured.err;
    EXPECT_EQ(modal_threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(RE64::GetRenderHookInit(), &vorezadi::init_hook);
    EXPECT_EQ(RE64::GetRenderHookDraw(), &vorezadi::draw_hook);
    EXPECT_EQ(RE64::GetRenderHookDeinit(), &vorezadi::deinit_hook);
    EXPECT_EQ(RE64::GetRenderHookPrepare(), &vorezadi::prepare_hook);
    // The UI state draws through the renderer's device.
    vorezadi::UIState* state = vorezadi::get_ui_state();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->draws_through_owner());
    EXPECT_EQ(state->window(), window);
    context->shutdown();
    EXPECT_EQ(vorezadi::get_ui_state(), nullptr);
    EXPECT_EQ(modal_threads.size(), 1u);

    // A UI that cannot be built fails the renderer's set-up.
    vorezadi::window = nullptr;
    context = make();
    EXPECT_FALSE(context->valid());
    EXPECT_EQ(context->get_setup_result(), dr::RendererSetupResult::RendererInitFailure);
    EXPECT_NE(captured.err.find("Renderer initialization failed: The UI state needs the game window"), std::string::npos)
        << captured.err;
}

TEST_F(RE64ContextTest, MultisamplingLevelFromTheDevicesSampleCounts) {
    using namespace rhi::RenderSampleCount;
    struct Case {
        bool sample_locations;
        rhi::RenderSampleCounts counts;
        int32_t level;
    };
    const Case cases[] = {
        {true, COUNT_1 | COUNT_2 | COUNT_4 | COUNT_8, 3}, {true, COUNT_1 | COUNT_2 | COUNT_4, 2},
        {true, COUNT_1 | COUNT_2, 1},                    {true, COUNT_1, 0},
        {false, COUNT_1 | COUNT_2 | COUNT_4 | COUNT_8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.counts) + (c.sample_locations ? " with locations" : ""));
        report.devices[0].capabilities.sampleLocations = c.sample_locations;
        report.devices[0].sampleCounts = {{rhi::RenderFormat::R8G8B8A8_UNORM, c.counts},
                                          {rhi::RenderFormat::D32_FLOAT, c.counts}};
        links.calls.clear();
        auto context = make();
        ASSERT_TRUE(context->valid()) << captured.err;
        EXPECT_EQ(RE64MaxMSAA(), c.level);
        EXPECT_EQ(RE64SamplePositionsSupported(), c.sample_locations);
        EXPECT_EQ(links.calls,
                  (std::vector<std::string>{launcher_calls[0], launcher_calls[1], "config::init_modal",
                                            std::string("config::graphics::update_msaa_supported ") +
                                                (c.sample_locations ? "true" : "false")}));
    }
}

TEST_F(RE64ContextTest, ReadBacksComeFromTheSharedQueueResources) {
    dr::GraphicsConfig config;
    config.res_option = dr::Resolution::Auto;
    dr::set_graphics_config(config);
    auto context = make();
    ASSERT_TRUE(context->valid()) << captured.err;
    RE64::SharedQueueResources& shared = *context->application()->sharedQueueResources;
    const std::pair<uint32_t, float> heights[] = {{0, 1.0f}, {1, 1.0f}, {240, 1.0f}, {241, 2.0f}, {480, 2.0f}, {1080, 5.0f}};
    for (const auto& [height, scale] : heights) {
        SCOPED_TRACE(height);
        {
            std::lock_guard lock(shared.configurationMutex);
            shared.swapChainHeight = height;
            shared.displayRate = height / 10;
        }
        EXPECT_EQ(context->get_resolution_scale(), scale);
        EXPECT_EQ(context->get_display_framerate(), height / 10);
    }
}

// What one single-field change must do: re-apply with the framebuffer flag, and the calls it alone makes.
struct ChangeCase {
    std::string name;
    std::function<void(dr::GraphicsConfig&)> edit;
    bool discard_framebuffers;
    bool full_screen;
    bool rebuilds_multisampling;
    bool switches_textures;
};

TEST_F(RE64ContextTest, UpdateConfigAppliesEachSingleChange) {
    report.devices[0].capabilities.sampleLocations = true;
    using namespace rhi::RenderSampleCount;
    report.devices[0].sampleCounts = {{rhi::RenderFormat::R8G8B8A8_UNORM, COUNT_1 | COUNT_2 | COUNT_4},
                                      {rhi::RenderFormat::D32_FLOAT, COUNT_1 | COUNT_2 | COUNT_4}};
    const std::vector<ChangeCase> cases = {
        {"developer mode", [](dr::GraphicsConfig& c) { c.developer_mode = true; }, false, false, false, false},
        {"resolution", [](dr::GraphicsConfig& c) { c.res_option = dr::Resolution::Original2x; }, true, false, false,
         false},
        {"window mode", [](dr::GraphicsConfig& c) { c.wm_option = dr::WindowMode::Fullscreen; }, false, true, false,
         false},
        {"HUD ratio", [](dr::GraphicsConfig& c) { c.hr_option = dr::HUDRatioMode::Expand; }, false, false, false, false},
        {"graphics API", [](dr::GraphicsConfig& c) { c.api_option = dr::GraphicsApi::Vulkan; }, false, false, false,
         false},
        {"aspect ratio", [](dr::GraphicsConfig& c) { c.ar_option = dr::AspectRatio::Expand; }, true, false, false, false},
        {"antialiasing", [](dr::GraphicsConfig& c) { c.msaa_option = dr::Antialiasing::MSAA2X; }, true, false, true,
         false},
        {"refresh rate", [](dr::GraphicsConfig& c) { c.rr_option = dr::RefreshRate::Display; }, false, false, false,
         false},
        {"high precision", [](dr::GraphicsConfig& c) { c.hpfb_option = dr::HighPrecisionFramebuffer::Off; }, false,
         false, false, false},
        {"lighting", [](dr::GraphicsConfig& c) { c.lighting_option = 1; }, false, false, false, false},
        {"texture mode", [](dr::GraphicsConfig& c) { c.texture_option = dr::TextureMode::On; }, false, false, false,
         true},
        {"texture change count", [](dr::GraphicsConfig& c) { c.texture_option_changes = 5; }, false, false, false,
         false},
        {"manual rate", [](dr::GraphicsConfig& c) { c.rr_manual_value = 120; }, false, false, false, false},
        {"downsampling", [](dr::GraphicsConfig& c) { c.ds_option = 2; }, true, false, false, false},
    };
    auto context = make();
    ASSERT_TRUE(context->valid()) << captured.err;
    RE64::Application& app = *context->application();
    RE64::SharedQueueResources& shared = *app.sharedQueueResources;
    const dr::GraphicsConfig base = context->get_applied_config();

    // Equal records change nothing.
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.userConfigChanged = false;
    }
    const size_t before_equal = log->size();
    EXPECT_FALSE(context->update_config(base, base));
    EXPECT_EQ(log->size(), before_equal);
    {
        std::lock_guard lock(shared.configurationMutex);
        EXPECT_FALSE(shared.userConfigChanged);
    }

    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        dr::GraphicsConfig changed = base;
        c.edit(changed);
        {
            std::lock_guard lock(shared.configurationMutex);
            shared.userConfigChanged = false;
            shared.discardFramebuffers = !c.discard_framebuffers;
        }
        links.calls.clear();
        const size_t before = log->size();
        bool result = false;
        const re64_test::Captured output =
            re64_test::captureOutput([&] { result = context->update_config(context->get_applied_config(), changed); });
        EXPECT_TRUE(result);
        {
            std::lock_guard lock(shared.configurationMutex);
            EXPECT_TRUE(shared.userConfigChanged);
            EXPECT_EQ(shared.discardFramebuffers, c.discard_framebuffers);
        }
        EXPECT_EQ(app.appWindow->fullScreen, c.full_screen);
        const std::vector<std::string> lines = log->linesFrom(before);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "state.updateMultisampling"), c.rebuilds_multisampling ? 1 : 0);
        // Without a built-in pack, switching to the enhanced textures fails and is reported.
        EXPECT_EQ(output.err.find("DWG_GRAPHICS texture_pack requested=enhanced active=original") != std::string::npos,
                  c.switches_textures)
            << output.err;
        dr::GraphicsConfig expected = changed;
        if (c.switches_textures) {
            expected.texture_option = dr::TextureMode::Off;
            EXPECT_EQ(links.calls, (std::vector<std::string>{
                                            "config::graphics::report_texture_activation_failure 0 0 Texture activation "
                                            "failed. Previous textures remain active; check the installed pack and try "
                                            "again."}));
        } else {
            EXPECT_TRUE(links.calls.empty());
        }
        EXPECT_EQ(context->get_applied_config(), expected);
        EXPECT_EQ(app.userConfig.developerMode, false) << "developer mode is set only at creation";

        // Back to the base record, and the base's settings again.
        re64_test::captureOutput([&] { context->update_config(changed, base); });
        EXPECT_EQ(context->get_applied_config(), base);
    }
}

TEST_F(RE64ContextTest, AFailedTextureModeAtCreationShowsTheOriginalTextures) {
    dr::GraphicsConfig config;
    config.texture_option = dr::TextureMode::On; // counted as the first texture-mode change
    dr::set_graphics_config(config);
    auto context = make();
    ASSERT_TRUE(context->valid()) << captured.err;
    EXPECT_EQ(context->get_applied_config().texture_option, dr::TextureMode::Off);
    EXPECT_EQ(context->get_applied_config().texture_option_changes, 1u);
    EXPECT_FALSE(context->texture_packs().builtin_texture_pack_enabled);
    EXPECT_EQ(links.calls,
              (std::vector<std::string>{launcher_calls[0], launcher_calls[1], "config::init_modal", "config::graphics::update_msaa_supported false",
                                        "config::graphics::report_texture_activation_failure 1 0 Texture activation "
                                        "failed. Previous textures remain active; check the installed pack and try "
                                        "again."}));
    EXPECT_TRUE(std::regex_search(captured.err,
                                  std::regex("DWG_GRAPHICS texture_pack requested=enhanced active=original load_ms=[0-9]+\n")))
        << captured.err;
}

TEST_F(RE64ContextTest, AContextGivenNoLinksRegistersNoHooksAndTellsNoSettings) {
    RE64::SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
    dr::GraphicsConfig config;
    config.texture_option = dr::TextureMode::On; // fails without a built-in pack: a report to make
    dr::set_graphics_config(config);
    std::unique_ptr<RE64Context> context;
    captured = re64_test::captureOutput([&] {
        context = std::make_unique<RE64Context>(memory.data(), window, dr::PresentationMode::PresentEarly, false,
                                                factory());
    });
    ASSERT_TRUE(context->valid()) << captured.err;
    // No hooks were registered, so no UI was built over the pictures.
    EXPECT_EQ(RE64::GetRenderHookInit(), nullptr);
    EXPECT_EQ(RE64::GetRenderHookDraw(), nullptr);
    EXPECT_EQ(RE64::GetRenderHookDeinit(), nullptr);
    EXPECT_EQ(RE64::GetRenderHookPrepare(), nullptr);
    EXPECT_EQ(vorezadi::get_ui_state(), nullptr);
    // The switch failed as it does with the UI's links, and neither it nor the sample positions
    // reached the lent settings.
    EXPECT_EQ(context->get_applied_config().texture_option, dr::TextureMode::Off);
    EXPECT_TRUE(links.calls.empty());
    EXPECT_TRUE(std::regex_search(captured.err,
                                  std::regex("DWG_GRAPHICS texture_pack requested=enhanced active=original load_ms=[0-9]+\n")))
        << captured.err;
}

// The refusals a state operation makes before it touches the renderer: none reaches the recording
// components, whose queues are not the renderer's own and so cannot be brought to rest.
TEST_F(RE64ContextTest, StateOperationsRefuseWithoutABarrier) {
    auto context = make();
    ASSERT_TRUE(context->valid()) << captured.err;
    const size_t lines = log->size();
    bool ran = false;
    auto mark = [](void* user) { *static_cast<bool*>(user) = true; };
    const std::pair<std::string, std::function<void()>> refusals[] = {
        {"Invalid renderer state operation", [&] { context->run_state_operation(nullptr, &ran); }},
        {"Invalid renderer state operation", [&] { context->run_state_operation(mark, &ran); }},
        {"Invalid renderer state operation", [&] { context->install_cpu_framebuffer_shader({}, {}); }},
        {"Renderer state capture requires owner barrier", [&] { context->capture_state(); }},
        {"Renderer state preparation requires owner barrier", [&] { context->prepare_state({1, 2, 3}); }},
    };
    for (const auto& [message, call] : refusals) {
        SCOPED_TRACE(message);
        try {
            call();
            ADD_FAILURE() << "returned";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(log->size(), lines);

    // A context whose renderer failed to set up has none to bring to rest.
    log->throwAt("shaderLibrary.setupCommonShaders", "no shaders today");
    auto invalid = make();
    ASSERT_FALSE(invalid->valid());
    EXPECT_THROW(
        try { invalid->run_state_operation(mark, &ran); } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid renderer state operation");
            throw;
        },
        std::runtime_error);
    EXPECT_FALSE(ran);
}

// A death test's pattern matching exactly this text.
std::string exact_text(const std::string& text) {
    return "^" + std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "$";
}

TEST_F(RE64ContextTest, OutOfRangeValuesEndTheProcessDuringConstruction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Standard output is closed so that only the fatal line remains on standard error.
    const auto construct = [this](dr::PresentationMode mode) {
        std::fclose(stdout);
        RE64Context context(memory.data(), window, mode, false, factory(), vorezadi_test::ui_host_links());
    };
    EXPECT_EXIT(construct(static_cast<dr::PresentationMode>(3)), testing::ExitedWithCode(1),
                exact_text("Invalid renderer configuration value for presentation mode.\n"));
    dr::GraphicsConfig config;
    config.lighting_option = 3;
    dr::set_graphics_config(config);
    EXPECT_EXIT(construct(dr::PresentationMode::PresentEarly), testing::ExitedWithCode(1),
                exact_text("Invalid renderer configuration value for lighting mode.\n"));
}

TEST_F(RE64ContextTest, CreateRenderContextReturnsTheContextValidOrNot) {
    std::unique_ptr<dr::RendererContext> context;
    re64_test::captureOutput([&] {
        context = create_render_context(memory.data(), window, dr::PresentationMode::PresentEarly, false, factory(),
                                        vorezadi_test::ui_host_links());
    });
    ASSERT_NE(dynamic_cast<RE64Context*>(context.get()), nullptr);
    EXPECT_TRUE(context->valid());
    log->throwAt("workloadQueue.create", "refused");
    re64_test::captureOutput([&] {
        context = create_render_context(memory.data(), window, dr::PresentationMode::PresentEarly, false, factory(),
                                        vorezadi_test::ui_host_links());
    });
    EXPECT_FALSE(context->valid());
    EXPECT_EQ(context->get_setup_result(), dr::RendererSetupResult::RendererInitFailure);
}

} // namespace

// The renderer context on the machine's software rasteriser under the virtual X server, adopting
// the host's SDL window, with the validation layer reporting into the running test. The whole
// renderer is set up (the ubershader included), with the headless test factory standing in for
// the texture cache and the present thread.
#include "headless_components.hpp"
#include "ui_assets_tree.hpp"
#include "texture_cache_map_double.hpp"

#include "re64/application.hpp"
#include "re64/shared_queue_resources.hpp"
#include "test_support/files.hpp"
#include "test_support/vulkan_validation.hpp"

#include <vorezadi/neighbours.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/renderer/re64_context.hpp>
#include <vorezadi/ui_state.hpp>

#include <dazaredovir/renderer.hpp>
#include <recomp/config_path.hpp>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace vorezadi::renderer;
namespace dr = dazaredovir::renderer;

class RE64ContextLavapipe : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("host", 100, 80, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        config_folder.emplace("re64-context-gpu");
        recomp::register_config_path(config_folder->path());
        dr::set_graphics_config(dr::GraphicsConfig{});
        // The set-up builds the UI on the game window, with the build's assets; the settings modal's
        // slot tells on which thread the init hook ran, and how often.
        assets.emplace();
        vorezadi_test::register_fonts();
        vorezadi::window = window;
        vorezadi::neighbours::settings_ui().init_modal = [] { init_hook_threads.push_back(std::this_thread::get_id()); };
        auto textures = std::make_shared<re64_test::TextureCacheMapDouble>();
        context = std::make_unique<RE64Context>(rdram->data(), window, dr::PresentationMode::PresentEarly, false,
                                                [textures] { return re64_test::makeHeadlessComponents(textures); });
    }

    static void TearDownTestSuite() {
        context.reset();
        vorezadi::neighbours::install(vorezadi::neighbours::SettingsUi{});
        vorezadi::window = nullptr;
        assets.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
        recomp::register_config_path({});
        config_folder.reset();
    }

    static inline std::unique_ptr<std::vector<uint8_t>> rdram = std::make_unique<std::vector<uint8_t>>(0x800000);
    static inline SDL_Window* window = nullptr;
    static inline std::optional<dwg::test::TempFolder> config_folder;
    static inline std::unique_ptr<RE64Context> context;
    static inline std::optional<vorezadi_test::AssetsTree> assets;
    static inline std::vector<std::thread::id> init_hook_threads;
};

// Each case of a GPU program runs in a process of its own: one case, so one renderer set-up.
TEST_F(RE64ContextLavapipe, SetsUpChangesAndEndsOnce) {
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->valid());
    EXPECT_EQ(context->get_setup_result(), dr::RendererSetupResult::Success);
    EXPECT_EQ(context->get_chosen_api(), dr::GraphicsApi::Vulkan);
    EXPECT_EQ(context->application()->appWindow->window, window);
    // The UI's hooks were registered before the set-up: the init hook ran on this thread, once, and
    // built the UI state on the renderer's device.
    EXPECT_EQ(init_hook_threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    vorezadi::UIState* state = vorezadi::get_ui_state();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->draws_through_owner());
    EXPECT_NE(state->render_owner().implementation(), nullptr);
    // The software rasteriser places no samples of its own: no multisampling is offered.
    EXPECT_EQ(RE64MaxMSAA(), 0);
    EXPECT_FALSE(RE64SamplePositionsSupported());
    EXPECT_EQ(RE64HighPrecisionFBEnabled(), context->application()->shaderLibrary->usesHDR());
    EXPECT_TRUE(std::filesystem::is_directory(config_folder->path() / "re64"));
    // The original resolution draws at scale 1, whatever the window.
    EXPECT_EQ(context->get_resolution_scale(), 1.0f);
    RE64::SharedQueueResources& shared = *context->application()->sharedQueueResources;
    uint32_t rate = 0;
    {
        std::lock_guard lock(shared.configurationMutex);
        rate = shared.displayRate;
    }
    EXPECT_EQ(context->get_display_framerate(), rate);

    // A configuration change reaches the running renderer.
    const dr::GraphicsConfig previous = context->get_applied_config();
    dr::GraphicsConfig current = previous;
    current.res_option = dr::Resolution::Auto;
    current.msaa_option = dr::Antialiasing::MSAA4X;
    testing::internal::CaptureStderr();
    const bool changed = context->update_config(previous, current);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(changed);
    EXPECT_EQ(context->get_applied_config(), current);
    EXPECT_EQ(context->application()->userConfig.resolution, RE64::UserConfiguration::Resolution::WindowIntegerScale);
    // The unavailable 4x falls back to 1x.
    EXPECT_EQ(context->application()->userConfig.antialiasing, RE64::UserConfiguration::Antialiasing::None);
    EXPECT_NE(err.find("Requested 4x MSAA is unavailable for the active attachments; using 1x."), std::string::npos)
        << err;
    EXPECT_FALSE(context->update_config(current, current));

    // Shut down twice, the renderer ends once.
    RE64::Application& app = *context->application();
    context->shutdown();
    EXPECT_TRUE(app.ended);
    EXPECT_EQ(app.device, nullptr);
    context->shutdown();
    EXPECT_TRUE(context->valid());
    // The end of the renderer tore the UI down.
    EXPECT_EQ(vorezadi::get_ui_state(), nullptr);
    EXPECT_EQ(init_hook_threads.size(), 1u);
    context.reset();
}

} // namespace

// The renderer context's set-up, configuration and end on the shared lavapipe context.
#include "re64_context_lavapipe.hpp"

#include "re64/app/application.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <vorezadi/ui_state.hpp>

#include <filesystem>
#include <thread>

namespace {

using RE64::RE64HighPrecisionFBEnabled;
using RE64::RE64MaxMSAA;
using RE64::RE64SamplePositionsSupported;
namespace dr = dazaredovir::renderer;
using vorezadi_test::RE64ContextLavapipe;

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

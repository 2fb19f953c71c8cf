// The graphics tab served by the shared lavapipe context: the settings links of a registry with the
// tab are lent before the renderer is set up, so the set-up's antialiasing report and the
// screen updates' refresh-rate reports reach the tab as in the program.
#include "re64_context_lavapipe.hpp"

#include "re64/app/application.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <vorezadi/config_registry.hpp>
#include <vorezadi/graphics_tab.hpp>
#include <vorezadi/settings_links.hpp>

#include <recomp/config.hpp>

#include <optional>

namespace {

namespace dr = dazaredovir::renderer;
namespace ids = vorezadi::config::graphics::options;
using vorezadi::config::ConfigRegistry;

class GraphicsTabLavapipe : public vorezadi_test::RE64ContextLavapipe {
protected:
    static void SetUpTestSuite() {
        registry = std::make_unique<ConfigRegistry>();
        vorezadi::config::GraphicsRenderer renderer;
        renderer.max_msaa = RE64::RE64MaxMSAA;
        registry->graphics_tab().set_renderer(std::move(renderer));
        graphics = &registry->create_graphics_tab("Graphics", {}, {});
        settings_links.emplace(*registry);
        settings_links->lend();
        RE64ContextLavapipe::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        RE64ContextLavapipe::TearDownTestSuite();
        graphics = nullptr;
        vorezadi::config::RegistryLinks::lend_nulls();
        settings_links.reset();
        registry.reset();
    }

    static size_t msaa_index() {
        for (size_t index = 0; index < graphics->get_option_count(); ++index) {
            if (graphics->get_option(index).id == ids::msaa_option) {
                return index;
            }
        }
        return SIZE_MAX;
    }

    static inline std::unique_ptr<ConfigRegistry> registry;
    static inline std::optional<vorezadi::config::RegistryLinks> settings_links;
    static inline recomp::config::Config* graphics = nullptr;
};

// Each case of a GPU program runs in a process of its own: one case, so one renderer set-up.
TEST_F(GraphicsTabLavapipe, TheAntialiasingAndFrameRateTextsFollowTheRenderer) {
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->valid());
    const size_t msaa = msaa_index();
    ASSERT_NE(msaa, SIZE_MAX);
    // As the device says: without programmable sample positions the whole option is unavailable;
    // with them, each level the device cannot serve.
    if (!RE64::RE64SamplePositionsSupported()) {
        EXPECT_TRUE(graphics->is_config_option_disabled(msaa));
        EXPECT_EQ(graphics->get_enum_option_details(msaa), "Not available (missing sample positions support)");
    } else {
        EXPECT_FALSE(graphics->is_config_option_disabled(msaa));
        EXPECT_EQ(graphics->get_enum_option_disabled(msaa, 1), RE64::RE64MaxMSAA() < 1);
        EXPECT_EQ(graphics->get_enum_option_disabled(msaa, 2), RE64::RE64MaxMSAA() < 2);
    }

    // The present thread detects the display's rate; the next screen update reports it.
    RE64::SharedQueueResources& shared = *context->application()->sharedQueueResources;
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.displayRate = 144;
    }
    context->update_screen(true);
    const std::string rate_text = vorezadi::config::get_framerate_text(context->get_display_framerate());
    EXPECT_NE(rate_text.find("Detected display refresh rate: 144hz</recomp-color>"), std::string::npos);
    EXPECT_EQ(graphics->get_option(ids::rr_option).description, rate_text);
    EXPECT_EQ(graphics->get_option(ids::rr_manual_value).description, rate_text);
    context->shutdown();
}

} // namespace

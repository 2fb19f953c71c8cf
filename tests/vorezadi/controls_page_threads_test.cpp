// The input layer's rebuild requests for the controls page, raised on another thread in a loop
// while tab switches on this thread destroy and rebuild the page: no page is touched after it went
// (AddressSanitizer and ThreadSanitizer watch), and a live page takes in every request made before
// its update. Every wait is bounded.

#include "prompt_world.hpp"

#include <vorezadi/config_page_controls.hpp>
#include <vorezadi/config_registry.hpp>
#include <vorezadi/input_hooks.hpp>
#include <vorezadi/settings_links.hpp>

#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>
#include <gameinput/ui_hooks.hpp>

#include "recomp/config_path.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"

#include <atomic>
#include <memory>
#include <thread>

namespace controls_page_threads_test {
namespace {

using vorezadi::ConfigPageControls;
using vorezadi::config::ConfigRegistry;

class ControlsPageThreads : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        gameinput::profiles::initialize_input_bindings();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        recomp::register_config_path(folder.path());
        settings_links.lend();
        // The players view: a rebuild makes four cards, so many rebuilds stay cheap.
        gameinput::players::set_single_player_mode(false);
        gameinput::players::set_player_count_range(1, 4);
    }
    ~ControlsPageThreads() override {
        gameinput::players::set_single_player_mode(true);
        vorezadi::config::RegistryLinks::lend_nulls();
        recomp::register_config_path({});
    }
    ConfigPageControls* page() const {
        vorezadi::UiStateLock lock;
        for (vorezadi::Element* child : registry.get_config_modal()->body->get_children()) {
            if (auto* found = dynamic_cast<ConfigPageControls*>(child)) {
                return found;
            }
        }
        return nullptr;
    }

    dwg::test::TempFolder folder{"dwg-controls-threads"};
    ConfigRegistry registry;
    vorezadi::config::RegistryLinks settings_links{registry};
    prompt_test::PromptWorld world; // destroyed first: the UI goes before the registry
};

TEST_F(ControlsPageThreads, RequestsFromAnotherThreadReachOnlyLivePagesAndEachSeesThemAll) {
    registry.create_general_tab({}, "Controls");
    registry.create_controls_tab("Bindings");
    registry.finalize();
    registry.init_modal();
    registry.set_tab("controls");
    registry.open();
    prompt_test::PromptWorld::frame();
    const auto hooks = std::make_shared<vorezadi::InputHooks>();
    gameinput::set_ui_hooks(hooks);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    std::thread input([&] {
        while (!stop.load()) {
            gameinput::get_ui_hooks()->update_controls_page();
            sent.fetch_add(1);
        }
    });
    dwg::test::wait_until([&] { return sent.load() > 0; }, "the input thread to send a request");

    int pages_checked = 0;
    for (int round = 0; round < 4; ++round) {
        registry.set_tab("controls");
        for (int frame = 0; frame < 2; ++frame) {
            // Accessed between frames only, as the page lives on the frame's thread.
            ConfigPageControls* before = page();
            const uint64_t seen_before = before != nullptr ? before->get_seen_update_requests() : 0;
            const uint64_t renders_before = before != nullptr ? before->get_renders() : 0;
            const uint64_t made_before = vorezadi::get_controls_page_update_requests();
            prompt_test::PromptWorld::frame();
            ConfigPageControls* live = page();
            ASSERT_NE(live, nullptr);
            EXPECT_GE(live->get_seen_update_requests(), made_before);
            if (before != nullptr) {
                // A page that lived through the frame rebuilt itself once for what came meanwhile
                // (requests may also arrive during the frame, before its update).
                EXPECT_EQ(live, before);
                if (made_before > seen_before) {
                    EXPECT_EQ(live->get_renders(), renders_before + 1);
                } else {
                    EXPECT_LE(live->get_renders(), renders_before + 1);
                }
            }
            ++pages_checked;
        }
        registry.set_tab("general"); // the page goes with its tab
        prompt_test::PromptWorld::frame();
        EXPECT_EQ(page(), nullptr);
    }
    stop = true;
    input.join();

    // Requests made while the page lives, and none after: the live page ends with all of them.
    registry.set_tab("controls");
    prompt_test::PromptWorld::frame();
    ConfigPageControls* live = page();
    ASSERT_NE(live, nullptr);
    const uint64_t renders = live->get_renders();
    for (int i = 0; i < 3; ++i) {
        hooks->update_controls_page();
    }
    prompt_test::PromptWorld::frame();
    EXPECT_EQ(live->get_seen_update_requests(), vorezadi::get_controls_page_update_requests());
    EXPECT_EQ(live->get_renders(), renders + 1); // three requests, one rebuild
    prompt_test::PromptWorld::frame();
    EXPECT_EQ(live->get_renders(), renders + 1);
    EXPECT_EQ(pages_checked, 8);
    gameinput::set_ui_hooks(nullptr);
}

} // namespace
} // namespace controls_page_threads_test

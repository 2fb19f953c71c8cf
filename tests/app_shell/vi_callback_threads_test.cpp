// The shell state across threads: the diagnostic values and the game to start are written by the
// start-up on the main thread before recomp::start; afterwards the VI thread reads them and counts
// VI ticks while a guest thread reads the count and the same values.

#include "app_shell/diagnostic_options.hpp"
#include "app_shell/shell_state.hpp"

#include "recomp/start.hpp"

#include "shell_world.hpp"
#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

namespace app = dwg::app;

TEST(ViCallbackThreads, StartUpValuesAndTheViCountAreSharedWithoutRaces) {
    game_world::Options options = shell_world::options();
    const auto base_before = options.before_start;
    options.before_start = [base_before] {
        base_before();
        const std::map<std::string, std::string> environment = {
            {"DWG_STATE_SAVE_VI", "2"}, {"DWG_INPUT_SCRIPT", "1-1000:8000:0:0"}, {"RE64_PROFILE_INTERVAL", "30"}};
        const app::diagnostics::Lookup lookup = [&](const char* name) -> const char* {
            const auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        app::diagnostics::read_state_options(lookup);
        app::diagnostics::read_remaining_options(lookup);
    };
    options.main_body = [](uint8_t*, recomp_context*) {
        dwg::test::wait_until([] { return app::vi_number.load() >= 4; }, "VI 4 on a guest thread");
        game_world::print_line("guest saw save " + std::to_string(app::state_save_vi) + " script " +
                               std::to_string(app::scripted_inputs.size()) + " interval " +
                               std::to_string(app::profile_vi_interval));
        game_world::game_done().release();
    };
    options.driver = [] {
        game_world::game_done().acquire();
        dazaredovir::quit();
    };

    const auto result = game_world::run(options);
    ASSERT_TRUE(result.child.exited) << result.child.err;
    ASSERT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_TRUE(result.has("guest saw save 2 script 1 interval 30")) << result.child.out;
    EXPECT_TRUE(result.has("neighbour save_states.save 0")) << result.child.out;
}

} // namespace

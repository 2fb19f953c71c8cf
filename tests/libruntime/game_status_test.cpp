#include <gtest/gtest.h>

#include <stdexcept>

#include "dazaredovir/audio.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "recomp/thread_function.hpp"
#include "test_support/child_process.hpp"

namespace {

// The exit flag can be set only once per process, so every quit runs in a child.
TEST(GameStatus, QuitSetsTheFlagStopsTheTokenAndEndsInQuitting) {
    auto child = dwg::test::run_in_child([] {
        static int reported = -1;
        dazaredovir::audio_callbacks_t audio{};
        audio.set_audio_activity = [](dazaredovir::AudioActivity activity) {
            // The first report comes before the flag is set.
            if (reported < 0) {
                reported = static_cast<int>(activity) * 10 + (recomp::exited.load() ? 1 : 0);
            }
        };
        dazaredovir::set_audio_callbacks(audio);
        std::stop_token token = dazaredovir::shutdown_token();
        std::printf("before: started=%d initialized=%d exited=%d stop=%d\n", dazaredovir::is_game_started(),
                    dazaredovir::is_game_initialized(), recomp::exited.load(), token.stop_requested());
        recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::Running));
        std::printf("running: started=%d initialized=%d\n", dazaredovir::is_game_started(),
                    dazaredovir::is_game_initialized());
        dazaredovir::quit();
        dazaredovir::quit(); // any number of times
        std::printf("after: status=%d exited=%d stop=%d audio=%d started=%d initialized=%d\n",
                    recomp::game_status.load(), recomp::exited.load(), token.stop_requested(), reported,
                    dazaredovir::is_game_started(), dazaredovir::is_game_initialized());
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "before: started=0 initialized=0 exited=0 stop=0\n"
                         "running: started=1 initialized=1\n"
                         "after: status=3 exited=1 stop=1 audio=30 started=1 initialized=0\n");
}

TEST(GameStatus, QuitWakesAWaiterOnTheStatus) {
    auto child = dwg::test::run_in_child([] {
        std::thread waiter([] {
            recomp::game_status.wait(0);
            std::printf("woke with %d\n", recomp::game_status.load());
        });
        dazaredovir::quit();
        waiter.join();
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "woke with 3\n");
}

recomp_context seen;
int setup_calls = 0;

void record_entry(uint8_t*, recomp_context* ctx) {
    seen = *ctx;
}

recomp_func_t* lookup(int32_t vram) {
    return vram == static_cast<int32_t>(0x80001000) ? record_entry : nullptr;
}

TEST(ThreadFunction, RunsTheEntryWithAFreshContextAfterTheSetupHook) {
    recomp::set_thread_function_hooks({lookup, [](uint8_t*, recomp_context* ctx) {
                                           ++setup_calls;
                                           ctx->r5 = 0x55; // kept: the hook runs before the entry
                                       }});
    recomp::run_thread_function(nullptr, 0xFFFFFFFF80001000ull, 0xFFFFFFFF805FFFF0ull, 0x1234);
    EXPECT_EQ(setup_calls, 1);
    EXPECT_EQ(seen.r4, 0x1234u);
    EXPECT_EQ(seen.r29, 0xFFFFFFFF805FFFF0ull);
    EXPECT_EQ(seen.r5, 0x55u);
    EXPECT_EQ(seen.r31, 0u);
    EXPECT_EQ(seen.mips3_float_mode, 0);

    try {
        recomp::run_thread_function(nullptr, 0xFFFFFFFF80002000ull, 0, 0);
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "No guest function at 0x80002000");
    }
    recomp::set_thread_function_hooks({});
    EXPECT_THROW(recomp::run_thread_function(nullptr, 0xFFFFFFFF80001000ull, 0, 0), std::logic_error);
}

} // namespace

// Texture-pack actions produced on four threads while this thread applies them as the graphics
// thread does, to the renderer's own texture cache on the recording driver: each producer's actions
// arrive in its order and none is lost.
#include <vorezadi/renderer/texture_packs.hpp>

#include "application_doubles.hpp"

#include <dazaredovir/renderer.hpp>

#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using namespace vorezadi::renderer;

constexpr int producers = 4;
constexpr int steps = 1000;

std::string mod_id(int thread, int step) { return std::to_string(thread) + "-" + std::to_string(step); }

// Producer `thread` switches off its mods one after another, each time switching the previous one
// back on, and finally sets a built-in pack and waits for the result. Applied in order, at any
// moment its switched-off mods are {i} or {i - 1, i} with i never going back; at the end {steps - 1}.
void produce(int thread, std::atomic<bool>& result_ok) {
    for (int step = 0; step < steps; ++step) {
        secondary_disable_texture_pack(mod_id(thread, step));
        if (step > 0) {
            secondary_enable_texture_pack(mod_id(thread, step - 1));
        }
        if (step % 50 == 0) {
            trigger_texture_pack_update();
        }
    }
    std::future<bool> result = set_builtin_texture_pack_path("packs/" + std::to_string(thread) + ".rtz");
    dwg::test::wait_for_future(result, "the built-in pack of producer " + std::to_string(thread));
    result_ok = result.get();
}

TEST(TexturePackQueue, EachProducersOrderIsKeptAndNothingIsLost) {
    const auto log = std::make_shared<re64_test::CallLog>();
    re64_test::RecordingTextureCache cache(log);
    TexturePackState state;
    dazaredovir::renderer::GraphicsConfig applied;

    std::vector<std::atomic<bool>> results(producers);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < producers; ++thread) {
        threads.emplace_back(produce, thread, std::ref(results[thread]));
    }

    // Highest step each producer has been seen at; its switched-off mods must never go back.
    std::map<int, int> seen;
    auto check_order = [&] {
        std::map<int, std::vector<int>> off;
        for (const std::string& id : state.secondary_disabled_texture_packs) {
            const size_t dash = id.find('-');
            off[std::stoi(id.substr(0, dash))].push_back(std::stoi(id.substr(dash + 1)));
        }
        for (auto& [thread, ids] : off) {
            std::sort(ids.begin(), ids.end());
            const int newest = ids.back();
            ASSERT_TRUE(ids.size() == 1 || (ids.size() == 2 && ids[0] + 1 == newest))
                << "producer " << thread << " out of order";
            ASSERT_GE(newest, seen[thread]) << "producer " << thread << " went back";
            seen[thread] = newest;
        }
    };

    testing::internal::CaptureStderr();
    std::atomic<int> joined{0};
    std::thread joiner([&] {
        for (std::thread& thread : threads) {
            thread.join();
            ++joined;
        }
    });
    dwg::test::wait_until(
        [&] {
            check_texture_pack_actions(state, cache, false, applied);
            check_order();
            return joined.load() == producers || testing::Test::HasFatalFailure();
        },
        "the producers to finish", std::chrono::milliseconds(0));
    joiner.join();
    // What was queued after the last pass.
    check_texture_pack_actions(state, cache, false, applied);
    testing::internal::GetCapturedStderr();

    std::unordered_set<std::string> expected;
    for (int thread = 0; thread < producers; ++thread) {
        SCOPED_TRACE(thread);
        expected.insert(mod_id(thread, steps - 1));
        EXPECT_TRUE(results[thread].load());
    }
    EXPECT_EQ(state.secondary_disabled_texture_packs, expected);
    EXPECT_EQ(state.builtin_texture_pack_path.parent_path(), "packs");
    EXPECT_TRUE(state.texture_packs_applied);
    // The built-in pack stays switched off and no mod is enabled: every pass clears the cache.
    EXPECT_GE(log->size(), size_t(producers)) << "one pass per promise at least";
    for (const std::string& line : log->lines()) {
        ASSERT_EQ(line, "textureCache.clearReplacementDirectories");
    }
    EXPECT_TRUE(cache.loadedReplacementDirectories().empty());
}

} // namespace

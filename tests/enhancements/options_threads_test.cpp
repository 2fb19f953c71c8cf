// The option values written by the thread that applies configuration while a guest thread's hooks
// read them: every read sees one whole value the setters could have stored.

#include <gtest/gtest.h>

#include "enhancements/options.hpp"
#include "enhancements/presentation_hooks.hpp"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace options_threads_test {

using namespace dwg::enhancements;

TEST(EnhancementOptionsThreads, HooksReadWholeValuesWhileTheSettersRun) {
    std::vector<uint8_t> rdram(0x800000);
    const auto store = [&](uint32_t address, float value) {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        std::memcpy(rdram.data() + (address & 0x1FFFFFFFu), &bits, sizeof bits);
    };
    store(projection_m00_word, 1.0f);
    store(projection_m23_word, -1.0f);
    constexpr uint32_t rounds = 4000;
    std::atomic<bool> applying{true};

    std::thread settings([&] {
        for (uint32_t round = 0; round < rounds; ++round) {
            set_output_aspect_ratio(round % 2 == 0 ? 16.0f / 9.0f : 4.0f / 3.0f);
            set_draw_distance_percent(round % 2 == 0 ? 400 : 100);
            set_fog_strength_percent(static_cast<int>(round % 101));
            set_cutscene_skipping(round % 3 != 0);
            dwg::camera::set_fov(30 + round % 60);
        }
        applying.store(false);
    });

    bool more = true;
    while (more) {
        more = applying.load();
        const float tangent = dwg_culling_horizontal_tangent(rdram.data());
        ASSERT_TRUE(tangent == 1.0f || tangent == (16.0f / 9.0f / 1.3333334f)) << tangent;
        const int draw = draw_distance_percent.load(std::memory_order_relaxed);
        ASSERT_TRUE(draw == 100 || draw == 400) << draw;
        const float lens = lens_scale.load(std::memory_order_relaxed);
        ASSERT_TRUE(lens >= 0.4641016f && lens <= 1.7020817f) << lens;
        sequence_skip_pending.store(cutscene_skipping.load(std::memory_order_relaxed));
    }
    settings.join();
    EXPECT_EQ(output_aspect_ratio.load(), 4.0f / 3.0f) << "the last value stored";
    set_output_aspect_ratio(4.0f / 3.0f);
    set_draw_distance_percent(100);
    set_fog_strength_percent(100);
    set_cutscene_skipping(true);
    dwg::camera::set_fov(60);
}

} // namespace options_threads_test

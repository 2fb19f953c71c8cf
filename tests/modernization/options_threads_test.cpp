// The options written by the configuration thread while a guest thread reads them: every reading is
// a value some setter stored, and the revision only grows.

#include <gtest/gtest.h>

#include "modernization/options.hpp"

#include <atomic>
#include <cstdint>
#include <thread>

namespace options_threads_test {

using namespace dwg::modernization;

TEST(OptionsThreads, SettersOnOneThreadWhileAnotherReads) {
    constexpr int rounds = 2000;
    const uint64_t start = tribal_option_revision();
    const bool initial_rescues = persistent_tribal_rescues();
    std::atomic<bool> writing{true};

    std::thread reader([&] {
        uint64_t last = start;
        int readings = 0;
        // Reads until the writer is done, and at least once more after it.
        for (bool more = true; more; ++readings) {
            more = writing.load(std::memory_order_acquire);
            const uint64_t revision = tribal_option_revision();
            EXPECT_GE(revision, last);
            last = revision;
            const auto requirement = static_cast<int32_t>(final_tribal_requirement());
            EXPECT_TRUE(requirement == 25 || requirement == 50 || requirement == 70 || requirement == 100);
            EXPECT_LE(static_cast<uint32_t>(sprint_mode()), 2u);
            EXPECT_LE(static_cast<uint32_t>(ship_part_scanner()), 3u);
            EXPECT_EQ(weapon_actions() & ~0x3FFu, 0u);
            (void)persistent_tribal_rescues();
            (void)aurel_health();
            (void)guidance_text();
            (void)consume_health_reset_request();
            (void)sprint_action();
        }
        EXPECT_EQ(last, start + rounds);
        EXPECT_GT(readings, 0);
    });

    for (int i = 0; i < rounds; ++i) {
        set_persistent_tribal_rescues(i % 2 == 0 ? !initial_rescues : initial_rescues);
        set_final_tribal_requirement(static_cast<FinalTribalRequirement>(i % 101));
        set_sprint_mode(static_cast<SprintMode>(i % 5 - 1));
        set_ship_part_scanner(static_cast<ShipPartScanner>(i % 9 - 2));
        set_aurel_health(i % 3 == 0);
        set_guidance_text(i % 2 == 0);
        sample_weapon_actions(static_cast<uint16_t>(i * 37));
        sample_actions(i % 2 == 0, i % 3 == 0);
    }
    writing.store(false, std::memory_order_release);
    reader.join();
    EXPECT_EQ(tribal_option_revision(), start + rounds);
}

} // namespace options_threads_test

// The program's neighbour slots: each slot the start-up installs reaches the real sample or request,
// shown by the reader of the value it stores.

#include <gtest/gtest.h>

#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"
#include "modernization/shell_slots.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace shell_slots_test {

using namespace dwg::modernization;
using Slots = dwg::app::neighbours::Modernization;

int settings_requests = 0;
void count_settings_request() { ++settings_requests; }

TEST(ShellSlots, SamplesAndTheSettingsRequestReachTheirStores) {
    Slots slots = shell_slots();
    slots.sample_weapon_actions(0xFFFF);
    EXPECT_EQ(weapon_actions(), 0x3FF);
    slots.sample_actions(true, false);
    EXPECT_TRUE(sprint_action());
    EXPECT_FALSE(quick_switch_action());
    slots.sample_actions(false, true);
    EXPECT_FALSE(sprint_action());
    EXPECT_TRUE(quick_switch_action());
    slots.sample_weapon_actions(0);
    slots.sample_actions(false, false);

    settings_requests = 0; // a repeated run counts afresh
    slots.set_settings_open_request(count_settings_request);
    ASSERT_EQ(settings_open_request(), &count_settings_request);
    settings_open_request()();
    EXPECT_EQ(settings_requests, 1);
    slots.set_settings_open_request(nullptr);
    EXPECT_EQ(settings_open_request(), nullptr);
}

TEST(ShellSlots, TheMetadataSlotOpensTheRealMetadata) {
    // Opening it would start the process's one metadata writer, so only the wiring is checked.
    using Open = bool (*)(const std::filesystem::path&);
    const Slots slots = shell_slots();
    const Open* target = slots.initialize_save_metadata.target<Open>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, &initialize_save_metadata);
}

} // namespace shell_slots_test

// The links the start-up lends the shell: each call reaches the real sample or request, shown by the
// reader of the value it stores.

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

int settings_requests = 0;
void count_settings_request() { ++settings_requests; }

TEST(ShellSlots, SamplesAndTheSettingsRequestReachTheirStores) {
    ShellActions actions;
    actions.sample_weapon_actions(0xFFFF);
    EXPECT_EQ(weapon_actions(), 0x3FF);
    actions.sample_actions(true, false);
    EXPECT_TRUE(sprint_action());
    EXPECT_FALSE(quick_switch_action());
    actions.sample_actions(false, true);
    EXPECT_FALSE(sprint_action());
    EXPECT_TRUE(quick_switch_action());
    actions.sample_weapon_actions(0);
    actions.sample_actions(false, false);

    ShellServices services;
    settings_requests = 0; // a repeated run counts afresh
    services.set_settings_open_request(count_settings_request);
    ASSERT_EQ(settings_open_request(), &count_settings_request);
    settings_open_request()();
    EXPECT_EQ(settings_requests, 1);
    services.set_settings_open_request(nullptr);
    EXPECT_EQ(settings_open_request(), nullptr);
}

} // namespace shell_slots_test

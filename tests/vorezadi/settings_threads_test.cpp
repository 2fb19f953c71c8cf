// The options page while another thread changes its configuration: every change reported between
// two passes shows within two passes, whenever in a pass it was reported.

#include "ui_context_world.hpp"

#include <vorezadi/config_option_element.hpp>
#include <vorezadi/config_page_options_menu.hpp>
#include <vorezadi/create_element.hpp>

#include "recomp/config.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace settings_threads_test {
namespace {

using recomp::config::Config;

class SettingsPageThreads : public vorezadi_test::UiDocumentTest<SettingsPageThreads> {};

TEST_F(SettingsPageThreads, ChangesFromAnotherThreadShowWithinTwoPasses) {
    Config config("Test", "test", false);
    config.add_enum_option("mode", "Mode", "first", {{0u, "A"}, {1u, "B"}}, 0);
    config.add_number_option("level", "Level", "level", 0, 10, 1, 0, false, 5);
    auto* page = vorezadi::create_element<vorezadi::ConfigPageOptionsMenu>(root, &config, false);
    settle();
    page->on_option_hover("mode");
    auto* mode = dynamic_cast<vorezadi::ConfigOptionEnum*>(page->get_element_from_option_id("mode"));
    auto* level = dynamic_cast<vorezadi::ConfigOptionNumber*>(page->get_element_from_option_id("level"));
    ASSERT_TRUE(mode != nullptr && level != nullptr);

    constexpr int rounds = 300;
    std::atomic<int> written{0};
    std::atomic<int> checked{0};
    std::thread writer([&] {
        for (int round = 1; round <= rounds; ++round) {
            const std::string text = std::to_string(round);
            config.update_option_description("mode", "description " + text);
            config.update_option_enum_details("mode", "details " + text);
            config.update_option_disabled("level", round % 2 == 1);
            written.store(round);
            // The next round starts while the page runs its passes.
            while (checked.load() < round) {
                std::this_thread::yield();
            }
        }
    });
    int failures = 0;
    while (checked.load() < rounds && failures == 0) {
        settle();
        const int round = written.load();
        if (round == checked.load()) {
            continue;
        }
        settle();
        settle();
        const std::string text = std::to_string(round);
        const bool description = page->get_description_pane()->get_base()->inner_markup() == "description " + text;
        const bool details = mode->get_details_label()->get_base()->inner_markup() == "details " + text;
        const bool disabled = level->get_slider()->is_enabled() == (round % 2 == 0);
        if (!description || !details || !disabled) {
            ADD_FAILURE() << "round " << round << ": description " << description << " details " << details
                          << " disabled " << disabled;
            ++failures;
            checked.store(rounds); // lets the writer end
        } else {
            checked.store(round);
        }
    }
    writer.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace settings_threads_test

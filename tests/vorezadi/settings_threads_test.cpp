// The options page while another thread changes its configuration: every change reported between
// two passes shows within two passes, whenever in a pass it was reported. The general tab's getters
// on other threads while the page edits their options.

#include "ui_context_world.hpp"

#include <vorezadi/config_option_element.hpp>
#include <vorezadi/config_page_options_menu.hpp>
#include <vorezadi/config_registry.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/settings_tabs.hpp>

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

    constexpr int rounds = 100;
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
    // A pass: the page's Update, then the texts it queued; no layout is needed to read them.
    const auto pass = [&] { context.process_updates(); };
    int failures = 0;
    while (checked.load() < rounds && failures == 0) {
        pass();
        const int round = written.load();
        if (round == checked.load()) {
            continue;
        }
        pass();
        pass();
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

namespace settings_threads_test {
namespace {

// The general tab's getters on two reader threads while the options page edits the same options on
// the UI's thread: every read is a whole value the page set.
TEST_F(SettingsPageThreads, TheGettersReadWholeValuesWhileThePageEditsThem) {
    vorezadi::config::ConfigRegistry registry;
    registry.create_general_tab({true, false, true}, "General");
    recomp::config::Config& general = registry.get_general_config();
    auto* page = vorezadi::create_element<vorezadi::ConfigPageOptionsMenu>(root, &general, true);
    settle();
    namespace ids = vorezadi::config::general::options;
    auto* deadzone = dynamic_cast<vorezadi::ConfigOptionNumber*>(page->get_element_from_option_id(ids::joystick_deadzone));
    auto* background = dynamic_cast<vorezadi::ConfigOptionEnum*>(page->get_element_from_option_id(ids::background_input_mode));
    ASSERT_TRUE(deadzone != nullptr && background != nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> odd_reads{0};
    const auto reader = [&] {
        int reads = 0;
        while (!done.load() || reads == 0) {
            const double value = vorezadi::config::detail::general_number(registry, ids::joystick_deadzone);
            (void)vorezadi::config::detail::background_input_enabled(registry);
            if (value != 5.0 && value != 6.0) {
                odd_reads.fetch_add(1);
            }
            ++reads;
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    for (int edit = 0; edit < 500; ++edit) {
        deadzone->get_slider()->do_step(edit % 2 == 0);
        background->get_radio()->option_selected(edit % 2);
        if (edit % 50 == 0) {
            settle();
        }
    }
    done.store(true);
    first.join();
    second.join();
    EXPECT_EQ(odd_reads.load(), 0);
    EXPECT_EQ(vorezadi::config::detail::general_number(registry, ids::joystick_deadzone), 5.0);
    root->clear_children();
}

} // namespace
} // namespace settings_threads_test

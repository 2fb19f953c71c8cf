// The store is read from guest, audio and graphics threads while the menus change and save it.
// Run under ThreadSanitizer too ("threads" label).
#include "config_test_support.hpp"

#include "recomp/config.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using recomp::config::Config;
using recomp::config::ConfigValueVariant;
using recomp::config::OptionChangeContext;

constexpr int kWrites = 400;
constexpr int kReaders = 3;

void add_options(Config& config) {
    config.add_number_option("volume", "Volume", "", 0, 1000, 1, 0, false, 0.0);
    config.add_string_option("name", "Name", "", "v0");
    config.add_bool_option("flag", "Flag", "", false);
    config.add_option_disable_dependency("flag", "volume", {1.0, 3.0, 5.0});
}

TEST(ConfigThreads, ReadersSeeWholeValuesWhileTheMenusWriteAndSave) {
    config_test::TempConfigFolder folder;
    Config config{"Sound", "sound", true};
    add_options(config);
    ASSERT_TRUE(config.load_config());

    // The callback reads the Config back: it runs on the writing thread with no lock held.
    std::atomic<int> permanent_calls{0};
    config.add_option_change_callback("volume", [&](ConfigValueVariant n, ConfigValueVariant, OptionChangeContext c) {
        EXPECT_EQ(config.get_temp_option_value("volume"), n);
        if (c == OptionChangeContext::Permanent) {
            permanent_calls.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::atomic<bool> done{false};
    std::atomic<int> bad_reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire)) {
                ConfigValueVariant volume = config.get_option_value("volume");
                ConfigValueVariant name = config.get_option_value("name");
                const double* number = std::get_if<double>(&volume);
                const std::string* text = std::get_if<std::string>(&name);
                if (number == nullptr || *number < 0 || *number > kWrites || text == nullptr ||
                    text->size() < 2 || (*text)[0] != 'v') {
                    bad_reads.fetch_add(1, std::memory_order_relaxed);
                }
                (void)config.get_option("volume").description;
                (void)config.is_config_option_disabled(2);
                (void)config.is_dirty();
                (void)config.get_config_schema();
            }
        });
    }

    for (int i = 1; i <= kWrites; ++i) {
        config.set_option_value("volume", static_cast<double>(i));
        config.update_option_value("name", "v" + std::to_string(i));
        config.update_option_description("volume", "step " + std::to_string(i));
        if (i % 50 == 0) {
            ASSERT_TRUE(config.save_config());
        } else if (i % 7 == 0) {
            config.revert_temp_config();
        }
        (void)config.take_option_updates();
    }
    done.store(true, std::memory_order_release);
    for (auto& reader : readers) {
        reader.join();
    }

    EXPECT_EQ(bad_reads.load(), 0);
    EXPECT_EQ(config.get_option_value("volume"), ConfigValueVariant{static_cast<double>(kWrites)});
    EXPECT_EQ(permanent_calls.load(), kWrites / 50);
    Config reloaded{"Sound", "sound", true};
    add_options(reloaded);
    ASSERT_TRUE(reloaded.load_config());
    EXPECT_EQ(reloaded.get_option_value("name"), ConfigValueVariant{"v" + std::to_string(kWrites)});
}

TEST(ConfigThreads, SavesFromTwoThreadsCommitWholeFiles) {
    config_test::TempConfigFolder folder;
    Config config{"General", "general"};
    add_options(config);
    ASSERT_TRUE(config.load_config());

    auto writer = [&config](const std::string& prefix) {
        for (int i = 0; i < 20; ++i) {
            config.set_option_value("name", prefix + std::to_string(i));
            EXPECT_TRUE(config.save_config());
        }
    };
    std::thread first{writer, "va"};
    std::thread second{writer, "vb"};
    first.join();
    second.join();

    Config reloaded{"General", "general"};
    add_options(reloaded);
    ASSERT_TRUE(reloaded.load_config());
    // Which save commits last is up to the scheduler; the file must hold one whole written value.
    const std::string name = std::get<std::string>(reloaded.get_option_value("name"));
    EXPECT_TRUE(name.starts_with("va") || name.starts_with("vb")) << name;
    EXPECT_FALSE(std::filesystem::exists(folder.file("general.json.temp")));
}

} // namespace

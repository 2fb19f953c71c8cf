// The saver writing while one thread toggles, reorders and changes values and another rescans the
// mods folder: run under ThreadSanitizer as well. Calls into the registry are serialised as the
// runtime core's facade serialises them; the saver takes only the registry's own locks.
#include "manifest_fixtures.hpp"

#include "recomp/config_path.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using recomp::config::ConfigValueVariant;
using recomp::mods::ModRegistry;

const std::vector<std::string> mod_ids = {"alpha", "beta", "gamma", "delta"};

TEST(ModSaverRace, ChangesRescansAndTheSaverTogether) {
    dwg::test::TempFolder folder("mods-race");
    const fs::path mods = folder.path() / "mods";
    recomp::register_config_path(folder.path());
    fs::create_directories(folder.path() / "mod_config");
    for (const std::string& id : mod_ids) {
        fs::create_directories(mods / id);
        std::ofstream(mods / id / "mod.json") << mods_test::edited([&](json& manifest) {
            manifest["id"] = id;
            manifest["config_schema"] = json{
                {"options", json::array({json{{"id", "speed"}, {"name", "Speed"}, {"type", "Number"}, {"default", 1}}})}};
        });
    }

    // A short period, so that the saver writes (and drops what it wrote) many times meanwhile.
    auto registry = std::make_unique<ModRegistry>(recomp::mods::SaverTiming{std::chrono::milliseconds(1), {}});
    std::mutex calls; // stands for the facade's lock
    auto rescan = [&] {
        {
            std::lock_guard lock{calls};
            EXPECT_TRUE(registry->scan_mod_folder(mods).empty());
        }
        std::lock_guard lock{calls};
        registry->load_mods_config();
    };
    {
        std::lock_guard lock{calls};
        registry->register_game("mm");
        registry->set_mods_config_path(folder.path() / "mods.json");
    }
    rescan();

    std::thread changer([&] {
        for (int i = 0; i < 300; ++i) {
            std::lock_guard lock{calls};
            const std::string& id = mod_ids[i % mod_ids.size()];
            registry->enable_mod(id, i % 3 != 0, true);
            registry->set_mod_index("", mod_ids[(i + 1) % mod_ids.size()], static_cast<size_t>(i % 5));
            registry->set_mod_config_value(id, "speed", ConfigValueVariant{static_cast<double>(i)});
            if (i % 50 == 0) {
                registry->set_latest_game_mode_id("mode_" + std::to_string(i));
            }
        }
    });
    std::thread rescanner([&] {
        for (int i = 0; i < 20; ++i) {
            rescan();
        }
    });
    changer.join();
    rescanner.join();

    {
        std::lock_guard lock{calls};
        for (const std::string& id : mod_ids) {
            registry->enable_mod(id, true, true);
            registry->set_mod_config_value(id, "speed", ConfigValueVariant{99.0});
        }
        registry->set_mod_index("", "delta", 0);
    }
    registry.reset();

    std::string latest;
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    ASSERT_TRUE(recomp::mods::parse_mods_config(folder.path() / "mods.json", latest, enabled, order));
    EXPECT_EQ(latest, "mode_250");
    EXPECT_EQ(enabled, std::unordered_set<std::string>(mod_ids.begin(), mod_ids.end()));
    ASSERT_EQ(order.size(), mod_ids.size());
    EXPECT_EQ(order.front(), "delta");
    std::vector<std::string> sorted_order = order;
    std::sort(sorted_order.begin(), sorted_order.end());
    std::vector<std::string> sorted_ids = mod_ids;
    std::sort(sorted_ids.begin(), sorted_ids.end());
    EXPECT_EQ(sorted_order, sorted_ids) << "every mod stands once";
    for (const std::string& id : mod_ids) {
        SCOPED_TRACE(id);
        json stored = json::parse(dwg::test::read_file_text(folder.path() / "mod_config" / (id + ".json")));
        EXPECT_EQ(stored["mod_id"], id);
        EXPECT_EQ(stored["storage"]["speed"], 99);
    }
}

} // namespace

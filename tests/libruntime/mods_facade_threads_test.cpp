#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "recomp/config_path.hpp"
#include "recomp/mods.hpp"

#include "mod_registry_double.hpp"
#include "rom_fixtures.hpp"
#include "test_support/child_process.hpp"

namespace {

namespace mods = recomp::mods;

// A reader on one thread and rescans on another: every result the reader holds is whole, because
// the facade copies it before the registry's lock is released. In a child: a process installs its
// one mod registry for good, and the game-start tests install their own.
TEST(ModsFacadeThreads, ReadersKeepWholeResultsWhileAnotherThreadRescans) {
    rom_fixtures::TempFolder folder;
    auto child = dwg::test::run_in_child([&] {
        mod_double::install();
        recomp::register_config_path(folder.path());
        mods::initialize_mods();
        recomp::GameEntry entry;
        entry.display_name = "Threads";
        entry.game_id = u8"threads-game";
        entry.mod_game_id = "threaded";
        recomp::register_game(entry);
        std::ofstream(mods::get_mods_directory() / "a.mod")
            << "id=alpha\nname=Alpha\ngame=threaded\noption=loud\nthumbnail=" << std::string(4096, 'T') << "\n";
        mods::scan_mods();

        std::atomic<bool> done{false};
        std::thread rescanner([&] {
            for (int i = 0; i < 200; ++i) {
                mods::close_mods();
                mods::scan_mods();
            }
            done.store(true);
        });
        int reads = 0;
        int torn = 0;
        while (!done.load()) {
            std::vector<char> thumbnail = mods::get_mod_thumbnail("alpha");
            recomp::config::ConfigSchema schema = mods::get_mod_config_schema("alpha");
            std::shared_ptr<recomp::config::Config> config = mods::get_mod_config("alpha");
            bool thumbnail_whole = thumbnail.empty() || thumbnail == std::vector<char>(4096, 'T');
            bool schema_whole =
                schema.options.empty() || (schema.options.size() == 1 && schema.options[0].id == "loud");
            bool config_whole =
                config == nullptr || config->get_option_value("loud") == recomp::config::ConfigValueVariant(false);
            torn += thumbnail_whole && schema_whole && config_whole ? 0 : 1;
            ++reads;
        }
        rescanner.join();
        std::printf("torn %d\n", torn);
        std::printf("read %s\n", reads > 0 ? "yes" : "no");
        const bool thumbnail_kept = mods::get_mod_thumbnail("alpha") == std::vector<char>(4096, 'T');
        std::printf("thumbnail whole %s\n", thumbnail_kept ? "yes" : "no");
    });
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "torn 0\nread yes\nthumbnail whole yes\n");
}

} // namespace

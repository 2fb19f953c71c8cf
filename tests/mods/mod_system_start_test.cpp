// The mod system installed into a whole headless run of recomp::start: the scan opens a package
// from the mods folder, the game reaches its entry and quitting joins every thread.
#include "../libruntime/game_world.hpp"
#include "manifest_fixtures.hpp"

#include "recomp/mods.hpp"
#include "recomp/mods/mod_system.hpp"
#include "test_support/files.hpp"
#include <zipwriter/zip_writer.hpp>

#include "recomp/start.hpp"

#include <gtest/gtest.h>

namespace {

std::string package_bytes(const std::string& manifest) {
    dwg::test::TempFolder scratch("mods-start");
    const auto path = scratch.path() / "package.nrm";
    zipwriter::ZipWriter writer(path);
    writer.add_file("mod.json", std::span(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()));
    writer.finish();
    return dwg::test::read_file_text(path);
}

TEST(ModSystemStart, TheScanOpensAPackageAndTheGameRuns) {
    game_world::Options options;
    options.install_mods = [] { recomp::mods::install_mod_system(recomp::mods::make_mod_system()); };
    options.mod_game_id = "mm";
    // Not enabled: loading its code cannot be done yet, and the game starts without it.
    options.mod_files = {{"packaged.nrm", package_bytes(mods_test::edited([](nlohmann::json& manifest) {
                              manifest["id"] = "packaged";
                              manifest["enabled_by_default"] = false;
                          }))}};
    options.driver = [] {
        game_world::game_done().acquire();
        for (const auto& details : recomp::mods::get_all_mod_details("mm")) {
            game_world::print_line("mod " + details.mod_id + " " + details.version.to_string() +
                                   (recomp::mods::is_mod_enabled(details.mod_id) ? " enabled" : " disabled"));
        }
        dazaredovir::quit();
    };
    game_world::Result result = game_world::run(options);
    ASSERT_TRUE(result.child.exited) << result.child.err;
    ASSERT_EQ(result.child.status, 0) << result.child.out << result.child.err;
    EXPECT_NE(result.child.out.find("Opening mod packaged\n"), std::string::npos) << result.child.out;
    EXPECT_EQ(result.child.out.find("Error opening mod"), std::string::npos) << result.child.out;
    EXPECT_TRUE(result.has("mod packaged 1.2.3 disabled"));
    EXPECT_TRUE(result.has("trace main done"));
    EXPECT_TRUE(result.has("start returned, threads left 0"));
    EXPECT_TRUE(result.starting_with("box").empty()) << "no message box: no registry missing, no load failure";
}

} // namespace

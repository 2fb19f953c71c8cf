// The program's entry run whole on the test cartridge under the virtual X server, in child
// processes: the package installed into a temporary prefix, the cartridge's image on the command
// line, the module from the seeding kit, the renderer double, SDL's disk audio, and the graceful
// quit after 120 VIs.
#include "cart_run_world.hpp"

#include "cart_profile.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

using cart_run_world::lines_starting;

TEST(ProgramEntryWholeRun, TheCartridgeStartsAtTheFirstViAndQuitsGracefullyLeavingItsFiles) {
    dwg::test::TempFolder folder("cart-whole-run");
    const dwg::test::ChildResult run = cart_run_world::run_whole_program(folder.path());
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    // The first VI asks for the game once, before the shell counts any; the game's entry follows.
    const std::u8string_view game_id = dwg::test_cartridge::kCartGameId;
    const std::string id(game_id.begin(), game_id.end());
    const std::string request = "start requested '" + id + "' vi 0\n";
    EXPECT_EQ(lines_starting(run.out, "start requested "), std::vector<std::string>{request.substr(0, request.size() - 1)})
        << run.out;
    EXPECT_EQ(lines_starting(run.out, "entry"), std::vector<std::string>{"entry"}) << run.out;
    EXPECT_LT(run.out.find(request), run.out.find("entry\n")) << run.out;
    // The start-up made the capture of the CPU-drawn effects the completion's provider before the
    // game's entry, so the frame the game's frame hook opens has its owner.
    EXPECT_EQ(lines_starting(run.out, "effects frame"), std::vector<std::string>{"effects frame 00200000"}) << run.out;
    EXPECT_EQ(lines_starting(run.err, "DWG_DIAGNOSTIC "), std::vector<std::string>{"DWG_DIAGNOSTIC graceful_quit vi=120"})
        << run.err;
    EXPECT_EQ(lines_starting(run.out, "threads left "), std::vector<std::string>{"threads left 0"}) << run.out;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;

    // The configurations, the controls, the stored ROM (the very image) and the game's save.
    const fs::path data = cart_run_world::app_folder(folder.path());
    for (const fs::path& name : {fs::path("general.json"), fs::path("graphics.json"), fs::path("sound.json"),
                                 fs::path("qol.json"), fs::path("controls.json"), fs::path(id + ".z64"),
                                 fs::path("saves") / (id + ".bin")}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(data / name));
        EXPECT_GT(fs::file_size(data / name), 0u);
    }
    EXPECT_EQ(dwg::test::read_file_bytes(data / (id + ".z64")),
              dwg::test::read_file_bytes(cart_run_world::packaged_cartridge_image()));
    // The game's sound went out through SDL's disk driver.
    EXPECT_GT(fs::file_size(cart_run_world::disk_audio(folder.path())), 0u);
}

} // namespace

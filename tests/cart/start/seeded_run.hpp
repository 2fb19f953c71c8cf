#pragma once

// Cartridge runs that compile nothing: the module the build made once (cart_seed) is handed out
// by a kit whose tools only copy it (FakeKit), so every test that runs the game shares that one
// module build.

#include "game_profile/game_profile.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace cart_test {

// The cartridge's profile with the seeding kit in place of the real one; the kit's files lie under
// `scratch`. Each call replaces the kit of the profile the last call returned.
const dwg::profile::GameProfile& seeded_cart_profile(const std::filesystem::path& scratch);

// Runs the cartridge once, in a child process, over `folder` from the seeded module, with the
// renderer double saving every graphics task; returns the saved task files in generation order
// (load them with renderer_double::load_saved_task). Throws std::runtime_error with the child's
// output when the run fails.
std::vector<std::filesystem::path> run_cartridge_saving_tasks(const std::filesystem::path& folder);

// What one such run leaves: the saved task files in generation order, every texture-pack list the
// game's start-up queued, in order, each path as it was queued (the start-up prepares the real
// native font pack under folder / "run" / "app"), and the words of the game's font tile list as
// they were in guest memory while the game ran, in order.
struct SavedRun {
    std::vector<std::filesystem::path> tasks;
    std::vector<std::vector<std::filesystem::path>> pack_lists;
    std::vector<uint32_t> font_list_words;
};
// `stick_x` is player 0's stick for the whole run (CartRunOptions::stick_x).
SavedRun run_cartridge_saving_run(const std::filesystem::path& folder, float stick_x = 0.0f);

} // namespace cart_test

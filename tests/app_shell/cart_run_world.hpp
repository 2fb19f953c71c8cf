#pragma once

// The program's own entry run whole on the test cartridge, for the tests that start the program as a
// user does: one temporary install of the package (APPDIR), the cartridge's image on the command
// line, a configuration folder of the test's own, SDL's disk audio, and a graceful quit after a
// number of VIs. The module comes from the seeding kit (cart_test::seeded_cart_profile), so nothing
// is compiled; graphics go to the renderer double through the shell's factory seam, with the UI
// state the real renderer would set up drawing into a recording.

#include "game_profile/game_profile.hpp"
#include "test_support/child_process.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cart_run_world {

// The package installed once per test program (`cmake --install` of the build tree into a
// temporary prefix); APPDIR for the runs. Throws std::runtime_error when the install fails.
const std::filesystem::path& installed_package();

// The cartridge's image as the package carries it.
std::filesystem::path packaged_cartridge_image();

struct WholeRunOptions {
    // After the program name; the packaged cartridge image when empty.
    std::vector<std::string> arguments;
    // Set in the child on top of the run's own (APPDIR, APP_FOLDER_PATH, SDL_AUDIODRIVER=disk,
    // SDL_DISKAUDIOFILE, DWG_GRACEFUL_QUIT_AFTER_VI=120); an empty value unsets the variable.
    std::map<std::string, std::string> environment;
};

// The lines of a run's output that start with `prefix`, in order.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);

// The folders one run uses under the test's `folder`.
std::filesystem::path app_folder(const std::filesystem::path& folder);  // folder / "data"
std::filesystem::path disk_audio(const std::filesystem::path& folder);  // folder / "audio.raw"

// One run of dwg::app::main in a child process with the program's own setup, the cartridge's game
// entry turned to the seeded module. The child's exit status is main's. After main returns the
// child prints "threads left <count>" (threads of the process with a name of their own) to stdout;
// the shell's VI callback's start request prints "start requested '<game id>' vi <VI number>" (the
// shell counts VIs once the game runs) and the game's entry function "entry", then the framebuffer
// owner that the CPU framebuffer completion gets for a frame opened there ("effects frame 00200000"),
// or why it gets none ("effects frame: <reason>").
dwg::test::ChildResult run_whole_program(const std::filesystem::path& folder, const WholeRunOptions& options = {});

// dwg::app::main on `argv` in this process with the program's own setup, the cartridge's game entry
// turned to `seeded` (cart_test::seeded_cart_profile) and the renderer double; prints the start
// request and the entry lines above. Returns main's status.
int run_entry_on_seeded_module(int argc, char** argv, const dwg::profile::GameProfile& seeded);

} // namespace cart_run_world

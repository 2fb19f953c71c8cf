#pragma once

#include "cart_start.hpp"
#include "local_aot/prepare_hook.hpp"

#include <filesystem>
#include <functional>

// The test cartridge run headless from a start request to the quit, as the program runs a game:
// recomp::start with the cartridge's game entry, the module prepared with the real test kit, a
// synchronous UI double, texture-pack, mod and renderer doubles, and audio tasks handed to the
// module's recompiled microcode. Shared by the full-run test and the start benchmark.
namespace cart_test {

struct CartRunOptions {
    // Runs on the driver thread right before the start request.
    std::function<void()> before_start_request;
    // The preparation the prepare hook runs first; dwg::local_aot::prepare when null.
    dwg::local_aot::PrepareRom prepare_rom = nullptr;
    // Runs on the game-start thread right before the game's entry function.
    EntryObserver on_entry = nullptr;
};

// One start of the cartridge built in `cart` in this process (once per process: the runtime starts
// once), over `folder` ("config" for the runtime, "app" as the application folder). Once the game
// has counted three VI frames, its log and results are read from guest memory and the program
// quits. Prints to stdout, one item a line: "select <RomCheck>", "box <text>" for each message box,
// "prompts <count>", "packs <count> <first>" for each queued pack list, "threads left <count>",
// "audio broke <count> other <count>", "log <index> <hex>" for the game's 32 log words,
// "result <hex>" for each result and "overlays mapped <count>".
void run_cartridge(const std::filesystem::path& cart, const std::filesystem::path& folder,
                   const CartRunOptions& options = {});

} // namespace cart_test

#pragma once

#include "cart_start.hpp"
#include "dazaredovir/events.hpp"
#include "game_profile/game_profile.hpp"
#include "local_aot/prepare_hook.hpp"

#include <filesystem>
#include <cstdint>
#include <functional>
#include <vector>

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
    dwg::test_cartridge::EntryObserver on_entry = nullptr;
    // Set: the program's own mod system in place of the registry double, with the game's mod game
    // id "cart"; it fills the mods folder (and "mods.json" beside it) before the runtime starts.
    std::function<void(const std::filesystem::path& mods_folder)> fill_mods;
    // Guest words printed as "word <address> <hex>" with the results.
    std::vector<uint32_t> watched_words;
    // Runs on the driver thread while the game runs, before the results are read.
    std::function<void()> while_running;
    // The profile the preparation builds or finds the module with; cart_profile() when null.
    const dwg::profile::GameProfile* profile = nullptr;
    // Runs on the driver thread after a start was refused with a message box; true requests the
    // start again (the driver keeps waiting for the game), false ends the run.
    std::function<bool()> on_refused;
    // Set: the audio table hands the game's samples, rate and audio phase to the host's audio output
    // (dwg::audio), which the caller opens before the start request; unset, audio goes nowhere.
    bool host_audio = false;
    // Player 0's stick, right positive, -1 .. 1, and buttons (A by default), held for the whole run.
    float stick_x = 0.0f;
    uint16_t held_buttons = 0x8000;
    // The console OS layer's event callbacks; none set by default.
    dazaredovir::events::callbacks_t events{};
    // Set: the start-up prepares the real native font pack under "app" (dwg::textures), as the
    // program does; unset, the texture-pack double names the pack's path without writing it.
    bool native_font_pack = false;
};

// One start of the cartridge built in `cart` in this process (once per process: the runtime starts
// once), over `folder` ("config" for the runtime, "app" as the application folder). Once the game
// has counted three VI frames, its log and results are read from guest memory and the program
// quits. Prints to stdout, one item a line: "select <RomCheck>", "box <text>" for each message box,
// "prompts <count>", "packs <count> <first>" for each queued pack list, then "pack <list> <path>"
// for each path of each list (lists counted from 0), "threads left <count>",
// "audio broke <count> other <count>", "log <index> <hex>" for the game's 32 log words,
// "result <hex>" for each result, "word <address> <hex>" for each watched word,
// "overlays mapped <count>" and "patched <name> <jump>" for each compiled function of the game
// whose first bytes differ from the module's file (see changed_host_functions). The renderer
// double saves every graphics task the game sends, with its list and the RDRAM image, in
// saved_tasks_folder(folder) (renderer_double::saved_task_files lists them). Each start refused
// with a box before the game runs prints "start refused" and the "patched" lines as they are then;
// unless on_refused asks for another start, the driver then quits.
void run_cartridge(const std::filesystem::path& cart, const std::filesystem::path& folder,
                   const CartRunOptions& options = {});

// A word of the running game's memory at a guest address; only while run_cartridge's game runs (in
// before_start_request the memory does not exist yet).
uint32_t running_guest_word(uint32_t address);

// Changes player 0's held buttons of the running game from the next controller read on (the
// scripted input of a run; held_buttons sets them at the start).
void set_held_buttons(uint16_t buttons);

// Where run_cartridge over `folder` saves the graphics tasks: folder / "tasks".
std::filesystem::path saved_tasks_folder(const std::filesystem::path& folder);

} // namespace cart_test

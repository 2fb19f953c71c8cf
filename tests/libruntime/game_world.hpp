#pragma once

// A whole program around recomp::start for tests, without a window: a synthetic cartridge stored
// in a scratch configuration folder, a game entry whose "game" is host C++ code registered in a
// section table at ROM 0x1000 -> 0x80000400, the renderer context double, counting audio and input
// tables, and the mod registry double. The game reaches the console OS only through the `*_recomp`
// entry points, exactly as compiled game code does.
//
// recomp::start runs once per process, so every scenario runs in a child process; the child prints
// what it saw and the parent checks it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "recomp.h"
#include "recomp/game.hpp"
#include "recomp/rsp.hpp"
#include "dazaredovir/dazaredovir.hpp"
#include "test_support/child_process.hpp"

namespace game_world {

inline constexpr const char8_t* game_id = u8"dwg-test";
inline constexpr uint32_t entry_address = 0x80000400;
// The game's idle thread (priority 1, in pause_self) and main thread (priority 10).
// The guest audio buffer's room.
inline constexpr size_t max_audio_frames = 0x4000;
inline constexpr uint32_t idle_thread = 0x80010000, main_thread = 0x80010040;

struct Options {
    // Start the game from the VI callback (at every tick while no game was requested).
    bool start_from_vi = true;
    // Installs the mod system in the child; empty: the in-memory registry double.
    std::function<void()> install_mods;
    // The entry's mod game id; empty: no mods are loaded.
    std::string mod_game_id;
    // Mod files written into the mods folder before start ("<name>" -> contents), and mods.json.
    std::vector<std::pair<std::string, std::string>> mod_files;
    std::string mods_json;
    // Hand recomp::start a window of its own (a token the renderer double never touches).
    bool pass_window = false;
    // Answers of the prepare hook, one per call; true once they run out.
    std::vector<bool> prepare_answers;
    // Runs on the game-start thread inside the prepare hook, before it answers.
    std::function<void()> on_prepare;
    // The game's main thread leaves a blocked worker and armed timers behind before it reports done.
    bool leave_work_behind = true;
    // Runs on a helper thread while recomp::start runs on the main thread; the default waits for
    // the game to report done and quits.
    std::function<void()> driver;
    // Runs in the child once the game is registered, before recomp::start.
    std::function<void()> before_start;
    // Runs in the child once recomp::start has returned and the driver was joined.
    std::function<void()> after_start;
    // Tables handed to recomp::start in place of the world's own (the application's, say); with
    // events given, start_from_vi is not used and that table's VI callback starts the game.
    std::optional<dazaredovir::events::callbacks_t> events;
    std::optional<dazaredovir::threads::callbacks_t> threads;
    // The other tables likewise. With a gfx table given, the driver starts just before recomp::start.
    std::optional<recomp::rsp::callbacks_t> rsp;
    std::optional<dazaredovir::renderer::callbacks_t> renderer;
    std::optional<dazaredovir::audio_callbacks_t> audio;
    std::optional<dazaredovir::input::callbacks_t> input;
    std::optional<dazaredovir::gfx_callbacks_t> gfx;
    std::optional<dazaredovir::error_handling::callbacks_t> errors;
    // Frames written into the guest audio buffer, one 32-bit word each (max_audio_frames at most),
    // before the game queues them all; 64 zero frames otherwise.
    std::vector<uint32_t> audio_frames;
    // Replaces the main thread's script: a scenario's own game.
    std::function<void(uint8_t* rdram, recomp_context* ctx)> main_body;
    // Further guest functions of a scenario's game, at function_address(i) (at most four).
    std::vector<std::function<void(uint8_t* rdram, recomp_context* ctx)>> functions;
};

// The guest address of Options::functions[index].
uint32_t function_address(size_t index);

// What a scenario's child saw, one item per line: the game's trace ("trace ..."), message boxes
// ("box ..."), the renderer double's log ("renderer ..."), guest thread ends ("renderer guest end
// ..."), the threads left behind once recomp::start returned ("threads left N"), whether the entry ran.
struct Result {
    dwg::test::ChildResult child;
    std::vector<std::string> lines;
    bool has(const std::string& line) const;
    // Position of the first line equal to `line`, or -1.
    int index_of(const std::string& line) const;
    std::vector<std::string> starting_with(const std::string& prefix) const;
};

Result run(const Options& options);

// For drivers (helper thread of the child).
std::binary_semaphore& game_done();        // posted by the game's main thread
std::counting_semaphore<64>& boxes_shown(); // posted after every message box
std::counting_semaphore<64>& prepare_calls(); // posted when the prepare hook is entered
void wait_for_status(int32_t status);
void print_line(const std::string& line); // into the child's result, thread-safe

} // namespace game_world

#pragma once

// A game for the rendezvous: the host-C game of the runtime's game world, whose main thread is root
// 0 and starts the audio manager (root 1, priority 12), the scheduler (root 2, priority 14) and a
// fifth thread (priority 5) that blocks on a queue for good unless it relays (Scenario::relay); its
// idle thread sits in pause_self and turns at every VI. Each root waits on a queue of its own, so a driver decides which root arrives at its
// root point next (arrive), and sets its own stack pointer, a marker register (r16), its four locals
// and its rounding mode before it asks dwg_state_requested; afterwards it logs "root N goes on", or
// "root N reloaded sp/r16/locals/rounding" when they changed, and "root N ends" when it unwinds. The
// stand-ins lent to the sidecar links, the transaction and the completion write one log with the
// roots, under one lock.
//
// Everything runs in a child process of game_world::run; the driver prints what the test checks.

#include <atomic>
#include <exception>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_world.hpp"
#include "save_states/rendezvous.hpp"

namespace rendezvous_world {

// Root i's stack pointer at its root point, sign-extended.
uint64_t root_sp(uint32_t root);

struct Scenario {
    // Installed before the game starts (initialize_rendezvous); null for none.
    dwg::state::Transaction transaction;
    // Throwing sidecar captures.
    bool enhancements_throw = false;
    bool modernization_throw = false;
    // Not null: the modernization's capture also throws while this is set.
    std::atomic<bool>* modernization_throw_flag = nullptr;
    // The modernization's preparation throws "modernization payload refused"; the enhancements'
    // never does. Prepared handles log "prepare", "commit" and "destroy" with a number each.
    bool modernization_prepare_throws = false;
    // Not null: the modernization's preparation also throws while this is set.
    std::atomic<bool>* modernization_prepare_flag = nullptr;
    // Not null: the fifth thread relays. Each time it is woken (wake_relay) it runs this on its own
    // guest thread, then wakes roots 0, 1 and 2 in turn with guest messages and waits again. Every
    // root outranks it, so it runs only while all three wait and each root it wakes arrives at once:
    // the three arrive in order without the idle thread running in between.
    std::function<void()> relay;
    // Runs on the driver thread once every guest thread waits; quits afterwards.
    std::function<void()> drive;
    // Runs in the child before the game starts, after the rendezvous is installed.
    std::function<void()> before_start;
    // Not empty: the save-state service is installed with this folder (dwg::state::initialize)
    // instead of `transaction`, audio plays through SDL's disk driver into <folder>/audio.raw, and
    // the main thread first writes FlashRAM page 2 (pattern flash_pattern), sets up audio output and
    // arms a periodic timer into a queue nobody reads.
    std::filesystem::path state_folder;
};

// The byte i of the FlashRAM page the save scenarios' game writes.
uint8_t flash_pattern(uint32_t i);
inline constexpr uint32_t periodic_timer = 0x80200200;

game_world::Result run(Scenario scenario);

// For drivers and doubles (in the child).
void log(const std::string& line);
std::vector<std::string> log_lines();
// Waits until `line` is in the log `count` times.
void wait_for(const std::string& line, int count = 1);
// Waits until `count` lines start with `prefix`.
void wait_for_prefix(const std::string& prefix, int count = 1);
// Waits until every root has logged what came back from each of its arrivals.
void wait_for_roots_back();
// Wakes root i once: it arrives at its root point.
void arrive(uint32_t root);
// Wakes the fifth thread once: a message it finds when a guest thread next takes host messages.
void wake_relay();
// Wakes roots 0, 1 and 2 once each, each after the one before has arrived (woken together, a root
// that outranks root 0 could arrive before it and go on).
void arrive_in_turn();
// The transaction double's line: the thread it ran on, each root's index and stack pointer, rounding
// modes, playback pauses held, and whether any guest code ran while three VI screen updates passed.
void log_transaction(dwg::state::Action action, uint8_t* rdram, const dwg::state::ParkedRoots& roots);
// Playback pauses held now.
uint32_t playback_pauses();
std::string action_name(dwg::state::Action action);
std::string hex(uint64_t value);
// Prints the log into the child's result, one "rendezvous ..." line each.
void print_log();

// For the tests (in the parent): the rendezvous log lines of a child's result, without their
// prefix, and a check that the child ended cleanly.
std::vector<std::string> logged(const game_world::Result& result);
void expect_clean_end(const game_world::Result& result);
// For drivers: one line into the child's result.
void print(const std::string& line);

// The what() of the std::exception the body throws, or "accepted".
template <typename Body>
std::string error_of(Body&& body) {
    try {
        body();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "accepted";
}

// Fake time for the parking limit: what the clock answers, and how often it was read.
extern std::atomic<int64_t> fake_clock_ms;
extern std::atomic<int> clock_reads;
std::chrono::steady_clock::time_point fake_clock();

} // namespace rendezvous_world

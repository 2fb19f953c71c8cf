#pragma once

// The one pending request of the rendezvous and what the request, the root hooks and the idle
// checkpoint share about it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "save_states/rendezvous.hpp"
#include "save_states/links/sidecar_links.hpp"

namespace dwg::state::detail {

enum class Phase {
    none,        // nothing pending
    gathering,   // armed; roots park one after another
    transacting, // all parked; the idle thread runs the transaction
    resuming,    // the parked roots carry on; the last one completes the request
};

struct Request {
    Phase phase = Phase::none;
    Action action = Action::save;
    std::chrono::steady_clock::time_point armed_at;
    GameState game;                           // recorded by root 0 before it parks
    ParkedRoots roots{};                      // each parked root's record, reloaded when it resumes
    std::array<uint32_t, root_count> threads{}; // the guest thread of each parked root
    uint32_t parked = 0;                      // the next root to park has this index
    uint32_t to_resume = 0;                   // parked roots that have not resumed yet
    bool after_transaction = false;           // resuming after the transaction: root 0 alone is queued
    std::optional<std::string> error;
    // What a restore transaction staged: used only when it succeeds, destroyed at completion.
    std::unique_ptr<PreparedSidecar> staged_enhancements;
    std::unique_ptr<PreparedSidecar> staged_modernization;
    std::optional<ParkedRoots> staged_roots;
    // A pause armed by request_pause: its promise, and whether it has been answered.
    std::shared_ptr<std::promise<void>> pause_promise;
    bool pause_answered = false;
};

struct Rendezvous {
    std::mutex mutex;
    Request request;          // guarded by mutex
    Transaction transaction;  // guarded by mutex
    Completion completion;    // guarded by mutex
    bool installed = false;   // guarded by mutex: initialize_rendezvous ran
    // The last answered pause's promise, kept until the next request ends: whoever holds its future
    // then frees a stored error, not the guest thread that answered it.
    std::shared_ptr<std::promise<void>> answered_pause; // guarded by mutex
    // Set by release_pause; cleared when a pause is armed.
    std::atomic<bool> pause_released{false};
    // True from arming until the request is cleared: the idle checkpoint's quick test.
    std::atomic<bool> active{false};
    std::atomic<RendezvousClock> clock{nullptr};
};

Rendezvous& rendezvous();

// 1 while gathering: what dwg_state_requested answers. Outside the record, so that the question the
// roots ask in their loops is one load of a constant-initialised global.
extern constinit std::atomic<uint32_t> requested;
std::chrono::steady_clock::time_point now();

// How a request ended, taken from it as it is cleared; run() destroys what a restore staged, then
// calls the completion.
struct Outcome {
    Action action = Action::save;
    std::optional<std::string> error;
    Completion completion;
    std::unique_ptr<PreparedSidecar> staged_enhancements;
    std::unique_ptr<PreparedSidecar> staged_modernization;

    void run();
};

// With the lock held and a request pending: answers an unanswered pause with the request's error,
// clears the request and releases the lock.
Outcome finish(std::unique_lock<std::mutex>& lock);

// On a guest thread, with the lock held while gathering: fails the request with `message`. The
// roots parked so far are queued to carry on (the last of them completes the request); with none
// parked the request completes here. Releases the lock.
void abandon(uint8_t* rdram, std::unique_lock<std::mutex>& lock, const std::string& message);

} // namespace dwg::state::detail

#pragma once

#include "local_aot/services.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// The build's link to the user: while a Progress exists, a prompt shows the stage, its counter and
// the seconds elapsed, with a Cancel button. It is also the build's one source of cancellation:
// every long step asks check(), which throws Cancelled after the user's Cancel or once the program
// has begun to quit.
namespace dwg::local_aot {

class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("Native code setup cancelled") {}
};

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Queues the opening of the prompt. `clock` defaults to the steady clock.
    explicit Progress(Services& services, Clock clock = {});
    // Marks the Progress closed and queues the closing of its prompt. Never throws.
    ~Progress();

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Sets the stage and its counts, shows them at once and writes the stage line to stderr.
    void report(std::string stage, uint32_t completed, uint32_t total, bool check);
    // Refreshes the prompt: at once when `immediate`, otherwise at most once a second. With
    // `check`, a stop request throws Cancelled first.
    void pulse(bool immediate, bool check);
    // Throws Cancelled when the user cancelled or the program is quitting.
    void check() const;

private:
    Services& services_;
    Clock clock_;
    // Each queued UI action holds its own copies of these three, so they outlive the Progress.
    std::shared_ptr<std::atomic<bool>> cancel_requested; // set by the UI thread (Cancel)
    std::shared_ptr<std::atomic<bool>> closed;           // set by the build thread (destructor)
    std::shared_ptr<std::atomic<uint64_t>> prompt_generation; // set by the UI thread; 0 when none
    // The rest belong to the build thread alone.
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point last_pulse{};
    std::string stage;
    uint32_t completed = 0;
    uint32_t total = 0; // 0: the stage has no counter
};

} // namespace dwg::local_aot

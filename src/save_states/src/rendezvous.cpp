#include "rendezvous_state.hpp"

#include <stdexcept>
#include <utility>

#include "dazaredovir/threads.hpp"
#include "recomp/game_status.hpp"

namespace dwg::state {

namespace detail {

constinit std::atomic<uint32_t> requested{0};

Rendezvous& rendezvous() {
    static Rendezvous instance;
    return instance;
}

std::chrono::steady_clock::time_point now() {
    RendezvousClock clock = rendezvous().clock.load();
    return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

void Outcome::run() const {
    if (completion) {
        completion(action, error);
    }
}

Outcome finish(std::unique_lock<std::mutex>& lock) {
    Rendezvous& state = rendezvous();
    Outcome outcome{state.request.action, std::move(state.request.error), state.completion};
    state.request = Request{};
    requested.store(0);
    state.active.store(false);
    lock.unlock();
    return outcome;
}

void abandon(uint8_t* rdram, std::unique_lock<std::mutex>& lock, const std::string& message) {
    Request& request = rendezvous().request;
    requested.store(0);
    request.error = message;
    if (request.parked == 0) {
        finish(lock).run();
        return;
    }
    request.phase = Phase::resuming;
    request.to_resume = request.parked;
    request.root0_releases_others = false;
    const auto threads = request.threads;
    const uint32_t parked = request.parked;
    lock.unlock();
    for (uint32_t root = 0; root < parked; ++root) {
        dazaredovir::schedule_running_thread(rdram, threads[root]);
    }
    dazaredovir::check_running_queue(rdram);
}

namespace {

// The idle checkpoint: runs on the game's idle thread each time it starts to wait for host events.
void idle_checkpoint(uint8_t* rdram) {
    Rendezvous& state = rendezvous();
    if (!state.active.load()) {
        return;
    }
    const auto time = now();
    std::unique_lock lock(state.mutex);
    Request& request = state.request;
    if (request.phase != Phase::gathering) {
        return;
    }
    if (request.parked < root_count) {
        if (time - request.armed_at >= root_parking_limit) {
            abandon(rdram, lock, parking_timeout_message);
        }
        return;
    }
    if (!dazaredovir::thread_queue_empty(rdram, dazaredovir::running_queue)) {
        return; // another guest thread still has work: it must block first
    }
    request.phase = Phase::transacting;
    const Action action = request.action;
    const ParkedRoots roots = request.roots;
    Transaction transaction = state.transaction;
    lock.unlock();

    std::optional<std::string> error;
    try {
        transaction(action, rdram, roots);
    } catch (const dazaredovir::thread_terminated&) {
        throw; // shutdown ends the idle thread
    } catch (const std::exception& failure) {
        error = failure.what();
    }

    lock.lock();
    request.error = std::move(error);
    request.phase = Phase::resuming;
    request.to_resume = root_count;
    request.root0_releases_others = true;
    const uint32_t first = request.threads[0];
    lock.unlock();
    dazaredovir::schedule_running_thread(rdram, first);
    dazaredovir::check_running_queue(rdram);
}

} // namespace

} // namespace detail

void initialize_rendezvous(Transaction transaction, Completion completion) {
    if (dazaredovir::is_game_started()) {
        throw std::logic_error(late_rendezvous_message);
    }
    detail::Rendezvous& state = detail::rendezvous();
    {
        std::lock_guard lock(state.mutex);
        state.transaction = std::move(transaction);
        state.completion = std::move(completion);
    }
    dazaredovir::threads::set_state_idle_callback(detail::idle_checkpoint);
}

bool request(Action action) {
    if (action != Action::save && action != Action::restore && action != Action::pause) {
        return false;
    }
    if (recomp::exited.load() || !dazaredovir::is_game_initialized()) {
        return false;
    }
    const auto armed_at = detail::now();
    detail::Rendezvous& state = detail::rendezvous();
    std::lock_guard lock(state.mutex);
    if (!state.transaction || state.request.phase != detail::Phase::none) {
        return false;
    }
    state.request = detail::Request{};
    state.request.phase = detail::Phase::gathering;
    state.request.action = action;
    state.request.armed_at = armed_at;
    state.active.store(true);
    detail::requested.store(1);
    return true;
}

void set_rendezvous_clock(RendezvousClock clock) {
    detail::rendezvous().clock.store(clock);
}

void install_sidecar_slots(SidecarSlots slots) {
    detail::Rendezvous& state = detail::rendezvous();
    std::lock_guard lock(state.mutex);
    state.sidecars = std::move(slots);
}

} // namespace dwg::state

#include "rendezvous_state.hpp"

#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

#include "dazaredovir/threads.hpp"
#include "dazaredovir/vi.hpp"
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

void Outcome::run() {
    staged_enhancements.reset();
    staged_modernization.reset();
    if (completion) {
        completion(action, error);
    }
}

namespace {

// With the lock held: answers the pending pause's future with an error, once.
void refuse_pause(Request& request, const std::string& message) {
    if (request.pause_promise && !request.pause_answered) {
        request.pause_promise->set_exception(std::make_exception_ptr(std::runtime_error(message)));
        request.pause_answered = true;
    }
}

} // namespace

Outcome finish(std::unique_lock<std::mutex>& lock) {
    Rendezvous& state = rendezvous();
    Request& request = state.request;
    refuse_pause(request, request.error.value_or(pause_cancelled_message));
    Outcome outcome{request.action, std::move(request.error), state.completion,
                    std::move(request.staged_enhancements), std::move(request.staged_modernization)};
    std::shared_ptr<std::promise<void>> previous = std::move(state.answered_pause);
    state.answered_pause = std::move(request.pause_promise);
    request = Request{};
    requested.store(0);
    state.active.store(false);
    lock.unlock();
    previous.reset();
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
    request.after_transaction = false;
    const auto threads = request.threads;
    const uint32_t parked = request.parked;
    lock.unlock();
    for (uint32_t root = 0; root < parked; ++root) {
        dazaredovir::schedule_running_thread(rdram, threads[root]);
    }
    dazaredovir::check_running_queue(rdram);
}

namespace {

constexpr std::chrono::milliseconds hold_poll{10};

// The pause action: the game stays held, the last picture redrawn, until release_pause or a quit.
void hold_game() {
    dazaredovir::state::VideoPause video(true);
    {
        Rendezvous& state = rendezvous();
        std::lock_guard lock(state.mutex);
        if (state.request.pause_promise && !state.request.pause_answered) {
            state.request.pause_promise->set_value();
            state.request.pause_answered = true;
        }
    }
    const std::stop_token quit = dazaredovir::shutdown_token();
    while (!rendezvous().pause_released.load() && !quit.stop_requested()) {
        std::this_thread::sleep_for(hold_poll);
    }
}

// A quit met the transaction: the request ends here, without the completion (the parked roots end
// by the shutdown wake and never resume), so nothing reads it as still in progress.
[[noreturn]] void end_for_quit(std::unique_lock<std::mutex>& lock) {
    lock.lock();
    Outcome ended = finish(lock);
    ended.completion = nullptr;
    ended.run();
    throw dazaredovir::thread_terminated{};
}

// Runs on the game's idle thread, with the lock held and every root parked.
void run_transaction(uint8_t* rdram, std::unique_lock<std::mutex>& lock) {
    Rendezvous& state = rendezvous();
    Request& request = state.request;
    request.phase = Phase::transacting;
    const Action action = request.action;
    const ParkedRoots roots = request.roots;
    Transaction transaction = state.transaction;
    lock.unlock();

    std::optional<std::string> error;
    try {
        if (action == Action::pause) {
            hold_game();
        } else {
            transaction(action, rdram, roots);
        }
    } catch (const dazaredovir::thread_terminated&) {
        end_for_quit(lock); // shutdown ends the idle thread
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (recomp::exited.load()) {
        end_for_quit(lock);
    }

    lock.lock();
    request.error = std::move(error);
    request.phase = Phase::resuming;
    request.to_resume = root_count;
    request.after_transaction = true;
    const uint32_t first = request.threads[0];
    lock.unlock();
    dazaredovir::schedule_running_thread(rdram, first);
    dazaredovir::check_running_queue(rdram);
}

// One look at the pending request from the idle thread; true when it handed the processor to
// roots (the idle thread runs again only once every other guest thread waits).
bool checkpoint_step(uint8_t* rdram) {
    Rendezvous& state = rendezvous();
    if (!state.active.load()) {
        return false;
    }
    const auto time = now();
    std::unique_lock lock(state.mutex);
    Request& request = state.request;
    if (request.phase != Phase::gathering) {
        return false;
    }
    if (request.action == Action::pause && state.pause_released.load()) {
        const bool resumes_roots = request.parked > 0;
        abandon(rdram, lock, pause_cancelled_message);
        return resumes_roots;
    }
    if (request.parked < root_count) {
        if (time - request.armed_at < root_parking_limit) {
            return false;
        }
        const bool resumes_roots = request.parked > 0;
        abandon(rdram, lock, parking_timeout_message);
        return resumes_roots;
    }
    if (!dazaredovir::thread_queue_empty(rdram, dazaredovir::running_queue)) {
        return false; // another guest thread still has work: it must block first
    }
    run_transaction(rdram, lock);
    return true;
}

// The idle checkpoint: runs on the game's idle thread each time it starts to wait for host events.
// After handing the processor to the roots it looks again: a new request may have gathered its
// roots meanwhile, and no host event need come to show it.
void idle_checkpoint(uint8_t* rdram) {
    while (checkpoint_step(rdram)) {
    }
}

// A quit answers a pause that is not held yet: its roots may never park now.
void watch_for_quit() {
    // The callback's token keeps the shutdown state alive until the callback itself is destroyed,
    // whatever the order of the statics' destruction.
    static const std::stop_callback watch(dazaredovir::shutdown_token(), [] {
        Rendezvous& state = rendezvous();
        std::lock_guard lock(state.mutex);
        refuse_pause(state.request, pause_quit_message);
    });
}

// With the lock held and nothing pending.
void arm(Action action, std::chrono::steady_clock::time_point armed_at) {
    Rendezvous& state = rendezvous();
    state.request = Request{};
    state.request.phase = Phase::gathering;
    state.request.action = action;
    state.request.armed_at = armed_at;
    if (action == Action::pause) {
        state.pause_released.store(false);
    }
    state.active.store(true);
    requested.store(1);
}

// With the lock held: every root parked in a restore transaction.
bool restore_rendezvous(const Request& request) {
    return request.phase == Phase::transacting && request.action == Action::restore &&
           request.parked == root_count;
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
        state.installed = true;
    }
    detail::watch_for_quit();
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
    detail::arm(action, armed_at);
    return true;
}

bool request_pending() {
    return detail::rendezvous().active.load();
}

std::future<void> request_pause() {
    if (recomp::exited.load() || !dazaredovir::is_game_initialized()) {
        throw std::runtime_error(pause_not_running_message);
    }
    const auto armed_at = detail::now();
    detail::Rendezvous& state = detail::rendezvous();
    std::lock_guard lock(state.mutex);
    if (!state.installed) {
        throw std::logic_error("Save-state rendezvous is not installed");
    }
    if (state.request.phase != detail::Phase::none) {
        throw std::runtime_error(pause_busy_message);
    }
    detail::arm(Action::pause, armed_at);
    state.request.pause_promise = std::make_shared<std::promise<void>>();
    return state.request.pause_promise->get_future();
}

void release_pause() {
    detail::rendezvous().pause_released.store(true);
}

GameState captured_game_state() {
    detail::Rendezvous& state = detail::rendezvous();
    std::lock_guard lock(state.mutex);
    if (state.request.phase != detail::Phase::transacting || state.request.parked != root_count) {
        throw std::logic_error("Game sidecar capture requires all roots parked");
    }
    return state.request.game;
}

void stage_restore_game(const GameState& game) {
    detail::Rendezvous& state = detail::rendezvous();
    {
        std::lock_guard lock(state.mutex);
        if (!detail::restore_rendezvous(state.request)) {
            throw std::logic_error("Game sidecar preparation requires a restore rendezvous");
        }
    }
    // Calls out of the component: no lock held. The transaction's thread is the only one that
    // changes the request now.
    std::unique_ptr<PreparedSidecar> enhancements = linked<EnhancementsSidecarLink>().prepare(game.enhancements);
    std::unique_ptr<PreparedSidecar> modernization = linked<ModernizationSidecarLink>().prepare(game.modernization);
    {
        std::lock_guard lock(state.mutex);
        std::swap(state.request.staged_enhancements, enhancements);
        std::swap(state.request.staged_modernization, modernization);
    }
    // The handles staged before go now, in section order, outside the lock.
    enhancements.reset();
    modernization.reset();
}

void stage_restore_roots(const ParkedRoots& saved) {
    detail::Rendezvous& state = detail::rendezvous();
    std::lock_guard lock(state.mutex);
    if (!detail::restore_rendezvous(state.request)) {
        throw std::logic_error("Root records can be staged only during a restore rendezvous");
    }
    for (uint32_t root = 0; root < root_count; ++root) {
        validate_root(saved[root], state.request.roots[root]);
    }
    state.request.staged_roots = saved;
}

void set_rendezvous_clock(RendezvousClock clock) {
    detail::rendezvous().clock.store(clock);
}

} // namespace dwg::state

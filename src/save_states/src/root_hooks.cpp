// The root hooks: the one-load question the game's root threads ask in their loops, and the root
// point where they park.

#include "rendezvous_state.hpp"

#include <stdexcept>
#include <utility>

#include "audio/save_state.hpp"
#include "dazaredovir/threads.hpp"

namespace dwg::state::detail {

namespace {

// Root 0's record of the sidecars, taken on its own thread while it still runs.
GameState capture_sidecars() {
    GameState game;
    game.enhancements = linked<EnhancementsSidecarLink>().capture();
    game.modernization = linked<ModernizationSidecarLink>().capture();
    return game;
}

RootState record_of(uint32_t root, const recomp_context& ctx, const uint64_t* locals) {
    RootState record;
    record.root = root;
    record.registers = ctx;
    record.registers.f_odd = nullptr; // a host pointer into the live record: never kept
    for (size_t i = 0; i < record.locals.size(); ++i) {
        record.locals[i] = locals[i];
    }
    record.rounding_mode = get_cop1_cs();
    return record;
}

void reload(const RootState& record, recomp_context& ctx, uint64_t* locals) {
    uint32_t* const f_odd = ctx.f_odd;
    ctx = record.registers;
    ctx.f_odd = f_odd;
    for (size_t i = 0; i < record.locals.size(); ++i) {
        locals[i] = record.locals[i];
    }
    set_cop1_cs(record.rounding_mode);
}

} // namespace

} // namespace dwg::state::detail

using namespace dwg::state;
using namespace dwg::state::detail;

extern "C" uint32_t dwg_state_requested(void) {
    return requested.load(std::memory_order_acquire);
}

extern "C" void dwg_state_root(uint8_t* rdram, recomp_context* ctx, uint32_t root, uint64_t* locals) {
    Rendezvous& state = rendezvous();
    Request& request = state.request;
    std::unique_lock lock(state.mutex);
    if (request.phase != Phase::gathering || root != request.parked) {
        return; // not armed, or another root must park first
    }
    const Action action = request.action;
    lock.unlock();

    // Calls out of the component: no lock held. Only guest threads change a gathering request, and
    // this one runs, so it is still ours afterwards.
    GameState game;
    std::optional<AudioPlaybackPause> playback;
    try {
        if (root == 0 && action != Action::pause) {
            game = capture_sidecars();
        }
        playback.emplace();
    } catch (const dazaredovir::thread_terminated&) {
        throw;
    } catch (const std::exception& failure) {
        lock.lock();
        abandon(rdram, lock, failure.what());
        return;
    }

    lock.lock();
    if (root == 0) {
        request.game = std::move(game);
    }
    request.roots[root] = record_of(root, *ctx, locals);
    request.threads[root] = dazaredovir::this_thread();
    if (++request.parked == root_count) {
        requested.store(0);
    }
    lock.unlock();

    // Parked in no queue: the idle checkpoint (or a failure) queues this thread again.
    dazaredovir::run_next_thread_and_wait(rdram);

    lock.lock();
    // After a successful restore the roots reload what it staged, and root 0 first commits the
    // staged sidecars; after anything else each root reloads its own record.
    const bool restored = request.after_transaction && !request.error && request.action == Action::restore;
    const RootState record = restored && request.staged_roots ? (*request.staged_roots)[root] : request.roots[root];
    const bool release_others = root == 0 && request.after_transaction;
    PreparedSidecar* const enhancements = release_others && restored ? request.staged_enhancements.get() : nullptr;
    PreparedSidecar* const modernization = release_others && restored ? request.staged_modernization.get() : nullptr;
    const auto threads = request.threads;
    std::optional<Outcome> outcome;
    if (--request.to_resume == 0) {
        outcome = finish(lock);
    } else {
        lock.unlock(); // root 0 is never last here, so the staged handles outlive its commits
    }

    if (enhancements != nullptr) {
        enhancements->commit();
    }
    if (modernization != nullptr) {
        modernization->commit();
    }
    reload(record, *ctx, locals);
    if (release_others) {
        for (uint32_t other = 1; other < root_count; ++other) {
            dazaredovir::schedule_running_thread(rdram, threads[other]);
        }
    }
    playback.reset();
    if (outcome) {
        outcome->run();
    }
    if (release_others) {
        dazaredovir::check_running_queue(rdram);
    }
}

#include "app_shell/state_probe.hpp"

#include "state_probe_seams.hpp"

#include "audio/save_state.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/renderer_operations.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/time.hpp"
#include "dazaredovir/vi.hpp"
#include "recomp/game_status.hpp"
#include "recomp/heap.hpp"
#include "recomp/save.hpp"
#include "save_states/memory_state.hpp"
#include "save_states/overlay_state.hpp"
#include "save_states/links/sidecar_links.hpp"
#include "save_states/pause_ladder.hpp"
#include "save_states/rendezvous.hpp"
#include "save_states/root_state.hpp"

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace dwg::app {

namespace {

constexpr const char* quit_during_probe_message = "The game quit before the probe finished";

std::atomic<probe_seams::ProbeObserver> observer{nullptr};

void note(const char* name, uint8_t* rdram, std::span<uint8_t> bytes = {}) {
    if (probe_seams::ProbeObserver current = observer.load()) {
        current(probe_seams::ProbeStep{name, rdram, bytes});
    }
}

// The 8 MiB of guest memory the save state's sections are checked against.
std::span<const uint8_t> guest_memory(const uint8_t* rdram) {
    return {rdram, state::guest_memory_size};
}

struct Preflight {
    uint8_t* rdram;
    const state::ParkedRoots* roots;
};

// Inside the renderer's state operation, on the graphics thread: the runtime's captures, each
// prepared as a restore would and then dropped.
void runtime_preflight(void* user) {
    const Preflight& preflight = *static_cast<const Preflight*>(user);
    uint8_t* rdram = preflight.rdram;
    note("runtime preflight", rdram);
    const std::vector<dazaredovir::state::ThreadBinding> bindings = dazaredovir::state::thread_bindings();
    const std::vector<dazaredovir::state::ExternalMessageState> messages =
        dazaredovir::state::capture_external_messages();
    const dazaredovir::state::PreparedExternalMessages prepared_messages(messages, guest_memory(rdram), bindings);
    std::fprintf(stderr, "DWG_STATE_PROBE pending_messages=%zu no_live_restore=1\n", messages.size());

    const dazaredovir::state::VideoState video = dazaredovir::state::capture_video();
    dazaredovir::state::validate_video(video, guest_memory(rdram));

    const state::PreparedOverlays overlays(state::capture_overlays());

    const std::span<const state::RootState> roots(*preflight.roots);
    const std::vector<uint8_t> image =
        state::prepare_memory(state::capture_memory(rdram, roots, bindings), roots, bindings);
    std::fprintf(stderr,
                 "DWG_STATE_PROBE runtime_preflight=1 threads=%zu memory_bytes=%zu no_live_restore=1 "
                 "no_state_written=1\n",
                 bindings.size(), image.size());
    note("runtime preflight done", rdram);
    // Everything prepared here is dropped uncommitted on return.
}

void in_renderer_operation(dazaredovir::renderer::RendererContext& context, void* user) {
    context.run_state_operation(runtime_preflight, user);
}

std::unique_ptr<state::PreparedSidecar> checked(std::unique_ptr<state::PreparedSidecar> prepared,
                                                const char* sidecar) {
    if (!prepared) {
        throw std::runtime_error(std::string("The ") + sidecar + " sidecar prepared nothing");
    }
    return prepared;
}

void print_parked_roots(const state::ParkedRoots& roots) {
    for (size_t position = 0; position < roots.size(); ++position) {
        const state::RootState& root = roots[position];
        state::validate_root(root, root);
        std::fprintf(stderr, "DWG_STATE_PROBE parked_root=%zu thread=%08X sp=%08X\n", position, root.root,
                     static_cast<uint32_t>(root.registers.r29));
    }
}

// Under the pauses: the sidecars prepared, the runtime's preflight; everything dropped before the
// pauses end.
void probe_paused(uint8_t* rdram, const state::ParkedRoots& roots, const dazaredovir::state::TimerPause& timers) {
    const state::GameState game = state::captured_game_state();
    std::unique_ptr<state::PreparedSidecar> enhancements =
        checked(state::linked<state::EnhancementsSidecarLink>().prepare(game.enhancements), "enhancements");
    std::unique_ptr<state::PreparedSidecar> modernization =
        checked(state::linked<state::ModernizationSidecarLink>().prepare(game.modernization), "modernization");
    note("sidecars prepared", rdram);
    std::fprintf(stderr, "DWG_STATE_PROBE owner_thread_sidecars=%zu/%zu no_live_restore=1\n",
                 game.enhancements.size(), game.modernization.size());

    Preflight preflight{rdram, &roots};
    dazaredovir::state::run_renderer_operation(in_renderer_operation, &preflight);

    std::fprintf(stderr, "DWG_STATE_PROBE timers=%zu video_resumed_on_return=1\n", timers.captured().timers.size());

    // Uncommitted, before the pauses end (in reverse order, as the scope closes).
    modernization.reset();
    enhancements.reset();
    note("sidecars discarded", rdram);
}

// Every capture and prepare of a save state, under the save's pauses; commits nothing.
void probe(uint8_t* rdram, const state::ParkedRoots& roots) {
    print_parked_roots(roots);

    const auto note_step = [rdram](const char* name) { note(name, rdram); };
    state::under_save_pauses(
        rdram, note_step,
        [rdram](state::AudioPause& audio) {
            std::vector<uint8_t> audio_section = audio.capture();
            note("audio captured", rdram, audio_section);
            audio.prepare(audio_section);
            recomp::state::validate_native_heap(rdram);
            note("heap checked", rdram);
            std::fprintf(stderr, "DWG_STATE_PROBE audio_bytes=%zu native_heap_unused=1 no_live_restore=1\n",
                         audio_section.size());
        },
        [&](dazaredovir::state::TimerPause& timers, state::AudioPause&, recomp::state::SaveMediaPause& media) {
            media.prepare(media.capture());
            probe_paused(rdram, roots, timers);
        });
}

void probe_transaction(state::Action, uint8_t* rdram, const state::ParkedRoots& roots) {
    try {
        probe(rdram, roots);
    } catch (const dazaredovir::thread_terminated&) {
        // A pause answered by a thread that ended for a quit. Without the exit flag the roots carry
        // on: the request fails with this text rather than ending the idle thread.
        if (recomp::exited.load()) {
            throw;
        }
        throw std::runtime_error(quit_during_probe_message);
    }
}

void probe_completion(state::Action, const std::optional<std::string>& error) {
    std::fprintf(stderr, "DWG_STATE_PROBE result=%s no_state_written=1\n",
                 error ? error->c_str() : "rendezvous_complete");
    note("result printed", nullptr);
}

} // namespace

namespace probe_seams {

void set_probe_observer(ProbeObserver chosen) {
    observer.store(chosen);
}

} // namespace probe_seams

StateProbeCallbacks state_probe_callbacks() {
    return {probe_transaction, probe_completion};
}

} // namespace dwg::app

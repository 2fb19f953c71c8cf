// Draining 10,000 queued click events to a guest callback that returns at once (the record written
// to guest memory, the binding's context opened and closed around each call) next to pushing and
// popping the same records through a bare queue of the same kind. Medians of nine runs, the ratio.

#include "../../lib/GameFrontend/vorezadi/mod_api/src/callbacks.hpp"

#include "bench_support/median.hpp"

#include <vorezadi/ui_api.hpp>
#include <vorezadi/ui_context.hpp>

#include <recomp/guest_memory.hpp>
#include <recomp/overlays.hpp>

#include <uikit/uikit.hpp>

#include <concurrentqueue/concurrentqueue.h>

#include <cstdio>

namespace {

void returns_at_once(uint8_t*, recomp_context*) {}

} // namespace

int main() {
    constexpr int events = 10'000;
    constexpr uint32_t callback_address = 0x80300000u;
    uikit::Engine engine;
    engine.initialise();
    uikit::Context* context = engine.create_context("bench", {640, 480});
    const vorezadi::ContextId id = vorezadi::create_context(context->create_document());
    uint8_t* rdram = recomp::reserve_guest_memory();
    recomp::overlays::add_loaded_function(static_cast<int32_t>(callback_address), returns_at_once);
    recomp_context ctx{};
    ctx.r29 = static_cast<gpr>(static_cast<int32_t>(0x80200000u));
    const vorezadi::Event click{vorezadi::EventType::Click, vorezadi::EventClick{12.5f, 40.0f}};
    const vorezadi::UICallback binding{id, callback_address, 7};

    const double drain_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < events; ++i) {
            vorezadi::mod_api::enqueue_ui_callback(vorezadi::ResourceId{1}, click, binding);
        }
        recomp_run_ui_callbacks(rdram, &ctx);
        return true;
    });
    moodycamel::ConcurrentQueue<vorezadi::mod_api::QueuedCallback> bare;
    const double queue_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < events; ++i) {
            bare.enqueue({vorezadi::ResourceId{1}, click, binding});
        }
        vorezadi::mod_api::QueuedCallback item;
        while (bare.try_dequeue(item)) {
        }
        return true;
    });
    recomp::release_guest_memory(rdram);
    vorezadi::destroy_all_contexts();
    std::printf("10,000 clicks: drained to a guest callback %.3f ms, through a bare queue %.3f ms, ratio %.2f\n",
                drain_ms, queue_ms, drain_ms / queue_ms);
    return 0;
}

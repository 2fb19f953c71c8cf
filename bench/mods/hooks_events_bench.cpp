// Times run_hook and recomp_trigger_event over slots and events with 0, 1 and 3 entries, next to
// calling the same functions directly through pointers, in the same run. The difference is what a
// slot or an event adds: the bounds check and the context copies.
// Usage: bench_mod_hooks_events [calls per round]
#include "recomp/mods/mod_events.hpp"
#include "recomp/mods/mod_hooks.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "recomp/thread_function.hpp"
#include "bench_support/median.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using dwg::bench::median_ns_per_call;

void entry(uint8_t*, recomp_context* ctx) {
    ctx->r2 += ctx->r4;
}

} // namespace

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 2000000;
    recomp::mods::ModRegistry registry;
    registry.rebuild_mod_order_lookup();

    // Slot and event n hold n entries.
    const size_t counts[] = {0, 1, 3};
    recomp::mods::setup_hooks(4);
    recomp::mods::setup_events(4);
    for (size_t n : counts) {
        for (size_t k = 0; k < n; ++k) {
            recomp::mods::register_hook(n, 0, &entry);
            recomp::mods::register_event_callback(n, 0, &entry);
        }
    }
    recomp::mods::finish_hook_setup(registry);
    recomp::mods::finish_event_setup(registry);

    recomp_context ctx;
    recomp::initialize_context(ctx);
    ctx.r4 = 1;
    recomp_func_t* volatile direct = &entry;

    std::printf("calls per round: %ld, 7 rounds (median), ns per call\n", calls);
    std::printf("entries  direct  run_hook  trigger  hook/direct  trigger/direct\n");
    for (size_t n : counts) {
        double plain = median_ns_per_call(calls, [&] {
            for (size_t k = 0; k < n; ++k) {
                direct(nullptr, &ctx);
            }
        });
        double hook = median_ns_per_call(calls, [&] { recomp::mods::run_hook(nullptr, &ctx, n); });
        double event = median_ns_per_call(calls, [&] { recomp_trigger_event(nullptr, &ctx, static_cast<uint32_t>(n)); });
        std::printf("%7zu  %6.2f  %8.2f  %7.2f  %11.2f  %14.2f\n", n, plain, hook, event,
                    plain > 0 ? hook / plain : 0.0, plain > 0 ? event / plain : 0.0);
    }
    recomp::mods::reset_hooks();
    recomp::mods::reset_events();
    return 0;
}

// Prints the median time of a million opens and closes of one UI context and of a million locks and
// unlocks of a bare std::recursive_mutex, with their ratio. Opening takes the global lock for the
// lookup, then the context's own mutex; closing releases it.

#include "bench_support/median.hpp"

#include <vorezadi/ui_context.hpp>

#include <uikit/uikit.hpp>

#include <cstdio>
#include <mutex>

int main() {
    constexpr int rounds = 1'000'000;
    uikit::Engine engine;
    engine.initialise();
    uikit::Context* context = engine.create_context("bench", {640, 480});
    const vorezadi::ContextId id = vorezadi::create_context(context->create_document());

    const double context_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            id.open();
            id.close();
        }
        return true;
    });
    std::recursive_mutex bare;
    const double mutex_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            bare.lock();
            bare.unlock();
        }
        return true;
    });
    vorezadi::destroy_all_contexts();
    std::printf("1,000,000 rounds: context open and close %.2f ms, std::recursive_mutex lock and unlock %.2f ms, "
                "ratio %.2f\n",
                context_ms, mutex_ms, context_ms / mutex_ms);
    return 0;
}

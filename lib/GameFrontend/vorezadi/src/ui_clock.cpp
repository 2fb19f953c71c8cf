#include "vorezadi/ui_clock.hpp"

#include <dazaredovir/time.hpp>

#include <atomic>

namespace vorezadi::clock {

namespace {

std::atomic<Source> source{nullptr};

} // namespace

std::chrono::nanoseconds time_since_start() {
    const Source replaced = source.load();
    return replaced ? replaced() : dazaredovir::time_since_start();
}

void set_source(Source replacement) { source.store(replacement); }

} // namespace vorezadi::clock

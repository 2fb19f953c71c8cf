#pragma once

// How long a save-state transaction keeps the VI parked: the span between its "video paused" and
// "video released" steps, taken by the transaction's step observer. Install `observe` with
// dwg::state::detail::set_step_observer; `parked_ms` is the last transaction's span.

#include "transaction_seams.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace vi_park_timer {

inline std::atomic<int64_t> paused_at_ns{0};
inline std::atomic<int64_t> parked_ns{0};

inline int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void observe(const dwg::state::detail::TransactionStep& step) {
    const std::string_view name = step.name;
    if (name == "video paused") {
        paused_at_ns.store(now_ns());
    } else if (name == "video released") {
        parked_ns.store(now_ns() - paused_at_ns.load());
    }
}

inline double parked_ms() { return static_cast<double>(parked_ns.load()) / 1e6; }

} // namespace vi_park_timer

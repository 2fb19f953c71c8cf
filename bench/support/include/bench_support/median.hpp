#pragma once

#include <functional>

namespace dwg::bench {

// Median wall time of the rounds, in milliseconds; a round whose body returns false ends the
// program with status 1, since its time would mean nothing.
double median_ms(int rounds, const std::function<bool()>& body);

// Median over seven rounds of one call of `body`, in nanoseconds; each round makes `calls` calls, so
// the cost of reading the clock is spread over them.
template <typename Body>
double median_ns_per_call(long calls, Body&& body) {
    return median_ms(7,
                     [&] {
                         for (long i = 0; i < calls; ++i) {
                             body();
                         }
                         return true;
                     }) *
           1e6 / static_cast<double>(calls);
}

} // namespace dwg::bench

#pragma once

#include <functional>

namespace dwg::bench {

// Median wall time of the rounds, in milliseconds; a round whose body returns false ends the
// program with status 1, since its time would mean nothing.
double median_ms(int rounds, const std::function<bool()>& body);

} // namespace dwg::bench

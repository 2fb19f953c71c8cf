#include "re64/common/profiling_timer.hpp"

#include <numeric>
#include <stdexcept>

namespace RE64 {

namespace {

double millisecondsSince(Timer::TimePoint start) {
    return double(Timer::deltaMicroseconds(start, Timer::current())) / 1000.0;
}

} // namespace

ProfilingTimer::ProfilingTimer(uint32_t count) : samples(count, 0.0) {}

void ProfilingTimer::setCount(uint32_t count) {
    // The next sample goes to slot `index`, which must stay inside the ring.
    if (nextIndex > 0 && nextIndex >= count) {
        throw std::invalid_argument("a profiling timer's ring must stay longer than its index");
    }
    samples.assign(count, 0.0);
}

void ProfilingTimer::reset() {
    accumulated = 0.0;
}

void ProfilingTimer::start() {
    startTime = Timer::current();
}

void ProfilingTimer::end() {
    if (startTime) {
        accumulated += millisecondsSince(*startTime);
    }
    startTime.reset();
}

void ProfilingTimer::log() {
    store(accumulated);
}

void ProfilingTimer::log(double milliseconds) {
    store(milliseconds);
}

void ProfilingTimer::logAndRestart() {
    if (!startTime) {
        accumulated = 0.0;
        startTime = Timer::current();
    }
    Timer::TimePoint now = Timer::current();
    double milliseconds = double(Timer::deltaMicroseconds(*startTime, now)) / 1000.0 + accumulated;
    accumulated = 0.0;
    store(milliseconds);
    startTime = now;
}

double ProfilingTimer::average() const {
    if (samples.empty()) {
        throw std::logic_error("a profiling timer without slots has no average");
    }
    return std::accumulate(samples.begin(), samples.end(), 0.0) / double(samples.size());
}

void ProfilingTimer::clear() {
    std::fill(samples.begin(), samples.end(), 0.0);
    nextIndex = 0;
    accumulated = 0.0;
}

void ProfilingTimer::store(double milliseconds) {
    if (samples.empty()) {
        throw std::logic_error("a profiling timer without slots cannot log");
    }
    samples[nextIndex] = milliseconds;
    nextIndex = uint32_t((nextIndex + 1) % samples.size());
}

} // namespace RE64

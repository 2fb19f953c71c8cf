#include "re64/common/timer.hpp"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace RE64 {

namespace {

// How long a 100 µs sleep really takes on this thread (Welford's running mean and variance), so
// that the last stretch before a deadline is spun instead of overslept.
struct SleepStatistics {
    uint64_t count = 1;
    double mean = 0.0001;
    double squaredDeviations = 0.0;
    double estimate = 0.0001;

    void add(double observed) {
        count += 1;
        double delta = observed - mean;
        mean += delta / double(count);
        squaredDeviations += delta * (observed - mean);
        double deviation = std::sqrt(squaredDeviations / double(count - 1));
        estimate = mean + 2.0 * deviation;
    }
};

thread_local SleepStatistics sleepStatistics;

// Observations longer than this mean the thread was descheduled; they would spoil the estimate.
constexpr double DescheduledSeconds = 0.002;

void sleepStep() {
    timespec request{0, 100000};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
        request = remaining;
    }
}

double seconds(Timer::TimePoint begin, Timer::TimePoint end) {
    return std::chrono::duration<double>(end - begin).count();
}

} // namespace

void Timer::initialize() {}

Timer::TimePoint Timer::current() {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

int64_t Timer::deltaMicroseconds(TimePoint begin, TimePoint end) {
    // Integer division truncates toward zero, as the interval's sign requires.
    return int64_t((end - begin).count() / 1000);
}

void Timer::preciseSleepUntil(TimePoint deadline) {
    TimePoint now = current();
    if (deadline < now) {
        return;
    }
    double remaining = seconds(now, deadline);
    TimePoint start = now;
    SleepStatistics& statistics = sleepStatistics;
    while (remaining > statistics.estimate) {
        sleepStep();
        now = current();
        double observed = seconds(start, now);
        if (observed < DescheduledSeconds) {
            statistics.add(observed);
        }
        remaining -= observed;
        start = now;
    }
    while (current() < deadline) {
    }
}

double Timer::sleepEstimate() {
    return sleepStatistics.estimate;
}

} // namespace RE64

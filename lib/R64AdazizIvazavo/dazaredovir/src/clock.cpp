#include <cerrno>
#include <ctime>

#include "clock_internal.hpp"
#include "dazaredovir/time.hpp"

namespace dazaredovir {

namespace detail {
std::atomic<uint64_t> guest_tick_offset{0};
std::atomic<uint64_t> ostime_offset{0};
} // namespace detail

namespace {
// The origin of all guest time, taken when static data is initialised.
const GuestClock::time_point start_time = GuestClock::now();

void sleep_for(std::chrono::nanoseconds duration) {
    if (duration <= std::chrono::nanoseconds::zero()) {
        return;
    }
    timespec request{static_cast<time_t>(duration.count() / 1000000000), static_cast<long>(duration.count() % 1000000000)};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
        request = remaining; // a signal interrupted the sleep: sleep the rest
    }
}
} // namespace

uint64_t duration_to_ticks(std::chrono::nanoseconds duration) {
    int64_t microseconds = duration.count() / 1000; // truncates toward zero
    return static_cast<uint64_t>(microseconds) * (count_ticks_per_second / 1000) / 1000;
}

std::chrono::microseconds ticks_to_duration(uint64_t ticks) {
    return std::chrono::microseconds(static_cast<int64_t>(ticks * 1000 / (count_ticks_per_second / 1000)));
}

GuestClock::time_point ticks_to_timepoint(uint64_t ticks) {
    return start_time + ticks_to_duration(ticks - detail::guest_tick_offset.load());
}

uint64_t raw_time_now() {
    return duration_to_ticks(GuestClock::now() - start_time);
}

uint64_t time_now() {
    return raw_time_now() + detail::guest_tick_offset.load();
}

GuestClock::time_point get_start() {
    return start_time;
}

std::chrono::nanoseconds time_since_start() {
    return GuestClock::now() - start_time;
}

uint32_t get_speed_multiplier() {
    return 1;
}

void sleep_milliseconds(uint32_t milliseconds) {
    sleep_for(std::chrono::milliseconds(milliseconds));
}

void sleep_until(GuestClock::time_point time_point) {
    for (;;) {
        auto now = GuestClock::now();
        if (now >= time_point) {
            return;
        }
        sleep_for(time_point - now);
    }
}

} // namespace dazaredovir

using namespace dazaredovir;

extern "C" uint32_t osGetCount() {
    return static_cast<uint32_t>(time_now());
}

extern "C" void osSetCount(uint32_t) {}

extern "C" uint64_t osGetTime() {
    return time_now() - detail::ostime_offset.load();
}

extern "C" void osSetTime(uint64_t time) {
    detail::ostime_offset.store(time_now() - time);
}

#include "re64/common/elapsed_timer.hpp"

namespace RE64 {

ElapsedTimer::ElapsedTimer() : start(Timer::current()) {}

void ElapsedTimer::reset() {
    start = Timer::current();
}

int64_t ElapsedTimer::elapsedMicroseconds() const {
    return Timer::deltaMicroseconds(start, Timer::current());
}

double ElapsedTimer::elapsedMilliseconds() const {
    return double(elapsedMicroseconds()) / 1000.0;
}

double ElapsedTimer::elapsedSeconds() const {
    return double(elapsedMicroseconds()) / 1000000.0;
}

} // namespace RE64

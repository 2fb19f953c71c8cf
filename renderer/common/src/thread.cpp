#include "re64/common/thread.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace RE64 {

namespace {

constexpr int PriorityOffsets[] = {19, 10, 5, 0, -5, -10};
constexpr int HighestNice = -20;
constexpr int LowestNice = 19;

// The nice value seen at the thread's first priority change; later levels are relative to it.
struct PriorityBase {
    bool initialized = false;
    int32_t nice = 0;
    bool valid = false;
};

thread_local PriorityBase priorityBase;

} // namespace

void Thread::setCurrentThreadName(const std::string& name) {
    prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
}

bool Thread::setCurrentThreadPriority(Priority priority) {
    PriorityBase& base = priorityBase;
    if (!base.initialized) {
        base.initialized = true;
        errno = 0;
        // On Linux the "process" 0 of getpriority and setpriority is the calling thread.
        base.nice = getpriority(PRIO_PROCESS, 0);
        base.valid = errno == 0;
    }
    if (!base.valid || priority < 0 || priority > Highest) {
        return false;
    }
    int nice = std::clamp(base.nice + PriorityOffsets[priority], HighestNice, LowestNice);
    return setpriority(PRIO_PROCESS, 0, nice) == 0;
}

void Thread::sleepMilliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        return;
    }
    timespec request{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
        request = remaining;
    }
}

} // namespace RE64

#pragma once

// Naming, priority and millisecond sleeps of the calling thread.

#include <cstdint>
#include <string>

namespace RE64 {

class Thread {
public:
    // Levels relative to the nice value the thread had at its first priority change:
    // 0 +19, 1 +10, 2 +5, 3 0, 4 -5, 5 -10 (clamped to -20..19).
    enum Priority : int32_t {
        Lowest = 0,
        VeryLow = 1,
        Low = 2,
        Normal = 3,
        High = 4,
        Highest = 5,
    };

    // The system's refusal (a name longer than it allows, say) is ignored.
    static void setCurrentThreadName(const std::string& name);
    // True when the new priority was applied; false for a level above 5 or an unreadable base.
    static bool setCurrentThreadPriority(Priority priority);
    // Sleeps the whole time even when signals interrupt it.
    static void sleepMilliseconds(uint32_t milliseconds);
};

} // namespace RE64

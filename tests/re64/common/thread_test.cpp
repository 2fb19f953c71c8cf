#include "re64/common/thread.hpp"
#include "re64/common/timer.hpp"

#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using RE64::Thread;
using RE64::Timer;

std::string threadComm() {
    // /proc files report a size of 0, so they are read as a stream.
    std::ifstream file("/proc/self/task/" + std::to_string(gettid()) + "/comm");
    std::string comm;
    std::getline(file, comm);
    return comm;
}

long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

template <typename Body>
void onFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

TEST(Thread, NameShowsInTheTaskComm) {
    onFreshThread([] {
        Thread::setCurrentThreadName("RE64 Present");
        EXPECT_EQ(threadComm(), "RE64 Present");
        // The system keeps 15 bytes; the longer name is cut, not refused with an exception.
        Thread::setCurrentThreadName("RE64 Shader Compiler 12");
        EXPECT_EQ(threadComm(), "RE64 Shader Com");
    });
}

// Whether this process may lower a nice value (raise a priority): root or RLIMIT_NICE.
bool mayRaisePriority() {
    bool allowed = false;
    onFreshThread([&] {
        int nice = getpriority(PRIO_PROCESS, 0);
        if (setpriority(PRIO_PROCESS, 0, std::min(nice + 1, 19)) == 0) {
            allowed = setpriority(PRIO_PROCESS, 0, std::min(nice + 1, 19) - 1) == 0;
        }
    });
    return allowed;
}

TEST(Thread, PriorityLevelsAreRelativeToTheFirstNiceValue) {
    struct Case {
        int base;
        RE64::Thread::Priority level;
        int expected;
    };
    const Case cases[] = {
        {5, Thread::Lowest, 19},   {5, Thread::VeryLow, 15}, {5, Thread::Low, 10},   {5, Thread::Normal, 5},
        {5, Thread::High, 0},      {5, Thread::Highest, -5}, {-15, Thread::Highest, -20},
        {-15, Thread::Lowest, 4},  {12, Thread::VeryLow, 19}, {0, Thread::Low, 5},
    };
    bool raiseAllowed = mayRaisePriority();
    for (const Case& c : cases) {
        SCOPED_TRACE("base " + std::to_string(c.base) + " level " + std::to_string(int(c.level)));
        onFreshThread([&] {
            int processNice = getpriority(PRIO_PROCESS, getpid());
            if (c.base < processNice && !raiseAllowed) {
                return; // the base itself cannot be set here
            }
            ASSERT_EQ(setpriority(PRIO_PROCESS, 0, c.base), 0);
            bool lowersNice = c.expected < c.base;
            bool applied = Thread::setCurrentThreadPriority(c.level);
            if (lowersNice && !raiseAllowed) {
                EXPECT_FALSE(applied);
                EXPECT_EQ(getpriority(PRIO_PROCESS, 0), c.base);
            } else {
                EXPECT_TRUE(applied);
                EXPECT_EQ(getpriority(PRIO_PROCESS, 0), c.expected);
            }
        });
    }
}

TEST(Thread, LaterLevelsKeepTheFirstBase) {
    onFreshThread([] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, 3), 0);
        ASSERT_TRUE(Thread::setCurrentThreadPriority(Thread::Low));
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 8);
        // Relative to 3 again, not to 8.
        ASSERT_TRUE(Thread::setCurrentThreadPriority(Thread::VeryLow));
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 13);
    });
}

TEST(Thread, LevelAboveFiveIsRefused) {
    onFreshThread([] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, 4), 0);
        EXPECT_FALSE(Thread::setCurrentThreadPriority(Thread::Priority(6)));
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 4);
        EXPECT_FALSE(Thread::setCurrentThreadPriority(Thread::Priority(-1)));
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 4);
    });
}

TEST(Thread, SleepOfZeroReturnsWithoutSleeping) {
    onFreshThread([] {
        long before = voluntarySwitches();
        Thread::sleepMilliseconds(0);
        EXPECT_EQ(voluntarySwitches(), before);
    });
}

std::atomic<int> signalsSeen{0};

void countSignal(int) {
    signalsSeen.fetch_add(1);
}

// Signals keep arriving while the sleeper sleeps, each sent once the last was handled (two pending
// ones would merge); the sleeper stays alive after its sleep until the last one is handled.
TEST(Thread, SleepLastsItsWholeTimeThroughSignals) {
    struct sigaction action {};
    action.sa_handler = countSignal;
    action.sa_flags = 0; // no SA_RESTART: nanosleep returns EINTR
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    signalsSeen = 0;

    std::atomic<bool> sleeping{false};
    std::atomic<bool> slept{false};
    std::atomic<bool> release{false};
    std::chrono::steady_clock::duration sleptFor{};
    std::thread sleeper([&] {
        sleeping = true;
        auto begin = std::chrono::steady_clock::now();
        Thread::sleepMilliseconds(200);
        sleptFor = std::chrono::steady_clock::now() - begin;
        slept = true;
        while (!release) {
            std::this_thread::yield();
        }
    });
    while (!sleeping) {
        std::this_thread::yield();
    }
    int sent = 0;
    while (!slept) {
        if (pthread_kill(sleeper.native_handle(), SIGUSR1) != 0) {
            ADD_FAILURE() << "the sleeper could not be signalled";
            break;
        }
        ++sent;
        dwg::test::wait_until([&] { return signalsSeen.load() == sent; }, "the sleeper's signal handler");
        std::this_thread::sleep_for(20ms);
    }
    release = true;
    sleeper.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GE(sent, 1);
    EXPECT_EQ(signalsSeen.load(), sent);
    EXPECT_GE(sleptFor, 200ms);
}

struct PreciseCase {
    const char* name;
    std::chrono::nanoseconds ahead;
    bool sleeps; // whether any 100 µs sleep is expected before the final spin
};

TEST(Timer, PreciseSleepNeverWakesBeforeItsDeadline) {
    const PreciseCase cases[] = {
        {"past", -5ms, false},
        {"50 us", 50us, false},
        {"2 ms", 2ms, true},
        {"20 ms", 20ms, true},
    };
    for (const PreciseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh thread starts from the initial estimate of 100 µs.
        onFreshThread([&] {
            long switchesBefore = voluntarySwitches();
            Timer::TimePoint deadline = Timer::current() + c.ahead;
            Timer::preciseSleepUntil(deadline);
            Timer::TimePoint returned = Timer::current();
            long switches = voluntarySwitches() - switchesBefore;
            if (c.ahead > 0ns) {
                EXPECT_GE(returned, deadline);
            }
            if (c.sleeps) {
                EXPECT_GT(switches, 0);
            } else {
                EXPECT_EQ(switches, 0);
            }
        });
    }
}

TEST(Timer, PreciseSleepLearnsItsSleepStep) {
    onFreshThread([] {
        EXPECT_EQ(Timer::sleepEstimate(), 0.0001);
        // A step the thread was descheduled in teaches nothing; on a loaded machine a whole wait can
        // pass that way, so wait again until a step was learned (bounded).
        for (int wait = 0; wait < 100 && Timer::sleepEstimate() == 0.0001; wait++) {
            Timer::preciseSleepUntil(Timer::current() + 5ms);
        }
        // The estimate is mean plus two deviations of real 100 µs sleeps: above the step itself.
        EXPECT_GT(Timer::sleepEstimate(), 0.0001);
        EXPECT_LT(Timer::sleepEstimate(), 0.002 * 3);
    });
    // Per thread: another thread starts again from the initial value.
    onFreshThread([] { EXPECT_EQ(Timer::sleepEstimate(), 0.0001); });
}

} // namespace

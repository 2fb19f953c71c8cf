// The guest clock, timers on the timer thread, and the timer pause of save states. The test's own
// thread is the game-start thread: it receives timer messages by waiting for external messages.

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "dazaredovir/time.hpp"
#include "recomp/start.hpp"
#include "message_test_fixture.hpp"
#include "timer_internal.hpp"

namespace timer_test {

using namespace dazaredovir;
using namespace std::chrono_literals;
using state::TimerPause;
using state::TimerState;

constexpr uint32_t mq = 0x80200000;
constexpr uint32_t ring = 0x80300000;
constexpr uint32_t timer_a = 0x80100000;
constexpr uint32_t timer_b = 0x80100020;
constexpr uint32_t timer_c = 0x80100040;
constexpr uint64_t one_ms = 46875;

TEST(GuestClock, ConversionsBetweenDurationsAndTicks) {
    struct Case {
        std::chrono::nanoseconds duration;
        uint64_t ticks;
    };
    const Case to_ticks[] = {{1ms, 46875}, {999ns, 0}, {1us, 46}, {1s, 46875000}, {0ns, 0}, {1999ns, 46}};
    for (const Case& c : to_ticks) {
        EXPECT_EQ(duration_to_ticks(c.duration), c.ticks) << c.duration.count() << " ns";
    }
    const std::pair<uint64_t, std::chrono::microseconds> to_duration[] = {
        {46875, 1000us}, {46874, 999us}, {46875000, 1000000us}, {46, 0us}, {47, 1us}};
    for (const auto& [ticks, duration] : to_duration) {
        EXPECT_EQ(ticks_to_duration(ticks), duration) << ticks << " ticks";
    }
    EXPECT_EQ(get_speed_multiplier(), 1u);
}

TEST(GuestClock, SetTimeMovesOnlyTheOsTime) {
    uint64_t before = time_now();
    uint32_t count_before = osGetCount();
    osSetTime(0);
    uint64_t os_time = osGetTime();
    uint64_t after = time_now();
    EXPECT_LE(os_time, after - before) << "osGetTime restarted from 0";
    EXPECT_GE(after, before) << "the guest clock went on";
    // Read in this order: the count's span must fit inside the clock's span around it.
    uint32_t count_span = osGetCount() - count_before;
    uint32_t clock_span = static_cast<uint32_t>(time_now() - before);
    EXPECT_LE(count_span, clock_span) << "osGetCount was not reset";

    osSetTime(5 * one_ms);
    EXPECT_GE(osGetTime(), 5 * one_ms);
    uint64_t os_time_after = osGetTime();
    EXPECT_LT(os_time_after, 5 * one_ms + (time_now() - after) + 1);
}

TEST(GuestClock, SleepsReturnAtOrAfterTheirTime) {
    auto start = GuestClock::now();
    sleep_milliseconds(0);
    sleep_milliseconds(2);
    EXPECT_GE(GuestClock::now() - start, 2ms);
    auto target = GuestClock::now() + 3ms;
    sleep_until(target);
    EXPECT_GE(GuestClock::now(), target);
    sleep_until(GuestClock::now() - 1s); // in the past: returns at once
}

class Timers : public guest_test::MessageFixture {
protected:
    void SetUp() override {
        MessageFixture::SetUp();
        osCreateMesgQueue(rdram, mq, ring, 16);
        init_timers(rdram);
    }
    void TearDown() override {
        join_timer_thread();
        MessageFixture::TearDown();
    }

    uint32_t next_message() {
        while (MQ_IS_EMPTY(memory.queue(mq))) {
            wait_for_external_message(rdram);
        }
        return receive(mq);
    }

    OSTimer* timer(uint32_t address) { return reinterpret_cast<OSTimer*>(guest_ptr(rdram, address)); }
    uint64_t deadline(uint32_t address) { return std::atomic_ref<uint64_t>(timer(address)->deadline).load(); }

    // Writes a timer record straight into guest memory (as a restored image would hold it).
    void write_timer(uint32_t address, uint64_t deadline, uint64_t interval, uint32_t msg) {
        *timer(address) = OSTimer{0, 0, interval, deadline, mq, msg};
    }

    std::span<const uint8_t> image() { return {rdram, guest_test::memory_size}; }
};

TEST_F(Timers, FireInDeadlineThenAddressOrder) {
    {
        TimerPause pause;
        uint64_t now = pause.captured().guest_ticks;
        write_timer(timer_a, now + 3 * one_ms, 0, 1);
        write_timer(timer_c, now + 2 * one_ms, 0, 3);
        write_timer(timer_b, now + 2 * one_ms, 0, 2);
        pause.prepare({now, now, {timer_a, timer_c, timer_b}}, image());
        pause.commit();
    }
    EXPECT_EQ(next_message(), 2u);
    EXPECT_EQ(next_message(), 3u);
    EXPECT_EQ(next_message(), 1u);
}

TEST_F(Timers, OneShotFiresOnceAndPeriodicReArmsFromItsFiring) {
    osSetTimer(rdram, timer_a, 1, 0, mq, 7); // one tick: at once
    EXPECT_EQ(next_message(), 7u);

    // A restored clock far ahead of this program's run time with a deadline 1000 s behind it: the
    // deadline lies before the program started and still fires at once.
    {
        TimerPause pause;
        uint64_t restored = pause.captured().guest_ticks + 2000 * count_ticks_per_second;
        write_timer(timer_c, restored - 1000 * count_ticks_per_second, 0, 8);
        pause.prepare({restored, 0, {timer_c}}, image());
        pause.commit();
    }
    EXPECT_EQ(next_message(), 8u);

    // A periodic timer whose deadline lies 100 periods in the past fires once, then counts its
    // next deadline from that firing instead of catching up.
    uint64_t past;
    {
        TimerPause pause;
        past = pause.captured().guest_ticks - 100 * one_ms;
        write_timer(timer_b, past, one_ms, 9);
        pause.prepare({pause.captured().guest_ticks, 0, {timer_b}}, image());
        pause.commit();
    }
    EXPECT_EQ(next_message(), 9u);
    EXPECT_EQ(next_message(), 9u);
    EXPECT_EQ(next_message(), 9u);
    osStopTimer(rdram, timer_b);
    TimerPause pause; // applies the stop
    // Catching up would have left it near past + 3 ms.
    EXPECT_GT(deadline(timer_b), past + 100 * one_ms);
    EXPECT_TRUE(pause.captured().timers.empty());
    // The periodic timer may have fired again before its stop was applied; nothing else did.
    dequeue_external_messages(rdram);
    while (!MQ_IS_EMPTY(memory.queue(mq))) {
        EXPECT_EQ(receive(mq), 9u) << "a one-shot timer fired twice";
    }
}

TEST_F(Timers, StoppedOrReArmedTimersAreHeldOnceOrNotAtAll) {
    osSetTimer(rdram, timer_a, 60 * 46875000ull, 0, mq, 1);
    osSetTimer(rdram, timer_b, 60 * 46875000ull, 0, mq, 2);
    osStopTimer(rdram, timer_a); // before it fires: nothing is posted
    // Re-armed while queued: the latest arming wins, held once.
    osSetTimer(rdram, timer_b, 30 * 46875000ull, 0, mq, 3);
    osSetTimer(rdram, timer_c, 45 * 46875000ull, 0, mq, 4);
    osSetTime(0);
    uint64_t os_before = osGetTime();
    uint64_t guest_before = time_now();
    TimerPause pause;
    EXPECT_EQ(pause.captured().timers, (std::vector<uint32_t>{timer_b, timer_c}));
    EXPECT_GE(pause.captured().os_time, os_before);
    EXPECT_LE(pause.captured().os_time, osGetTime());
    EXPECT_GE(pause.captured().guest_ticks, guest_before);
    EXPECT_LE(pause.captured().guest_ticks, time_now());
    EXPECT_LT(pause.captured().os_time, pause.captured().guest_ticks) << "osSetTime(0) moved only the OS time";
}

TEST_F(Timers, APauseFreezesTheGuestClock) {
    uint64_t raw_at_pause;
    uint64_t captured;
    osSetTimer(rdram, timer_a, 60 * 46875000ull, 0, mq, 1);
    {
        TimerPause pause;
        raw_at_pause = raw_time_now();
        captured = pause.captured().guest_ticks;
        sleep_milliseconds(2000); // the pause itself is what is tested
    }
    uint64_t guest_after = osGetCount();
    uint64_t raw_after = raw_time_now();
    // The raw clock ran at least 2 s past the pause; the guest clock only since the release.
    EXPECT_LE(static_cast<uint32_t>(guest_after - captured) + 2 * 46875000ull, raw_after - raw_at_pause);
    EXPECT_GE(static_cast<uint32_t>(guest_after - static_cast<uint32_t>(captured)), 0u);
    TimerPause again;
    EXPECT_EQ(again.captured().timers, (std::vector<uint32_t>{timer_a})) << "the live timer survived";
}

TEST_F(Timers, CountWrapsAt32BitsWhileOsTimeKeepsCounting) {
    constexpr uint64_t wrap = uint64_t{1} << 32;
    {
        TimerPause pause;
        pause.prepare({wrap + 1000, wrap + 1000, {}}, image()); // a restored clock just past 2^32
        pause.commit();
    }
    uint64_t os_time = osGetTime();
    uint32_t count = osGetCount();
    EXPECT_GE(os_time, wrap + 1000);
    EXPECT_GE(count, 1000u);
    EXPECT_LT(count, 1000u + static_cast<uint32_t>(time_now() - wrap)) << "the count wrapped";
}

TEST_F(Timers, PrepareRefusesEachInvalidSetAndLeavesLiveTimersUntouched) {
    osSetTimer(rdram, timer_a, 60 * 46875000ull, 0, mq, 1);
    const char* extent = "Invalid save-state timer extent";
    const char* address = "Invalid save-state timer address";
    const char* content = "Invalid save-state timer message or deadline";
    constexpr uint64_t limit = 9223372036854775ull;
    struct Case {
        const char* what;
        std::vector<uint32_t> timers;
        OSTimer record; // written at timer_b in the image
        size_t image_size;
        const char* error;
    };
    const uint64_t g = 1000000;
    const OSTimer good{0, 0, 0, g, mq, 5};
    const Case cases[] = {
        {"short image", {timer_b}, good, 0x7FFFFF, extent},
        {"too many timers", std::vector<uint32_t>(262145, timer_b), good, 0x800000, extent},
        {"below memory", {0x7FFFFFF8}, good, 0x800000, address},
        {"multiple of 4 but not of 8", {timer_b + 4}, good, 0x800000, address},
        {"past the end", {0x807FFFE8}, good, 0x800000, address},
        {"queue below memory", {timer_b}, {0, 0, 0, g, 0x7FFFFFF0, 5}, 0x800000, content},
        {"queue past the end", {timer_b}, {0, 0, 0, g, 0x807FFFEC, 5}, 0x800000, content},
        {"interval too long", {timer_b}, {0, 0, limit + 1, g, mq, 5}, 0x800000, content},
        {"deadline too far ahead", {timer_b}, {0, 0, 0, g + limit + 1, mq, 5}, 0x800000, content},
        {"deadline too far behind", {timer_b}, {0, 0, 0, g - limit - 1, mq, 5}, 0x800000, content},
        {"same timer twice", {timer_b, timer_c, timer_b}, good, 0x800000, "Duplicate save-state timer"},
    };
    std::vector<uint8_t> saved(0x800000);
    TimerPause pause;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memcpy(saved.data() + (timer_b - 0x80000000u), &c.record, sizeof(OSTimer));
        std::memcpy(saved.data() + (timer_c - 0x80000000u), &good, sizeof(OSTimer));
        try {
            pause.prepare({g, 0, c.timers}, std::span(saved).first(c.image_size));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    // The limits themselves are accepted.
    std::memcpy(saved.data() + (timer_b - 0x80000000u), &good, sizeof(OSTimer));
    OSTimer edge{0, 0, limit, g + limit, 0x807FFFE8, 5};
    std::memcpy(saved.data() + (timer_c - 0x80000000u), &edge, sizeof(OSTimer));
    EXPECT_NO_THROW(pause.prepare({g, 0, {timer_b, timer_c}}, saved));
    EXPECT_EQ(pause.captured().timers, (std::vector<uint32_t>{timer_a}));
}

TEST_F(Timers, OnlyOnePauseAtATimeAndOnlyWhileTheThreadRuns) {
    {
        TimerPause pause;
        try {
            TimerPause nested;
            FAIL() << "no error";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Nested timer checkpoint");
        }
    }
    TimerPause next; // the first one's release allows another
    (void)next;
}

TEST(TimerThread, PauseWithoutATimerThreadIsRefused) {
    try {
        TimerPause pause;
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Timer owner is not running");
    }
    join_timer_thread(); // not running: nothing to do
}

TEST(TimerThread, CommitWithoutPrepareEndsTheProcess) {
    auto child = dwg::test::run_in_child([] {
        guest_test::GuestMemory memory;
        init_timers(memory.rdram());
        TimerPause pause;
        pause.commit();
        std::printf("survived\n");
    });
    EXPECT_FALSE(child.exited);
    EXPECT_EQ(child.status, SIGABRT);
    EXPECT_EQ(child.out, "");
}

TEST(TimerThread, PausesMeetingShutdownEndByThreadTerminated) {
    // A pause meets the timer thread's shutdown in one of three orders, each set up here on purpose:
    // held when the shutdown comes, queued behind it, or asked for once the thread has ended.
    guest_test::GuestMemory memory;

    // Held: the thread stays at the checkpoint whatever the stopper asks meanwhile, and the join
    // ends after the release.
    init_timers(memory.rdram());
    std::atomic<bool> joined{false};
    std::thread stopper;
    {
        TimerPause pause;
        stopper = std::thread([&joined] {
            join_timer_thread();
            joined.store(true);
        });
        EXPECT_FALSE(joined.load());
    }
    stopper.join();
    EXPECT_TRUE(joined.load());

    // Queued behind the shutdown: the thread ends first and answers the pause with thread_terminated.
    init_timers(memory.rdram());
    detail::queue_shutdown_ahead_of_next_timer_pause();
    bool terminated = false;
    try {
        TimerPause pause;
    } catch (const thread_terminated&) {
        terminated = true;
    }
    EXPECT_TRUE(terminated);
    join_timer_thread();

    // After the end: refused up front.
    try {
        TimerPause pause;
        ADD_FAILURE() << "a pause was granted after the timer thread ended";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Timer owner is not running");
    }

    // The hook is spent: the next pause is an ordinary one.
    init_timers(memory.rdram());
    EXPECT_NO_THROW(TimerPause{});
    join_timer_thread();
}

TEST(TimerThread, QuitEndsTheTimerThreadAndRefusesPauses) {
    auto child = dwg::test::run_in_child([] {
        guest_test::GuestMemory memory;
        init_timers(memory.rdram());
        osSetTimer(memory.rdram(), timer_a, 60 * 46875000ull, 0, mq, 1);
        dazaredovir::quit();
        try {
            TimerPause pause;
        } catch (const std::logic_error& error) {
            std::printf("%s\n", error.what());
        }
        osStopTimer(memory.rdram(), timer_a); // wakes the thread, which sees the exit flag
        join_timer_thread();
        std::printf("joined\n");
    });
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "Timer owner is not running\njoined\n");
}

} // namespace timer_test

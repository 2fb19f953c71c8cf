#include "local_aot/progress.hpp"

#include "fake_services.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using dwg::local_aot::ButtonStyle;
using dwg::local_aot::Cancelled;
using dwg::local_aot::Progress;
using dwg::local_aot::test::FakeServices;
using namespace std::chrono_literals;
using testing::ElementsAre;

constexpr const char* kTail = " seconds elapsed. First setup runs offline; later launches reuse the native module.";

// A clock the test moves by hand; starts well away from the epoch like a real steady clock.
struct FakeClock {
    std::chrono::steady_clock::time_point now{std::chrono::hours(5)};
    Progress::Clock function() {
        return [this] { return now; };
    }
};

TEST(Progress, OpensThePromptWithItsCancelButtonAndClosesItWhenDestroyed) {
    FakeServices ui;
    {
        Progress progress(ui);
        EXPECT_EQ(ui.queued(), 1u);
        EXPECT_FALSE(ui.shown().has_value()); // nothing happens before the UI runs the action
        ui.drain();
        auto prompt = ui.shown();
        ASSERT_TRUE(prompt.has_value());
        EXPECT_EQ(prompt->header, "Preparing native game code");
        EXPECT_EQ(prompt->body, "Preparing your validated ROM locally. This one-time step can take several minutes. "
                                "No download is needed.");
        EXPECT_EQ(prompt->button, "Cancel");
        EXPECT_EQ(prompt->style, ButtonStyle::Secondary);
    }
    ui.drain();
    EXPECT_FALSE(ui.shown().has_value());
    EXPECT_THAT(ui.events(), ElementsAre("open 1 Preparing native game code", "close 1"));
}

TEST(Progress, DestroyedBeforeTheUiRanNeverShowsThePrompt) {
    FakeServices ui;
    { Progress progress(ui); }
    EXPECT_EQ(ui.drain(), 2u);
    EXPECT_FALSE(ui.shown().has_value());
    EXPECT_TRUE(ui.events().empty());
}

TEST(Progress, PromptTextShowsStageCounterAndWholeSecondsElapsed) {
    struct Case {
        const char* stage;
        uint32_t completed;
        uint32_t total;
        std::chrono::nanoseconds elapsed;
        std::string expected;
    };
    const Case cases[] = {
        {"Generating local game code", 0, 0, 2700ms, std::string("Generating local game code\n2") + kTail},
        {"Preparing offline tools", 300, 15012, 59999ms, std::string("Preparing offline tools: 300 / 15012\n59") + kTail},
        {"Compiling native game code", 0, 7, 0ms, std::string("Compiling native game code: 0 / 7\n0") + kTail},
    };
    for (const Case& c : cases) {
        FakeServices ui;
        FakeClock clock;
        Progress progress(ui, clock.function());
        ui.drain();
        clock.now += c.elapsed;
        progress.report(c.stage, c.completed, c.total, true);
        ui.drain();
        ASSERT_TRUE(ui.shown().has_value());
        EXPECT_EQ(ui.shown()->body, c.expected) << c.stage;
    }
}

TEST(Progress, ReportWritesTheStageLine) {
    FakeServices ui;
    Progress progress(ui);
    testing::internal::CaptureStderr();
    progress.report("Preparing offline tools", 200, 301, true);
    progress.report("Linking native game code", 0, 0, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DWG_LOCAL_AOT stage=Preparing offline tools completed=200 total=301\n"
              "DWG_LOCAL_AOT stage=Linking native game code completed=0 total=0\n");
}

TEST(Progress, PulsesWithoutImmediateReachTheUiAtMostOnceASecond) {
    FakeServices ui;
    FakeClock clock;
    Progress progress(ui, clock.function());
    ui.drain();
    auto updates = [&] { return ui.drain(); };

    progress.pulse(false, true); // the first pulse always shows
    EXPECT_EQ(updates(), 1u);
    clock.now += 999'999'999ns;
    progress.pulse(false, true);
    EXPECT_EQ(updates(), 0u);
    clock.now += 1ns; // exactly one second after the last update
    progress.pulse(false, false);
    EXPECT_EQ(updates(), 1u);
    clock.now += 500ms;
    progress.pulse(false, true);
    EXPECT_EQ(updates(), 0u);
    progress.pulse(true, true); // immediate ignores the throttle and restarts it
    EXPECT_EQ(updates(), 1u);
    clock.now += 999ms;
    progress.pulse(false, true);
    EXPECT_EQ(updates(), 0u);
    clock.now += 2ms;
    progress.pulse(false, true);
    EXPECT_EQ(updates(), 1u);
}

TEST(Progress, CancelShowsTheNotificationStopsUpdatesAndTheNotificationClosesWithTheProgress) {
    FakeServices ui;
    {
        Progress progress(ui);
        ui.drain();
        progress.check(); // no stop yet
        ASSERT_TRUE(ui.press_button());
        auto notice = ui.shown();
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->header, "Cancelling native code setup");
        EXPECT_EQ(notice->body, "Stopping the compiler and removing temporary files. The launcher will return when "
                                "cleanup finishes.");
        EXPECT_TRUE(notice->button.empty());

        try {
            progress.check();
            FAIL() << "check() after Cancel must throw";
        } catch (const Cancelled& e) {
            EXPECT_STREQ(e.what(), "Native code setup cancelled");
        }
        EXPECT_THROW(progress.pulse(false, true), Cancelled);
        EXPECT_THROW(progress.report("Linking native game code", 0, 0, true), Cancelled);
        // Without the check a pulse still runs, but its text no longer reaches the notification.
        progress.pulse(true, false);
        ui.drain();
        EXPECT_EQ(ui.shown()->body, notice->body);
    }
    ui.drain();
    EXPECT_FALSE(ui.shown().has_value());
    EXPECT_THAT(ui.events(), ElementsAre("open 1 Preparing native game code", "press 1",
                                         "notify 2 Cancelling native code setup", "close 2"));
}

TEST(Progress, CancelAfterTheProgressClosedCancelsNothing) {
    FakeServices ui;
    {
        Progress progress(ui);
        ui.drain();
    }
    // The user presses Cancel before the UI has run the closing action.
    ASSERT_TRUE(ui.press_button());
    ui.drain();
    EXPECT_FALSE(ui.shown().has_value());
    // No notification, and the closing action found no prompt to close.
    EXPECT_THAT(ui.events(), ElementsAre("open 1 Preparing native game code", "press 1"));
}

TEST(Progress, ShutdownStopsLikeCancelWithoutANotification) {
    FakeServices ui;
    Progress progress(ui);
    ui.drain();
    progress.pulse(true, true);
    ui.request_shutdown();
    EXPECT_THROW(progress.check(), Cancelled);
    EXPECT_THROW(progress.pulse(true, true), Cancelled);
    ui.drain();
    ASSERT_TRUE(ui.shown().has_value());
    EXPECT_EQ(ui.shown()->header, "Preparing native game code");
}

TEST(Progress, AnUpdateForAReplacedPromptIsIgnored) {
    FakeServices ui;
    Progress progress(ui);
    ui.drain();
    progress.pulse(true, true);
    // Another part of the program replaces the prompt before the update runs.
    ui.open_notification("Other", "other body");
    ui.drain();
    EXPECT_EQ(ui.shown()->body, "other body");
    EXPECT_THAT(ui.events(), ElementsAre("open 1 Preparing native game code", "notify 2 Other", "stale update 1"));
}

} // namespace

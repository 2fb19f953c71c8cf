#include "re64/common/runtime_health.hpp"

#include "health_output.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

// Every case runs in a child: the reporter is process-wide and reads its switch from the environment.
namespace {

using namespace std::chrono_literals;
using dwg::test::ChildResult;
using dwg::test::run_in_child;
using re64_test::field;
using re64_test::HealthFields;
using re64_test::parseHealthLine;
using re64_test::splitLines;
using RE64::HealthScope;
using RE64::HealthStage;
using RE64::HealthValue;
using RE64::RuntimeHealth;

const std::string Header =
    "RE64_HEALTH enabled=1 period_ms=2000 timing=cpu_wall gpu_queries=0 profiler_capture=unchanged";

std::chrono::steady_clock::time_point fixedClock() {
    return std::chrono::steady_clock::time_point(1h);
}

std::atomic<int64_t> backwardsTicks{1000000};

// Each reading is a millisecond earlier than the one before.
std::chrono::steady_clock::time_point backwardsClock() {
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(backwardsTicks.fetch_sub(1000)));
}

void switchOn() {
    setenv("RE64_RUNTIME_HEALTH", "1", 1);
}

// Switched on, with these options.
void startReporter(const RuntimeHealth::ReporterOptions& options) {
    switchOn();
    RuntimeHealth::setReporterOptions(options);
    RuntimeHealth::start();
}

RuntimeHealth::ReporterOptions withPeriod(std::chrono::milliseconds period) {
    RuntimeHealth::ReporterOptions options;
    options.period = period;
    return options;
}

RuntimeHealth::ReporterOptions withClock(RuntimeHealth::SteadyClock clock) {
    RuntimeHealth::ReporterOptions options;
    options.clock = clock;
    return options;
}

size_t taskCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

void printSnapshot(HealthStage stage) {
    uint64_t samples = 0;
    uint64_t total = 0;
    bool consistent = RuntimeHealth::counter(stage).snapshot(samples, total);
    std::printf("%s samples=%llu total=%llu consistent=%d\n", RE64::healthStageName(stage),
                (unsigned long long)samples, (unsigned long long)total, consistent ? 1 : 0);
}

// Bytes the child has written to its standard error (a file).
off_t errorBytes() {
    struct stat status {};
    return ::fstat(STDERR_FILENO, &status) == 0 ? status.st_size : -1;
}

ChildResult runChild(const std::function<void()>& body) {
    ChildResult result = run_in_child(body);
    EXPECT_TRUE(result.exited) << "signal " << result.status;
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
}

TEST(RuntimeHealth, HeaderThenOneLineWithStagesAndGaugesInOrder) {
    ChildResult result = runChild([] {
        switchOn();
        RuntimeHealth::start();
        for (int i = 0; i < 3; ++i) {
            HealthScope scope(HealthStage::DisplayList);
        }
        RuntimeHealth::event(HealthStage::Presented);
        RuntimeHealth::event(HealthStage::Presented);
        RuntimeHealth::value(HealthValue::TargetHz, 60);
        RuntimeHealth::value(HealthValue::OutputWidth, 1280);
        RuntimeHealth::value(HealthValue::ShaderReady, 7);
        RuntimeHealth::counter(HealthStage::RenderFrame).record(1500);
        RuntimeHealth::counter(HealthStage::RenderFrame).record(2500);
        HealthScope open(HealthStage::FrameMatch);
        RuntimeHealth::stop();
    });
    std::vector<std::string> lines = splitLines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], Header);

    HealthFields fields = parseHealthLine(lines[1]);
    std::vector<std::string> keys;
    for (const auto& pair : fields) {
        keys.push_back(pair.first);
    }
    EXPECT_EQ(keys, re64_test::reportKeys());
    EXPECT_EQ(field(fields, "final"), "1");
    EXPECT_EQ(field(fields, "target_hz"), "60");
    EXPECT_EQ(field(fields, "display_hz"), "0");
    EXPECT_EQ(field(fields, "output_width"), "1280");
    EXPECT_EQ(field(fields, "shader_ready"), "7");
    EXPECT_EQ(field(fields, "display_list_n"), "3");
    EXPECT_EQ(field(fields, "display_list_active"), "0");
    EXPECT_EQ(field(fields, "presented_n"), "2");
    EXPECT_EQ(field(fields, "presented_ms"), "0.000");
    EXPECT_EQ(field(fields, "render_frame_n"), "2");
    EXPECT_EQ(field(fields, "render_frame_ms"), "2.000");
    EXPECT_EQ(field(fields, "frame_match_n"), "0");
    EXPECT_EQ(field(fields, "frame_match_active"), "1");
    EXPECT_NE(field(fields, "presented_hz"), "0.00");
    // A stage that ran nothing.
    for (const std::string stage : {"workload", "present_failed"}) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(field(fields, stage + "_n"), "0");
        EXPECT_EQ(field(fields, stage + "_hz"), "0.00");
        EXPECT_EQ(field(fields, stage + "_ms"), "0.000");
        EXPECT_EQ(field(fields, stage + "_active"), "0");
        EXPECT_EQ(field(fields, stage + "_available"), "1");
    }
}

TEST(RuntimeHealth, StopCutsTheWaitShortAndTheFinalLineIsTheLast) {
    ChildResult result = runChild([] {
        startReporter(withPeriod(600s));
        RuntimeHealth::stop();
        std::this_thread::sleep_for(20ms);
        std::fputs("after stop\n", stderr);
        std::printf("enabled=%d\n", RuntimeHealth::enabled() ? 1 : 0);
    });
    std::vector<std::string> lines = splitLines(result.err);
    ASSERT_EQ(lines.size(), 3u) << result.err;
    EXPECT_EQ(lines[0], "RE64_HEALTH enabled=1 period_ms=600000 timing=cpu_wall gpu_queries=0 "
                        "profiler_capture=unchanged");
    HealthFields fields = parseHealthLine(lines[1]);
    EXPECT_EQ(field(fields, "final"), "1");
    EXPECT_LT(std::stod(field(fields, "elapsed_s")), 600.0);
    EXPECT_EQ(lines[2], "after stop");
    EXPECT_EQ(result.out, "enabled=0\n");
}

TEST(RuntimeHealth, PeriodicLinesCountEachPeriodOnce) {
    ChildResult result = runChild([] {
        startReporter(withPeriod(5ms));
        // Half the events, then a periodic line (a loaded machine may starve the reporter for longer
        // than the whole loop), then the rest, so at least one period and the final line split them.
        dwg::test::wait_until([] { return errorBytes() > 0; }, "the health header");
        const off_t header = errorBytes();
        for (int i = 0; i < 40; ++i) {
            if (i == 20) {
                dwg::test::wait_until([&] { return errorBytes() > header; }, "a periodic health line");
            }
            RuntimeHealth::event(HealthStage::Workload);
            std::this_thread::sleep_for(1ms);
        }
        RuntimeHealth::stop();
    });
    std::vector<std::string> lines = splitLines(result.err);
    ASSERT_GE(lines.size(), 3u) << result.err;
    uint64_t workloads = 0;
    double previousElapsed = -1.0;
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        HealthFields fields = parseHealthLine(lines[i]);
        EXPECT_EQ(field(fields, "final"), i + 1 == lines.size() ? "1" : "0");
        double elapsed = std::stod(field(fields, "elapsed_s"));
        EXPECT_GE(elapsed, previousElapsed);
        previousElapsed = elapsed;
        workloads += std::stoull(field(fields, "workload_n"));
    }
    EXPECT_EQ(workloads, 40u);
    EXPECT_EQ(re64_test::sumOfSamples(result.err), 40u);
}

TEST(RuntimeHealth, ScopeOpenedBeforeStartRecordsNothing) {
    ChildResult result = runChild([] {
        switchOn();
        RuntimeHealth::setReporterOptions(withClock(fixedClock));
        HealthScope early(HealthStage::DisplayList);
        RuntimeHealth::start();
        early.end();
        HealthScope late(HealthStage::DisplayList);
        late.end();
        late.end(); // a second end does nothing
        printSnapshot(HealthStage::DisplayList);
        RuntimeHealth::stop();
    });
    EXPECT_EQ(result.out, "display_list samples=1 total=0 consistent=1\n");
    std::vector<std::string> lines = splitLines(result.err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(field(parseHealthLine(lines[1]), "display_list_n"), "1");
    EXPECT_EQ(field(parseHealthLine(lines[1]), "display_list_active"), "0");
}

TEST(RuntimeHealth, ClockGoingBackwardsAddsNothingButCounts) {
    ChildResult result = runChild([] {
        startReporter(withClock(backwardsClock));
        HealthScope scope(HealthStage::RenderFrame);
        scope.end();
        printSnapshot(HealthStage::RenderFrame);
        RuntimeHealth::stop();
    });
    EXPECT_EQ(result.out, "render_frame samples=1 total=0 consistent=1\n");
    std::vector<std::string> lines = splitLines(result.err);
    ASSERT_EQ(lines.size(), 2u);
    HealthFields fields = parseHealthLine(lines[1]);
    EXPECT_EQ(field(fields, "render_frame_n"), "1");
    EXPECT_EQ(field(fields, "render_frame_ms"), "0.000");
    // No positive time has passed on this clock, so no rate either.
    EXPECT_EQ(field(fields, "render_frame_hz"), "0.00");
}

// One report line on a clock that stands still, so that its text is the same in every child.
ChildResult reportWithLineLimit(uint32_t limit) {
    return runChild([limit] {
        RuntimeHealth::ReporterOptions options = withClock(fixedClock);
        options.lineLimit = limit;
        startReporter(options);
        RuntimeHealth::counter(HealthStage::ShaderCompile).record(12345);
        RuntimeHealth::value(HealthValue::DisplayHz, 144);
        RuntimeHealth::stop();
    });
}

TEST(RuntimeHealth, OverlongLineIsReplacedByFormatFailed) {
    ChildResult full = reportWithLineLimit(RuntimeHealth::MaxLineBytes);
    std::vector<std::string> lines = splitLines(full.err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(field(parseHealthLine(lines[1]), "shader_compile_ms"), "12.345");
    uint32_t length = uint32_t(lines[1].size());

    struct Case {
        uint32_t limit;
        bool fits;
    };
    // The line, its line feed and the terminator: length + 2 bytes.
    const Case cases[] = {{length + 2, true}, {length + 1, false}, {length, false}, {200, false}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        ChildResult result = reportWithLineLimit(c.limit);
        std::vector<std::string> limited = splitLines(result.err);
        ASSERT_EQ(limited.size(), 2u) << result.err;
        EXPECT_EQ(limited[1], c.fits ? lines[1] : std::string("RE64_HEALTH format_failed=1"));
    }
}

TEST(RuntimeHealth, LineLimitOutsideTheBufferIsRefused) {
    RuntimeHealth::ReporterOptions options;
    options.lineLimit = RuntimeHealth::MaxLineBytes + 1;
    EXPECT_THROW(RuntimeHealth::setReporterOptions(options), std::logic_error);
    options.lineLimit = 1;
    EXPECT_THROW(RuntimeHealth::setReporterOptions(options), std::logic_error);
}

TEST(RuntimeHealth, FailedWritesAreReported) {
    // Unbuffered, the write itself comes up short; buffered, the write is taken and the flush fails.
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "failed flush" : "short write");
        ChildResult result = runChild([buffered] {
            std::FILE* full = std::fopen("/dev/full", "w");
            if (full == nullptr) {
                throw std::runtime_error("no /dev/full");
            }
            if (!buffered) {
                std::setvbuf(full, nullptr, _IONBF, 0);
            }
            RuntimeHealth::ReporterOptions options;
            options.output = full;
            startReporter(options);
            RuntimeHealth::stop();
        });
        EXPECT_EQ(result.err, "RE64_HEALTH write_failed=1\n");
    }
}

TEST(RuntimeHealth, RestartZeroesCountersAndGauges) {
    ChildResult result = runChild([] {
        switchOn();
        RuntimeHealth::start();
        RuntimeHealth::counter(HealthStage::GpuFenceWait).record(900);
        RuntimeHealth::value(HealthValue::OutputHeight, 720);
        RuntimeHealth::stop();
        // Still kept while stopped: nothing records, nothing clears.
        RuntimeHealth::event(HealthStage::GpuFenceWait);
        printSnapshot(HealthStage::GpuFenceWait);
        RuntimeHealth::start();
        printSnapshot(HealthStage::GpuFenceWait);
        RuntimeHealth::stop();
    });
    EXPECT_EQ(result.out, "gpu_fence_wait samples=1 total=900 consistent=1\n"
                          "gpu_fence_wait samples=0 total=0 consistent=1\n");
    std::vector<std::string> lines = splitLines(result.err);
    ASSERT_EQ(lines.size(), 4u) << result.err;
    EXPECT_EQ(lines[0], Header);
    EXPECT_EQ(field(parseHealthLine(lines[1]), "gpu_fence_wait_n"), "1");
    EXPECT_EQ(field(parseHealthLine(lines[1]), "output_height"), "720");
    EXPECT_EQ(lines[2], Header);
    EXPECT_EQ(field(parseHealthLine(lines[3]), "gpu_fence_wait_n"), "0");
    EXPECT_EQ(field(parseHealthLine(lines[3]), "output_height"), "0");
}

TEST(RuntimeHealth, StartTwiceKeepsOneReporter) {
    ChildResult result = runChild([] {
        switchOn();
        RuntimeHealth::start();
        size_t running = taskCount();
        RuntimeHealth::event(HealthStage::Presented);
        RuntimeHealth::start(); // neither a second thread nor zeroed counters
        std::printf("tasks=%d\n", int(taskCount() - running));
        printSnapshot(HealthStage::Presented);
        RuntimeHealth::stop();
    });
    EXPECT_EQ(result.out, "tasks=0\npresented samples=1 total=0 consistent=1\n");
    EXPECT_EQ(splitLines(result.err).size(), 2u);
}

TEST(RuntimeHealth, OnlyExactlyOneSwitchesItOn) {
    const std::optional<std::string> settings[] = {std::nullopt, "", "0", "11", "1 ", " 1", "true"};
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting ? "\"" + *setting + "\"" : "unset");
        ChildResult result = runChild([&setting] {
            if (setting) {
                setenv("RE64_RUNTIME_HEALTH", setting->c_str(), 1);
            } else {
                unsetenv("RE64_RUNTIME_HEALTH");
            }
            size_t before = taskCount();
            RuntimeHealth::start();
            size_t after = taskCount();
            {
                HealthScope scope(HealthStage::DisplayList);
            }
            RuntimeHealth::event(HealthStage::Presented);
            RuntimeHealth::value(HealthValue::TargetHz, 30);
            std::printf("threads=%d enabled=%d\n", int(after - before), RuntimeHealth::enabled() ? 1 : 0);
            printSnapshot(HealthStage::DisplayList);
            printSnapshot(HealthStage::Presented);
            RuntimeHealth::stop();
        });
        EXPECT_EQ(result.out, "threads=0 enabled=0\n"
                              "display_list samples=0 total=0 consistent=1\n"
                              "presented samples=0 total=0 consistent=1\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST(RuntimeHealth, ProgramExitStopsAndJoinsTheReporter) {
    ChildResult result = run_in_child([] {
        startReporter(withPeriod(600s));
        RuntimeHealth::event(HealthStage::DriverPresent);
        std::exit(0);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines = splitLines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    HealthFields fields = parseHealthLine(lines[1]);
    EXPECT_EQ(field(fields, "final"), "1");
    EXPECT_EQ(field(fields, "driver_present_n"), "1");
}

TEST(RuntimeHealth, OptionsChangeOnlyWhileStopped) {
    ChildResult result = runChild([] {
        switchOn();
        RuntimeHealth::start();
        bool refused = false;
        try {
            RuntimeHealth::setReporterOptions({});
        } catch (const std::logic_error&) {
            refused = true;
        }
        RuntimeHealth::stop();
        std::printf("refused=%d\n", refused ? 1 : 0);
    });
    EXPECT_EQ(result.out, "refused=1\n");
}

} // namespace

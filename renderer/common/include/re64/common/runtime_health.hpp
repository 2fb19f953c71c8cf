#pragma once

// Process-wide health counters of the renderer's stages and a few gauges, summarised on one line of
// standard error every period by a reporter thread. Everything exists only when RE64_RUNTIME_HEALTH
// is exactly "1"; otherwise each recording call is one read of an atomic flag.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace RE64 {

enum class HealthStage : uint32_t {
    DisplayList,
    ProducerSlot,
    Workload,
    FrameMatch,
    RenderFrame,
    GpuFenceWait,
    ShaderCompile,
    RasterPipeline,
    PresentBatch,
    FrameLatencyWait,
    DriverPresent,
    Presented,
    PresentFailed,
    Count
};

enum class HealthValue : uint32_t {
    TargetHz,
    DisplayHz,
    OutputWidth,
    OutputHeight,
    ShaderPending,
    ShaderReady,
    Count
};

// The stage and gauge names as they appear in the report line.
const char* healthStageName(HealthStage stage);
const char* healthValueName(HealthValue value);

// One stage's counts. Writers never lock: the writer count and the sequence number let the
// reporter notice a record in progress or one made while it read. Each counter has its own cache line.
struct alignas(64) HealthCounter {
    std::atomic<uint64_t> samples{0};
    std::atomic<uint64_t> totalMicroseconds{0};
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint32_t> writers{0};
    std::atomic<uint32_t> active{0};

    void record(uint64_t microseconds);
    // A consistent (samples, total) pair in at most three attempts; false when none was obtained.
    bool snapshot(uint64_t& samplesOut, uint64_t& totalOut) const;
    void zero();
};

namespace detail {
// True while the reporter is wanted; read inline so that a switched-off recorder costs one load.
extern std::atomic<bool> healthRunning;
} // namespace detail

class RuntimeHealth {
public:
    using SteadyClock = std::chrono::steady_clock::time_point (*)();

    // What the reporter runs with. Production keeps the defaults; tests shorten the period, feed a
    // clock of their own, narrow the line or send the lines elsewhere.
    struct ReporterOptions {
        std::chrono::milliseconds period{2000};
        // Read by scopes and by the reporter for its timestamps.
        SteadyClock clock = &std::chrono::steady_clock::now;
        // Bytes of the line buffer, line feed and terminator included; at most 4096.
        uint32_t lineLimit = 4096;
        // Receives the header, the report lines and "format_failed"; null means standard error.
        FILE* output = nullptr;
        // Receives "write_failed" when a write to `output` fails; null means standard error.
        FILE* failureOutput = nullptr;
    };

    static constexpr uint32_t MaxLineBytes = 4096;

    // Starts the reporter when RE64_RUNTIME_HEALTH is exactly "1" and it is not running; zeroes
    // every counter and gauge first. A thread that cannot be started leaves it stopped and throws.
    static void start();
    // Wakes the reporter, which prints a final line, and joins it before returning.
    static void stop();
    static bool enabled() { return detail::healthRunning.load(); }
    static HealthCounter& counter(HealthStage stage);
    // One occurrence of zero microseconds.
    static void event(HealthStage stage) {
        if (enabled()) {
            counter(stage).record(0);
        }
    }
    static void value(HealthValue gauge, uint64_t value) {
        if (enabled()) {
            storeValue(gauge, value);
        }
    }

    // Replaces the reporter's options; only while it is stopped (std::logic_error otherwise, or for
    // a line limit outside 2..4096).
    static void setReporterOptions(const ReporterOptions& options);
    static std::chrono::steady_clock::time_point now();

private:
    static void storeValue(HealthValue gauge, uint64_t value);
};

// Counts one occurrence of a stage from construction to `end` (or destruction). Opened while the
// reporter was off, it records nothing.
class HealthScope {
public:
    explicit HealthScope(HealthStage stage) {
        if (RuntimeHealth::enabled()) {
            open(stage);
        }
    }
    ~HealthScope() { end(); }
    HealthScope(const HealthScope&) = delete;
    HealthScope& operator=(const HealthScope&) = delete;
    // Records once; later calls do nothing.
    void end() {
        if (counter != nullptr) {
            close();
        }
    }

private:
    void open(HealthStage stage);
    void close();

    HealthCounter* counter = nullptr;
    std::chrono::steady_clock::time_point opened;
};

} // namespace RE64

#include "re64/common/runtime_health.hpp"

#include "re64/common/thread.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace RE64 {

std::atomic<bool> detail::healthRunning{false};

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr size_t StageCount = size_t(HealthStage::Count);
constexpr size_t ValueCount = size_t(HealthValue::Count);
constexpr int SnapshotAttempts = 3;

constexpr const char* StageNames[StageCount] = {
    "display_list",  "producer_slot",   "workload",           "frame_match",   "render_frame",
    "gpu_fence_wait", "shader_compile", "raster_pipeline",    "present_batch", "frame_latency_wait",
    "driver_present", "presented",      "present_failed",
};

constexpr const char* ValueNames[ValueCount] = {
    "target_hz", "display_hz", "output_width", "output_height", "shader_pending", "shader_ready",
};

// Recorders on any thread touch only these atomics.
HealthCounter counters[StageCount];
std::atomic<uint64_t> gauges[ValueCount];
std::atomic<bool>& running = detail::healthRunning;
// The scopes' clock; replaced only by tests, while the reporter is stopped.
std::atomic<RuntimeHealth::SteadyClock> scopeClock{&std::chrono::steady_clock::now};

bool requestedByEnvironment() {
    const char* setting = std::getenv("RE64_RUNTIME_HEALTH");
    return setting != nullptr && std::strcmp(setting, "1") == 0;
}

FILE* orStandardError(FILE* file) {
    return file != nullptr ? file : stderr;
}

// Owns the reporter thread; its destruction at exit stops a reporter that is still running.
class Reporter {
public:
    ~Reporter() { stop(); }

    void start() {
        std::lock_guard control(controlMutex);
        if (running.load() || !requestedByEnvironment()) {
            return;
        }
        for (HealthCounter& counter : counters) {
            counter.zero();
        }
        for (std::atomic<uint64_t>& gauge : gauges) {
            gauge.store(0);
        }
        running.store(true);
        try {
            thread = std::thread([this, options = options] { run(options); });
        } catch (...) {
            running.store(false);
            throw;
        }
    }

    void stop() {
        std::lock_guard control(controlMutex);
        {
            // Cleared under the wait mutex so that the reporter cannot miss the wake-up.
            std::lock_guard lock(waitMutex);
            running.store(false);
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    void setOptions(const RuntimeHealth::ReporterOptions& replacement) {
        if (replacement.lineLimit < 2 || replacement.lineLimit > RuntimeHealth::MaxLineBytes) {
            throw std::logic_error("the health reporter's line limit must be 2 to 4096 bytes");
        }
        std::lock_guard control(controlMutex);
        if (running.load()) {
            throw std::logic_error("the health reporter's options change only while it is stopped");
        }
        options = replacement;
        scopeClock.store(replacement.clock);
    }

private:
    void run(RuntimeHealth::ReporterOptions options);
    void waitForPeriod(std::chrono::milliseconds period);

    std::mutex controlMutex;               // serialises start, stop and option changes
    std::thread thread;                    // guarded by controlMutex
    RuntimeHealth::ReporterOptions options; // guarded by controlMutex; the thread gets a copy
    std::mutex waitMutex;                  // pairs with `wake`; stop clears `running` under it
    std::condition_variable wake;
};

// The line and the reporter's memory of the previous report. Lives on the reporter's stack.
struct ReportState {
    SteadyTime startTime;
    SteadyTime previousReport;
    SteadyTime lastTime[StageCount];
    uint64_t previousSamples[StageCount] = {};
    uint64_t previousTotal[StageCount] = {};
};

double secondsBetween(SteadyTime begin, SteadyTime end) {
    return std::chrono::duration<double>(end - begin).count();
}

// Appends formatted text; false when formatting failed or the text no longer fits before `limit`.
template <typename... Arguments>
bool append(char* line, size_t& length, size_t limit, const char* format, Arguments... arguments) {
    int written = std::snprintf(line + length, limit - length, format, arguments...);
    if (written < 0) {
        return false;
    }
    length += size_t(written);
    return length <= limit - 1;
}

// Builds one report line, line feed included; false when it could not be formatted or is too long.
bool formatReport(char* line, size_t& length, size_t limit, ReportState& state, SteadyTime now, bool final) {
    length = 0;
    if (!append(line, length, limit,
                "RE64_HEALTH elapsed_s=%.3f interval_s=%.3f final=%u target_hz=%llu display_hz=%llu "
                "output_width=%llu output_height=%llu shader_pending=%llu shader_ready=%llu",
                secondsBetween(state.startTime, now), secondsBetween(state.previousReport, now), final ? 1u : 0u,
                (unsigned long long)gauges[0].load(), (unsigned long long)gauges[1].load(),
                (unsigned long long)gauges[2].load(), (unsigned long long)gauges[3].load(),
                (unsigned long long)gauges[4].load(), (unsigned long long)gauges[5].load())) {
        return false;
    }
    for (size_t stage = 0; stage < StageCount; ++stage) {
        uint64_t samples = 0;
        uint64_t total = 0;
        bool available = counters[stage].snapshot(samples, total);
        uint64_t n = 0;
        double milliseconds = 0.0;
        double seconds = secondsBetween(state.lastTime[stage], now);
        if (available) {
            n = samples - state.previousSamples[stage];
            if (n != 0) {
                milliseconds = double(total - state.previousTotal[stage]) / (double(n) * 1000.0);
            }
            state.lastTime[stage] = now;
            state.previousSamples[stage] = samples;
            state.previousTotal[stage] = total;
        }
        double hz = seconds > 0.0 ? double(n) / seconds : 0.0;
        const char* name = StageNames[stage];
        if (!append(line, length, limit, " %s_n=%llu %s_hz=%.2f %s_ms=%.3f %s_active=%u %s_available=%u", name,
                    (unsigned long long)n, name, hz, name, milliseconds, name, counters[stage].active.load(), name,
                    available ? 1u : 0u)) {
            return false;
        }
    }
    // The line feed and the terminator must still fit.
    if (length > limit - 2) {
        return false;
    }
    line[length++] = '\n';
    line[length] = '\0';
    return true;
}

void Reporter::waitForPeriod(std::chrono::milliseconds period) {
    std::unique_lock lock(waitMutex);
    SteadyTime deadline = std::chrono::steady_clock::now() + period;
    while (running.load()) {
        wake.wait_until(lock, deadline);
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
}

void Reporter::run(RuntimeHealth::ReporterOptions options) {
    Thread::setCurrentThreadName("RE64 Health");
    FILE* output = orStandardError(options.output);
    FILE* failureOutput = orStandardError(options.failureOutput);
    ReportState state;
    state.startTime = options.clock();
    state.previousReport = state.startTime;
    std::fill(std::begin(state.lastTime), std::end(state.lastTime), state.startTime);
    std::fprintf(output, "RE64_HEALTH enabled=1 period_ms=%lld timing=cpu_wall gpu_queries=0 "
                         "profiler_capture=unchanged\n",
                 (long long)options.period.count());
    std::fflush(output);

    char line[RuntimeHealth::MaxLineBytes];
    for (;;) {
        waitForPeriod(options.period);
        bool final = !running.load();
        SteadyTime now = options.clock();
        size_t length = 0;
        if (!formatReport(line, length, options.lineLimit, state, now, final)) {
            std::fputs("RE64_HEALTH format_failed=1\n", output);
            std::fflush(output);
        } else if (std::fwrite(line, 1, length, output) != length || std::fflush(output) != 0) {
            std::fputs("RE64_HEALTH write_failed=1\n", failureOutput);
            std::fflush(failureOutput);
        }
        if (final) {
            return;
        }
        state.previousReport = now;
    }
}

Reporter reporter;

} // namespace

const char* healthStageName(HealthStage stage) {
    return StageNames[size_t(stage)];
}

const char* healthValueName(HealthValue value) {
    return ValueNames[size_t(value)];
}

void HealthCounter::record(uint64_t microseconds) {
    writers.fetch_add(1);
    samples.fetch_add(1);
    totalMicroseconds.fetch_add(microseconds);
    sequence.fetch_add(1);
    writers.fetch_sub(1);
}

bool HealthCounter::snapshot(uint64_t& samplesOut, uint64_t& totalOut) const {
    for (int attempt = 0; attempt < SnapshotAttempts; ++attempt) {
        uint64_t before = sequence.load();
        if (writers.load() != 0) {
            continue;
        }
        uint64_t samplesRead = samples.load();
        uint64_t totalRead = totalMicroseconds.load();
        if (writers.load() == 0 && sequence.load() == before) {
            samplesOut = samplesRead;
            totalOut = totalRead;
            return true;
        }
    }
    return false;
}

void HealthCounter::zero() {
    // The writer and active counts belong to records and scopes in flight, which take back their own
    // increments; zeroing them would leave those counts wrapped around.
    samples.store(0);
    totalMicroseconds.store(0);
    sequence.store(0);
}

void RuntimeHealth::start() {
    reporter.start();
}

void RuntimeHealth::stop() {
    reporter.stop();
}

HealthCounter& RuntimeHealth::counter(HealthStage stage) {
    return counters[size_t(stage)];
}

void RuntimeHealth::storeValue(HealthValue gauge, uint64_t value) {
    gauges[size_t(gauge)].store(value);
}

void RuntimeHealth::setReporterOptions(const ReporterOptions& options) {
    reporter.setOptions(options);
}

std::chrono::steady_clock::time_point RuntimeHealth::now() {
    return scopeClock.load(std::memory_order_relaxed)();
}

void HealthScope::open(HealthStage stage) {
    counter = &counters[size_t(stage)];
    counter->active.fetch_add(1);
    opened = RuntimeHealth::now();
}

void HealthScope::close() {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(RuntimeHealth::now() - opened).count();
    counter->record(elapsed > 0 ? uint64_t(elapsed) : 0);
    counter->active.fetch_sub(1);
    counter = nullptr;
}

} // namespace RE64

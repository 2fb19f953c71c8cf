#pragma once

// The render thread's opt-in diagnostics: the phase trace (one record per rendered display frame),
// the source trace (one record per workload, from the game's trigger message to its first GPU
// submission) and the interpolation trace (a bounded number of lines on the frame-count decision).
// The record traces live in fixed arrays that the workload queue owns; recording neither allocates
// nor prints, and both are printed once, at shutdown.
//
// Records are written only by the render thread and read only after it has been joined, so nothing
// here locks. The interpolation trace's counters are the render thread's too.

#include <array>
#include <cstdint>
#include <cstdio>

namespace RE64 {

struct PhaseRecord {
    uint64_t ordinal = 0;     // 1 for the first record
    uint64_t timestampNs = 0;
    uint64_t workload = 0;
    uint64_t present = 0;
    uint64_t presentSubmissionWaitUs = 0;
    uint64_t renderUs = 0;
    uint64_t producerWaitUs = 0;
    uint64_t submission = 0; // 0 when nothing was submitted
    uint32_t frame = 0;
    uint32_t frameCount = 0;
    uint32_t target = 0; // 0xFFFFFFFF when the frame is not generated
    uint32_t worker = 0;
};

// Times in nanoseconds of the common clock, 0 when not taken.
struct SourceRecord {
    uint64_t ordinal = 0; // the source total after counting this workload
    uint64_t workload = 0;
    uint64_t present = 0;
    uint64_t triggerMessageEnqueue = 0;
    uint64_t triggerMessageDequeue = 0;
    uint64_t receiverScheduled = 0;
    uint64_t gameThreadResumeSignal = 0;
    uint64_t gameThreadResumeWake = 0;
    uint64_t graphicsTaskSubmit = 0;
    uint64_t displayListStart = 0;
    uint64_t fullSyncStart = 0;
    uint64_t producerCommit = 0;
    uint64_t consumerDequeue = 0;
    uint64_t threadMutex = 0;
    uint64_t presentReady = 0;
    uint64_t configuration = 0;
    uint64_t matching = 0;
    uint64_t slot = 0;
    uint64_t firstSubmission = 0;
    uint64_t firstSubmissionId = 0;
    uint32_t displayFrames = 0;
    uint32_t generated = 0;
    uint32_t triggerMessageQueue = 0;
    uint32_t triggerMessageValue = 0;
};

class WorkloadTraces {
public:
    static constexpr uint32_t RecordCapacity = 8192;

    // Both traces off until set up.
    WorkloadTraces() = default;
    WorkloadTraces(const WorkloadTraces&) = delete;
    WorkloadTraces& operator=(const WorkloadTraces&) = delete;

    // The phase trace is on when DWG_PRESENT_PHASE_TRACE exists, the source trace when
    // DWG_WORKLOAD_SOURCE_PHASE_TRACE does (any value); both start empty.
    void setupFromEnvironment();
    void setup(bool phaseEnabled, bool sourceEnabled);
    bool phaseEnabled() const { return phaseOn; }
    bool sourceEnabled() const { return sourceOn; }

    // The common clock in nanoseconds (clamped at 0) while the source trace is on, else 0.
    uint64_t diagnosticSourceTimestampNanoseconds() const;
    static uint64_t now();

    // After each display frame: appended while fewer than RecordCapacity are held, with the
    // record count after adding it as its ordinal; later ones are dropped.
    void recordPhase(const PhaseRecord& record);
    // After the first display frame of each workload: counted always (while on), appended while
    // fewer than RecordCapacity are held, with the total as its ordinal.
    void recordSource(const SourceRecord& record);

    uint32_t phaseCount() const { return phaseRecordCount; }
    uint64_t sourceTotal() const { return sourceRecordTotal; }
    uint32_t sourceRetained() const { return sourceRecordRetained; }
    const PhaseRecord& phase(uint32_t index) const { return phaseRecords[index]; }
    const SourceRecord& source(uint32_t index) const { return sourceRecords[index]; }

    // Prints the held records of each trace that is on; only the first call prints anything.
    void dump(FILE* out);

private:
    bool phaseOn = false;
    uint32_t phaseRecordCount = 0;
    std::array<PhaseRecord, RecordCapacity> phaseRecords{};
    bool sourceOn = false;
    uint64_t sourceRecordTotal = 0;
    uint32_t sourceRecordRetained = 0;
    std::array<SourceRecord, RecordCapacity> sourceRecords{};
    bool dumped = false;
};

// The values of one interpolation-trace line, in the line's order.
struct InterpolationTraceLine {
    uint32_t target = 0;    // 1 when a present target was chosen
    uint32_t generated = 0; // 1 when frames are generated
    uint32_t displayFrames = 0;
    uint32_t targetHz = 0;
    uint32_t viHz = 0;
    uint32_t interpolationHz = 0;
    uint32_t pairs = 0;
    uint32_t candidates = 0;
    uint32_t framebuffers = 0;
    uint32_t enabled = 0;
    uint32_t paused = 0;
};

class InterpolationTrace {
public:
    static constexpr uint32_t LineLimit = 64;
    static constexpr uint32_t WorkloadInterval = 120;

    explicit InterpolationTrace(bool enabled) : on(enabled) {}

    // The process's trace, switched on when DWG_INTERPOLATION_TRACE exists at its first use.
    static InterpolationTrace& process();

    // Counts one workload; while on and under the line limit, writes its line when the batch has
    // more than one display frame or the workload count is a multiple of WorkloadInterval. True
    // when a line was written.
    bool record(const InterpolationTraceLine& line, FILE* out);

    bool enabled() const { return on; }
    uint32_t workloadCount() const { return workloads; }
    uint32_t lineCount() const { return lines; }

private:
    bool on = false;
    uint32_t workloads = 0;
    uint32_t lines = 0;
};

} // namespace RE64

#pragma once

// The opt-in performance profiler as its callers see it: a mode, a clock, session metadata and
// event records. The first call of a run reads the RE64_PROFILE_* settings; when they switch the
// profiler on, it installs its own recorder. Every call goes to the installed recorder; with none
// installed the profiler is off: mode 0, not enabled, time 0, and records are dropped.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The console OS layer's VI trace events, declared here without its header so that the render
// hardware interface can record through the profiler without depending on the console OS layer.
namespace dazaredovir::diagnostic_vi {
enum class Event : uint32_t;
} // namespace dazaredovir::diagnostic_vi

namespace RE64 {

enum class PerformanceCategory : uint32_t {
    Frame = 0,
    Cpu = 1,
    Gpu = 2,
    Wait = 3,
    Pacing = 4,
    Upload = 5,
    Compile = 6,
    Io = 7,
    Counter = 8,
};

// The checksum an attachment's completion event carries: CRC-32 (IEEE 802.3) or Adler-32 (RFC 1950).
enum class PerformanceAttachmentChecksum : uint8_t { None = 0, Crc32 = 1, Adler32 = 2 };

// One attachment as the write operations hand it to the recorder: a payload that is copied (data),
// owned (bytes, moved in) or shared (held until written), the file-name suffix, and the events that
// report the file. `group` is an attachment group's id, or 0.
struct AttachmentRequest {
    std::string_view suffix;
    std::vector<uint8_t> bytes;
    const uint8_t* data = nullptr;
    std::shared_ptr<const uint8_t> sharedData;
    uint64_t size = 0;
    uint64_t footprint = 0; // a shared payload's memory as its owner states it
    PerformanceAttachmentChecksum checksum = PerformanceAttachmentChecksum::None;
    std::string_view completionEvent;
    std::string_view failureEvent;
    uint64_t a = 0, b = 0, c = 0; // the completion event's correlation id and two arguments
    uint64_t group = 0;
};

// The recording side, installed by the profiler once it records. Called from any thread.
class PerformanceRecorder {
public:
    virtual ~PerformanceRecorder() = default;

    virtual uint32_t mode() const = 0;
    virtual bool enabled() const = 0;
    virtual uint64_t nowNanoseconds() const = 0;
    virtual void setMetadata(const char* key, const char* value) = 0;
    virtual void recordCriticalInstant(PerformanceCategory category, const char* name, uint64_t value0,
                                       uint64_t value1, uint64_t value2) = 0;
    // An instant event that the recorder may thin out.
    virtual void recordInstant(PerformanceCategory category, const char* name, uint64_t value0, uint64_t value1,
                               uint64_t value2) = 0;
    // Names the calling thread in the records.
    virtual void setThreadName(const char* name) = 0;
    virtual void recordDuration(PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                                uint64_t arg0, uint64_t arg1, uint64_t correlation) = 0;
    virtual void recordRuntimeGraphicsTaskSubmitted(uint64_t generation, uint32_t task) = 0;
    virtual void recordRuntimeGraphicsTaskStarted(uint64_t generation, uint32_t task) = 0;
    virtual void recordRuntimeGraphicsTaskCompleted(uint64_t generation, uint32_t task) = 0;
    virtual void recordRuntimeGraphicsActionDequeued(bool screenUpdate, uint64_t actionStartNative,
                                                     uint64_t actionEndNative, uint64_t correlationId) = 0;
    virtual void recordRuntimeGraphicsActionCompleted(bool screenUpdate, uint64_t actionStartNative,
                                                      uint64_t actionEndNative, uint64_t correlationId) = 0;
    virtual void recordRuntimeVI(uint64_t value0, uint64_t value1, bool flag) = 0;
    virtual void observeGuestVI(dazaredovir::diagnostic_vi::Event event, uint64_t value, uint32_t value0,
                                uint32_t value1, uint32_t value2) = 0;
    virtual void recordCounter(const char* name, double value, uint64_t sequence, uint64_t extra0,
                               uint64_t extra1) = 0;
    virtual void audioStart(uint64_t stream, uint32_t sampleRate, uint32_t channels) = 0;
    virtual void audioStop(uint64_t stream) = 0;
    virtual void audioPhase(uint64_t stream, uint32_t phase) = 0;
    virtual void audioProduced(uint64_t stream, uint64_t inputFrames, uint64_t outputFrames) = 0;
    virtual void audioCallbackBegin(uint64_t stream, uint64_t callback, uint64_t requestedFrames,
                                    uint64_t queuedFrames) = 0;
    virtual void audioCallbackEnd(uint64_t stream, uint64_t callback, uint64_t underrunFrames) = 0;
    // GPU instrumentation was asked for and the recorder records.
    virtual bool gpuInstrumentationEnabled() const = 0;
    // GPU instrumentation was asked for, whether or not the recorder records now.
    virtual bool gpuInstrumentationConfigured() const = 0;
    // A GPU duration in GPU nanoseconds, recorded at `recordingTime` on the recorder's clock.
    virtual void recordGPUDuration(const char* name, uint64_t gpuStart, uint64_t gpuEnd, uint64_t recordingTime,
                                   uint64_t arg0, uint64_t arg1, uint64_t arg2) = 0;
    // Every n-th GPU frame is sampled; 0 samples every frame.
    virtual uint32_t gpuFrameSampleInterval() const = 0;
    // Names a render worker and its queues for the records that carry its id.
    virtual void registerRenderWorker(uint64_t workerId, const char* name, uint64_t logicalQueueId,
                                      uint64_t nativeQueueId, uint32_t commandListType) = 0;
    // Counts one fence status query made for instrumentation.
    virtual void noteBackendFenceStatusQuery() = 0;
    // Adds `count` recorded GPU query commands; recorders that do not count them ignore it.
    virtual void noteGPUQueryCommand(uint64_t count) { (void)count; }
    // Interval instrumentation (stage timings on the steady clock and the "RE64_PROFILE" lines) is
    // on. Recorders answer the environment's rule unless they decide otherwise.
    virtual bool intervalInstrumentationEnabled() const;

    virtual bool captureEnabled() const = 0;
    virtual bool shouldRecordDuration(const char* name) const = 0;
    virtual bool lowOverheadEnabled() const = 0;
    virtual uint64_t currentThreadCpuNanoseconds() const = 0;
    virtual bool shouldMeasureThreadCpu(const char* name) const = 0;
    virtual bool startDisplayObservation(void* display, uint32_t output) = 0;
    virtual void noteDisplaySubmission() = 0;
    virtual void noteSecondaryGraphicsDevice(uint64_t count) = 0;
    virtual void noteFramePathAllocation(uint64_t count) = 0;
    // A duration past the recorder's own measurement: with the calling scope's thread CPU time when
    // measured, and whether the scope ended on the thread that started it.
    virtual void recordAcceptedDuration(PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                                        uint64_t arg0, uint64_t arg1, uint64_t correlation, uint64_t threadCpuNs,
                                        bool threadCpuMeasured, bool threadScope) = 0;
    // The calling thread's producer id (from 1), which tells a scope whether it ends where it began.
    virtual uint32_t producerThreadId() = 0;
    // An event of attachment group `group`, kept only while it is the current group.
    virtual void recordAttachmentInstant(uint64_t group, const char* name, uint64_t correlation, uint64_t argument0,
                                         uint64_t argument1) = 0;
    // Attachments: admission never waits; true when the request joined the writer's queue.
    virtual bool queueAttachment(AttachmentRequest& request) = 0;
    virtual uint64_t beginAttachmentGroup(uint64_t key, uint64_t detail) = 0;
    virtual void sealAttachmentGroup(uint64_t group, bool ok) = 0;
    virtual void drainAttachments() = 0;
};

class PerformanceProfiler {
public:
    // The profiler's mode; 0 when it is off.
    static uint32_t mode();
    // Profiling is configured and recording.
    static bool enabled();
    // The same as enabled.
    static bool captureEnabled();
    // The same as enabled; the name is not consulted.
    static bool shouldRecordDuration(const char* name);
    // Low-overhead filtering is on (false when off, whether or not recording).
    static bool lowOverheadEnabled();
    // CPU time of the calling thread in nanoseconds; 0 when its clock cannot be read.
    static uint64_t currentThreadCpuNanoseconds();
    // The scope's thread CPU time is measured: detailed mode, and one of the measured scope names.
    static bool shouldMeasureThreadCpu(const char* name);
    // Whether the profiler is on; display observation has nothing to start yet.
    static bool startDisplayObservation(void* display, uint32_t output);
    static void noteDisplaySubmission();
    // Observer counters, whether or not recording.
    static void noteSecondaryGraphicsDevice(uint64_t count);
    static void noteFramePathAllocation(uint64_t count);
    // Profiler time; 0 when off.
    static uint64_t nowNanoseconds();
    // Adds a pair to the session metadata; the recorder bounds lengths and refuses reserved keys.
    static void setMetadata(const char* key, const char* value);
    // An instant event that sampling never drops.
    static void recordCriticalInstant(PerformanceCategory category, const char* name, uint64_t value0,
                                      uint64_t value1, uint64_t value2);
    // An instant event that sampling may drop.
    static void recordInstant(PerformanceCategory category, const char* name, uint64_t value0, uint64_t value1,
                              uint64_t value2);
    // Names the calling thread in the profiler's records.
    static void setThreadName(const char* name);
    // A duration event, kept while recording as the acceptance policy decides. The two arguments
    // come before the correlation value, here and in every duration call.
    static void recordDuration(PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                               uint64_t arg0, uint64_t arg1, uint64_t correlation);
    // As recordDuration, with the thread CPU time a scope measured and whether it ended on its own thread.
    static void recordAcceptedDuration(PerformanceCategory category, const char* name, uint64_t start, uint64_t end,
                                       uint64_t arg0, uint64_t arg1, uint64_t correlation, uint64_t threadCpuNs,
                                       bool threadCpuMeasured, bool threadScope);
    // A guest graphics task's boundaries, paired by generation: `task` is its display-list address.
    // Unpaired or contended notifications are recorded as such, never refused to the caller.
    static void recordRuntimeGraphicsTaskSubmitted(uint64_t generation, uint32_t task);
    static void recordRuntimeGraphicsTaskStarted(uint64_t generation, uint32_t task);
    static void recordRuntimeGraphicsTaskCompleted(uint64_t generation, uint32_t task);
    // A host graphics action measured on a native clock from `actionStartNative` to
    // `actionEndNative`, recorded as a duration of that length ending now: its wait in the queue
    // (Dequeued) or its work (Completed).
    static void recordRuntimeGraphicsActionDequeued(bool screenUpdate, uint64_t actionStartNative,
                                                    uint64_t actionEndNative, uint64_t correlationId);
    static void recordRuntimeGraphicsActionCompleted(bool screenUpdate, uint64_t actionStartNative,
                                                     uint64_t actionEndNative, uint64_t correlationId);
    // One VI tick: the VI value and, when measured, how late the tick's wake-up was.
    static void recordRuntimeVI(uint64_t wakeLatenessNs, uint64_t value, bool latenessMeasured);
    // A counter sample; a sequence of 0 asks for no thinning. The two extra values travel with it.
    static void recordCounter(const char* name, double value, uint64_t sequence, uint64_t extra0, uint64_t extra1);
    // GPU instrumentation is requested and the profiler records; false when off.
    static bool gpuInstrumentationEnabled();
    // GPU instrumentation was requested (false when off).
    static bool gpuInstrumentationConfigured();
    // A duration between two GPU timestamps (nanoseconds of the GPU clock).
    static void recordGPUDuration(const char* name, uint64_t gpuStart, uint64_t gpuEnd, uint64_t recordingTime,
                                  uint64_t arg0, uint64_t arg1, uint64_t arg2);
    // The GPU frame sample interval; 0 means every frame (and is the answer when off).
    static uint32_t gpuFrameSampleInterval();
    // Names a render worker and its queues (command-list type 1 direct, 2 compute, 3 copy).
    static void registerRenderWorker(uint64_t workerId, const char* name, uint64_t logicalQueueId,
                                     uint64_t nativeQueueId, uint32_t commandListType);
    // Counts one backend fence status query.
    static void noteBackendFenceStatusQuery();
    // Counts `count` GPU query commands recorded into command lists.
    static void noteGPUQueryCommand(uint64_t count);
    // Interval instrumentation is on: RE64_PROFILE_INTERVAL holds a whole base-10 number from 30 to
    // 1,000,000 (read once, on the first call, for the whole process), whether or not the profiler
    // records. An installed recorder answers instead.
    static bool intervalInstrumentationEnabled();

    // Attachments: side files written next to the output (its path with `suffix` appended) by one
    // writer thread, each reported by an instant event when written. Each returns whether the payload
    // was admitted; nothing waits, and every refusal is counted. The payload is copied before the
    // call returns (writeAttachment), moved in (writeOwnedAttachment: its capacity is what the queue
    // is charged), or held until written (writeSharedAttachment: `footprint` is the memory it
    // occupies, at least `size`). A trailing group id puts the attachment in that group.
    static bool writeAttachment(std::string_view suffix, const void* data, uint64_t size,
                                std::string_view completionEvent, uint64_t a, uint64_t b, uint64_t c,
                                uint64_t group = 0);
    static bool writeOwnedAttachment(std::string_view suffix, std::vector<uint8_t>&& bytes,
                                     PerformanceAttachmentChecksum checksum, std::string_view completionEvent,
                                     uint64_t a, uint64_t b, uint64_t c, std::string_view failureEvent,
                                     uint64_t group = 0);
    static bool writeSharedAttachment(std::string_view suffix, std::shared_ptr<const uint8_t> data, uint64_t size,
                                      uint64_t footprint, PerformanceAttachmentChecksum checksum,
                                      std::string_view completionEvent, uint64_t a, uint64_t b, uint64_t c,
                                      std::string_view failureEvent, uint64_t group = 0);
    // A group of up to ten attachments of one capture with a 64 MiB reservation, ending in one verdict;
    // 0 when refused (another group or ungrouped attachments pending, budgets, the capture window).
    static uint64_t beginAttachmentGroup(uint64_t key, uint64_t detail);
    // Ends the producer's part of the group, as a success or a failure.
    static void sealAttachmentGroup(uint64_t group, bool ok);
    // Abandons an open group and waits until every queued attachment is written.
    static void drainAttachments();
    // An event of attachment group `group`, kept (even while capturing is off) only for the current group.
    static void recordAttachmentInstant(uint64_t group, const char* name, uint64_t correlation, uint64_t argument0,
                                        uint64_t argument1);

    // Ends the run's recording; registered for the process's exit by a successful start. Later calls
    // return at once.
    static void finish();

    // Installs the recorder (null switches the profiler off). The recorder outlives every call
    // made while it is installed; install it before the threads that record start.
    static void installRecorder(PerformanceRecorder* recorder);
};

// A duration event from construction to `end` or destruction, whichever comes first: the three values
// become the two arguments and the correlation value. Nothing is recorded when the profiler was off at
// construction. The measured scope names also record the thread's CPU time when the scope ends on
// the thread that started it. Not shared between threads; one ended elsewhere still records.
class PerformanceScope {
public:
    PerformanceScope(PerformanceCategory category, const char* name, uint64_t arg0, uint64_t arg1,
                     uint64_t correlation);
    // Records the duration now; the destructor then records nothing.
    void end();
    ~PerformanceScope();
    PerformanceScope(const PerformanceScope&) = delete;
    PerformanceScope& operator=(const PerformanceScope&) = delete;

private:
    PerformanceCategory category_;
    const char* name_; // the caller's text, alive until the scope ends
    uint64_t startNs_ = 0;
    uint64_t startCpuNs_ = 0;
    uint64_t correlationId_;
    uint64_t argument0_;
    uint64_t argument1_;
    uint32_t producerThreadId_ = 0;
    uint8_t measureCpu_ = 0;
    uint8_t cpuValid_ = 0;
    uint8_t active_ = 0;
};

// The audio output's stream records. A stream id names one output session from start to stop; the
// recorder flags rates outside 8,000..768,000 Hz and channel counts outside 1..32. Safe to call from
// the audio device's callback: with no recorder installed nothing happens and nothing is allocated.
class AudioProfile {
public:
    // The audio phases (the console OS layer's audio activity values); 2 is paused, 3 stopped.
    enum class Phase : uint32_t {
        Idle = 0,
        Playing = 1,
        Paused = 2,
        Stopped = 3,
        Phase4 = 4,
        Phase5 = 5,
        Phase6 = 6,
    };

    static void start(uint64_t stream, uint32_t sampleRate, uint32_t channels);
    static void stop(uint64_t stream);
    static void phase(uint64_t stream, Phase phase);
    // Frames added to the output queue: guest input frames and the output frames they became.
    static void produced(uint64_t stream, uint64_t inputFrames, uint64_t outputFrames);
    // Bracket one device callback.
    static void callbackBegin(uint64_t stream, uint64_t callback, uint64_t requestedFrames, uint64_t queuedFrames);
    static void callbackEnd(uint64_t stream, uint64_t callback, uint64_t underrunFrames);
};

// The console OS layer's VI diagnostic observer: records each event as a critical instant.
class ProfilerGuestVI {
public:
    static void observe(dazaredovir::diagnostic_vi::Event event, uint64_t value, uint32_t value0, uint32_t value1,
                        uint32_t value2);
};

} // namespace RE64

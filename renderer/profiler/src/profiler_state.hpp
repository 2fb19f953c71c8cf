#pragma once

// The profiler's one record: the settings of the run, the event stores, the statistics, the
// producer slots, the metadata and the counters the reports print. The program's record is built by
// the first `state()` call and lives until the process ends; tests build records of their own with
// `buildProfilerState`.

#include "aggregates.hpp"
#include "attachment_writer.hpp"
#include "audio_stream_slot.hpp"
#include "checkpoint_hold.hpp"
#include "event.hpp"
#include "event_memory.hpp"
#include "hashing_output.hpp"
#include "profiler_settings.hpp"
#include "recorder_ring.hpp"
#include "runtime_records.hpp"
#include "submission_integrity.hpp"
#include "thread_buffer.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RE64 {

inline constexpr uint32_t kThreadNameEntries = 512;
inline constexpr uint32_t kRenderWorkerEntries = 1024;
inline constexpr size_t kRenderWorkerNameBytes = 64;

struct RenderWorkerEntry {
    uint64_t workerId = 0;
    uint64_t queueId = 0;
    uint64_t secondQueueId = 0;
    uint32_t commandListType = 0;
    char name[kRenderWorkerNameBytes]{};
};

struct alignas(64) ProfilerState {
    ProfilerState();
    ~ProfilerState();
    ProfilerState(const ProfilerState&) = delete;
    ProfilerState& operator=(const ProfilerState&) = delete;

    // Lifecycle. enabled is set last by a successful start-up (release), after which the settings,
    // paths, mode and stores below no longer change.
    std::atomic<bool> enabled{false};
    std::atomic<bool> capturing{true};
    std::atomic<uint64_t> captureStartNs{0}; // profiler time of the current capture's start; 0 until a start command
    ProfilerMode mode = ProfilerMode::Off;
    std::atomic<bool> observationStarted{false};
    std::atomic<bool> journalRunning{false};
    std::atomic<bool> finished{false};

    const uint64_t serial;  // tells records apart in the threads' caches
    uint64_t originSteadyNs; // CLOCK_MONOTONIC at construction: the origin of every timestamp
    uint32_t processId = 0;

    ProfilerSettings settings;

    // An empty outputPath means the profiler is off.
    std::filesystem::path outputPath, summaryPath, journalPath, livePath, completionPath, controlPath;

    // Stores: the passive ring in passive and gpu modes; the recent-events ring, the retained arena and
    // the producer slots in detailed mode.
    std::unique_ptr<RecorderStorage::Ring<Event>> passiveRing;
    std::unique_ptr<RecorderStorage::Ring<Event>> recentRing;
    EventMemory retainedArena;
    uint64_t retainedArenaCapacity = 0;
    std::atomic<uint64_t> arenaCursor{0}; // next free event of the arena, advanced a block at a time
    std::vector<std::unique_ptr<ThreadBuffer>> threadBuffers;
    std::atomic<uint64_t> streamReservedBytes{0};
    std::atomic<uint64_t> streamHighWater{0};

    RecorderStorage::Aggregates aggregates;

    // Producer threads: ids from 1, names written once per id (the flag is set with release).
    char threadNames[kThreadNameEntries][kEventNameBytes]{};
    std::atomic<uint8_t> threadNameSet[kThreadNameEntries]{};
    std::atomic<uint32_t> nextThreadId{0};

    // An entry is filled by the registration that took its index.
    RenderWorkerEntry renderWorkers[kRenderWorkerEntries];
    std::atomic<uint32_t> renderWorkerCount{0};
    std::atomic<uint64_t> renderWorkerOverflow{0};

    std::atomic<uint64_t> invalidEvents{0};
    std::atomic<uint64_t> droppedEvents{0};
    std::atomic<uint64_t> interruptedScopes{0};
    std::atomic<uint64_t> inFlightProducers{0};
    std::atomic<uint64_t> routineDurationEligible{0};
    std::atomic<uint64_t> routineDurationSelected{0};
    std::atomic<uint64_t> routineSamplingCapacityFallback{0};
    std::atomic<uint64_t> gpuQueryCommands{0};
    std::atomic<uint64_t> backendFenceStatusQueries{0};
    std::atomic<uint64_t> secondaryGraphicsDevices{0};
    std::atomic<uint64_t> framePathAllocations{0};

    std::atomic<uint64_t> incidentDeadlineNs{0};
    // Incident snapshots: numbers handed out (each caller adds one first, written or not) and the
    // journal bytes all snapshots of the run wrote.
    std::atomic<uint64_t> snapshotGeneration{0};
    std::atomic<uint64_t> snapshotBytesWritten{0};

    RuntimeRecords runtime;

    // Fed by the journal's passes; read by the live checkpoint and the summary.
    SubmissionIntegrityDetector integrity;

    // The journal and live checkpoints: written only by the checkpoint thread, read by the reports.
    std::atomic<bool> journalHealthy{false};
    std::atomic<uint64_t> journalEventsWritten{0}; // in passes that ended healthy
    std::atomic<uint64_t> journalFlushCount{0};    // passes completed
    std::atomic<uint64_t> checkpointGeneration{0}; // live checkpoints begun
    ProfilerDetail::ContentDigest journalDigest;   // set once, before the thread clears journalRunning
    // Set by the checkpoint thread once it created the journal and published a live checkpoint: the
    // end of the run removes only files this run made.
    std::atomic<bool> journalCreated{false};
    std::atomic<bool> liveCreated{false};
    std::thread checkpointThread;                  // started and joined by the observation's start and stop
    CheckpointHold checkpointHold;                 // only tests hold the thread

    // Host resource observation: the sampling thread, started and joined under hostMutex.
    std::mutex hostMutex;
    std::condition_variable hostWake;        // cuts the sampling interval short at the end
    std::thread hostThread;                  // guarded by hostMutex
    std::atomic<bool> hostObservationRunning{false};
    std::atomic<bool> hostSamplerConfigured{false}; // set when the thread starts, never cleared
    std::chrono::milliseconds hostSampleInterval{1000}; // tests shorten it before the start
    std::filesystem::path hostProcRoot = "/proc";        // tests point it at a tree of their own

    // The control folder's thread.
    std::thread controlThread;
    std::atomic<bool> controlRunning{false};
    std::chrono::milliseconds controlPollInterval{100}; // tests shorten it before the start
    std::condition_variable controlWake;                // cuts the poll's sleep short at the end
    std::mutex controlMutex;                            // for controlWake
    std::function<void()> controlPollHook;              // tests only: runs inside each poll's guard

    std::mutex metadataMutex;
    std::map<std::string, std::string> metadata; // guarded by metadataMutex

    ProfilerDetail::ContentDigest startupDigest; // written by start-up before enabled

    // Tests only, set before the end of the run: runs once the reports are published, before they are
    // read back; and stands in for the calling thread's CPU clock in the end of the run's phases.
    std::function<void()> finishPublishedHook;
    std::function<uint64_t()> finishCpuClock;

    // Attachment groups that may still be admitted; changed under the attachment writer's mutex.
    std::atomic<uint64_t> geometryGroupWindow{16};

    // The audio output's streams, by id; a slot once taken keeps its id for the run.
    std::array<AudioStreamSlot, kAudioStreamSlots> audioStreams{};

    // Last, so that it stops (writing what is queued, recording its events) before the rest goes.
    AttachmentWriter attachments{*this};
};

// The program's record, built and started on first use by whichever thread calls first (others
// wait); on the first call after a successful start-up it starts the observation threads.
ProfilerState& state();

// A record of its own, built and started from `environment`, for tests and benchmarks. Nothing of it
// is installed or registered for the end of the process.
std::unique_ptr<ProfilerState> buildProfilerState(const EnvironmentLookup& environment);

// The start-up step over a fresh record: reads the settings, claims the output paths, sizes the stores,
// publishes the start-up file and prints the enabled line. Returns whether the profiler is on; when
// not, one failure line was printed (or none, without an output) and the record stays disabled.
bool startUp(ProfilerState& record, const EnvironmentLookup& environment);

// CLOCK_MONOTONIC nanoseconds.
uint64_t steadyNanoseconds();
// Profiler time: CLOCK_MONOTONIC nanoseconds since the record's origin; 0 while it is not enabled.
uint64_t nowNanoseconds(const ProfilerState& record);
// CPU time of the calling thread in nanoseconds; 0 when the clock cannot be read.
uint64_t threadCpuNanoseconds();
// The calling thread's kernel thread id.
uint64_t nativeThreadId();
// The calling thread's producer id in the record, from 1, assigned on first use.
uint32_t passiveThreadId(ProfilerState& record);

// The calling thread's producer slot, claiming a free one on first use; null when the record is not
// enabled, has no slots or none is free (the next call looks again).
ThreadBuffer* threadBuffer(ProfilerState& record);

// Stamps the calling thread's identity and its next sequence number on the event.
void stampProducer(ProfilerState& record, Event& event);

// Puts the event at the next free place of the slot's stream ring for the journal, or counts it as
// dropped (the ring is full, or nothing drains it any more). One producer per slot.
void appendStreamedJournalEvent(ProfilerState& record, ThreadBuffer& buffer, Event event);

// Checks, stamps and stores one event: the identity fields are filled here. Nothing on this path
// takes a lock, allocates (after the thread's first event), throws or waits.
void appendEvent(ProfilerState& record, Event& event, bool recordWhileStopped);

// Counts a producer in the record for the length of a recording operation, so the end of the run can
// wait until none is inside.
class InFlightProducer {
public:
    explicit InFlightProducer(ProfilerState& record) : record_(record) {
        record_.inFlightProducers.fetch_add(1, std::memory_order_acq_rel);
    }
    ~InFlightProducer() { record_.inFlightProducers.fetch_sub(1, std::memory_order_acq_rel); }
    InFlightProducer(const InFlightProducer&) = delete;
    InFlightProducer& operator=(const InFlightProducer&) = delete;

private:
    ProfilerState& record_;
};

namespace ProfilerTesting {
// In a forked child only: forgets the record the parent built (and the recorder it installed), so
// that the child's first profiler call reads its environment again.
void forgetStateInChild();
} // namespace ProfilerTesting

} // namespace RE64

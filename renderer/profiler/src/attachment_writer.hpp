#pragma once

// The attachment writer of a record: producers hand over payloads that one writer thread writes as
// files next to the profiler output, in order, each reported by an instant event. Admission only
// tries the writer's mutex (a short run of tries) and refuses instead of waiting; two budgets bound
// it (64 MiB of queued payload memory, and the run's attachment bytes), and everything that does not
// fit is counted.
// Attachments may form a group: one capture's reservation of 64 MiB and ten attachments, ending in a
// single "completed" or "failed" verdict.

#include "re64/performance_profiler.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace RE64 {

struct ProfilerState;

class AttachmentWriter {
public:
    static constexpr uint64_t kMaxPendingBytes = 67'108'864;
    static constexpr uint64_t kGroupReservation = 67'108'864;
    static constexpr uint32_t kGroupSlots = 10;
    static constexpr size_t kQueueLimit = 10;          // jobs queued at most
    static constexpr size_t kUngroupedQueueLimit = 8;  // jobs queued when one without a group may join
    static constexpr size_t kMaxSuffixBytes = 160;
    static constexpr size_t kMaxEventNameBytes = 79;

    explicit AttachmentWriter(ProfilerState& record) : record_(record) {}
    // Stops the writer as the end of a run does.
    ~AttachmentWriter();
    AttachmentWriter(const AttachmentWriter&) = delete;
    AttachmentWriter& operator=(const AttachmentWriter&) = delete;

    bool queue(AttachmentRequest& request);
    uint64_t beginGroup(uint64_t key, uint64_t detail);
    void seal(uint64_t group, bool ok);
    // Abandons an open group and waits until nothing is queued, no group is current and the writer
    // thread (when there is one) sleeps.
    void drain();
    // No further admission; abandons an open group as failed; every queued attachment is still
    // written before the thread is joined.
    void stop();
    // For tests: while held, the writer thread takes no job, so the queue fills as behind a slow disk.
    void holdWriting(bool held);
    // For tests: waits (at most `limit`) until the writer thread has started and sleeps with nothing
    // it may do, so that it takes the mutex no more until it is woken; false when that did not come.
    bool waitUntilWriterParked(std::chrono::milliseconds limit);
    // The group event recorder: kept (while the record is enabled, capturing or not) only for the
    // current group; anything else is counted as rejected.
    void recordGroupInstant(uint64_t group, const char* name, uint64_t correlation, uint64_t argument0,
                            uint64_t argument1);

    // Guards the writer's queue and group record; admission only tries it. Tests hold it to see
    // admission refuse without waiting.
    std::mutex mutex;

    std::atomic<uint64_t> reservedBytes{0}; // admitted over the run, plus the open group's reservation left
    std::atomic<uint64_t> writtenBytes{0};
    std::atomic<uint64_t> rejected{0};
    std::atomic<uint64_t> failed{0};
    std::atomic<uint64_t> completed{0};
    std::atomic<uint64_t> pendingHighWater{0};
    std::atomic<uint64_t> currentGroup{0}; // the group whose events are accepted; 0 = none
    std::atomic<uint64_t> groupsCompleted{0};
    std::atomic<uint64_t> groupsFailed{0};
    std::atomic<uint64_t> admissionDeferred{0};

private:
    struct Job {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
        PerformanceAttachmentChecksum checksum = PerformanceAttachmentChecksum::None;
        std::function<void(bool ok, uint32_t checksum)> completion;
        std::shared_ptr<const uint8_t> sharedData;
        uint64_t size = 0;
        uint64_t footprint = 0;
        uint64_t group = 0;
    };

    void run();
    // Counts a refusal; one of the current group makes that group end failed. Returns false.
    bool reject(uint64_t group);
    // With the lock held: gives back what is left of the open group's reservation.
    void returnReservationLocked();
    // Ends the group record: called with the lock held, returns with it held again.
    void endGroupLocked(std::unique_lock<std::mutex>& lock);
    void raiseHighWaterLocked();
    void recordUngrouped(const char* name, uint64_t correlation, uint64_t argument0, uint64_t argument1);

    ProfilerState& record_;
    std::condition_variable condition_;
    std::deque<Job> queue_;   // guarded by mutex
    std::thread thread_;      // started with the first admitted attachment, under mutex
    bool stopping_ = false;   // guarded by mutex
    bool held_ = false;       // guarded by mutex
    bool writerParked_ = false; // guarded by mutex: the writer found nothing to do and waits
    uint64_t pendingBytes_ = 0; // guarded by mutex
    // The open group's record, guarded by mutex; groupId_ 0 when there is none.
    uint64_t groupId_ = 0;
    uint64_t groupKey_ = 0;
    uint64_t groupDetail_ = 0;
    uint64_t groupBytesLeft_ = 0;
    uint64_t groupFootprintLeft_ = 0;
    uint32_t groupSlotsLeft_ = 0;
    uint32_t groupOutstanding_ = 0;
    bool groupSealed_ = false;
    bool groupFailed_ = false;
    uint64_t groupCounter_ = 0; // guarded by mutex
    std::atomic<uint64_t> failedGroup_{0};
};

} // namespace RE64

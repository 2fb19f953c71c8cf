// The producers' identities and slots, cached per thread, and the store of one event.

#include "producer_threads.hpp"

#include "profiler_state.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace RE64 {

namespace {

// Never destroyed, so threads that end during the process's own end still find it.
struct LiveRecords {
    std::mutex mutex;
    std::vector<uint64_t> serials; // guarded by mutex
};

LiveRecords& liveRecords() {
    static auto* records = new LiveRecords();
    return *records;
}

// What a thread knows of itself in one record. A thread that records into another record (tests
// only) starts over there.
struct ProducerThread {
    uint64_t recordSerial = 0;
    uint32_t producerId = 0;
    uint64_t sequence = 0;
    ThreadBuffer* buffer = nullptr;

    ~ProducerThread() { releaseBuffer(); }

    void releaseBuffer() {
        if (buffer == nullptr) {
            return;
        }
        LiveRecords& live = liveRecords();
        std::lock_guard lock(live.mutex);
        if (std::find(live.serials.begin(), live.serials.end(), recordSerial) != live.serials.end()) {
            buffer->available.store(1, std::memory_order_release);
        }
        buffer = nullptr;
    }

    void enter(const ProfilerState& record) {
        if (recordSerial != record.serial) [[unlikely]] {
            releaseBuffer();
            recordSerial = record.serial;
            producerId = 0;
            sequence = 0;
        }
    }
};

thread_local ProducerThread producerThread;

} // namespace

void appendStreamedJournalEvent(ProfilerState& record, ThreadBuffer& buffer, Event event) {
    if (record.observationStarted.load(std::memory_order_acquire) &&
        !record.journalRunning.load(std::memory_order_acquire)) {
        // Nothing drains the stream any more.
        buffer.droppedCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint64_t write = buffer.streamWrite.load(std::memory_order_relaxed);
    const uint64_t read = buffer.streamRead.load(std::memory_order_acquire);
    if (write - read >= buffer.streamCapacity) {
        buffer.droppedCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    buffer.stream[write % buffer.streamCapacity] = event;
    buffer.streamWrite.store(write + 1, std::memory_order_release);
    const uint64_t occupancy = write + 1 - read;
    uint64_t highWater = record.streamHighWater.load(std::memory_order_relaxed);
    while (occupancy > highWater &&
           !record.streamHighWater.compare_exchange_weak(highWater, occupancy, std::memory_order_relaxed)) {
    }
    buffer.lastTimestampNs.store(event.timestampNs, std::memory_order_relaxed);
    buffer.streamedCount.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Keeps the event in the slot's arena blocks, reserving a new block when the current one is full;
// switches the slot to streaming for good once the arena or its block table is used up.
void retainOrStream(ProfilerState& record, ThreadBuffer& buffer, const Event& event) {
    if (buffer.streaming == 0 && buffer.blockRemaining == 0) {
        const uint64_t retained = buffer.retainedCount.load(std::memory_order_relaxed);
        const uint64_t cursor = record.arenaCursor.fetch_add(kArenaBlockEvents, std::memory_order_relaxed);
        if (cursor >= record.settings.maxEvents || retained / kArenaBlockEvents >= buffer.blockCount) {
            buffer.streaming = 1;
        } else {
            buffer.blockRemaining = std::min(record.settings.maxEvents - cursor, kArenaBlockEvents);
            buffer.blocks[retained / kArenaBlockEvents] = &record.retainedArena[cursor];
        }
    }
    if (buffer.streaming != 0) {
        appendStreamedJournalEvent(record, buffer, event);
        return;
    }
    const uint64_t retained = buffer.retainedCount.load(std::memory_order_relaxed);
    Event* block = buffer.blocks[retained / kArenaBlockEvents];
    if (block == nullptr) {
        buffer.droppedCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    block[retained % kArenaBlockEvents] = event;
    buffer.retainedCount.store(retained + 1, std::memory_order_release);
    buffer.lastTimestampNs.store(event.timestampNs, std::memory_order_relaxed);
    buffer.blockRemaining--;
}

} // namespace

void registerLiveRecord(uint64_t serial) {
    LiveRecords& live = liveRecords();
    std::lock_guard lock(live.mutex);
    live.serials.push_back(serial);
}

void unregisterLiveRecord(uint64_t serial) {
    LiveRecords& live = liveRecords();
    std::lock_guard lock(live.mutex);
    live.serials.erase(std::remove(live.serials.begin(), live.serials.end(), serial), live.serials.end());
}

uint64_t threadCpuNanoseconds() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
        return 0;
    }
    return uint64_t(now.tv_sec) * 1'000'000'000ull + uint64_t(now.tv_nsec);
}

uint64_t nativeThreadId() {
    thread_local const auto id = uint64_t(::syscall(SYS_gettid));
    return id;
}

uint32_t passiveThreadId(ProfilerState& record) {
    ProducerThread& thread = producerThread;
    thread.enter(record);
    if (thread.producerId == 0) {
        thread.producerId = record.nextThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return thread.producerId;
}

void stampProducer(ProfilerState& record, Event& event) {
    event.producerThreadId = passiveThreadId(record);
    event.osThreadId = nativeThreadId();
    event.producerSequence = ++producerThread.sequence;
}

ThreadBuffer* threadBuffer(ProfilerState& record) {
    if (!record.enabled.load(std::memory_order_acquire)) {
        return nullptr;
    }
    ProducerThread& thread = producerThread;
    thread.enter(record);
    if (thread.buffer != nullptr) {
        return thread.buffer;
    }
    for (const std::unique_ptr<ThreadBuffer>& candidate : record.threadBuffers) {
        uint8_t available = 1;
        if (candidate->available.load(std::memory_order_relaxed) == 1 &&
            candidate->available.compare_exchange_strong(available, 0, std::memory_order_acquire)) {
            candidate->durationSampler = {};
            thread.buffer = candidate.get();
            return thread.buffer;
        }
    }
    return nullptr;
}

void appendEvent(ProfilerState& record, Event& event, bool recordWhileStopped) {
    InFlightProducer inFlight(record);
    if (!record.enabled.load(std::memory_order_acquire)) {
        return;
    }
    if (!std::isfinite(event.value) || event.name[0] == '\0') {
        record.invalidEvents.fetch_add(1, std::memory_order_relaxed);
        record.droppedEvents.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!recordWhileStopped && !record.capturing.load(std::memory_order_acquire)) {
        return;
    }
    // Every valid event takes a sequence number, stored or not, so gaps reveal losses.
    const uint32_t producerId = passiveThreadId(record);
    const uint64_t sequence = ++producerThread.sequence;
    const auto stamp = [&] {
        event.producerThreadId = producerId;
        event.osThreadId = nativeThreadId();
        event.producerSequence = sequence;
    };
    if (record.passiveRing != nullptr) {
        stamp();
        record.passiveRing->write(event);
        return;
    }
    ThreadBuffer* buffer = threadBuffer(record);
    if (buffer == nullptr) {
        record.droppedEvents.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    stamp();
    record.recentRing->write(event);
    retainOrStream(record, *buffer, event);
}

} // namespace RE64

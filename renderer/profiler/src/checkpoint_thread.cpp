#include "checkpoint_thread.hpp"

#include "file_output.hpp"
#include "hashing_output.hpp"
#include "journal_output.hpp"
#include "profiler_state.hpp"

#include <pthread.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace RE64 {

namespace {

constexpr uint64_t kBlockEvents = 1024;

// Sleeps the whole interval, resumed after a signal.
void sleepMilliseconds(uint64_t milliseconds) {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1'000'000};
    while (nanosleep(&left, &left) != 0) {
    }
}

bool feedsIntegrity(std::string_view name) {
    return name == "Host.Context.World" || name == "Work.DrawCalls" || name == "Work.Triangles" ||
           name == "Work.SpecializedPipelines.World";
}

void appendLiveKey(std::string& out, const char* key, std::string_view value, bool last = false) {
    out += "  \"";
    out += key;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
}

std::string jsonString(std::string_view text) {
    return "\"" + ProfilerDetail::jsonEscape(text) + "\"";
}

const char* flag(bool value) {
    return value ? "true" : "false";
}

// Rewrites the live checkpoint through its ".tmp" name and a rename; a checkpoint whose temporary
// file cannot be made or written leaves the previous one in place.
void writeLiveCheckpoint(ProfilerState& record) {
    ProfilerDetail::ensureParentDirectory(record.livePath);
    // A checkpoint whose temporary file cannot be made takes no generation.
    const bool published = ProfilerDetail::replaceThroughTemporary(record.livePath, [&record] {
        uint64_t retained = 0, streamed = 0, dropped = record.droppedEvents.load(std::memory_order_relaxed), latest = 0;
        for (const std::unique_ptr<ThreadBuffer>& buffer : record.threadBuffers) {
            retained += buffer->retainedCount.load(std::memory_order_acquire);
            streamed += buffer->streamedCount.load(std::memory_order_relaxed);
            dropped += buffer->droppedCount.load(std::memory_order_relaxed);
            latest = std::max(latest, buffer->lastTimestampNs.load(std::memory_order_relaxed));
        }
        const uint64_t generation = record.checkpointGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
        const SubmissionIntegrityStatus integrity = record.integrity.status();
        using ProfilerDetail::traceInteger;
        std::string text = "{\n";
        appendLiveKey(text, "schema", "\"re64-performance-live-v1\"");
        appendLiveKey(text, "generation", traceInteger(generation));
        appendLiveKey(text, "journal", jsonString(record.journalPath.string()));
        appendLiveKey(text, "journal_healthy", flag(record.journalHealthy.load(std::memory_order_acquire)));
        appendLiveKey(text, "journal_events_written", traceInteger(record.journalEventsWritten.load()));
        appendLiveKey(text, "journal_flush_count", traceInteger(record.journalFlushCount.load()));
        appendLiveKey(text, "recorded_events", traceInteger(retained + streamed));
        appendLiveKey(text, "retained_events", traceInteger(retained));
        appendLiveKey(text, "streamed_only_events", traceInteger(streamed));
        appendLiveKey(text, "dropped_events", traceInteger(dropped));
        appendLiveKey(text, "submission_integrity",
                      "{\"status\":" + jsonString(integrity.text()) + ",\"detected\":" + flag(integrity.detected) +
                          ",\"collapsed_sample_count\":" + traceInteger(integrity.collapsedSamples) +
                          ",\"onset_timestamp_ns\":" + traceInteger(integrity.onsetNs) + "}");
        appendLiveKey(text, "latest_timestamp_ns", traceInteger(latest), true);
        text += "}\n";
        return text;
    });
    if (published) {
        record.liveCreated.store(true, std::memory_order_release);
    }
}

class JournalWriter {
public:
    JournalWriter(ProfilerState& record, std::ostream& out)
        : record_(record), out_(out), cursors_(record.threadBuffers.size(), 0) {}

    // Writes the metadata that is new or changed and every event stored since the last pass; returns
    // how many events it wrote.
    uint64_t pass() {
        std::map<std::string, std::string> metadata;
        {
            std::lock_guard lock(record_.metadataMutex);
            metadata = record_.metadata;
        }
        for (const auto& [key, value] : metadata) {
            const auto written = written_.find(key);
            if (written != written_.end() && written->second == value) {
                continue;
            }
            line_.clear();
            line_ += "{\"record\":\"metadata\",\"key\":\"";
            ProfilerDetail::appendJsonEscape(line_, key);
            line_ += "\",\"value\":\"";
            ProfilerDetail::appendJsonEscape(line_, value);
            line_ += "\"}\n";
            out_.write(line_.data(), std::streamsize(line_.size()));
            written_[key] = value;
        }
        std::vector<Event> integrityBatch;
        uint64_t events = 0;
        for (size_t slot = 0; slot < record_.threadBuffers.size(); slot++) {
            ThreadBuffer& buffer = *record_.threadBuffers[slot];
            const uint64_t streamWrite = buffer.streamWrite.load(std::memory_order_acquire);
            const uint64_t retained = buffer.retainedCount.load(std::memory_order_acquire);
            const auto write = [&](const Event& event) {
                writeJournalEvent(out_, record_, event);
                if (feedsIntegrity(eventName(event))) {
                    integrityBatch.push_back(event);
                }
                events++;
            };
            for (uint64_t& i = cursors_[slot]; i < retained; i++) {
                write(buffer.blocks[i / kBlockEvents][i % kBlockEvents]);
            }
            for (uint64_t i = buffer.streamRead.load(std::memory_order_relaxed); i < streamWrite; i++) {
                write(buffer.stream[i % buffer.streamCapacity]);
                buffer.streamRead.store(i + 1, std::memory_order_release);
            }
        }
        record_.integrity.observe(std::move(integrityBatch), record_.invalidEvents);
        return events;
    }

private:
    ProfilerState& record_;
    std::ostream& out_;
    std::vector<uint64_t> cursors_;            // retained events of each slot already written
    std::map<std::string, std::string> written_; // the metadata values last written
    std::string line_;
};

// Waits while a test holds the thread and no step is granted; returns whether the coming pass must
// write the live checkpoint.
bool beginPass(ProfilerState& record) {
    CheckpointHold& hold = record.checkpointHold;
    std::unique_lock lock(hold.mutex);
    hold.changed.wait(lock, [&] {
        return !hold.held || hold.passesAllowed > hold.passesBegun ||
               !record.journalRunning.load(std::memory_order_acquire);
    });
    hold.passesBegun++;
    return std::exchange(hold.liveNext, false);
}

void endPass(ProfilerState& record) {
    CheckpointHold& hold = record.checkpointHold;
    {
        std::lock_guard lock(hold.mutex);
        hold.passesEnded++;
    }
    hold.changed.notify_all();
}

// Clears journalRunning as the thread ends; a step waiting on the thread returns (the lock orders the
// change before the waiter's next look).
void announceEnd(ProfilerState& record) {
    record.journalRunning.store(false, std::memory_order_release);
    { std::lock_guard lock(record.checkpointHold.mutex); }
    record.checkpointHold.changed.notify_all();
}

void runCheckpoints(ProfilerState& record) {
    pthread_setname_np(pthread_self(), "RE64 Checkpoint");
    ProfilerDetail::FileOutput file(record.journalPath);
    if (!file.opened()) {
        std::fprintf(stderr, "RE64_PROFILE journal_open_failed=1 path=%s\n", record.journalPath.c_str());
        std::fflush(stderr);
        announceEnd(record);
        return;
    }
    record.journalCreated.store(true, std::memory_order_release);
    ProfilerDetail::HashingOutput<ProfilerDetail::NativeSha256> hashing(&file);
    RecordLimitedOutput limited(&hashing, record.settings.diskBytes);
    std::ostream out(&limited);
    out << "{\"record\":\"header\",\"schema\":\"re64-performance-journal-v1\",\"clock\":\"steady_clock_nanoseconds\"}\n";
    out.flush();
    record.journalHealthy.store(out.good(), std::memory_order_release);
    JournalWriter journal(record, out);
    uint64_t nextCheckpointNs = steadyNanoseconds(); // the first pass writes one
    for (;;) {
        const bool liveForced = beginPass(record);
        const bool running = record.journalRunning.load(std::memory_order_acquire);
        const uint64_t events = journal.pass();
        out.flush();
        const bool healthy = out.good();
        record.journalHealthy.store(healthy, std::memory_order_release);
        if (healthy) {
            record.journalEventsWritten.fetch_add(events, std::memory_order_acq_rel);
        }
        record.journalFlushCount.fetch_add(1, std::memory_order_acq_rel);
        const uint64_t now = steadyNanoseconds();
        if (now >= nextCheckpointNs || liveForced) {
            writeLiveCheckpoint(record);
            nextCheckpointNs = now + record.settings.checkpointIntervalMs * 1'000'000;
        }
        endPass(record);
        if (!healthy || !running) {
            break;
        }
        if (record.journalRunning.load(std::memory_order_acquire) && record.settings.journalIntervalMs > 0) {
            sleepMilliseconds(record.settings.journalIntervalMs);
        }
    }
    const bool closed = file.close();
    const bool complete = closed && record.journalHealthy.load(std::memory_order_acquire);
    record.journalHealthy.store(complete, std::memory_order_release);
    record.journalDigest = hashing.digest(complete);
    announceEnd(record);
}

} // namespace

void startCheckpointObservation(ProfilerState& record) {
    record.journalRunning.store(true, std::memory_order_release);
    record.checkpointThread = std::thread(runCheckpoints, std::ref(record));
}

void stopCheckpointObservation(ProfilerState& record) {
    {
        // Under the hold's mutex, so a held thread cannot miss the change.
        std::lock_guard lock(record.checkpointHold.mutex);
        record.journalRunning.store(false, std::memory_order_release);
    }
    record.checkpointHold.changed.notify_all();
    if (record.checkpointThread.joinable()) {
        record.checkpointThread.join();
    }
}

void holdCheckpoints(ProfilerState& record) {
    std::lock_guard lock(record.checkpointHold.mutex);
    record.checkpointHold.held = true;
    record.checkpointHold.passesAllowed = record.checkpointHold.passesBegun;
}

void stepCheckpoints(ProfilerState& record, bool writeLive) {
    CheckpointHold& hold = record.checkpointHold;
    std::unique_lock lock(hold.mutex);
    hold.passesAllowed = hold.passesBegun + 1;
    hold.liveNext = writeLive;
    const uint64_t target = hold.passesBegun + 1;
    hold.changed.notify_all();
    hold.changed.wait(lock, [&] {
        return hold.passesEnded >= target || !record.journalRunning.load(std::memory_order_acquire);
    });
}

void releaseCheckpoints(ProfilerState& record) {
    {
        std::lock_guard lock(record.checkpointHold.mutex);
        record.checkpointHold.held = false;
    }
    record.checkpointHold.changed.notify_all();
}

} // namespace RE64

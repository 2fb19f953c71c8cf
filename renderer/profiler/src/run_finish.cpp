#include "run_finish.hpp"

#include "checkpoint_thread.hpp"
#include "content_verification.hpp"
#include "control_directory.hpp"
#include "event_counts.hpp"
#include "file_output.hpp"
#include "host_resources.hpp"
#include "incident_snapshot.hpp"
#include "profiler_state.hpp"
#include "summary_writer.hpp"
#include "text_output.hpp"
#include "trace_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace RE64 {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPassiveRingSlotBytes = 200; // an event, its sequence and its busy flag

fs::path finishPath(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// One point of the end of the run: profiler time (the steady clock since the origin, readable after
// recording stopped) and the calling thread's CPU time.
struct FinishReading {
    uint64_t wallNs;
    uint64_t cpuNs;
};

FinishReading finishReading(const ProfilerState& record) {
    const uint64_t now = steadyNanoseconds();
    return {now > record.originSteadyNs ? now - record.originSteadyNs : 0,
            record.finishCpuClock ? record.finishCpuClock() : threadCpuNanoseconds()};
}

// Publishes a written temporary file by renaming it; false when the rename fails.
bool publishFile(const fs::path& temporary, const fs::path& target) {
    std::error_code error;
    fs::rename(temporary, target, error);
    return !error;
}

bool readSize(bool written, const fs::path& path, uint64_t& size) {
    if (!written) {
        return false;
    }
    std::error_code error;
    const uintmax_t bytes = fs::file_size(path, error);
    if (error) {
        return false;
    }
    size = bytes;
    return true;
}

void appendCompletionFlag(std::string& out, const char* key, bool value) {
    out += ",\"";
    out += key;
    out += value ? "\":true" : "\":false";
}

void appendCompletionInteger(std::string& out, const char* key, uint64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    ProfilerDetail::appendTraceInteger(out, value);
}

void appendArtifact(std::string& out, const char* name, const ProfilerDetail::ContentDigest& digest, bool first) {
    out += first ? "\"" : ",\"";
    out += name;
    out += "\":{\"bytes\":";
    ProfilerDetail::appendTraceInteger(out, digest.bytes);
    out += ",\"sha256\":\"";
    out += digest.sha256;
    out += "\",\"written\":";
    out += digest.written ? "true}" : "false}";
}

struct CompletionFacts {
    bool traceSized = false, summarySized = false;
    uint64_t traceBytes = 0, summaryBytes = 0;
    bool contentVerified = false;
    const char* disposition = "NOT_WRITTEN";
    ProfilerDetail::ContentDigest trace, summary;
    FinishReading readings[5]{};
};

std::string completionReport(const ProfilerState& record, const CompletionFacts& facts) {
    std::string out = "{\"schema\":\"z64ezoveriz-completion-v1\",\"pid\":";
    ProfilerDetail::appendTraceInteger(out, record.processId);
    out += ",\"session_id\":\"";
    if (const auto session = record.metadata.find("session_id"); session != record.metadata.end()) {
        ProfilerDetail::appendJsonEscape(out, session->second);
    }
    out += '"';
    appendCompletionFlag(out, "trace_written", facts.traceSized);
    appendCompletionFlag(out, "summary_written", facts.summarySized);
    appendCompletionInteger(out, "trace_bytes", facts.traceSized ? facts.traceBytes : 0);
    appendCompletionInteger(out, "summary_bytes", facts.summarySized ? facts.summaryBytes : 0);
    out += ",\"terminal_integrity\":\"sha256-stream-v1\"";
    appendCompletionFlag(out, "content_verified", facts.contentVerified);
    out += ",\"journal_disposition\":\"";
    out += facts.disposition;
    out += "\",\"artifacts\":{";
    appendArtifact(out, "trace", facts.trace, true);
    appendArtifact(out, "summary", facts.summary, false);
    appendArtifact(out, "startup", record.startupDigest, false);
    if (record.mode == ProfilerMode::Detailed) {
        appendArtifact(out, "journal", record.journalDigest, false);
    }
    out += "},\"finalization\":{\"window_ns\":[";
    ProfilerDetail::appendTraceInteger(out, facts.readings[0].wallNs);
    out += ',';
    ProfilerDetail::appendTraceInteger(out, facts.readings[4].wallNs);
    out += "],\"scope\":\"CALLER_CPU_AND_WALL_PREFIX_EXCLUDES_COMPLETION_RECEIPT_AND_WORKER_CPU\",\"phases\":[";
    static constexpr const char* kPhases[] = {"drain_and_snapshot", "summary_analysis_and_write", "trace_write",
                                              "publish_and_size"};
    for (int phase = 0; phase < 4; phase++) {
        const FinishReading& start = facts.readings[phase];
        const FinishReading& end = facts.readings[phase + 1];
        out += phase == 0 ? "{\"name\":\"" : ",{\"name\":\"";
        out += kPhases[phase];
        out += "\",\"wall_ns\":";
        ProfilerDetail::appendTraceInteger(out, end.wallNs >= start.wallNs ? end.wallNs - start.wallNs : 0);
        out += ",\"caller_cpu_ns\":";
        if (start.cpuNs == 0 || end.cpuNs < start.cpuNs) {
            out += "null";
        } else {
            ProfilerDetail::appendTraceInteger(out, end.cpuNs - start.cpuNs);
        }
        out += '}';
    }
    out += "]}}\n";
    return out;
}

// Writes the report as a new file at `temporary` (nothing there is written through) and renames it
// onto `target`; false when any step fails, the temporary file then staying.
bool publishCompletionReport(const fs::path& temporary, const fs::path& target, const std::string& text) {
    ProfilerDetail::FileOutput file(temporary);
    if (!file.opened()) {
        return false;
    }
    const bool written = file.sputn(text.data(), std::streamsize(text.size())) == std::streamsize(text.size());
    const bool flushed = file.pubsync() == 0;
    if (!file.close() || !written || !flushed) {
        return false;
    }
    return publishFile(temporary, target);
}

void setFinishMetadata(ProfilerState& record, const char* key, uint64_t value) {
    record.metadata[key] = ProfilerDetail::traceInteger(value);
}

} // namespace

PassiveEventsBuffer::PassiveEventsBuffer(const std::vector<Event>& events, uint64_t maxEvents) {
    const uint64_t tableSize = std::max<uint64_t>(1, (maxEvents + kArenaBlockEvents - 1) / kArenaBlockEvents);
    const uint64_t needed = (events.size() + kArenaBlockEvents - 1) / kArenaBlockEvents;
    buffer_.number = 1;
    buffer_.displayName = "RE64 passive events";
    buffer_.blocks.assign(std::max(tableSize, needed), nullptr);
    buffer_.blockCount = buffer_.blocks.size();
    for (uint64_t first = 0; first < events.size(); first += kArenaBlockEvents) {
        blocks_.push_back(std::make_unique<Event[]>(kArenaBlockEvents));
        const uint64_t count = std::min<uint64_t>(kArenaBlockEvents, events.size() - first);
        std::copy(events.begin() + ptrdiff_t(first), events.begin() + ptrdiff_t(first + count), blocks_.back().get());
        buffer_.blocks[first / kArenaBlockEvents] = blocks_.back().get();
        buffer_.ownedBlocks.push_back(blocks_.back().get());
    }
    buffer_.retainedCount.store(events.size(), std::memory_order_release);
}

void finishRun(ProfilerState& record) {
    if (record.outputPath.empty() || record.finished.exchange(true)) {
        return;
    }
    CompletionFacts facts;
    facts.readings[0] = finishReading(record);

    // The observation threads in order: control, host resources, attachment writer (writing what is
    // queued); then the producers; then the checkpoint thread, whose last pass drains the streams.
    stopControlObservation(record);
    stopHostObservation(record);
    record.attachments.stop();
    record.enabled.store(false, std::memory_order_release);
    while (record.inFlightProducers.load(std::memory_order_acquire) != 0) {
        std::this_thread::yield();
    }
    stopCheckpointObservation(record);
    const bool journalHealthy = record.journalHealthy.load(std::memory_order_acquire);

    if (record.recentRing != nullptr && !journalHealthy) {
        const uint64_t generation = record.snapshotGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
        const bool written = writeIncidentSnapshot(record, generation);
        std::lock_guard lock(record.metadataMutex);
        record.metadata["journal_failure_tail_snapshot"] = written ? "written" : "failed";
        setFinishMetadata(record, "journal_failure_tail_generation", generation);
    }

    std::vector<ThreadBuffer*> buffers;
    for (const std::unique_ptr<ThreadBuffer>& buffer : record.threadBuffers) {
        buffers.push_back(buffer.get());
    }

    std::unique_lock metadataLock(record.metadataMutex);
    std::unique_ptr<PassiveEventsBuffer> passive;
    if (record.passiveRing != nullptr) {
        uint64_t busy = 0;
        const std::vector<Event> snapshot = record.passiveRing->snapshot(busy);
        passive = std::make_unique<PassiveEventsBuffer>(snapshot, record.settings.maxEvents);
        buffers.push_back(&passive->buffer());
        record.droppedEvents.fetch_add(record.passiveRing->lostWrites() + busy, std::memory_order_acq_rel);
        const uint64_t head = record.passiveRing->written();
        setFinishMetadata(record, "ring_events_submitted", head);
        setFinishMetadata(record, "ring_storage_bytes", record.passiveRing->capacity() * kPassiveRingSlotBytes);
        setFinishMetadata(record, "ring_history_evicted", snapshot.size() < head ? head - snapshot.size() : 0);
    }
    setFinishMetadata(record, "observer_gpu_query_commands", record.gpuQueryCommands.load());
    setFinishMetadata(record, "observer_backend_fence_status_queries", record.backendFenceStatusQueries.load());
    setFinishMetadata(record, "observer_secondary_graphics_devices", record.secondaryGraphicsDevices.load());
    setFinishMetadata(record, "observer_frame_path_allocations", record.framePathAllocations.load());
    setFinishMetadata(record, "interrupted_scopes", record.interruptedScopes.load());

    const fs::path summaryTemporary = finishPath(record.summaryPath, ".final.tmp");
    const fs::path traceTemporary = finishPath(record.outputPath, ".final.tmp");
    facts.readings[1] = finishReading(record);
    bool summaryOk = writeSummary(record, buffers, summaryTemporary, facts.summary);
    facts.readings[2] = finishReading(record);
    bool traceOk = writeTrace(record, buffers, traceTemporary, facts.trace);
    facts.readings[3] = finishReading(record);

    summaryOk = summaryOk && publishFile(summaryTemporary, record.summaryPath);
    traceOk = traceOk && publishFile(traceTemporary, record.outputPath);
    if (record.finishPublishedHook) {
        record.finishPublishedHook();
    }
    const fs::path completionPath = finishPath(record.outputPath, ".completion.json");
    const fs::path completionTemporary = finishPath(completionPath, ".tmp");
    facts.traceSized = readSize(traceOk, record.outputPath, facts.traceBytes);
    facts.summarySized = readSize(summaryOk, record.summaryPath, facts.summaryBytes);

    const bool detailed = record.mode == ProfilerMode::Detailed;
    const uint64_t recorded = recordedEventCount(buffers), retained = retainedEventCount(buffers);
    const uint64_t streamedOnly = streamedOnlyEventCount(buffers), dropped = droppedEventCount(record, buffers);
    const bool complete = streamedOnly == 0 && (!detailed || record.settings.keepDrawEvents ||
                                                omittedTraceEvents(record, buffers) == 0) &&
                          dropped == 0 && record.invalidEvents.load(std::memory_order_acquire) == 0;
    if (facts.traceSized && facts.summarySized && ProfilerDetail::verifyContent(record.outputPath, facts.trace) &&
        ProfilerDetail::verifyContent(record.summaryPath, facts.summary)) {
        facts.contentVerified =
            ProfilerDetail::verifyContent(finishPath(record.outputPath, ".startup.json"), record.startupDigest);
        facts.disposition = !detailed ? "NOT_WRITTEN"
                            : facts.contentVerified && complete && journalHealthy ? "REDUNDANT_MAY_REMOVE"
                                                                                  : "REQUIRED";
    } else {
        facts.disposition = detailed ? "REQUIRED" : "NOT_WRITTEN";
    }
    facts.readings[4] = finishReading(record);

    const bool reported = publishCompletionReport(completionTemporary, completionPath, completionReport(record, facts));
    if (reported && summaryOk && traceOk && facts.contentVerified && complete && (!detailed || journalHealthy)) {
        // Only what this run made is removed.
        std::error_code ignored;
        if (record.journalCreated.load(std::memory_order_acquire) && fs::is_regular_file(fs::symlink_status(record.journalPath, ignored))) {
            fs::remove(record.journalPath, ignored);
        }
        if (record.liveCreated.load(std::memory_order_acquire)) {
            fs::remove(record.livePath, ignored);
        }
    }

    std::fprintf(stderr,
                 "RE64_PROFILE finished=1 trace_written=%d summary_written=%d journal_healthy=%d journal_events=%llu "
                 "events=%llu retained=%llu streamed_only=%llu dropped=%llu trace=%s summary=%s\n",
                 traceOk ? 1 : 0, summaryOk ? 1 : 0, journalHealthy ? 1 : 0,
                 static_cast<unsigned long long>(record.journalEventsWritten.load(std::memory_order_acquire)),
                 static_cast<unsigned long long>(recorded), static_cast<unsigned long long>(retained),
                 static_cast<unsigned long long>(streamedOnly), static_cast<unsigned long long>(dropped),
                 record.outputPath.c_str(), record.summaryPath.c_str());
    std::fflush(stderr);
    passive.reset();
}

} // namespace RE64

#include "trace_writer.hpp"

#include "file_output.hpp"
#include "journal_output.hpp"
#include "profiler_state.hpp"
#include "re64/performance_event_names.hpp"
#include "text_output.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <locale>
#include <string_view>

namespace RE64 {

namespace {

namespace TraceNames = PerformanceEventNames;

constexpr uint64_t kVocabularyRevision = 62;
constexpr uint64_t kPassiveSlotBytes = 200; // a passive ring slot: the event, its sequence and busy flag

// A fixed-size text field up to its terminating NUL (or its whole size without one).
std::string_view fieldText(const char* text, size_t size) {
    return std::string_view(text, strnlen(text, size));
}

// Microseconds with exactly three decimals, from integer division, so no rounding or locale applies.
void appendMicroseconds(std::string& out, uint64_t nanoseconds) {
    ProfilerDetail::appendTraceInteger(out, nanoseconds / 1000);
    const uint64_t fraction = nanoseconds % 1000;
    out += '.';
    out += char('0' + fraction / 100);
    out += char('0' + fraction / 10 % 10);
    out += char('0' + fraction % 10);
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    ProfilerDetail::appendJsonEscape(out, text);
    out += '"';
}

void appendTraceMember(std::string& out, std::string_view key, uint64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    ProfilerDetail::appendTraceInteger(out, value);
}

template <size_t N>
void appendNameArray(std::string& out, const std::array<TraceNames::Name, N>& names, bool open, bool close) {
    for (size_t i = 0; i < N; i++) {
        out += i == 0 && open ? "[" : ",";
        appendQuoted(out, names[i]);
    }
    if (close) {
        out += ']';
    }
}

void appendContextLine(std::string& out, std::string_view key) {
    out += "  \"";
    out += key;
    out += "\":";
}

uint64_t registeredRenderWorkers(const ProfilerState& record) {
    return std::min<uint64_t>(record.renderWorkerCount.load(std::memory_order_acquire), kRenderWorkerEntries);
}

void appendRenderWorkers(std::string& out, const ProfilerState& record) {
    out += '[';
    for (uint64_t i = 0, count = registeredRenderWorkers(record); i < count; i++) {
        const RenderWorkerEntry& entry = record.renderWorkers[i];
        out += i == 0 ? "{\"worker_id\":" : ",{\"worker_id\":";
        ProfilerDetail::appendTraceInteger(out, entry.workerId);
        out += ",\"name\":";
        appendQuoted(out, fieldText(entry.name, sizeof(entry.name)));
        appendTraceMember(out, "logical_queue_id", entry.queueId);
        appendTraceMember(out, "native_queue_id", entry.secondQueueId);
        appendTraceMember(out, "command_list_type", entry.commandListType);
        out += '}';
    }
    out += ']';
}

void appendObserverInvariants(std::string& out, const ProfilerState& record) {
    out += "{\"secondary_graphics_devices\":";
    ProfilerDetail::appendTraceInteger(out, record.secondaryGraphicsDevices.load(std::memory_order_acquire));
    appendTraceMember(out, "gpu_query_commands", record.gpuQueryCommands.load(std::memory_order_acquire));
    appendTraceMember(out, "backend_fence_status_queries",
                      record.backendFenceStatusQueries.load(std::memory_order_acquire));
    appendTraceMember(out, "frame_path_allocations", record.framePathAllocations.load(std::memory_order_acquire));
    out += ",\"host_sampler\":";
    out += record.hostSamplerConfigured.load(std::memory_order_acquire) ? "true" : "false";
    // No external display sampler exists on this platform.
    out += ",\"external_display_sampler\":false,\"control_thread_enabled\":";
    out += record.controlPath.empty() ? "false" : "true";
    out += '}';
}

void appendStorage(std::string& out, const ProfilerState& record) {
    const ProfilerSettings& settings = record.settings;
    const uint64_t ringCapacity = record.passiveRing != nullptr ? record.passiveRing->capacity() : 0;
    out += "{\"maximum_named_threads\":";
    ProfilerDetail::appendTraceInteger(out, settings.maxThreads);
    appendTraceMember(out, "registered_threads", record.nextThreadId.load(std::memory_order_acquire));
    appendTraceMember(out, "maximum_render_workers", kRenderWorkerEntries);
    appendTraceMember(out, "registered_render_workers", registeredRenderWorkers(record));
    appendTraceMember(out, "event_capacity", settings.maxEvents);
    appendTraceMember(out, "allocated_buffers", record.passiveRing != nullptr ? 1 : record.threadBuffers.size());
    appendTraceMember(out, "reserved_bytes", ringCapacity * kPassiveSlotBytes);
    appendTraceMember(out, "event_bytes",
                      record.passiveRing != nullptr && settings.maxEvents != 0
                          ? ringCapacity * kPassiveSlotBytes / settings.maxEvents
                          : kEventBytes);
    out += ",\"reserved_bytes_scope\":\"PASSIVE_RING_ONLY_NOT_TOTAL_PROCESS_MEMORY\"}";
}

std::string sharedContextText(const ProfilerState& record) {
    std::string out;
    out.reserve(16384);
    appendContextLine(out, "re64_event_vocabulary_revision");
    ProfilerDetail::appendTraceInteger(out, kVocabularyRevision);
    out += ",\n";
    appendContextLine(out, "gpu_sample_interval");
    ProfilerDetail::appendTraceInteger(out, record.settings.gpuInstrumentation ? record.settings.gpuFrameSampleInterval : 0);
    out += ",\n";
    appendContextLine(out, "render_workers");
    appendRenderWorkers(out, record);
    out += ",\n";
    appendContextLine(out, "render_worker_metadata_dropped");
    ProfilerDetail::appendTraceInteger(out, record.renderWorkerOverflow.load(std::memory_order_acquire));
    out += ",\n";
    appendContextLine(out, "observer_invariants");
    appendObserverInvariants(out, record);
    out += ",\n";
    appendContextLine(out, "storage");
    appendStorage(out, record);
    out += ",\n";
    appendContextLine(out, "sampled_frame_counters");
    appendNameArray(out, TraceNames::SampledRendererFrameCounters, true, false);
    appendNameArray(out, TraceNames::SampledRendererPairExtentCounters, false, true);
    out += ",\n";
    appendContextLine(out, "sampled_gpu_stage_counters");
    appendNameArray(out, TraceNames::SampledRendererGPUStageCounters, true, true);
    out += ",\n";
    appendContextLine(out, "interpolation_batch_counters");
    appendNameArray(out, TraceNames::WorkloadInterpolationBatchCounters, true, true);
    out += ",\n";
    return out;
}

const char* traceCaptureMode(const ProfilerState& record) {
    if (record.passiveRing == nullptr) {
        return "detailed";
    }
    return record.settings.gpuInstrumentation ? "sparse_gpu" : "passive";
}

void appendThreadNameRecord(std::string& out, uint64_t tid, std::string_view name) {
    out += "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":";
    ProfilerDetail::appendTraceInteger(out, tid);
    out += ",\"args\":{\"name\":";
    appendQuoted(out, name);
    out += "}}";
}

// Entry t - 1 of the thread-name table; empty when thread t never named itself.
std::string_view tracedThreadName(const ProfilerState& record, uint64_t tid) {
    if (tid == 0 || tid > kThreadNameEntries || record.threadNameSet[tid - 1].load(std::memory_order_acquire) == 0) {
        return {};
    }
    return fieldText(record.threadNames[tid - 1], kEventNameBytes);
}

std::string traceOpening(const ProfilerState& record) {
    std::string out = "{\n  \"schema\": \"z64ezoveriz-trace-v1\",\n  \"clock\": \"steady_clock_nanoseconds\",\n"
                      "  \"capture_mode\":\"";
    out += traceCaptureMode(record);
    out += "\",\n  \"gpu_clock_alignment\": \"fence_completion_estimate\",\n";
    out += sharedContextText(record);
    out += "  \"traceEvents\": [\n";
    const uint64_t threads = std::min<uint64_t>(record.settings.maxThreads, record.nextThreadId.load(std::memory_order_acquire));
    for (uint64_t tid = 1; tid <= threads; tid++) {
        appendThreadNameRecord(out, tid, tracedThreadName(record, tid));
        out += ",\n";
    }
    out += "    ";
    appendThreadNameRecord(out, kGpuTraceThreadId, "RE64 GPU samples");
    return out;
}

// budgetMs as a stream's default floating-point output writes it (six significant digits), whatever
// the locale.
void appendBudget(std::string& out, double budgetMs) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), budgetMs, std::chars_format::general, 6);
    out.append(text, error == std::errc() ? end : text);
}

std::string traceClosing(const ProfilerState& record, ThreadBufferList buffers) {
    std::string out = "\n  ],\n  \"metadata\": {";
    for (const auto& [key, value] : record.metadata) {
        out += "\n    ";
        appendQuoted(out, key);
        out += ": ";
        appendQuoted(out, value);
        out += ',';
    }
    out += "\n    \"budget_ms\": ";
    appendBudget(out, record.settings.budgetMs);
    const auto member = [&out](const char* key, uint64_t value) {
        out += ",\n    \"";
        out += key;
        out += "\": ";
        ProfilerDetail::appendTraceInteger(out, value);
    };
    member("recorded_events", recordedEventCount(buffers));
    member("retained_events", retainedEventCount(buffers));
    member("streamed_only_events", streamedOnlyEventCount(buffers));
    member("dropped_events", droppedEventCount(record, buffers));
    out += "\n  }\n}\n";
    return out;
}

void writeText(std::ostream& out, const std::string& text) {
    out.write(text.data(), std::streamsize(text.size()));
}

} // namespace

namespace ProfilerDetail {

void appendTraceEvent(std::string& line, const Event& event) {
    line += "    {\"name\":";
    appendQuoted(line, fieldText(event.name, kEventNameBytes));
    line += ",\"cat\":\"";
    line += categoryName(event.category);
    line += "\",\"pid\":1,\"tid\":";
    appendTraceInteger(line, event.gpuClock != 0 ? kGpuTraceThreadId : event.producerThreadId);
    line += ",\"ts\":";
    appendMicroseconds(line, event.timestampNs);
    switch (static_cast<EventKind>(event.kind)) {
    case EventKind::Duration:
        line += ",\"ph\":\"X\",\"dur\":";
        appendMicroseconds(line, event.durationNs);
        break;
    case EventKind::Instant: line += ",\"ph\":\"i\",\"s\":\"t\""; break;
    case EventKind::Counter: line += ",\"ph\":\"C\""; break;
    default: break;
    }
    line += ",\"args\":{\"correlation_id\":";
    appendTraceInteger(line, event.correlationId);
    appendTraceMember(line, "argument0", event.argument0);
    appendTraceMember(line, "argument1", event.argument1);
    appendTraceMember(line, "os_thread_id", event.osThreadId);
    appendTraceMember(line, "producer_thread_id", event.producerThreadId);
    appendTraceMember(line, "producer_sequence", event.producerSequence);
    appendTraceMember(line, "timestamp_ns", event.timestampNs);
    appendTraceMember(line, "duration_ns", event.durationNs);
    line += event.threadScope != 0 ? ",\"thread_scope\":true" : ",\"thread_scope\":false";
    if (event.kind == static_cast<uint8_t>(EventKind::Counter)) {
        line += ",\"value\":";
        appendJournalValue(line, event.value);
    }
    if (event.threadCpuMeasured != 0) {
        appendTraceMember(line, "thread_cpu_duration_ns", event.threadCpuDurationNs);
    }
    if (event.gpuClock != 0) {
        appendTraceMember(line, "raw_gpu_start_ns", event.gpuStartNs);
        appendTraceMember(line, "raw_gpu_end_ns", event.gpuEndNs);
        line += ",\"alignment\":\"fence_completion_estimate\"";
    }
    line += "}}";
}

} // namespace ProfilerDetail

std::ostream& writeSharedContext(std::ostream& out, const ProfilerState& record) {
    writeText(out, sharedContextText(record));
    return out;
}

bool writeTrace(const ProfilerState& record, ThreadBufferList buffers, const std::filesystem::path& path,
                ProfilerDetail::ContentDigest& digest) {
    ProfilerDetail::ensureParentDirectory(path);
    ProfilerDetail::FileOutput file(path);
    if (!file.opened()) {
        return false;
    }
    ProfilerDetail::HashingOutput<ProfilerDetail::NativeSha256> hashing(&file);
    std::ostream out(&hashing);
    // Everything is formatted by hand; the classic locale only guards against a stray formatted write.
    out.imbue(std::locale::classic());
    writeText(out, traceOpening(record));
    const bool omitDraws = traceOmitsDrawEvents(record);
    std::string line;
    line.reserve(1024);
    for (const ThreadBuffer* buffer : buffers) {
        forEachRetainedEvent(*buffer, [&](const Event& event) {
            if (omitDraws && isDrawEvent(event)) {
                return;
            }
            line.assign(",\n");
            ProfilerDetail::appendTraceEvent(line, event);
            writeText(out, line);
        });
    }
    writeText(out, traceClosing(record, buffers));
    out.flush();
    const bool streamGood = out.good();
    const bool closed = file.close();
    digest = hashing.digest(streamGood && closed);
    return digest.written;
}

} // namespace RE64

#include "journal_output.hpp"

#include "profiler_state.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace RE64 {

RecordLimitedOutput::RecordLimitedOutput(std::streambuf* target, uint64_t budget) : target_(target), remaining_(budget) {
    record_.reserve(2048);
}

bool RecordLimitedOutput::passRecord() {
    const auto size = std::streamsize(record_.size());
    if (target_->sputn(record_.data(), size) < size) {
        return false;
    }
    remaining_ -= record_.size();
    record_.clear();
    return true;
}

RecordLimitedOutput::int_type RecordLimitedOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return 0;
    }
    if (record_.size() >= kMaxRecordBytes || record_.size() >= remaining_) {
        return traits_type::eof();
    }
    const char byte = traits_type::to_char_type(c);
    record_ += byte;
    if (byte == '\n' && !passRecord()) {
        return traits_type::eof();
    }
    return c;
}

std::streamsize RecordLimitedOutput::xsputn(const char* bytes, std::streamsize count) {
    const std::string_view input(bytes, size_t(count));
    size_t accepted = 0;
    while (accepted < input.size()) {
        const size_t lineBreak = input.find('\n', accepted);
        const size_t end = lineBreak == std::string_view::npos ? input.size() : lineBreak + 1;
        const std::string_view piece = input.substr(accepted, end - accepted);
        if (remaining_ < record_.size() || piece.size() > remaining_ - record_.size() ||
            piece.size() > kMaxRecordBytes - record_.size()) {
            break;
        }
        record_.append(piece);
        accepted += piece.size();
        if (piece.back() == '\n' && !passRecord()) {
            accepted--;
            break;
        }
    }
    return std::streamsize(accepted);
}

int RecordLimitedOutput::sync() {
    return target_->pubsync();
}

namespace ProfilerDetail {

void appendJournalValue(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 17);
    out.append(digits, error == std::errc() ? end : digits);
}

} // namespace ProfilerDetail

namespace {

void appendKey(std::string& line, std::string_view key) {
    line += ",\"";
    line += key;
    line += "\":";
}

void appendInteger(std::string& line, std::string_view key, uint64_t value) {
    appendKey(line, key);
    ProfilerDetail::appendTraceInteger(line, value);
}

void appendString(std::string& line, std::string_view key, std::string_view value) {
    appendKey(line, key);
    line += '"';
    ProfilerDetail::appendJsonEscape(line, value);
    line += '"';
}

void appendFlag(std::string& line, std::string_view key, uint8_t flag) {
    appendKey(line, key);
    line += flag != 0 ? "true" : "false";
}

std::string_view threadName(const ProfilerState& record, uint32_t id) {
    if (id == 0 || id > record.settings.maxThreads || id > kThreadNameEntries ||
        record.threadNameSet[id - 1].load(std::memory_order_acquire) == 0) {
        return {};
    }
    return record.threadNames[id - 1];
}

} // namespace

std::ostream& writeJournalEvent(std::ostream& out, const ProfilerState& record, const Event& event) {
    thread_local std::string line;
    line.clear();
    line.reserve(2048);
    line += "{\"record\":\"event\"";
    appendString(line, "name", eventName(event));
    appendString(line, "category", categoryName(event.category));
    appendInteger(line, "kind", event.kind);
    appendInteger(line, "timestamp_ns", event.timestampNs);
    appendInteger(line, "duration_ns", event.durationNs);
    appendInteger(line, "thread_cpu_duration_ns", event.threadCpuDurationNs);
    appendInteger(line, "correlation_id", event.correlationId);
    appendInteger(line, "argument0", event.argument0);
    appendInteger(line, "argument1", event.argument1);
    appendInteger(line, "producer_sequence", event.producerSequence);
    appendInteger(line, "producer_thread_id", event.producerThreadId);
    appendInteger(line, "gpu_start_ns", event.gpuStartNs);
    appendInteger(line, "gpu_end_ns", event.gpuEndNs);
    appendKey(line, "value");
    ProfilerDetail::appendJournalValue(line, event.value);
    appendInteger(line, "thread_id", event.producerThreadId);
    appendInteger(line, "os_thread_id", event.osThreadId);
    appendString(line, "thread_name", threadName(record, event.producerThreadId));
    appendFlag(line, "gpu_clock", event.gpuClock);
    appendFlag(line, "thread_cpu_measured", event.threadCpuMeasured);
    appendFlag(line, "thread_scope", event.threadScope);
    line += "}\n";
    return out.write(line.data(), std::streamsize(line.size()));
}

} // namespace RE64

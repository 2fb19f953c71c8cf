#include "rhi/vulkan_submission_trace.hpp"

#include <chrono>
#include <cstdlib>

namespace rhi {

SubmissionPhaseTrace vulkanSubmissionPhaseTrace;

bool profileIntervalValid(const char* text) { return profileIntervalValue(text) != 0; }

bool parseDecimal(const char* text, uint64_t& value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    uint64_t parsed = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        if (parsed > (UINT64_MAX - digit) / 10) {
            return false;
        }
        parsed = parsed * 10 + digit;
    }
    value = parsed;
    return true;
}

uint64_t profileIntervalValue(const char* text) {
    uint64_t value = 0;
    return parseDecimal(text, value) && value >= 30 && value <= 1000000 ? value : 0;
}

bool re64ProfileIntervalInstrumentationEnabled() {
    static const bool enabled = profileIntervalValid(std::getenv("RE64_PROFILE_INTERVAL"));
    return enabled;
}

bool vulkanSubmissionPhaseEnabled() {
    static const bool enabled = std::getenv("DWG_VULKAN_SUBMIT_PHASE_TRACE") != nullptr;
    return enabled;
}

uint64_t steadyNanoseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void recordSubmissionPhase(SubmissionPhaseRecord record) {
    record.ordinal = vulkanSubmissionPhaseTrace.counter.fetch_add(1, std::memory_order_relaxed);
    vulkanSubmissionPhaseTrace.ring[record.ordinal & (SubmissionPhaseTrace::Capacity - 1)] = record;
}

void dumpSubmissionPhaseTrace(std::FILE* out) {
    const uint64_t total = vulkanSubmissionPhaseTrace.counter.load(std::memory_order_acquire);
    const bool overflow = total > SubmissionPhaseTrace::Capacity;
    const uint64_t retained = overflow ? SubmissionPhaseTrace::Capacity : total;
    std::fprintf(out, "DWG_VULKAN_SUBMIT_PHASE_BEGIN total=%llu retained=%llu overflow=%u\n",
                 static_cast<unsigned long long>(total), static_cast<unsigned long long>(retained), overflow ? 1u : 0u);
    for (uint64_t ordinal = total - retained; ordinal < total; ordinal++) {
        const SubmissionPhaseRecord& r = vulkanSubmissionPhaseTrace.ring[ordinal & (SubmissionPhaseTrace::Capacity - 1)];
        std::fprintf(out,
                     "DWG_VULKAN_SUBMIT_PHASE_RECORD ordinal=%llu timestamp_ns=%llu sequence=%llu family=%u queue=%u "
                     "type=%u command_lists=%u waits=%u signals=%u fence=%u\n",
                     static_cast<unsigned long long>(r.ordinal), static_cast<unsigned long long>(r.timestamp),
                     static_cast<unsigned long long>(r.sequence), r.family, r.queue, r.type, r.commandLists, r.waits,
                     r.signals, r.fence);
    }
    std::fprintf(out, "DWG_VULKAN_SUBMIT_PHASE_END\n");
    std::fflush(out);
}

} // namespace rhi

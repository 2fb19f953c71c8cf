#include "re64/frame/geometry_records.hpp"

#include "re64/performance_profiler.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace RE64 {

GeometryRecords::GeometryRecords(uint64_t workloadId, uint64_t outputNumber, uint64_t group, bool gpu)
    : workloadId_(workloadId), outputNumber_(outputNumber), group_(group), gpu_(gpu) {}

int32_t GeometryRecords::kindOf(const char* name) {
    // A plain scan: up to ten calls per vertex, and no allocation.
    for (size_t kind = 0; kind < GeometryRecordNames.size(); kind++) {
        if (std::strcmp(name, GeometryRecordNames[kind]) == 0) {
            return int32_t(kind);
        }
    }
    return -1;
}

std::string GeometryRecords::suffix(bool gpu, uint64_t workloadId, uint64_t outputNumber) {
    return std::string(".geometry-") + (gpu ? "gpu-" : "cpu-") + std::to_string(workloadId) + "-" +
           std::to_string(outputNumber) + ".bin";
}

void GeometryRecords::reserve(uint64_t count) {
    if (overflow_) {
        return;
    }
    try {
        records_.reserve(size_t(std::min(count, MaxRecords)));
    } catch (const std::bad_alloc&) {
        overflow_ = true;
    } catch (const std::length_error&) {
        overflow_ = true;
    }
}

bool GeometryRecords::grow() {
    const uint64_t count = records_.size();
    const uint64_t target = std::max<uint64_t>(64, std::min<uint64_t>(2 * count, MaxRecords));
    try {
        records_.reserve(size_t(target));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

void GeometryRecords::recordEvent(const char* name, uint64_t key, uint64_t value) const {
    if (group_ != 0) {
        PerformanceProfiler::recordAttachmentInstant(group_, name, workloadId_, key, value);
    } else {
        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Counter, name, workloadId_, key, value);
    }
}

void GeometryRecords::event(const char* name, uint64_t key, uint64_t value) {
    const int32_t kind = kindOf(name);
    if (kind < 0) {
        recordEvent(name, key, value);
        return;
    }
    if (overflow_) {
        return;
    }
    if (records_.size() >= MaxRecords) {
        overflow_ = true;
        return;
    }
    if (records_.size() == records_.capacity() && !grow()) {
        overflow_ = true;
        return;
    }
    records_.push_back({uint32_t(kind), 0, key, value});
}

bool GeometryRecords::finish() {
    if (overflow_) {
        // A partial file would read as a complete one: none is written.
        recordEvent("Geometry.Rejected", outputNumber_, records_.size());
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(HeaderBytes + sizeof(Record) * records_.size());
    } catch (const std::bad_alloc&) {
        recordEvent("Geometry.Aborted", outputNumber_, gpu_ ? 2 : 1);
        return false;
    }
    static constexpr char Magic[8] = {'N', '6', '4', 'G', 'E', 'O', '1', '\0'};
    const uint64_t count = records_.size();
    std::memcpy(bytes.data(), Magic, 8);
    std::memcpy(bytes.data() + 8, &workloadId_, 8);
    std::memcpy(bytes.data() + 16, &outputNumber_, 8);
    std::memcpy(bytes.data() + 24, &count, 8);
    if (count != 0) {
        std::memcpy(bytes.data() + HeaderBytes, records_.data(), sizeof(Record) * count);
    }
    const std::string name = suffix(gpu_, workloadId_, outputNumber_);
    const char* completion = gpu_ ? "Geometry.BinaryGPU" : "Geometry.BinaryCPU";
    const bool accepted = PerformanceProfiler::writeOwnedAttachment(name, std::move(bytes),
                                                                    PerformanceAttachmentChecksum::Crc32, completion,
                                                                    workloadId_, outputNumber_, 0, "Geometry.Aborted",
                                                                    group_);
    if (!accepted) {
        recordEvent("Geometry.Aborted", outputNumber_, gpu_ ? 2 : 1);
    }
    return accepted;
}

} // namespace RE64

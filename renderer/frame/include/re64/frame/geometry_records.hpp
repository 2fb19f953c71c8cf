#pragma once

// The geometry profiler's record file of one capture: fixed 24-byte little-endian records of 27 kinds,
// written after a 32-byte header ("N64GEO1", NUL, workload id, output number, record count) and handed
// to the profiler's attachment writer. A name that is not a record kind becomes a profiler event of the
// capture instead, so material and progress events travel through the same call.

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace RE64 {

// The record kinds in file order: the kind is the position in this table.
inline constexpr std::array<const char*, 27> GeometryRecordNames = {
    "Geometry.VertexOwner",   "Geometry.SourceXY",       "Geometry.SourceZW",
    "Geometry.NativeXY",      "Geometry.NativeZW",       "Geometry.RebuiltXY",
    "Geometry.RebuiltZW",     "Geometry.RenderXY",       "Geometry.RenderZW",
    "Geometry.VertexState",   "Geometry.IndexPair",      "Geometry.InvalidModify",
    "Geometry.RepeatedModify", "Geometry.InvalidVertex", "Geometry.SourceAddressUnavailable",
    "Geometry.DrawRange",     "Geometry.DrawMode",       "Geometry.DrawOwner",
    "Geometry.DrawIdentity",  "Geometry.DrawAlpha",      "Geometry.DrawAlphaCompare",
    "Geometry.DrawCombiner",  "Geometry.GPUXY",          "Geometry.GPUZW",
    "Geometry.InvalidGPU",    "Geometry.GPUHomogeneousXY", "Geometry.GPUHomogeneousZW",
};

class GeometryRecords {
public:
    // Stored and written byte for byte (the host is little-endian).
    struct Record {
        uint32_t kind = 0;
        uint32_t reserved = 0;
        uint64_t key = 0;
        uint64_t value = 0;
    };
    static_assert(sizeof(Record) == 24);
    static_assert(std::endian::native == std::endian::little);

    // The most records whose bytes fit in 16 MiB.
    static constexpr uint64_t MaxRecords = 699'050;
    static constexpr uint64_t HeaderBytes = 32;

    // `group` is the capture's attachment group, or 0; `gpu` picks the GPU file's name.
    GeometryRecords(uint64_t workloadId, uint64_t outputNumber, uint64_t group, bool gpu);

    // Room for `count` records (at most the ceiling) up front; a failed allocation sets overflow.
    void reserve(uint64_t count);
    // A record when `name` is a record kind, else a profiler event of the capture. Never throws.
    void event(const char* name, uint64_t key, uint64_t value);
    // Hands the file to the attachment writer; false (and no file) after an overflow or a refusal.
    bool finish();

    const std::vector<Record>& records() const { return records_; }
    bool overflow() const { return overflow_; }
    uint64_t workloadId() const { return workloadId_; }
    uint64_t outputNumber() const { return outputNumber_; }
    uint64_t group() const { return group_; }
    bool gpu() const { return gpu_; }

    // The kind of `name`, or -1 when it is not a record kind.
    static int32_t kindOf(const char* name);
    // The file name's suffix: ".geometry-cpu-640-1288.bin" for the CPU file of workload 640, output 1288.
    static std::string suffix(bool gpu, uint64_t workloadId, uint64_t outputNumber);

private:
    // The event of a name that is not a record kind, through the capture's group when it has one.
    void recordEvent(const char* name, uint64_t key, uint64_t value) const;
    bool grow();

    std::vector<Record> records_;
    uint64_t workloadId_;
    uint64_t outputNumber_;
    uint64_t group_;
    bool gpu_;
    bool overflow_ = false;
};

} // namespace RE64

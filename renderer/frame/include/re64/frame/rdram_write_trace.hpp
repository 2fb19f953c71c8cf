#pragma once

// The optional diagnostic of rendering to RAM: each copy of a rendered image back into RDRAM is
// checked against a tracking table the game keeps at fixed RDRAM locations, and copies that touch
// or change it are reported on a stream. It is on when DWG_RDRAM_WRITE_TRACE is set (to anything),
// read once per process; at most RecordLimit records are considered. A table that fails its checks
// leaves the copy untraced, and nothing outside RDRAM is read.
//
// Graphics thread only: one trace serves the frame states of that thread.

#include <cstdint>
#include <cstdio>
#include <vector>

namespace RE64 {

struct Framebuffer;
struct FramebufferPair;

class RDRAMWriteTrace {
public:
    static constexpr uint32_t RecordLimit = 256;
    // RDRAM bytes of the table's address and entry count, and of the words the extent line reports.
    static constexpr uint32_t TableAddressWord = 0xFEAA0;
    static constexpr uint32_t TableCountWord = 0xFEAAC;
    static constexpr uint32_t ModeByte = 0xFEAAB;
    static constexpr uint32_t PointerWords = 0xFEAB0;
    static constexpr uint32_t ModePointerTable = 0xA392C;
    static constexpr uint32_t EntryBytes = 32;

    // The process's trace, from the environment.
    static RDRAMWriteTrace& process();

    RDRAMWriteTrace(bool enabled, std::FILE* out) : enabled(enabled), out(out) {}

    // What a copy is about, for the lines.
    struct Copy {
        uint64_t workloadId = 0;
        uint32_t pairIndex = 0;
        const FramebufferPair* pair = nullptr;
        const char* kind = "";
        uint32_t width = 0;
        uint32_t rowStart = 0;
        uint32_t rowEnd = 0;
    };

    // Runs `copy` (which writes the framebuffer's rows into RDRAM), traced when the trace is on, has
    // records left and the table passes its checks. rdram holds rdramSize bytes.
    template <typename CopyFunction>
    void run(const uint8_t* rdram, uint64_t rdramSize, const Framebuffer& framebuffer, const Copy& copy,
             CopyFunction&& doCopy) {
        if (!begin(rdram, rdramSize)) {
            doCopy();
            return;
        }
        doCopy();
        end(rdram, rdramSize, framebuffer, copy);
    }

    uint32_t recordCount() const { return records; }

private:
    // Checks the table and keeps a copy of it; false: untraced.
    bool begin(const uint8_t* rdram, uint64_t rdramSize);
    void end(const uint8_t* rdram, uint64_t rdramSize, const Framebuffer& framebuffer, const Copy& copy);
    void printExtent(const uint8_t* rdram, uint64_t rdramSize, const Copy& copy);

    bool enabled = false;
    std::FILE* out = nullptr;
    uint32_t records = 0;
    bool extentCaptured = false;
    // The table of the copy being traced.
    uint32_t tableAddress = 0;
    uint32_t tableCount = 0;
    std::vector<uint32_t> tableBefore;
};

} // namespace RE64

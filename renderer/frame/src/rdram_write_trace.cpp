#include "re64/frame/rdram_write_trace.hpp"

#include "re64/gpu/framebuffer.hpp"
#include "re64/frame/framebuffer_pair.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace RE64 {

namespace {

constexpr uint32_t CachedSegment = 0x80000000u;
constexpr uint32_t SegmentMask = 0xC0000000u;
constexpr uint32_t PhysicalMask = 0x1FFFFFFFu;
constexpr uint64_t ConsoleRDRAM = 0x800000;
constexpr uint32_t MinTableCount = 2;
constexpr uint32_t MaxTableCount = 158;
constexpr uint32_t ExtentDrawLines = 64;
constexpr uint32_t ExtentCommands = 128;
constexpr uint32_t CommandWindow = 0x400;
constexpr uint8_t EndDisplayListOpcode = 0xB8;
// Once this many records are out, only copies that touch or change the table are reported.
constexpr uint32_t QuietAfterRecords = 15;

// RDRAM keeps native 32-bit words: aligned words are single host reads, bytes flip the low bits.
// Reads outside the image give 0; the callers check their spans first.
uint32_t word(const uint8_t* rdram, uint64_t size, uint64_t address) {
    if (address + 4 > size) {
        return 0;
    }
    uint32_t value;
    std::memcpy(&value, rdram + address, 4);
    return value;
}

uint8_t byte(const uint8_t* rdram, uint64_t size, uint64_t address) {
    return (address ^ 3) < size ? rdram[address ^ 3] : 0;
}

} // namespace

RDRAMWriteTrace& RDRAMWriteTrace::process() {
    static RDRAMWriteTrace trace(std::getenv("DWG_RDRAM_WRITE_TRACE") != nullptr, stderr);
    return trace;
}

bool RDRAMWriteTrace::begin(const uint8_t* rdram, uint64_t rdramSize) {
    if (!enabled || records >= RecordLimit || rdram == nullptr) {
        return false;
    }
    const uint64_t limit = std::min(rdramSize, ConsoleRDRAM);
    if (uint64_t(TableCountWord) + 4 > limit) {
        return false;
    }
    tableAddress = word(rdram, limit, TableAddressWord);
    tableCount = word(rdram, limit, TableCountWord);
    if (tableCount < MinTableCount || tableCount > MaxTableCount || (tableAddress & SegmentMask) != CachedSegment) {
        return false;
    }
    const uint64_t physical = tableAddress & PhysicalMask;
    if (physical + uint64_t(tableCount) * EntryBytes > limit) {
        return false;
    }
    tableBefore.resize(tableCount * EntryBytes / 4);
    std::memcpy(tableBefore.data(), rdram + physical, tableCount * EntryBytes);
    return true;
}

void RDRAMWriteTrace::printExtent(const uint8_t* rdram, uint64_t rdramSize, const Copy& copy) {
    const FramebufferPair& pair = *copy.pair;
    const uint8_t mode = byte(rdram, rdramSize, ModeByte);
    const uint64_t modeEntry = uint64_t(ModePointerTable) + 8ull * mode;
    std::fprintf(out,
                 "DWG_A14_EXTENT workload=%lu pair=%u dl=0x%08X mode=%u native_size=%u,%u "
                 "pointers=%08X,%08X,%08X,%08X draw=%d,%d,%d,%d scissor=%d,%d,%d,%d projections=%u\n",
                 static_cast<unsigned long>(copy.workloadId), copy.pairIndex, pair.displayListAddress, mode,
                 word(rdram, rdramSize, modeEntry), word(rdram, rdramSize, modeEntry + 4),
                 word(rdram, rdramSize, PointerWords), word(rdram, rdramSize, PointerWords + 4),
                 word(rdram, rdramSize, PointerWords + 8), word(rdram, rdramSize, PointerWords + 12),
                 pair.drawColorRect.ulx, pair.drawColorRect.uly, pair.drawColorRect.lrx, pair.drawColorRect.lry,
                 pair.scissorRect.ulx, pair.scissorRect.uly, pair.scissorRect.lrx, pair.scissorRect.lry,
                 pair.projectionCount);

    uint32_t call = 0;
    for (uint32_t p = 0; p < pair.projectionCount && call < ExtentDrawLines; ++p) {
        const Projection& projection = pair.projections[p];
        for (uint32_t c = 0; c < projection.gameCallCount && call < ExtentDrawLines; ++c, ++call) {
            const DrawCall& d = projection.gameCalls[c].callDesc;
            std::fprintf(out,
                         "DWG_A14_DRAW call=%u projection=%u triangles=%u rect=%d,%d,%d,%d "
                         "scissor=%d,%d,%d,%d other=%08X,%08X\n",
                         call, p, d.triangleCount, d.rect.ulx, d.rect.uly, d.rect.lrx, d.rect.lry, d.scissorRect.ulx,
                         d.scissorRect.uly, d.scissorRect.lrx, d.scissorRect.lry, d.otherMode.H, d.otherMode.L);
        }
    }

    const uint64_t list = pair.displayListAddress & PhysicalMask;
    if ((pair.displayListAddress & 7) == 0 && list + CommandWindow <= std::min(rdramSize, ConsoleRDRAM)) {
        for (uint32_t i = 0; i < ExtentCommands; ++i) {
            const uint64_t address = list + 8ull * i;
            const uint32_t w0 = word(rdram, rdramSize, address);
            const uint32_t w1 = word(rdram, rdramSize, address + 4);
            std::fprintf(out, "DWG_A14_COMMAND address=%08X w0=%08X w1=%08X\n", uint32_t(address), w0, w1);
            if ((w0 >> 24) == EndDisplayListOpcode) {
                break;
            }
        }
    }
}

void RDRAMWriteTrace::end(const uint8_t* rdram, uint64_t rdramSize, const Framebuffer& framebuffer,
                          const Copy& copy) {
    const uint64_t rowBytes = framebuffer.imageRowBytes(copy.width);
    const uint64_t copyStart = framebuffer.addressStart + rowBytes * copy.rowStart;
    const uint64_t copyEnd = framebuffer.addressStart + rowBytes * copy.rowEnd;
    const uint64_t tableStart = tableAddress & PhysicalMask;
    const uint64_t tableEnd = tableStart + uint64_t(tableCount) * EntryBytes;
    const bool overlaps = !(copyStart >= tableEnd || tableStart >= copyEnd);

    if (overlaps && !extentCaptured && copy.pair != nullptr) {
        extentCaptured = true;
        printExtent(rdram, rdramSize, copy);
    }

    uint32_t changed = 0;
    uint32_t first = 0xFFFFFFFFu;
    uint32_t before = 0;
    uint32_t after = 0;
    for (uint32_t i = 0; i < tableBefore.size(); ++i) {
        const uint32_t now = word(rdram, rdramSize, tableStart + 4ull * i);
        if (now != tableBefore[i]) {
            if (changed == 0) {
                first = i;
                before = tableBefore[i];
                after = now;
            }
            ++changed;
        }
    }
    if (changed == 0 && !overlaps && records > QuietAfterRecords) {
        return;
    }
    std::fprintf(out,
                 "DWG_A7_RDRAM_COPY workload=%lu pair=%u kind=%s fb=0x%08X siz=%u width=%u rows=%u,%u "
                 "range=0x%08lX,0x%08lX table=0x%08X count=%u overlaps=%u changed_words=%u first_word=%u "
                 "before=0x%08X after=0x%08X\n",
                 static_cast<unsigned long>(copy.workloadId), copy.pairIndex, copy.kind, framebuffer.addressStart,
                 unsigned(framebuffer.siz), copy.width, copy.rowStart, copy.rowEnd,
                 static_cast<unsigned long>(copyStart), static_cast<unsigned long>(copyEnd), tableAddress, tableCount,
                 overlaps ? 1u : 0u, changed, first, before, after);
    std::fflush(out);
    ++records;
}

} // namespace RE64

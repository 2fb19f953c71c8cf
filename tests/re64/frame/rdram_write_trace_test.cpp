// The RDRAM write trace of rendering to RAM: a synthetic tracking table planted in an RDRAM image,
// copies that write over it or beside it, and the lines the trace prints, read back from a file.
#include "re64/gpu/framebuffer.hpp"
#include "re64/frame/framebuffer_pair.hpp"
#include "re64/frame/rdram_write_trace.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rdram_write_trace_test {

using RE64::RDRAMWriteTrace;

constexpr uint32_t TableAddress = 0x100000;
constexpr uint32_t ImageBytes = 0x800000;

struct TraceRig {
    TraceRig() : rdram(ImageBytes, 0), out(std::tmpfile()) {
        framebuffer.addressStart = TableAddress;
        framebuffer.siz = 2;
        framebuffer.width = 16;
        planTable(0x80000000u | TableAddress, 4);
        word(RDRAMWriteTrace::ModeByte & ~3u) = 0x00000002; // mode byte (console byte 0xFEAAB) 2
        word(RDRAMWriteTrace::ModePointerTable + 16) = 0x11111111;
        word(RDRAMWriteTrace::ModePointerTable + 20) = 0x22222222;
        for (uint32_t i = 0; i < 4; ++i) {
            word(RDRAMWriteTrace::PointerWords + 4 * i) = 0xA0 + i;
        }
        // Two display-list commands at 0x200000, the second ends the list.
        word(0x200000) = 0x01020304;
        word(0x200004) = 0x05060708;
        word(0x200008) = 0xB8000000;
        word(0x20000C) = 0;
        word(0x200010) = 0xDEADBEEF;
        pair.displayListAddress = 0x80200000u;
        pair.drawColorRect = RE64::FixedRect(0, 0, 64, 8);
        pair.scissorRect = RE64::FixedRect(0, 0, 1280, 960);
        pair.changeProjection(0, RE64::Projection::Type::Rectangle);
        RE64::GameCall call;
        call.callDesc.triangleCount = 2;
        call.callDesc.rect = RE64::FixedRect(4, 4, 8, 8);
        call.callDesc.scissorRect = RE64::FixedRect(0, 0, 640, 480);
        call.callDesc.otherMode.H = 0x00300000;
        call.callDesc.otherMode.L = 0x0F0A4000;
        pair.addGameCall(call);
    }
    ~TraceRig() { std::fclose(out); }

    uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(rdram.data() + address); }
    void planTable(uint32_t address, uint32_t count) {
        word(RDRAMWriteTrace::TableAddressWord) = address;
        word(RDRAMWriteTrace::TableCountWord) = count;
    }
    // Runs one copy of rows [first, end) that writes `value` into every word it covers.
    bool copy(RDRAMWriteTrace& trace, uint32_t first, uint32_t end, uint32_t value, uint64_t size = ImageBytes) {
        bool ran = false;
        RDRAMWriteTrace::Copy c;
        c.workloadId = 7;
        c.pairIndex = 1;
        c.pair = &pair;
        c.kind = "color";
        c.width = framebuffer.width;
        c.rowStart = first;
        c.rowEnd = end;
        trace.run(rdram.data(), size, framebuffer, c, [&] {
            ran = true;
            for (uint32_t a = TableAddress + 32 * first; a < TableAddress + 32 * end; a += 4) {
                word(a) = value;
            }
        });
        return ran;
    }
    std::vector<std::string> lines() {
        std::fflush(out);
        std::rewind(out);
        std::vector<std::string> result;
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), out) != nullptr) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
            }
            result.push_back(line);
        }
        return result;
    }

    std::vector<uint8_t> rdram;
    std::FILE* out;
    RE64::Framebuffer framebuffer;
    RE64::FramebufferPair pair;
};

TEST(RDRAMWriteTrace, OffOnlyCopies) {
    TraceRig rig;
    RDRAMWriteTrace trace(false, rig.out);
    EXPECT_TRUE(rig.copy(trace, 0, 2, 0x55));
    EXPECT_EQ(rig.word(TableAddress), 0x55u);
    EXPECT_TRUE(rig.lines().empty());
}

TEST(RDRAMWriteTrace, AnOverlappingCopyPrintsTheExtentOnceAndEveryRecord) {
    TraceRig rig;
    RDRAMWriteTrace trace(true, rig.out);
    ASSERT_TRUE(rig.copy(trace, 1, 2, 0x55)); // 16 pixels x 2 bytes: one table entry per row
    ASSERT_TRUE(rig.copy(trace, 8, 9, 0x66)); // past the table: reported, nothing changed
    const std::vector<std::string> expected = {
        "DWG_A14_EXTENT workload=7 pair=1 dl=0x80200000 mode=2 native_size=286331153,572662306 "
        "pointers=000000A0,000000A1,000000A2,000000A3 draw=0,0,64,8 scissor=0,0,1280,960 projections=1",
        "DWG_A14_DRAW call=0 projection=0 triangles=2 rect=4,4,8,8 scissor=0,0,640,480 other=00300000,0F0A4000",
        "DWG_A14_COMMAND address=00200000 w0=01020304 w1=05060708",
        "DWG_A14_COMMAND address=00200008 w0=B8000000 w1=00000000",
        "DWG_A7_RDRAM_COPY workload=7 pair=1 kind=color fb=0x00100000 siz=2 width=16 rows=1,2 "
        "range=0x00100020,0x00100040 table=0x80100000 count=4 overlaps=1 changed_words=8 first_word=8 "
        "before=0x00000000 after=0x00000055",
        "DWG_A7_RDRAM_COPY workload=7 pair=1 kind=color fb=0x00100000 siz=2 width=16 rows=8,9 "
        "range=0x00100100,0x00100120 table=0x80100000 count=4 overlaps=0 changed_words=0 first_word=4294967295 "
        "before=0x00000000 after=0x00000000",
    };
    EXPECT_EQ(rig.lines(), expected);
    EXPECT_EQ(trace.recordCount(), 2u);
}

TEST(RDRAMWriteTrace, QuietCopiesStopAfterSixteenRecordsAndAllStopAt256) {
    TraceRig rig;
    RDRAMWriteTrace trace(true, rig.out);
    for (int i = 0; i < 40; ++i) {
        rig.copy(trace, 8, 9, 0); // beside the table, changing nothing
    }
    EXPECT_EQ(trace.recordCount(), 16u);
    for (uint32_t i = 0; i < 300; ++i) {
        EXPECT_TRUE(rig.copy(trace, 0, 1, i + 1)); // over the table, changing it every time
    }
    EXPECT_EQ(trace.recordCount(), RDRAMWriteTrace::RecordLimit);
    size_t copies = 0;
    for (const std::string& line : rig.lines()) {
        copies += line.rfind("DWG_A7_RDRAM_COPY", 0) == 0;
    }
    EXPECT_EQ(copies, RDRAMWriteTrace::RecordLimit);
}

TEST(RDRAMWriteTrace, ATableFailingItsChecksLeavesTheCopyUntraced) {
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t count;
        uint64_t rdramSize;
    };
    const Case cases[] = {
        {"one entry", 0x80000000u | TableAddress, 1, ImageBytes},
        {"159 entries", 0x80000000u | TableAddress, 159, ImageBytes},
        {"an address outside the cached segments", 0xC0000000u | TableAddress, 4, ImageBytes},
        {"a physical address", TableAddress, 4, ImageBytes},
        {"entries past RDRAM", 0x807FFF00u, 9, ImageBytes},
        {"the table words past a small image", 0x80000000u | TableAddress, 4, 0xFE000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceRig rig;
        rig.planTable(c.address, c.count);
        // A small image is handed over as a copy of that size, so any read beyond it is caught.
        std::vector<uint8_t> small(rig.rdram.begin(), rig.rdram.begin() + c.rdramSize);
        RDRAMWriteTrace trace(true, rig.out);
        RDRAMWriteTrace::Copy copy;
        copy.pair = &rig.pair;
        copy.width = 16;
        copy.rowEnd = 2;
        bool ran = false;
        trace.run(small.data(), small.size(), rig.framebuffer, copy, [&] { ran = true; });
        EXPECT_TRUE(ran);
        EXPECT_TRUE(rig.lines().empty());
        EXPECT_EQ(trace.recordCount(), 0u);
    }
}

} // namespace rdram_write_trace_test

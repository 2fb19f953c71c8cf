#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game_hooks/game_hooks.hpp"
#include "re64/performance_profiler.hpp"
#include "recorder_double.hpp"

namespace {

// 8 MiB of guest memory in the guest's layout: words in host order, halfwords at address ^ 2.
class GuestRam {
public:
    GuestRam() : bytes_(new uint8_t[0x800000]()) {}
    uint8_t* rdram() { return bytes_.get(); }
    void word(uint32_t address, uint32_t value) { std::memcpy(bytes_.get() + (address - 0x80000000u), &value, 4); }
    void halfword(uint32_t address, uint16_t value) {
        std::memcpy(bytes_.get() + ((address - 0x80000000u) ^ 2u), &value, 2);
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
};

constexpr uint32_t object = 0x80200000, p1 = 0x80210000, p2 = 0x80220000, p3 = 0x80230000;

// The chain object -> +0x68 -> +0x24 -> +0x68 -> type at +0x2C, and the level at 0x800A323C.
void write_chain(GuestRam& ram, uint32_t from, uint32_t first, uint32_t second, uint32_t third) {
    ram.word(from + 0x68, first);
    if (first == p1) {
        ram.word(p1 + 0x24, second);
    }
    if (second == p2) {
        ram.word(p2 + 0x68, third);
    }
    if (third % 4 == 0 && third >= 0x80000000u && third <= 0x807FFFD2u) {
        ram.halfword(third + 0x2C, 0x0123);
    }
}

class ActorProfile : public testing::Test {
protected:
    void TearDown() override { RE64::PerformanceProfiler::installRecorder(nullptr); }
};

TEST_F(ActorProfile, OffReturnsAZeroRecordAfterOneCheckAndEndRecordsNothing) {
    GuestRam ram;
    write_chain(ram, object, p1, p2, p3);
    for (bool installed : {false, true}) {
        RecorderDouble recorder(0, false);
        RE64::PerformanceProfiler::installRecorder(installed ? &recorder : nullptr);
        dwg_actor_profile profile = dwg_profile_actor_begin(ram.rdram(), object);
        EXPECT_EQ(profile.start_ns, 0u);
        EXPECT_EQ(profile.object, 0u);
        EXPECT_EQ(profile.type, 0u);
        EXPECT_EQ(profile.level, 0u);
        dwg_profile_actor_end(profile, "Native.SquaddieControl");
        EXPECT_EQ(recorder.queries(), installed ? 1 : 0);
        EXPECT_TRUE(recorder.lines().empty());
    }
}

struct ChainCase {
    const char* label;
    uint32_t object;
    uint32_t first, second, third; // the words the chain holds
    uint32_t type;
};

TEST_F(ActorProfile, TheTypeIsReadThroughTheChainOnlyWithinGuestRam) {
    const ChainCase cases[] = {
        {"whole chain", object, p1, p2, p3, 0x0123},
        {"last object", 0x807FFF94, p1, p2, p3, 0x0123},
        {"object past the last", 0x807FFF98, p1, p2, p3, 0xFFFFFFFF},
        {"object unaligned", object + 2, p1, p2, p3, 0xFFFFFFFF},
        {"object outside RAM", 0x00200000, p1, p2, p3, 0xFFFFFFFF},
        {"first link outside RAM", object, 0x90000000, p2, p3, 0xFFFFFFFF},
        {"first link null", object, 0, p2, p3, 0xFFFFFFFF},
        {"second link past RAM", object, p1, 0x80800000, p3, 0xFFFFFFFF},
        {"third link unaligned", object, p1, p2, p3 + 2, 0xFFFFFFFF},
        {"third link at the end", object, p1, p2, 0x807FFFD0, 0x0123},
        {"type past RAM", object, p1, p2, 0x807FFFD4, 0xFFFFFFFF},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.label);
        GuestRam ram;
        ram.halfword(0x800A323C, 7);
        if (c.object >= 0x80000000u && c.object <= 0x807FFF94u) {
            write_chain(ram, c.object & ~3u, c.first, c.second, c.third);
        }
        RecorderDouble recorder(1, true);
        RE64::PerformanceProfiler::installRecorder(&recorder);
        dwg_actor_profile profile = dwg_profile_actor_begin(ram.rdram(), c.object);
        EXPECT_EQ(profile.start_ns, 1000u);
        EXPECT_EQ(profile.object, c.object);
        EXPECT_EQ(profile.type, c.type);
        EXPECT_EQ(profile.level, 7u);
        dwg_profile_actor_end(profile, "Native.ObjPrintModelObject");
        char expected[128];
        std::snprintf(expected, sizeof(expected), "duration 1 Native.ObjPrintModelObject 1000..2000 %X %X 7", c.object,
                      c.type);
        EXPECT_EQ(recorder.lines(), std::vector<std::string>{expected});
        RE64::PerformanceProfiler::installRecorder(nullptr);
    }
}

TEST(GuestAddresses, DirectlyMappedAddressesBecomePhysical) {
    struct Case {
        uint32_t address, physical;
    };
    const Case cases[] = {{0x80200000, 0x00200000}, {0x807FFFFE, 0x007FFFFE}, {0xA0200000, 0x00200000},
                          {0x00200000, 0x00200000}, {0x7FFFFFFE, 0x7FFFFFFE}, {0xC0000000, 0xC0000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(dwg::game_hooks::physical_address(c.address), c.physical) << std::hex << c.address;
    }
}

} // namespace

// The world tracer hooks: the 40-byte record golden with and without an owner, the owner's identity
// and generation, equal endpoints, the owner's refusals, and every check of the routine's frame and
// buffers that ends the program with the tracer line.

#include <gtest/gtest.h>

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/tracer_hooks.hpp"
#include "exit_paths.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "thrown.hpp"

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tracer_hooks_test {

using namespace dwg::enhancements;
using hook_harness::exits_with_line;

constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kListPointer = 0x80310000u;
constexpr uint32_t kVertexPointer = 0x80310004u;
constexpr uint32_t kList = 0x80200000u;
constexpr uint32_t kVertices = 0x80250002u; // 2-aligned: the record's words straddle guest words
constexpr uint32_t kScratch = 0x80320000u;
constexpr uint32_t kEndpointA = 0x80330000u;
constexpr uint32_t kEndpointB = 0x80330010u;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

// Guest words at any 2-aligned address, read byte by byte in guest order.
std::vector<uint32_t> guest_words(uint32_t address, uint32_t count) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word = 0;
        for (uint32_t b = 0; b < 4; ++b) {
            const uint32_t at = address + 4 * i + b;
            const uint32_t host = memory().load_word(at & ~3u);
            word = word << 8 | ((host >> (24 - 8 * (at & 3))) & 0xFF);
        }
        words.push_back(word);
    }
    return words;
}

using hook_harness::thrown;

std::string tracer_line(const std::string& text) { return "DWG objDrawTracer: " + text + "\n"; }

class TracerHooks : public testing::Test {
public:
    void SetUp() override {
        memory().clear();
        clear_tracer_owner();
        ctx.set("sp", kStack).set("a0", kListPointer).set("a1", kVertexPointer).set("a3", kScratch);
        memory().store_word(kListPointer, kList);
        memory().store_word(kVertexPointer, kVertices);
        endpoints({1.0f, 2.0f, -3.5f}, {4.0f, 0.5f, -20.0f}, 2.5f);
    }
    void TearDown() override { clear_tracer_owner(); }

    void endpoints(std::array<float, 3> a, std::array<float, 3> b, float width) {
        memory().store_word(kStack + 0x10, kEndpointA);
        memory().store_word(kStack + 0x14, kEndpointB);
        for (uint32_t i = 0; i < 3; ++i) {
            memory().store_word(kEndpointA + 4 * i, bits(a[i]));
            memory().store_word(kEndpointB + 4 * i, bits(b[i]));
        }
        memory().store_word(kStack + 0x18, bits(width));
    }
    int prepare() { return dwg_prepare_world_tracer(memory().rdram(), ctx.get()); }

    hook_harness::GuestContext ctx;
};

TEST_F(TracerHooks, WithoutAnOwnerTheRecordCarriesTheBareIdentity) {
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(guest_words(kVertices, 10),
              (std::vector<uint32_t>{0x3F800000, 0x40000000, 0xC0600000, 0x40800000, 0x3F000000, 0xC1A00000, 0x40200000,
                                     0xA0000000, 0, 0}));
    // Nothing but the record, and the cursors stay where the routine keeps them.
    EXPECT_EQ(memory().load_word(kVertexPointer), kVertices);
    EXPECT_EQ(memory().load_word(kListPointer), kList);
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(TracerHooks, TheOwnersIdentityAndGenerationGoIntoTheRecordOnce) {
    constexpr uint32_t owner = 0x80123454u;
    dwg_record_effect_birth(0x80123400u, 0x100);
    const uint64_t generation = dwg_effect_generation(owner);
    ASSERT_NE(generation, 0u);
    EXPECT_EQ(tracer_identity(owner, 3), 0xA0648D15u);
    EXPECT_EQ(tracer_identity(0xA0123454u, 3), 0xA0648D15u) << "KSEG1 names the same owner";
    EXPECT_EQ(tracer_identity(0x807FFFFCu, 127), 0xAFFFFFFFu);

    dwg_set_tracer_owner(owner, 3);
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(guest_words(kVertices, 10),
              (std::vector<uint32_t>{0x3F800000, 0x40000000, 0xC0600000, 0x40800000, 0x3F000000, 0xC1A00000, 0x40200000,
                                     0xA0648D15, static_cast<uint32_t>(generation >> 32),
                                     static_cast<uint32_t>(generation)}));
    // Consumed: the next tracer has no owner, and a new owner may be set.
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(guest_words(kVertices + 28, 3), (std::vector<uint32_t>{0xA0000000, 0, 0}));
    EXPECT_NO_THROW(dwg_set_tracer_owner(owner, 0));
}

TEST_F(TracerHooks, EqualEndpointsWriteTheRecordButDrawNothing) {
    endpoints({7.0f, -1.0f, 3.0f}, {7.0f, -1.0f, 3.0f}, 1.0f);
    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(guest_words(kVertices, 7), (std::vector<uint32_t>{bits(7.0f), bits(-1.0f), bits(3.0f), bits(7.0f),
                                                                  bits(-1.0f), bits(3.0f), bits(1.0f)}));
    // One coordinate apart is a tracer.
    endpoints({7.0f, -1.0f, 3.0f}, {7.0f, -1.0f, 3.5f}, 1.0f);
    EXPECT_EQ(prepare(), 1);
}

TEST_F(TracerHooks, AnOwnerIsRefusedWhenInvalidOrStillPending) {
    EXPECT_EQ(thrown([] { dwg_set_tracer_owner(0x80123454u, 128); }), "F3DQRN tracer: invalid owner or segment");
    EXPECT_EQ(thrown([] { dwg_set_tracer_owner(0x80000000u, 0); }), "F3DQRN tracer: invalid owner or segment");
    EXPECT_EQ(thrown([] { dwg_set_tracer_owner(0xA0000000u, 1); }), "F3DQRN tracer: invalid owner or segment");
    dwg_set_tracer_owner(0x80123454u, 127);
    EXPECT_EQ(thrown([] { dwg_set_tracer_owner(0x80123458u, 0); }), "Unconsumed native tracer owner");
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(guest_words(kVertices + 28, 1), (std::vector<uint32_t>{0xAFE48D15u})) << "the first owner stayed";
}

TEST_F(TracerHooks, TheOwnerIsPendingOnItsOwnThreadOnly) {
    std::thread([] { dwg_set_tracer_owner(0x80123454u, 3); }).join();
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(guest_words(kVertices + 28, 1), (std::vector<uint32_t>{0xA0000000u}));
    EXPECT_NO_THROW(dwg_set_tracer_owner(0x80123454u, 3));
}

TEST_F(TracerHooks, OwnerAddressesTheGameCouldNotHaveEndTheProgram) {
    EXPECT_TRUE(exits_with_line([] { dwg_set_tracer_owner(0x00123454u, 0); },
                                tracer_line("expected native KSEG0/KSEG1 pointer")));
    EXPECT_TRUE(exits_with_line([] { dwg_set_tracer_owner(0x80123456u, 0); },
                                tracer_line("unaligned or out-of-range native buffer")));
    EXPECT_TRUE(exits_with_line([] { dwg_set_tracer_owner(0x80800000u, 0); },
                                tracer_line("unaligned or out-of-range native buffer")));
}

TEST_F(TracerHooks, EachCheckOfTheFrameEndsTheProgramWithItsLine) {
    const std::string pointer = tracer_line("expected native KSEG0/KSEG1 pointer");
    const std::string buffer = tracer_line("unaligned or out-of-range native buffer");
    const std::string frame = tracer_line("insufficient native call frame");
    const struct {
        const char* name;
        std::function<void(TracerHooks&)> edit;
        std::string line;
    } rows[] = {
        {"sp offset 160", [](TracerHooks& t) { t.ctx.set("sp", 0x800000A0); }, frame},
        {"sp offset 164", [](TracerHooks& t) { t.ctx.set("sp", 0x800000A4); }, frame},
        {"sp not 8-aligned", [](TracerHooks& t) { t.ctx.set("sp", kStack + 4); }, frame},
        {"sp past its last place", [](TracerHooks& t) { t.ctx.set("sp", 0x807FFFE0); }, frame},
        {"sp in KUSEG", [](TracerHooks& t) { t.ctx.set("sp", 0x00300000); }, frame},
        {"a0 in KSEG2", [](TracerHooks& t) { t.ctx.set("a0", 0xC0310000); }, pointer},
        {"a1 unaligned", [](TracerHooks& t) { t.ctx.set("a1", kVertexPointer + 2); }, buffer},
        {"vertex cursor odd", [](TracerHooks&) { memory().store_word(kVertexPointer, kVertices + 1); }, buffer},
        {"vertex cursor leaves no room", [](TracerHooks&) { memory().store_word(kVertexPointer, 0x807FFFDA); }, buffer},
        {"a3 not 8-aligned", [](TracerHooks& t) { t.ctx.set("a3", kScratch + 4); }, buffer},
        {"display-list cursor not 8-aligned", [](TracerHooks&) { memory().store_word(kListPointer, kList + 4); }, buffer},
        {"display-list cursor in KUSEG", [](TracerHooks&) { memory().store_word(kListPointer, 0x00200000); }, pointer},
        {"endpoint B unaligned", [](TracerHooks&) { memory().store_word(kStack + 0x14, kEndpointB + 2); }, buffer},
        {"endpoint A past its last place", [](TracerHooks&) { memory().store_word(kStack + 0x10, 0x807FFFF8); }, buffer},
        {"endpoint non-finite",
         [](TracerHooks& t) {
             t.endpoints({1, std::numeric_limits<float>::infinity(), 0}, {0, 0, 0}, 1);
         },
         tracer_line("F3DQRN tracer: non-finite world endpoint")},
        {"width NaN",
         [](TracerHooks& t) { t.endpoints({1, 2, 3}, {0, 0, 0}, std::numeric_limits<float>::quiet_NaN()); },
         tracer_line("F3DQRN tracer: non-finite width")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.edit(*this);
        EXPECT_TRUE(exits_with_line([this] { prepare(); }, row.line));
    }
    // The last places each check allows still take a tracer.
    SetUp();
    ctx.set("sp", 0x800000A8);
    memory().store_word(0x800000A8 + 0x10, kEndpointA);
    memory().store_word(0x800000A8 + 0x14, kEndpointB);
    memory().store_word(kVertexPointer, 0x807FFFD8);
    EXPECT_EQ(prepare(), 1);
}

TEST_F(TracerHooks, AContextMissingOrInsideGuestMemoryEndsTheProgram) {
    EXPECT_TRUE(exits_with_line([] { dwg_prepare_world_tracer(nullptr, nullptr); },
                                tracer_line("missing native producer context")));
    EXPECT_TRUE(exits_with_line([] { dwg_prepare_world_tracer(memory().rdram(), nullptr); },
                                tracer_line("missing native producer context")));
    const std::string overlap = tracer_line("native context overlaps guest RDRAM");
    for (const uint32_t offset : {0x0u, 0x100000u, 0x7FFFF8u}) {
        SCOPED_TRACE(offset);
        EXPECT_TRUE(exits_with_line(
            [offset] { dwg_prepare_world_tracer(memory().rdram(), reinterpret_cast<recomp_context*>(memory().rdram() + offset)); },
            overlap));
    }
    // One that ends inside the first bytes of RDRAM; the pointer is compared, never followed.
    EXPECT_TRUE(exits_with_line(
        [] { dwg_prepare_world_tracer(memory().rdram(), reinterpret_cast<recomp_context*>(memory().rdram() - 16)); },
        overlap));
}

TEST_F(TracerHooks, BuffersAreCheckedForPlaceAlignmentAndSize) {
    EXPECT_TRUE(hook_harness::returns_quietly([] {
        dwg_validate_tracer_buffer(0x80200000, 64, 8);
        dwg_validate_tracer_buffer(0xA07FFFC0, 64, 8);
        dwg_validate_tracer_buffer(0x80000000, 0x800000, 8);
    }));
    const std::string pointer = tracer_line("expected native KSEG0/KSEG1 pointer");
    const std::string buffer = tracer_line("unaligned or out-of-range native buffer");
    const struct {
        const char* name;
        uint32_t address, bytes, alignment;
        std::string line;
    } rows[] = {{"KUSEG", 0x00200000, 64, 8, pointer},      {"KSEG2", 0xC0200000, 64, 8, pointer},
                {"unaligned", 0x80200004, 64, 8, buffer},    {"past the 8 MiB", 0x807FFFC8, 64, 8, buffer},
                {"too large", 0x80000000, 0x800008, 8, buffer}, {"alignment 0", 0x80200000, 64, 0, buffer}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(exits_with_line([&] { dwg_validate_tracer_buffer(row.address, row.bytes, row.alignment); }, row.line));
    }
}

} // namespace tracer_hooks_test

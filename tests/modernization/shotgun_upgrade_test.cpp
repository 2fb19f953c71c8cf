// The shotgun upgrade's hooks on the hook harness: the option query, the latch and edge operands,
// the full charge and its weapon check, the two companion spheres with the direction put back, and
// the faults of bad operands.

#include <gtest/gtest.h>

#include "exit_paths.hpp"
#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_hooks.hpp"
#include "modernization/weapon_state.hpp"

#include <cstdint>
#include <vector>

namespace shotgun_upgrade_test {

namespace guest = dwg::guest;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t stack = 0x80180000u;
constexpr uint32_t weapon_record = 0x80200000u;
constexpr uint32_t definition = 0x80210000u;
constexpr uint32_t input_word = 0x80220000u;

class ShotgunUpgrade : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        dwg::modernization::weapons::set_shotgun_upgrade(true);
    }
    void TearDown() override { dwg::modernization::weapons::set_shotgun_upgrade(true); }

    uint8_t* rdram() { return memory().rdram(); }
    GuestContext context() {
        GuestContext ctx;
        ctx.set("sp", stack).set("s0", weapon_record);
        return ctx;
    }
};

TEST_F(ShotgunUpgrade, TheQueryFollowsTheOption) {
    EXPECT_EQ(dwg_shotgun_upgrade_enabled(), 1);
    dwg::modernization::weapons::set_shotgun_upgrade(false);
    EXPECT_EQ(dwg_shotgun_upgrade_enabled(), 0);
}

TEST_F(ShotgunUpgrade, PressClearsOnlyTheLatchBit) {
    memory().store_byte(weapon_record + 0x540, 0xFF);
    memory().store_byte(weapon_record + 0x541, 0xFF);
    const auto before = memory().snapshot();
    GuestContext ctx = context();
    dwg_shotgun_press(rdram(), ctx.get());
    EXPECT_EQ(guest::read_u8(rdram(), weapon_record + 0x540), 0x7F);
    EXPECT_EQ(guest::read_u8(rdram(), weapon_record + 0x541), 0xFF);
    EXPECT_EQ(memory().changes_since(before).size(), 1u);
}

TEST_F(ShotgunUpgrade, EdgeClearsT5OnlyWhileFireIsNotHeld) {
    struct Case {
        const char* what;
        uint32_t input, mask;
        bool cleared;
    };
    const Case cases[] = {
        {"fire held", 0x8000u, 0x8000u, false},
        {"other buttons held", 0x4001u, 0x8000u, true},
        {"nothing held", 0, 0x8000u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory().store_word(0x800A18B0u, input_word);
        memory().store_word(input_word, c.input);
        memory().store_word(0x800F6DA4u, c.mask);
        GuestContext ctx = context();
        ctx.set("t5", 0x1234);
        dwg_shotgun_edge(rdram(), ctx.get());
        EXPECT_EQ(ctx.word("t5"), c.cleared ? 0u : 0x1234u);
    }
}

TEST_F(ShotgunUpgrade, ChargeIsTheDefinitionsMaximumTimes32) {
    for (const uint8_t maximum : {0, 7, 255}) {
        SCOPED_TRACE(int{maximum});
        memory().store_word(stack + 0x5C, definition + 2); // a definition only needs 2-byte alignment
        memory().store_byte(definition + 2 + 0x70, 3);
        memory().store_byte(definition + 2 + 0x57, maximum);
        memory().store_half(weapon_record + 0x53E, 0x5555);
        GuestContext ctx = context();
        dwg_shotgun_charge(rdram(), ctx.get());
        EXPECT_EQ(guest::read_u16(rdram(), weapon_record + 0x53E), maximum * 32);
    }
    EXPECT_EQ(guest::read_u16(rdram(), weapon_record + 0x53E), 8160);
}

TEST_F(ShotgunUpgrade, SpreadAddsTwoCompanionsAndPutsTheDirectionBack) {
    constexpr uint32_t companion = 0x80230000u;
    memory().store_half(stack + 0x2C, 0x0100);
    memory().store_word(companion + 0x3C, 0xDEADBEEFu);
    std::vector<uint16_t> directions;
    FakeRoutine create;
    create.runs([&](uint8_t* rdram, recomp_context* ctx) {
        directions.push_back(guest::read_u16(rdram, stack + 0x2C));
        // The first companion is refused; the second is made.
        ctx->r2 = directions.size() == 1 ? 0 : static_cast<gpr>(static_cast<int32_t>(companion));
    });
    GuestContext ctx = context();
    ctx.set("v0", 0x80240000u);
    dwg_shotgun_spread(rdram(), ctx.get(), create.function());

    ASSERT_EQ(create.calls().size(), 2u);
    EXPECT_EQ(directions, (std::vector<uint16_t>{0xFD00, 0x0500}));
    for (const auto& call : create.calls()) {
        EXPECT_EQ(call.a[0], stack + 0x20);
        EXPECT_EQ(call.a[1], 1u);
        EXPECT_EQ(call.sp, stack - 32);
    }
    EXPECT_EQ(guest::read_u16(rdram(), stack + 0x2C), 0x0100);
    EXPECT_EQ(guest::read_u32(rdram(), companion + 0x3C), 0u);
    EXPECT_EQ(ctx.word("v0"), 0x80240000u);
}

TEST_F(ShotgunUpgrade, NoSphereNoCompanions) {
    FakeRoutine create;
    GuestContext ctx = context();
    ctx.set("v0", 0);
    dwg_shotgun_spread(rdram(), ctx.get(), create.function());
    EXPECT_TRUE(create.calls().empty());
}

TEST_F(ShotgunUpgrade, Faults) {
    using hook_harness::exits_with_line;
    EXPECT_TRUE(exits_with_line(
        [&] {
            memory().store_word(stack + 0x5C, definition);
            memory().store_byte(definition + 0x70, 5);
            GuestContext ctx = context();
            dwg_shotgun_charge(rdram(), ctx.get());
        },
        "DWG weapon enhancement: shotgun charge has another weapon owner\n"));
    struct Case {
        const char* what;
        uint32_t sp, record, definition;
    };
    const Case spans[] = {
        {"definition outside guest memory", stack, weapon_record, 0x00210000u},
        {"definition on an odd byte", stack, weapon_record, definition + 1},
        {"definition at the end of RAM", stack, weapon_record, 0x807FFFF0u},
        {"record past the end of RAM", stack, 0x807FFC00u, definition},
        {"record unaligned", stack, weapon_record + 2, definition},
        {"stack 4-aligned only", stack + 4, weapon_record, definition},
    };
    for (const Case& c : spans) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(exits_with_line(
            [&] {
                memory().store_word(c.sp + 0x5C, c.definition);
                memory().store_byte(definition + 0x70, 3);
                GuestContext ctx;
                ctx.set("sp", c.sp).set("s0", c.record);
                dwg_shotgun_charge(rdram(), ctx.get());
            },
            "DWG weapon enhancement: invalid native operand span\n"));
    }
    EXPECT_TRUE(exits_with_line(
        [&] {
            FakeRoutine create;
            GuestContext ctx;
            ctx.set("sp", 0x80000078u).set("v0", 0x80240000u);
            dwg_shotgun_spread(rdram(), ctx.get(), create.function());
        },
        "DWG weapon enhancement: insufficient projectile call stack\n"));
    EXPECT_TRUE(exits_with_line(
        [&] {
            FakeRoutine create;
            create.returns(0x00230000u);
            GuestContext ctx = context();
            ctx.set("v0", 0x80240000u);
            dwg_shotgun_spread(rdram(), ctx.get(), create.function());
        },
        "DWG weapon enhancement: invalid native operand span\n"));
    EXPECT_TRUE(exits_with_line(
        [&] {
            memory().store_word(0x800A18B0u, 0xC0000000u);
            GuestContext ctx = context();
            dwg_shotgun_edge(rdram(), ctx.get());
        },
        "DWG weapon enhancement: invalid native operand span\n"));
}

} // namespace shotgun_upgrade_test

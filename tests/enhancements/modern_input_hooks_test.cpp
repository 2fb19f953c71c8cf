// The small input hooks: Interact as A in the interaction controllers, the robot's pitch sign and the
// companion's controller check.

#include <gtest/gtest.h>

#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "exit_paths.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"

#include <string>

namespace modern_input_hooks_test {

using namespace dwg::enhancements;
using hook_harness::GuestContext;

constexpr uint32_t kPlayer = 0x80200000u;
constexpr uint32_t kRecord = 0x80220000u;  // the robot's record
constexpr uint32_t kObject = 0x80230000u;  // its object, pointing at the player
constexpr uint32_t kCompanion = 0x80240000u;
constexpr uint32_t kStack = 0x80300000u;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

class ModernInputHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        set_modern_controls(true);
    }
    void TearDown() override { set_modern_controls(true); }
};

// Interact adds A and nothing else: B stays the controllers' own back button.
TEST_F(ModernInputHooks, InteractCountsAsAInTheReturnedButtons) {
    const struct {
        uint64_t v0, want;
    } rows[] = {{0x0040, 0x8040},
                {0x0000, 0x0000},
                {0x8000, 0x8000},
                {0x4040, 0xC040},
                {0x0080, 0x0080},
                {0xFFFFFFFF80000040ull, 0xFFFFFFFF80008040ull}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.v0);
        GuestContext ctx;
        ctx.set64("v0", row.v0);
        dwg_route_interaction_buttons(ctx.get());
        EXPECT_EQ(ctx.get("v0"), row.want);
    }
    dwg_route_interaction_buttons(nullptr);
}

class RobotPitch : public ModernInputHooks {
protected:
    void SetUp() override {
        ModernInputHooks::SetUp();
        memory().store_word(kRecord + 0x24, kObject);
        memory().store_word(kObject + 0x68, kPlayer);
        memory().store_word(kStack + 0x19C, kRecord);
    }
    // Both hooks on the same pitch: (the sidekick's v1, the target routine's s0).
    static std::pair<uint64_t, uint64_t> routed(uint64_t pitch) {
        GuestContext sidekick;
        sidekick.set64("v1", pitch).set("s0", kRecord);
        dwg_route_robot_pitch(memory().rdram(), sidekick.get());
        GuestContext target;
        target.set64("s0", pitch).set("sp", kStack);
        dwg_route_robot_target_pitch(memory().rdram(), target.get());
        return {sidekick.get("v1"), target.get("s0")};
    }
};

TEST_F(RobotPitch, IsNegatedOnlyWhenThePlayersByteIsOne) {
    const auto both = [](uint64_t value) { return std::pair<uint64_t, uint64_t>{value, value}; };
    for (const uint8_t flag : {0, 2, 0xFF}) {
        SCOPED_TRACE(int{flag});
        memory().store_byte(kPlayer + 0x10D, flag);
        EXPECT_EQ(routed(300), both(300));
    }
    memory().store_byte(kPlayer + 0x10D, 1);
    EXPECT_EQ(routed(300), both(0xFFFFFFFFFFFFFED4ull));
    EXPECT_EQ(routed(0xFFFFFFFFFFFFFF00ull), both(0x100));
    // A register with stray upper bits comes back as its low word sign-extended.
    EXPECT_EQ(routed(0x1234567800000010ull), both(0xFFFFFFFFFFFFFFF0ull));
    set_modern_controls(false);
    EXPECT_EQ(routed(300), both(300));
    EXPECT_EQ(routed(0x00000000FFFFFF00ull), both(0xFFFFFFFFFFFFFF00ull)) << "sign-extended in every case";
}

TEST_F(RobotPitch, ABrokenChainLeavesThePitch) {
    memory().store_byte(kPlayer + 0x10D, 1);
    const struct {
        const char* what;
        uint32_t address, value;
    } breaks[] = {{"object outside memory", kRecord + 0x24, 0x807FFFA0u},
                  {"object in KSEG2", kRecord + 0x24, 0xC0230000u},
                  {"player past its last usable offset", kObject + 0x68, 0x807FFEF3u},
                  {"player null", kObject + 0x68, 0},
                  {"record slot empty", kStack + 0x19C, 0}};
    for (const auto& broken : breaks) {
        SCOPED_TRACE(broken.what);
        SetUp();
        memory().store_byte(kPlayer + 0x10D, 1);
        memory().store_word(broken.address, broken.value);
        const auto [sidekick, target] = routed(300);
        EXPECT_EQ(target, 300u);
        if (broken.address != kStack + 0x19C) { EXPECT_EQ(sidekick, 300u); }
    }
    // A record at the very end of memory and a stack slot past it are not followed.
    GuestContext sidekick;
    sidekick.set("v1", 5).set("s0", 0x807FFFF0u);
    dwg_route_robot_pitch(memory().rdram(), sidekick.get());
    EXPECT_EQ(sidekick.get("v1"), 5u);
    GuestContext target;
    target.set("s0", 5).set("sp", 0x807FFF00u);
    dwg_route_robot_target_pitch(memory().rdram(), target.get());
    EXPECT_EQ(target.get("s0"), 5u);
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(ModernInputHooks, TheCompanionLeavesAControllerThatIsNotThere) {
    constexpr uint32_t controller_byte = 0x800FB101u, status_records = 0x800FB0C4u, active_byte = 0x800A4FC8u;
    const struct {
        const char* what;
        uint8_t controller;
        uint8_t status;
        bool released;
    } rows[] = {{"controller 2 present", 2, 0, false},
                {"controller 2 with an error", 2, 4, true},
                {"controller 0 with an error", 0, 1, true},
                {"controller 4", 4, 0, true},
                {"controller 255", 255, 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        memory().clear();
        memory().store_byte(controller_byte, row.controller);
        if (row.controller <= 3) memory().store_byte(status_records + 6u * row.controller, row.status);
        memory().store_byte(kCompanion + 0x94, 0xC3);
        memory().store_byte(active_byte, 0x5A);
        const auto before = memory().snapshot();
        GuestContext ctx;
        ctx.set("s0", kCompanion);
        dwg_validate_companion_controller(memory().rdram(), ctx.get());
        if (row.released) {
            const auto changes = memory().changes_since(before);
            ASSERT_EQ(changes.size(), 2u);
            const uint8_t control = memory().rdram()[((kCompanion + 0x94) & 0x1FFFFFFF) ^ 3];
            const uint8_t active = memory().rdram()[(active_byte & 0x1FFFFFFF) ^ 3];
            EXPECT_EQ(control, 0x43);
            EXPECT_EQ(active, 0);
        } else {
            EXPECT_TRUE(memory().changes_since(before).empty());
        }
    }
    // An object whose record runs past guest memory is not touched.
    memory().clear();
    memory().store_byte(controller_byte, 7);
    const auto before = memory().snapshot();
    GuestContext ctx;
    ctx.set("s0", 0x807FFF69u);
    dwg_validate_companion_controller(memory().rdram(), ctx.get());
    EXPECT_TRUE(memory().changes_since(before).empty());
    EXPECT_TRUE(memory().stray_bytes().empty());
}

} // namespace modern_input_hooks_test

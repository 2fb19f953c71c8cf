// The flamethrower upgrade's hooks on the hook harness, with fakes of the game's ignition and
// animation routines: which ignitions mark an enemy and play its hurt reaction, the contact kept
// for the accept hook on every way out, the shared fuel-debit parity, the burning damage of marked
// enemies and the faults of bad operands.

#include <gtest/gtest.h>

#include "exit_paths.hpp"
#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "modernization/weapon_hooks.hpp"
#include "modernization/weapon_state.hpp"
#include "modernization/weapon_update.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace flamethrower_upgrade_test {

using namespace dwg::modernization::weapons;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t stack = 0x80180000u;
constexpr uint32_t target = 0x80300000u;
constexpr uint32_t hits = 0x80310000u;
constexpr uint32_t data = 0x80320000u;
constexpr uint32_t owner = 0x80330000u;
constexpr uint32_t holder = 0x80340000u;

class FlamethrowerUpgrade : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        restore_state(State{});
        set_flamethrower_upgrade(true);
        // A living enemy actor.
        memory().store_half(target + 0x48, 0x18);
        memory().store_half(target + 0x4A, 0x10);
        memory().store_word(target + 0x4C, hits);
        memory().store_word(target + 0x68, data);
        memory().store_half(hits + 6, 50);
    }
    void TearDown() override {
        current_ignition() = nullptr;
        set_flamethrower_upgrade(true);
        restore_state(State{});
    }

    uint8_t* rdram() { return memory().rdram(); }
    GuestContext context() {
        GuestContext ctx;
        ctx.set("sp", stack).set("s0", target);
        return ctx;
    }
    bool marked(uint32_t object) { return contact_marked(object); }
};

// The game's ignition routine as it behaves when it accepts: it clears the object's mark at its
// entry, then reports the accepted ignition, both through the real hooks; the save path is refused
// meanwhile.
std::function<void(uint8_t*, recomp_context*)> accepting(std::string& save_refusal) {
    return [&save_refusal](uint8_t*, recomp_context* ctx) {
        const auto object = static_cast<uint32_t>(ctx->r4);
        dwg_forget_weapon_object(object);
        dwg_accepted_ignition(0x80390000u); // another object is not the contact's target
        dwg_accepted_ignition(object);
        try {
            (void)state();
        } catch (const std::runtime_error& error) {
            save_refusal = error.what();
        }
    };
}

TEST_F(FlamethrowerUpgrade, TheQueryFollowsTheOption) {
    EXPECT_EQ(dwg_flamethrower_upgrade_enabled(), 1);
    set_flamethrower_upgrade(false);
    EXPECT_EQ(dwg_flamethrower_upgrade_enabled(), 0);
}

TEST_F(FlamethrowerUpgrade, RefusedIgnitionMarksNothingAndPlaysNoHurt) {
    FakeRoutine ignite, hurt;
    ignite.runs([](uint8_t*, recomp_context* ctx) { dwg_forget_weapon_object(static_cast<uint32_t>(ctx->r4)); });
    GuestContext ctx = context();
    dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
    ASSERT_EQ(ignite.calls().size(), 1u);
    EXPECT_EQ(ignite.calls()[0].a[0], target);
    EXPECT_EQ(ignite.calls()[0].sp, stack - 32);
    EXPECT_FALSE(marked(target));
    EXPECT_TRUE(hurt.calls().empty());
    EXPECT_EQ(current_ignition(), nullptr);
}

TEST_F(FlamethrowerUpgrade, AcceptedIgnitionMarksAndHurts) {
    std::string refusal;
    FakeRoutine ignite, hurt;
    ignite.runs(accepting(refusal));
    GuestContext ctx = context();
    ctx.set("s1", 0x1234);
    dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
    EXPECT_TRUE(marked(target));
    EXPECT_EQ(refusal, "Save requested inside native weapon contact");
    ASSERT_EQ(hurt.calls().size(), 1u);
    EXPECT_EQ(hurt.calls()[0].a, (std::array<uint32_t, 4>{10, 22, 0, 0}));
    EXPECT_EQ(hurt.calls()[0].sp, stack - 32);
    EXPECT_EQ(current_ignition(), nullptr);
    EXPECT_NO_THROW((void)state());
    EXPECT_EQ(ctx.word("s1"), 0x1234u);
    EXPECT_EQ(ctx.word("sp"), stack);
}

TEST_F(FlamethrowerUpgrade, HurtAnimationFollowsTheDataBytes) {
    struct Case {
        uint8_t pose, kind;
        uint32_t animation;
    };
    const Case cases[] = {{8, 0x0D, 11}, {8, 0x0F, 11}, {8, 0x0E, 10}, {7, 0x0D, 10}, {0, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pose " << int{c.pose} << " kind " << int{c.kind});
        memory().store_byte(data + 0x4B, c.pose);
        memory().store_byte(data + 0x0A, c.kind);
        std::string refusal;
        FakeRoutine ignite, hurt;
        ignite.runs(accepting(refusal));
        GuestContext ctx = context();
        dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
        ASSERT_EQ(hurt.calls().size(), 1u);
        EXPECT_EQ(hurt.calls()[0].a[0], c.animation);
    }
}

TEST_F(FlamethrowerUpgrade, OnlyALivingEnemyIsHurtButEveryAcceptedTargetIsMarked) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"dead", [] { memory().store_half(hits + 6, 0); }},
        {"negative health", [] { memory().store_half(hits + 6, 0xFFFF); }},
        {"not an enemy actor", [] { memory().store_half(target + 0x48, 0x19); }},
        {"the excluded subtype", [] { memory().store_half(target + 0x4A, 0x112); }},
        {"excluded by its data word", [] { memory().store_word(data, 0x8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.change();
        std::string refusal;
        FakeRoutine ignite, hurt;
        ignite.runs(accepting(refusal));
        GuestContext ctx = context();
        dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
        EXPECT_TRUE(marked(target));
        EXPECT_TRUE(hurt.calls().empty());
        EXPECT_EQ(current_ignition(), nullptr);
    }
}

TEST_F(FlamethrowerUpgrade, TheContactIsPutBackOnEveryWayOut) {
    Ignition outer{0x80390000u, false};
    for (const bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "the game throws" : "the game returns");
        current_ignition() = &outer;
        std::string refusal;
        FakeRoutine ignite, hurt;
        ignite.runs(accepting(refusal));
        if (throwing) hurt.throws("animation table damaged");
        GuestContext ctx = context();
        if (throwing)
            EXPECT_THROW(dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function()), std::runtime_error);
        else
            dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
        EXPECT_EQ(current_ignition(), &outer);
        EXPECT_FALSE(outer.accepted);
    }
    current_ignition() = nullptr;
    FakeRoutine ignite, hurt;
    ignite.throws("ignition failed");
    GuestContext ctx = context();
    EXPECT_THROW(dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function()), std::runtime_error);
    EXPECT_EQ(current_ignition(), nullptr);
    // Outside a contact the accept hook changes nothing.
    dwg_accepted_ignition(target);
}

TEST_F(FlamethrowerUpgrade, EveryOtherDebitOfAnOwnerIsHalved) {
    memory().store_byte(owner, 2);     // port
    GuestContext ctx = context();
    ctx.set("s0", owner).set("t9", 6);
    // Slots 1 and 5 share one parity: the first debit of either is changed, the next left alone.
    const std::vector<std::pair<uint8_t, bool>> debits = {{1, true}, {5, false}, {5, true}, {1, false}};
    for (const auto& [slot, changed] : debits) {
        SCOPED_TRACE(int{slot});
        memory().store_byte(owner + 1, slot);
        ctx.set("v1", 7).set("t2", 14);
        dwg_flame_debit(rdram(), ctx.get());
        EXPECT_EQ(ctx.word("t2"), changed ? 7u : 14u);
    }
    EXPECT_EQ(state().debit_carry[2 * 4 + 1], 0);

    memory().store_byte(owner + 1, 2);
    ctx.set("t9", 5).set("t2", 14);
    dwg_flame_debit(rdram(), ctx.get()); // another weapon
    set_flamethrower_upgrade(false);
    ctx.set("t9", 6);
    dwg_flame_debit(rdram(), ctx.get());
    EXPECT_EQ(ctx.word("t2"), 14u);
    EXPECT_EQ(state().debit_carry[2 * 4 + 2], 0);
}

TEST_F(FlamethrowerUpgrade, MarkedEnemiesBurnHalfAgainAsLong) {
    constexpr uint32_t unmarked = 0x80350000u;
    mark_contact(target);
    struct Case {
        const char* what;
        uint32_t enemy;
        float damage, expected;
        bool option;
    };
    const Case cases[] = {
        {"marked", target, 2.0f, 3.0f, true},
        {"unmarked", unmarked, 2.0f, 2.0f, true},
        {"no damage", target, 0.0f, 0.0f, true},
        {"option off", target, 2.0f, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_flamethrower_upgrade(c.option);
        memory().store_word(holder, c.enemy);
        for (const bool fr : {true, false}) {
            GuestContext ctx(fr);
            ctx.set("s2", holder).set_float("f18", c.damage);
            dwg_flame_damage(rdram(), ctx.get());
            EXPECT_EQ(ctx.get_float("f18"), c.expected);
        }
    }
}

TEST_F(FlamethrowerUpgrade, Faults) {
    using hook_harness::exits_with_line;
    for (const float damage : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(damage);
        EXPECT_TRUE(exits_with_line(
            [&] {
                memory().store_word(holder, target);
                GuestContext ctx = context();
                ctx.set("s2", holder).set_float("f18", damage);
                dwg_flame_damage(rdram(), ctx.get());
            },
            "DWG weapon enhancement: invalid native burning damage\n"));
    }
    for (const auto& [port, slot] : {std::pair<uint8_t, uint8_t>{4, 0}, {0, 8}}) {
        EXPECT_TRUE(exits_with_line(
            [&] {
                memory().store_byte(owner, port);
                memory().store_byte(owner + 1, slot);
                GuestContext ctx = context();
                ctx.set("s0", owner).set("t9", 6);
                dwg_flame_debit(rdram(), ctx.get());
            },
            "DWG weapon enhancement: invalid flame debit owner\n"));
    }
    EXPECT_TRUE(exits_with_line(
        [&] {
            FakeRoutine ignite, hurt;
            GuestContext ctx = context();
            ctx.set("sp", 0x800000F8u);
            dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
        },
        "DWG weapon enhancement: insufficient flame call stack\n"));
    struct Span {
        const char* what;
        std::function<void()> body;
    };
    const std::vector<Span> spans = {
        {"contact target outside guest memory",
         [&] {
             FakeRoutine ignite, hurt;
             GuestContext ctx = context();
             ctx.set("s0", 0x00300000u);
             dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
         }},
        {"contact target too near the end of RAM",
         [&] {
             FakeRoutine ignite, hurt;
             GuestContext ctx = context();
             ctx.set("s0", 0x807FFFA0u);
             dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
         }},
        {"accepted target with a bad hit record",
         [&] {
             memory().store_word(target + 0x4C, 0x7FFFFFFFu);
             std::string refusal;
             FakeRoutine ignite, hurt;
             ignite.runs(accepting(refusal));
             GuestContext ctx = context();
             dwg_flame_contact(rdram(), ctx.get(), ignite.function(), hurt.function());
         }},
        {"debit owner outside guest memory",
         [&] {
             GuestContext ctx = context();
             ctx.set("s0", 0xC0000000u).set("t9", 6);
             dwg_flame_debit(rdram(), ctx.get());
         }},
        {"burning enemy outside guest memory",
         [&] {
             memory().store_word(holder, 0x00000010u);
             GuestContext ctx = context();
             ctx.set("s2", holder).set_float("f18", 1.0f);
             dwg_flame_damage(rdram(), ctx.get());
         }},
    };
    for (const Span& span : spans) {
        SCOPED_TRACE(span.what);
        EXPECT_TRUE(exits_with_line(span.body, "DWG weapon enhancement: invalid native operand span\n"));
    }
}

} // namespace flamethrower_upgrade_test

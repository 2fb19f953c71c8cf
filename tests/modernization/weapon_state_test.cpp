// The weapon enhancement state: which stored records are accepted (each defect with its exact
// message, the live record left alone), the refusal to hand the record out mid-contact, what a
// restore and a world reset clear, and the per-object contact bit.

#include <gtest/gtest.h>

#include "exit_paths.hpp"
#include "modernization/weapon_state.hpp"
#include "modernization/weapon_update.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace weapon_state_test {

using namespace dwg::modernization::weapons;

constexpr uint32_t owner_a = 0x80200000u;
constexpr uint32_t beam_a = 0x80201000u;
constexpr uint32_t beam_b = 0x80202000u;
constexpr uint32_t enemy_1 = 0x80210000u;
constexpr uint32_t enemy_2 = 0x80211000u;
constexpr uint32_t enemy_3 = 0x80212000u;
constexpr uint32_t arc_beam_1 = 0x80220000u;
constexpr uint32_t arc_beam_2 = 0x80221000u;
constexpr uint32_t arc_beam_3 = 0x80222000u;

// A record open on `beam` for `owner`, with the spawn template the game builds for it.
ShockerRecord open_record(uint32_t beam, uint32_t owner) {
    ShockerRecord record;
    record.beam = beam;
    record.owner = owner;
    record.spawn[1] = 0xB6;
    record.spawn[2] = 0x2C;
    for (int i = 0; i < 4; ++i) record.spawn[16 + i] = static_cast<uint8_t>(owner >> (24 - 8 * i));
    record.spawn[30] = 0x7F; // bytes the rule does not look at may hold anything
    return record;
}

Arc linked(uint32_t beam, uint32_t source, uint32_t target) { return {beam, source, target}; }
Arc idle_arc(uint32_t beam) { return {beam, 0, 0}; }

std::string validation_error(const State& stored) {
    try {
        validate_state(stored);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

class WeaponState : public testing::Test {
protected:
    void SetUp() override { restore_state(State{}); }
    void TearDown() override {
        current_ignition() = nullptr;
        restore_state(State{});
    }
};

struct Case {
    const char* what;
    std::function<void(State&)> change;
    const char* error; // "" when the record is accepted
};

TEST_F(WeaponState, ValidationTable) {
    const std::vector<Case> cases = {
        {"all zero", [](State&) {}, ""},
        {"carries 0 and 1", [](State& s) { s.debit_carry = {0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0}; }, ""},
        {"a carry of 2", [](State& s) { s.debit_carry[7] = 2; }, "Invalid saved flamethrower debit carry"},
        {"one open record", [](State& s) { s.shockers[2] = open_record(beam_a, owner_a); }, ""},
        {"beam 0 with an owner", [](State& s) { s.shockers[1].owner = owner_a; }, "Invalid saved shocker owner"},
        {"beam without an owner",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[0].owner = 0;
         },
         "Invalid saved shocker owner"},
        {"beam outside the window",
         [](State& s) { s.shockers[0] = open_record(0x00201000u, owner_a); }, "Invalid saved shocker owner"},
        {"beam past the last object place",
         [](State& s) { s.shockers[0] = open_record(0x807FFF60u, owner_a); }, "Invalid saved shocker owner"},
        {"beam at the last object place", [](State& s) { s.shockers[0] = open_record(0x807FFF5Cu, owner_a); }, ""},
        {"unaligned owner",
         [](State& s) { s.shockers[0] = open_record(beam_a, owner_a + 2); }, "Invalid saved shocker owner"},
        {"spawn byte 2 off the template",
         [](State& s) {
             s.shockers[3] = open_record(beam_a, owner_a);
             s.shockers[3].spawn[2] = 0x2D;
         },
         "Invalid saved native shocker spawn parameters"},
        {"spawn owner bytes off the template",
         [](State& s) {
             s.shockers[3] = open_record(beam_a, owner_a);
             s.shockers[3].spawn[19] ^= 4;
         },
         "Invalid saved native shocker spawn parameters"},
        {"spawn byte 42 set",
         [](State& s) {
             s.shockers[3] = open_record(beam_a, owner_a);
             s.shockers[3].spawn[42] = 1;
         },
         "Invalid saved native shocker spawn parameters"},
        {"an arc whose target is its source",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, enemy_1);
         },
         "Invalid saved shocker arc"},
        {"an arc in an empty record",
         [](State& s) { s.shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, enemy_2); }, "Invalid saved shocker arc"},
        {"an idle arc in an empty record",
         [](State& s) { s.shockers[0].arcs[0] = idle_arc(arc_beam_1); }, "Invalid saved shocker arc"},
        {"an arc with a source but no target",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, 0);
         },
         "Invalid saved shocker arc"},
        {"arcs linked, empty, linked",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, enemy_2);
             s.shockers[0].arcs[2] = linked(arc_beam_3, enemy_2, enemy_3);
         },
         "Invalid saved shocker target path"},
        {"arcs A to B, B to A",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, enemy_2);
             s.shockers[0].arcs[1] = linked(arc_beam_2, enemy_2, enemy_1);
         },
         "Invalid saved shocker target path"},
        {"arcs that do not continue the path",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, enemy_2);
             s.shockers[0].arcs[1] = linked(arc_beam_2, enemy_1, enemy_3);
         },
         "Invalid saved shocker target path"},
        {"arcs linked, idle, empty",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, enemy_2);
             s.shockers[0].arcs[1] = idle_arc(arc_beam_2);
         },
         ""},
        {"a path of three arcs",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, enemy_2);
             s.shockers[0].arcs[1] = linked(arc_beam_2, enemy_2, enemy_3);
             s.shockers[0].arcs[2] = linked(arc_beam_3, enemy_3, 0x80213000u);
         },
         ""},
        {"one beam on two ports",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[3] = open_record(beam_a, owner_a + 0x100);
         },
         "Aliased saved shocker beam"},
        {"one beam through two windows",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[3] = open_record(beam_a | 0x20000000u, owner_a + 0x100);
         },
         "Aliased saved shocker beam"},
        {"one beam as main and arc beam",
         [](State& s) {
             s.shockers[0] = open_record(beam_a, owner_a);
             s.shockers[1] = open_record(beam_b, owner_a + 0x100);
             s.shockers[1].arcs[0] = idle_arc(beam_a);
         },
         "Aliased saved shocker beam"},
    };

    // A live record that differs from every stored one, to see that validation leaves it alone.
    auto live = std::make_unique<State>();
    live->debit_carry[5] = 1;
    live->contact_bits[77] = 0x10u;
    live->shockers[1] = open_record(beam_b, owner_a);
    restore_state(*live);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stored = std::make_unique<State>();
        c.change(*stored);
        EXPECT_EQ(validation_error(*stored), c.error);
        EXPECT_EQ(std::memcmp(&state(), live.get(), sizeof(State)), 0);
    }
}

TEST_F(WeaponState, NotHandedOutDuringAContact) {
    Ignition ignition{0x80210000u, false};
    current_ignition() = &ignition;
    EXPECT_THROW(
        {
            try {
                (void)state();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Save requested inside native weapon contact");
                throw;
            }
        },
        std::runtime_error);
    current_ignition() = nullptr;
    EXPECT_NO_THROW((void)state());

    update_state().hit_update_active = true;
    try {
        (void)state();
        ADD_FAILURE() << "state() handed out the record during a hit update";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Save requested inside native weapon contact");
    }
}

TEST_F(WeaponState, RestoreEndsThePerUpdateWork) {
    UpdateState& update = update_state();
    update.hit_update_active = true;
    update.chain_processing = true;
    update.contacts[2].objects[0] = enemy_1;
    update.contacts[2].count = 1;
    update.contacts[3].arc_hit[1] = true;

    auto stored = std::make_unique<State>();
    stored->debit_carry[3] = 1;
    stored->shockers[2] = open_record(beam_a, owner_a);
    restore_state(*stored);

    EXPECT_FALSE(update.hit_update_active);
    EXPECT_FALSE(update.chain_processing);
    for (const ShockerContacts& contacts : update.contacts) {
        EXPECT_EQ(contacts.count, 0u);
        EXPECT_EQ(contacts.objects[0], 0u);
        EXPECT_FALSE(contacts.arc_hit[1]);
    }
    EXPECT_EQ(std::memcmp(&state(), stored.get(), sizeof(State)), 0);
}

TEST_F(WeaponState, WorldResetKeepsTheDebitParity) {
    auto stored = std::make_unique<State>();
    stored->debit_carry[9] = 1;
    stored->contact_bits[0x2468] = 0xFFFFFFFFu;
    stored->shockers[0] = open_record(beam_a, owner_a);
    stored->shockers[0].arcs[0] = linked(arc_beam_1, enemy_1, enemy_2);
    restore_state(*stored);
    update_state().contacts[1].count = 3;

    dwg_weapon_world_reset();

    auto expected = std::make_unique<State>();
    expected->debit_carry[9] = 1;
    EXPECT_EQ(std::memcmp(&state(), expected.get(), sizeof(State)), 0);
    EXPECT_EQ(update_state().contacts[1].count, 0u);
}

TEST_F(WeaponState, ForgettingAnObjectClearsItsBit) {
    auto stored = std::make_unique<State>();
    stored->contact_bits[0x2468] = 0xFFFFFFFFu;
    restore_state(*stored);

    dwg_forget_weapon_object(0);
    EXPECT_EQ(state().contact_bits[0x2468], 0xFFFFFFFFu);
    dwg_forget_weapon_object(0x80123450u);
    EXPECT_EQ(state().contact_bits[0x2468], ~(1u << 20));
    // The same physical place through the uncached window.
    restore_state(*stored);
    dwg_forget_weapon_object(0xA0123450u);
    EXPECT_EQ(state().contact_bits[0x2468], ~(1u << 20));
}

TEST_F(WeaponState, ForgettingAnObjectOutsideGuestMemoryIsAWeaponFault) {
    const char* const line = "DWG weapon enhancement: invalid native operand span\n";
    for (const uint32_t object : {0x00123450u, 0xC0123450u, 0x80123452u, 0x807FFF98u, 0x80800000u}) {
        SCOPED_TRACE(object);
        EXPECT_TRUE(hook_harness::exits_with_line([object] { dwg_forget_weapon_object(object); }, line));
    }
    // The last place where all 0x6C bytes of the object are guest memory.
    EXPECT_TRUE(hook_harness::returns_quietly([] { dwg_forget_weapon_object(0x807FFF94u); }));
}

TEST_F(WeaponState, UpgradesStartOn) {
    EXPECT_TRUE(upgrade_enabled(Upgrade::shotgun));
    EXPECT_TRUE(upgrade_enabled(Upgrade::flamethrower));
    EXPECT_TRUE(upgrade_enabled(Upgrade::shocker));
}

} // namespace weapon_state_test

// The shocker upgrade on a small fake world in guest memory: players with their beams, enemies with
// hit records, the hit update's attacker and target lists, and fakes of the game's line-of-sight
// test, vector hit query, object set-up, point rotation and object free. Shown here: the capacity
// rule, the range and the record it opens, freeing, each step of a hit update, the arc pose and
// every weapon fault from one crafted state.

#include <gtest/gtest.h>

#include "exit_paths.hpp"
#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_hooks.hpp"
#include "modernization/weapon_state.hpp"
#include "modernization/weapon_update.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace shocker_upgrade_test {

namespace guest = dwg::guest;
using namespace dwg::modernization::weapons;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }

constexpr uint32_t stack = 0x80180000u;
constexpr uint32_t attackers = 0x80170000u;
constexpr uint32_t targets = 0x80171000u;

struct Vec {
    float x = 0, y = 0, z = 0;
};

void store_float(uint32_t address, float value) { memory().store_word(address, std::bit_cast<uint32_t>(value)); }
float load_float(uint32_t address) { return std::bit_cast<float>(memory().load_word(address)); }
void store_vec(uint32_t address, Vec v) {
    store_float(address, v.x);
    store_float(address + 4, v.y);
    store_float(address + 8, v.z);
}

// Objects, their hit records and data records, laid out one after another.
class World {
public:
    uint32_t allocate(uint32_t bytes) {
        const uint32_t address = next_;
        next_ += (bytes + 0xFu) & ~0xFu;
        return address;
    }

    uint32_t object(uint16_t type, uint32_t data_bytes) {
        const uint32_t object = allocate(0xA4);
        const uint32_t hits = allocate(0x18);
        const uint32_t data = allocate(data_bytes);
        memory().store_half(object + 0x48, type);
        memory().store_word(object + 0x4C, hits);
        memory().store_word(object + 0x68, data);
        store_float(object + 0x08, 1.0f);
        return object;
    }
    uint32_t hits(uint32_t object) { return memory().load_word(object + 0x4C); }
    uint32_t data(uint32_t object) { return memory().load_word(object + 0x68); }

    uint32_t player(uint8_t port) {
        const uint32_t player = object(1, 0x564);
        memory().store_byte(data(player), port);
        return player;
    }

    // A beam of `owner`, switched on; the owner's current beam when `main`.
    uint32_t beam(uint32_t owner, bool main) {
        const uint32_t beam = object(0x98, 0xA84);
        memory().store_word(data(beam) + 0xA38, owner);
        memory().store_byte(data(beam) + 0xA7D, 1);
        memory().store_half(data(beam) + 0xA78, 100);
        memory().store_half(data(beam) + 0xA7A, 400);
        memory().store_half(hits(beam) + 6, 5);
        if (main) memory().store_word(data(owner) + 0x560, beam);
        return beam;
    }

    // A living enemy whose object, hit centre and last hit position all lie at `at`.
    uint32_t enemy(Vec at) {
        const uint32_t enemy = object(0x18, 0xA8);
        memory().store_half(enemy + 0x4A, 0x10);
        memory().store_half(data(enemy) + 0xA6, 5);
        memory().store_half(hits(enemy) + 6, 10);
        store_vec(enemy + 0x0C, at);
        store_vec(hits(enemy) + 0x0C, at);
        return enemy;
    }

    bool on(uint32_t beam) { return guest::read_u8(rdram(), data(beam) + 0xA7D) != 0; }
    int16_t length(uint32_t beam) { return guest::read_s16(rdram(), data(beam) + 0xA78); }
    int16_t range(uint32_t beam) { return guest::read_s16(rdram(), data(beam) + 0xA7A); }
    bool silent(uint32_t beam) {
        return !on(beam) && length(beam) == 0 && range(beam) == 0 && guest::read_s16(rdram(), hits(beam) + 6) == 0;
    }

private:
    uint32_t next_ = 0x80200000u;
};

std::array<uint8_t, 44> spawn_of(uint32_t owner) {
    std::array<uint8_t, 44> spawn{};
    spawn[1] = 0xB6;
    spawn[2] = 0x2C;
    for (int i = 0; i < 4; ++i) spawn[16 + i] = static_cast<uint8_t>(owner >> (24 - 8 * i));
    spawn[20] = 0x5A; // a setup byte, carried into spawned arcs
    return spawn;
}

class ShockerUpgrade : public testing::Test {
protected:
    void SetUp() override { reset(); }

    // A fresh world, for each case of a table too.
    void reset() {
        memory().clear();
        update_state() = UpdateState{};
        restore_state(State{});
        set_shocker_upgrade(true);
        world = World{};
        blocked.clear();
    }

    ShockerUpgrade() {
        // pointListRPY: rotates the point at a2 by the object's yaw (a1) and writes it to a3.
        rotate.runs([](uint8_t* rdram, recomp_context* ctx) {
            const auto object = static_cast<uint32_t>(ctx->r5);
            const auto from = static_cast<uint32_t>(ctx->r6);
            const auto to = static_cast<uint32_t>(ctx->r7);
            const double turn = guest::read_s16(rdram, object) * (2.0 * M_PI / 65536.0);
            const float x = guest::read_f32(rdram, from), y = guest::read_f32(rdram, from + 4),
                        z = guest::read_f32(rdram, from + 8);
            guest::write_f32(rdram, to, static_cast<float>(x * std::cos(turn) + z * std::sin(turn)));
            guest::write_f32(rdram, to + 4, y);
            guest::write_f32(rdram, to + 8, static_cast<float>(-x * std::sin(turn) + z * std::cos(turn)));
        });
        // hitsCheckLineOfSight: blocked pairs answer 1.
        visibility.runs([this](uint8_t*, recomp_context* ctx) {
            const auto a = static_cast<uint32_t>(ctx->r4), b = static_cast<uint32_t>(ctx->r5);
            ctx->r2 = blocked.count({a, b}) + blocked.count({b, a}) != 0 ? 1 : 0;
        });
        // objSetupObject: spawns a beam for the owner named by the setup record.
        create.runs([this](uint8_t* rdram, recomp_context* ctx) {
            const auto setup = static_cast<uint32_t>(ctx->r4);
            uint32_t owner = 0;
            for (uint32_t i = 0; i < 4; ++i) owner = owner << 8 | guest::read_u8(rdram, setup + 16 + i);
            spawned_setup.clear();
            for (uint32_t i = 0; i < 44; ++i) spawned_setup.push_back(guest::read_u8(rdram, setup + i));
            const uint32_t beam = refuse_spawns ? 0 : world.beam(owner, false);
            if (beam != 0) memory().store_word(beam + 0x3C, 0xFFFFFFFFu);
            ctx->r2 = static_cast<gpr>(static_cast<int32_t>(beam));
        });
        // objFreeObject: its entry hook sees the object first.
        release.runs([](uint8_t* rdram, recomp_context* ctx) { dwg_shocker_free(rdram, ctx, nullptr); });
    }
    void TearDown() override {
        update_state() = UpdateState{};
        restore_state(State{});
        set_shocker_upgrade(true);
    }

    GuestContext context() {
        GuestContext ctx;
        ctx.set("sp", stack);
        return ctx;
    }

    // A player of `port` with its main beam and an open record.
    std::pair<uint32_t, uint32_t> armed_player(uint8_t port) {
        const uint32_t player = world.player(port);
        const uint32_t beam = world.beam(player, true);
        State stored = state();
        stored.shockers[port].beam = beam;
        stored.shockers[port].owner = player;
        stored.shockers[port].spawn = spawn_of(player);
        restore_state(stored);
        return {player, beam};
    }

    void set_arcs(uint8_t port, std::array<Arc, 3> arcs) {
        State stored = state();
        stored.shockers[port].arcs = arcs;
        restore_state(stored);
    }

    void lists(std::vector<uint32_t> attacker_list, std::vector<uint32_t> target_list) {
        memory().store_word(0x801047ECu, attackers);
        memory().store_word(0x801047E8u, targets);
        memory().store_word(stack + 0x120, static_cast<uint32_t>(attacker_list.size()));
        memory().store_word(stack + 0x124, static_cast<uint32_t>(target_list.size()));
        for (size_t i = 0; i < attacker_list.size(); ++i) memory().store_word(attackers + 4 * i, attacker_list[i]);
        for (size_t i = 0; i < target_list.size(); ++i) memory().store_word(targets + 4 * i, target_list[i]);
    }

    void begin() {
        GuestContext ctx = context();
        dwg_shocker_hits_begin(rdram(), ctx.get(), visibility.function(), rotate.function());
    }
    void hit(uint32_t attacker, uint32_t victim, int32_t hits = 1) {
        GuestContext ctx = context();
        ctx.set("s4", attacker).set("s2", victim).set("v1", static_cast<uint32_t>(hits));
        dwg_shocker_hit(rdram(), ctx.get());
    }
    void end() {
        GuestContext ctx = context();
        dwg_shocker_hits_end(rdram(), ctx.get(), visibility.function(), create.function());
    }
    void free_object(uint32_t object) {
        GuestContext ctx = context();
        ctx.set("a0", object);
        dwg_shocker_free(rdram(), ctx.get(), release.function());
    }
    const ShockerRecord& record(uint8_t port) { return state().shockers[port]; }

    World world;
    FakeRoutine rotate, visibility, create, query, release;
    std::set<std::pair<uint32_t, uint32_t>> blocked;
    std::vector<uint8_t> spawned_setup;
    bool refuse_spawns = false;
};

TEST_F(ShockerUpgrade, Capacity) {
    struct Case {
        const char* what;
        bool option;
        uint32_t native, weapon;
        uint32_t expected;
    };
    const Case capacities[] = {
        {"native 25, on", true, 25, 4, 100},     {"native 150, on", true, 150, 4, 150},
        {"native 25, off", false, 25, 4, 25},    {"another weapon", true, 25, 3, 25},
    };
    for (const Case& c : capacities) {
        SCOPED_TRACE(c.what);
        set_shocker_upgrade(c.option);
        EXPECT_EQ(dwg_weapon_capacity(c.native, c.weapon), c.expected);
    }
    struct Pickup {
        const char* what;
        bool option;
        uint32_t native, weapon, held;
        uint32_t expected;
    };
    const Pickup pickups[] = {
        {"120 held, on", true, 25, 4, 120, 120},   {"120 held, off", false, 25, 4, 120, 120},
        {"10 held, on", true, 25, 4, 10, 100},     {"10 held, off", false, 25, 4, 10, 25},
        {"another weapon", true, 25, 3, 120, 25},
    };
    for (const Pickup& c : pickups) {
        SCOPED_TRACE(c.what);
        set_shocker_upgrade(c.option);
        EXPECT_EQ(dwg_weapon_pickup_capacity(c.native, c.weapon, c.held), c.expected);
    }
}

TEST_F(ShockerUpgrade, RangeOpensTheRecordFromTheBeam) {
    const uint32_t player = world.player(2);
    const uint32_t beam = world.beam(player, true);
    const uint32_t data = world.data(beam);
    for (uint32_t i = 0; i < 18; ++i) memory().store_byte(data + 0xA64 + i, static_cast<uint8_t>(i + 1));
    memory().store_byte(data + 0xA7C, 0x33);
    GuestContext ctx = context();
    ctx.set("a0", beam);
    dwg_shocker_range(rdram(), ctx.get());

    EXPECT_EQ(world.range(beam), 1600);
    EXPECT_EQ(world.length(beam), 100);
    const ShockerRecord& opened = record(2);
    EXPECT_EQ(opened.beam, beam);
    EXPECT_EQ(opened.owner, player);
    std::array<uint8_t, 44> expected{};
    expected[1] = 0xB6;
    expected[2] = 0x2C;
    for (int i = 0; i < 4; ++i) expected[16 + i] = static_cast<uint8_t>(player >> (24 - 8 * i));
    for (int i = 0; i < 18; ++i) expected[20 + i] = static_cast<uint8_t>(i + 1);
    expected[38] = 0x01; // the range before the hook: 400
    expected[39] = 0x90;
    expected[40] = 0x33;
    EXPECT_EQ(opened.spawn, expected);
    EXPECT_NO_THROW(validate_state(state()));

    // A long beam shortens when the option goes off.
    memory().store_half(data + 0xA78, 1000);
    set_shocker_upgrade(false);
    dwg_shocker_range(rdram(), ctx.get());
    EXPECT_EQ(world.range(beam), 400);
    EXPECT_EQ(world.length(beam), 400);
    EXPECT_EQ(record(2).beam, beam);
}

TEST_F(ShockerUpgrade, RangeLeavesBeamsWithoutAPlayerAlone) {
    struct Case {
        const char* what;
        std::function<uint32_t()> beam;
    };
    const std::vector<Case> cases = {
        {"no owner", [&] { return world.beam(0, false); }},
        {"an owner that is no player",
         [&] {
             const uint32_t owner = world.enemy({});
             return world.beam(owner, false);
         }},
        {"not the player's current beam",
         [&] {
             const uint32_t player = world.player(1);
             world.beam(player, true);
             return world.beam(player, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t beam = c.beam();
        GuestContext ctx = context();
        ctx.set("a0", beam);
        dwg_shocker_range(rdram(), ctx.get());
        EXPECT_EQ(world.range(beam), 400);
        for (uint8_t port = 0; port < 4; ++port) EXPECT_EQ(record(port).beam, 0u);
    }
}

TEST_F(ShockerUpgrade, CreationOpensTheRecordFromTheSetupBytes) {
    const uint32_t player = world.player(3);
    const uint32_t beam = world.beam(player, true);
    memory().store_word(stack + 0x34, player); // lies inside the setup bytes too
    for (uint32_t i = 0; i < 44; ++i)
        if (i < 0x10 || i >= 0x14) memory().store_byte(stack + 0x24 + i, static_cast<uint8_t>(0xC0 + i));
    GuestContext ctx = context();
    ctx.set("v0", 0);
    dwg_shocker_created(rdram(), ctx.get());
    EXPECT_EQ(record(3).beam, 0u);

    ctx.set("v0", beam);
    dwg_shocker_created(rdram(), ctx.get());
    EXPECT_EQ(record(3).beam, beam);
    EXPECT_EQ(record(3).owner, player);
    for (uint32_t i = 0; i < 44; ++i) EXPECT_EQ(record(3).spawn[i], guest::read_u8(rdram(), stack + 0x24 + i)) << i;
}

TEST_F(ShockerUpgrade, FreeingASourceCutsThatArcAndTheLaterOnes) {
    const auto [player, beam] = armed_player(0);
    const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({50, 0, 0}), e3 = world.enemy({100, 0, 0}),
                   e4 = world.enemy({150, 0, 0});
    const uint32_t a0 = world.beam(player, false), a1 = world.beam(player, false), a2 = world.beam(player, false);
    set_arcs(0, {Arc{a0, e1, e2}, Arc{a1, e2, e3}, Arc{a2, e3, e4}});
    free_object(e3); // the target of arc 1 and the source of arc 2
    EXPECT_EQ(record(0).arcs[0].target, e2);
    EXPECT_FALSE(world.silent(a0));
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(record(0).arcs[k].beam, (k == 1 ? a1 : a2));
        EXPECT_EQ(record(0).arcs[k].source, 0u);
        EXPECT_EQ(record(0).arcs[k].target, 0u);
        EXPECT_TRUE(world.silent(record(0).arcs[k].beam));
    }
    EXPECT_TRUE(release.calls().empty());
    EXPECT_NO_THROW(validate_state(state()));
}

TEST_F(ShockerUpgrade, FreeingAnArcBeamEmptiesItsSlotAndIdlesTheRest) {
    const auto [player, beam] = armed_player(1);
    const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({50, 0, 0}), e3 = world.enemy({100, 0, 0}),
                   e4 = world.enemy({150, 0, 0});
    const uint32_t a0 = world.beam(player, false), a1 = world.beam(player, false), a2 = world.beam(player, false);
    set_arcs(1, {Arc{a0, e1, e2}, Arc{a1, e2, e3}, Arc{a2, e3, e4}});
    free_object(a1);
    EXPECT_EQ(record(1).arcs[0].beam, a0);
    EXPECT_EQ(record(1).arcs[0].target, e2);
    EXPECT_EQ(record(1).arcs[1].beam, 0u);
    EXPECT_EQ(record(1).arcs[1].source, 0u);
    EXPECT_EQ(record(1).arcs[2].beam, a2);
    EXPECT_EQ(record(1).arcs[2].source, 0u);
    EXPECT_TRUE(world.silent(a2));
    EXPECT_FALSE(world.silent(a0));
}

TEST_F(ShockerUpgrade, FreeingTheOwnerReleasesTheArcBeamsThroughTheGame) {
    for (const bool by_owner : {true, false}) {
        SCOPED_TRACE(by_owner ? "the owner" : "the main beam");
        reset();
        const auto [player, beam] = armed_player(2);
        const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({50, 0, 0});
        const uint32_t a0 = world.beam(player, false), a2 = world.beam(player, false);
        set_arcs(2, {Arc{a0, e1, e2}, Arc{}, Arc{a2, 0, 0}});
        FakeRoutine free_routine;
        free_routine.runs([](uint8_t* rdram, recomp_context* ctx) { dwg_shocker_free(rdram, ctx, nullptr); });
        GuestContext ctx = context();
        ctx.set("a0", by_owner ? player : beam);
        dwg_shocker_free(rdram(), ctx.get(), free_routine.function());

        ASSERT_EQ(free_routine.calls().size(), 2u);
        EXPECT_EQ(free_routine.calls()[0].a[0], a0);
        EXPECT_EQ(free_routine.calls()[1].a[0], a2);
        EXPECT_EQ(free_routine.calls()[0].sp, stack - 128);
        const ShockerRecord empty;
        EXPECT_EQ(record(2).beam, 0u);
        EXPECT_EQ(record(2).owner, 0u);
        EXPECT_EQ(record(2).spawn, empty.spawn);
        for (const Arc& arc : record(2).arcs) EXPECT_EQ(arc.beam, 0u);

        // The port takes a new beam cleanly.
        const uint32_t next = world.beam(player, true);
        memory().store_word(stack + 0x34, player);
        ctx.set("v0", next);
        dwg_shocker_created(rdram(), ctx.get());
        EXPECT_EQ(record(2).beam, next);
    }
}

TEST_F(ShockerUpgrade, NoMainBeamHitUnlinksEveryArc) {
    const auto [player, beam] = armed_player(0);
    const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({50, 0, 0}), e3 = world.enemy({100, 0, 0});
    const uint32_t a0 = world.beam(player, false), a1 = world.beam(player, false);
    set_arcs(0, {Arc{a0, e1, e2}, Arc{a1, e2, e3}, Arc{}});
    lists({beam, a0, a1}, {e1, e2, e3});
    begin();
    EXPECT_FALSE(world.silent(a0)); // still a valid chain at the start
    end();
    for (const Arc& arc : record(0).arcs) {
        EXPECT_EQ(arc.source, 0u);
        EXPECT_EQ(arc.target, 0u);
    }
    EXPECT_TRUE(world.silent(a0));
    EXPECT_TRUE(world.silent(a1));
    EXPECT_NO_THROW((void)state());
}

TEST_F(ShockerUpgrade, APortWithoutHitsUnlinksWhileAnotherRelinks) {
    const auto [p0, b0] = armed_player(0);
    const auto [p1, b1] = armed_player(1);
    const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({60, 0, 0}), e3 = world.enemy({130, 0, 0}),
                   e4 = world.enemy({210, 0, 0}), far = world.enemy({1000, 0, 0});
    const uint32_t old_arc = world.beam(p1, false);
    set_arcs(1, {Arc{old_arc, e3, e4}, Arc{}, Arc{}});
    lists({b0, b1, old_arc}, {e1, e2, e3, e4, far});
    begin();
    hit(b0, e1);
    end();
    const ShockerRecord& relinked = record(0);
    EXPECT_EQ(relinked.arcs[0].source, e1);
    EXPECT_EQ(relinked.arcs[0].target, e2);
    EXPECT_EQ(relinked.arcs[1].source, e2);
    EXPECT_EQ(relinked.arcs[1].target, e3);
    EXPECT_EQ(relinked.arcs[2].source, e3);
    EXPECT_EQ(relinked.arcs[2].target, e4);
    ASSERT_EQ(create.calls().size(), 3u);
    EXPECT_EQ(create.calls()[0].a[1], 1u);
    EXPECT_EQ(create.calls()[0].a[0], stack - 0x60);
    EXPECT_EQ(spawned_setup, std::vector<uint8_t>(relinked.spawn.begin(), relinked.spawn.end()));
    for (const Arc& arc : relinked.arcs) {
        EXPECT_EQ(memory().load_word(arc.beam + 0x3C), 0u);
        EXPECT_NE(arc.beam, old_arc);
    }
    EXPECT_EQ(record(1).arcs[0].beam, old_arc);
    EXPECT_EQ(record(1).arcs[0].source, 0u);
    EXPECT_TRUE(world.silent(old_arc));
    EXPECT_NO_THROW(validate_state(state()));
}

TEST_F(ShockerUpgrade, ARefusedSpawnEndsTheChain) {
    const auto [player, beam] = armed_player(3);
    const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({50, 0, 0}), e3 = world.enemy({100, 0, 0});
    refuse_spawns = true;
    lists({beam}, {e1, e2, e3});
    begin();
    hit(beam, e1);
    end();
    EXPECT_EQ(create.calls().size(), 1u);
    for (const Arc& arc : record(3).arcs) {
        EXPECT_EQ(arc.beam, 0u);
        EXPECT_EQ(arc.target, 0u);
    }
    EXPECT_NO_THROW((void)state());
}

TEST_F(ShockerUpgrade, EqualDistancesGoInAddressOrder) {
    for (const bool lower_on_the_right : {true, false}) {
        SCOPED_TRACE(lower_on_the_right ? "lower address at +x" : "lower address at -x");
        reset();
        const auto [player, beam] = armed_player(0);
        const uint32_t e1 = world.enemy({0, 0, 0});
        const uint32_t first = world.enemy({lower_on_the_right ? 80.0f : -80.0f, 0, 0});
        const uint32_t second = world.enemy({lower_on_the_right ? -80.0f : 80.0f, 0, 0});
        lists({beam}, {second, e1, first});
        begin();
        hit(beam, e1);
        end();
        EXPECT_EQ(record(0).arcs[0].target, first);
        EXPECT_EQ(record(0).arcs[1].target, second); // 160 from the first
    }
}

TEST_F(ShockerUpgrade, ReachIsOneTo200Units) {
    struct Case {
        const char* what;
        Vec at;
        bool chosen;
    };
    const Case cases[] = {
        {"exactly 200", {200, 0, 0}, true},   {"200.1", {200.1f, 0, 0}, false},
        {"diagonal 200", {120, 160, 0}, true}, {"closer than 1", {0.5f, 0.5f, 0}, false},
        {"exactly 1", {0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const auto [player, beam] = armed_player(0);
        const uint32_t e1 = world.enemy({0, 0, 0});
        const uint32_t other = world.enemy(c.at);
        lists({beam}, {e1, other});
        begin();
        hit(beam, e1);
        end();
        EXPECT_EQ(record(0).arcs[0].target, c.chosen ? other : 0u);
    }
}

TEST_F(ShockerUpgrade, BlockedLinesAndMainBeamTargetsAreSkipped) {
    const auto [player, beam] = armed_player(0);
    const uint32_t e1 = world.enemy({0, 0, 0}), near = world.enemy({10, 0, 0}), hit_too = world.enemy({20, 0, 0}),
                   next = world.enemy({30, 0, 0});
    blocked.insert({e1, near});
    lists({beam}, {e1, near, hit_too, next});
    begin();
    hit(beam, e1);
    hit(beam, hit_too);
    hit(beam, e1); // a repeat is kept once
    hit(beam, next, 0); // no damage: not a contact
    EXPECT_EQ(update_state().contacts[0].count, 2u);
    end();
    EXPECT_EQ(record(0).arcs[0].target, next);
    // From `next`, `near` is in reach and visible.
    EXPECT_EQ(record(0).arcs[1].target, near);
    // The line check had the two hit positions on a 128-byte frame.
    const auto& first_check = visibility.calls().front();
    EXPECT_EQ(first_check.sp, stack - 128);
    EXPECT_EQ(first_check.a[0], e1);
    EXPECT_EQ(first_check.a[1], near);
    EXPECT_EQ(std::bit_cast<float>(first_check.a[2]), 0.0f);
    ASSERT_TRUE(first_check.stack.has_value());
    EXPECT_EQ(std::bit_cast<float>((*first_check.stack)[1]), 10.0f); // Q.x
}

TEST_F(ShockerUpgrade, ArcsHitOnlyTheirTargetsInChainOrder) {
    const auto [player, beam] = armed_player(0);
    const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({50, 0, 0}), e3 = world.enemy({100, 0, 0});
    const uint32_t a0 = world.beam(player, false), a1 = world.beam(player, false);
    set_arcs(0, {Arc{a0, e1, e2}, Arc{a1, e2, e3}, Arc{}});
    lists({beam, a0, a1}, {e1, e2, e3});
    begin();
    const auto ask = [&](uint32_t attacker, std::vector<uint32_t> candidates, uint64_t& v0) {
        for (size_t i = 0; i < candidates.size(); ++i) memory().store_word(targets + 4 * i, candidates[i]);
        memory().store_word(stack + 0x10, 0xAAAA0000u);
        GuestContext ctx = context();
        ctx.set("s4", attacker).set("s7", 0x80123450u).set("s5", 0x80654320u).set("v0", 77);
        ctx.set("a2", static_cast<uint32_t>(candidates.size())).set("a3", targets);
        const int result = dwg_shocker_query(rdram(), ctx.get(), query.function());
        v0 = ctx.get("v0");
        return result;
    };
    query.returns(3);
    uint64_t v0 = 0;
    EXPECT_EQ(ask(beam, {e1}, v0), 0); // not an arc: the game's own query
    EXPECT_EQ(v0, 77u);
    EXPECT_EQ(ask(a1, {e3}, v0), 1); // arc 0 has not hit yet
    EXPECT_EQ(v0, 0u);
    EXPECT_EQ(ask(a0, {e2}, v0), 1); // its source is no contact yet
    EXPECT_TRUE(query.calls().empty());

    hit(beam, e1);
    EXPECT_EQ(ask(a0, {e1, e3}, v0), 1); // its target is not a candidate
    EXPECT_TRUE(query.calls().empty());
    EXPECT_EQ(ask(a0, {e1, e2}, v0), 1);
    EXPECT_EQ(v0, 3u);
    ASSERT_EQ(query.calls().size(), 1u);
    const auto& call = query.calls()[0];
    EXPECT_EQ(call.a, (std::array<uint32_t, 4>{a0, 0x80123450u, 1, stack - 0x60}));
    EXPECT_EQ(call.sp, stack - 128);
    ASSERT_TRUE(call.stack.has_value());
    EXPECT_EQ((*call.stack)[0], 0xAAAA0000u);
    EXPECT_EQ((*call.stack)[1], 0x80654320u);
    EXPECT_EQ(memory().load_word(stack - 0x60), e2);

    hit(a0, e3); // not its target
    EXPECT_FALSE(update_state().contacts[0].arc_hit[0]);
    hit(a0, e2);
    EXPECT_TRUE(update_state().contacts[0].arc_hit[0]);
    EXPECT_EQ(ask(a1, {e3}, v0), 1);
    EXPECT_EQ(query.calls().size(), 2u);

    // A target the main beam hit is not the arc's to hit.
    hit(beam, e3);
    EXPECT_EQ(ask(a1, {e3}, v0), 1);
    EXPECT_EQ(v0, 0u);
    EXPECT_EQ(query.calls().size(), 2u);
    end();
}

TEST_F(ShockerUpgrade, ArcAttackersGoLastInSlotOrder) {
    const auto [p0, b0] = armed_player(0);
    const auto [p1, b1] = armed_player(1);
    const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({50, 0, 0}), e3 = world.enemy({100, 0, 0});
    const uint32_t arc00 = world.beam(p0, false), arc01 = world.beam(p0, false), arc10 = world.beam(p1, false);
    set_arcs(0, {Arc{arc00, e1, e2}, Arc{arc01, e2, e3}, Arc{}});
    set_arcs(1, {Arc{arc10, 0, 0}, Arc{}, Arc{}});
    const uint32_t other = 0x80100000u;
    lists({arc10, b1, arc01, other, 0, arc00, b0}, {});
    begin();
    GuestContext ctx = context();
    dwg_shocker_hits_order(rdram(), ctx.get());
    const std::vector<uint32_t> expected = {b1, other, 0, b0, arc00, arc01, arc10};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(memory().load_word(attackers + 4 * i), expected[i]) << i;
    end();
}

TEST_F(ShockerUpgrade, TheOptionOffLeavesHitUpdatesToTheGame) {
    const auto [player, beam] = armed_player(0);
    const uint32_t e1 = world.enemy({0, 0, 0}), e2 = world.enemy({50, 0, 0});
    const uint32_t a0 = world.beam(player, false);
    set_arcs(0, {Arc{a0, e1, e2}, Arc{}, Arc{}});
    set_shocker_upgrade(false);
    lists({a0, beam}, {e1, e2});
    begin();
    EXPECT_THROW((void)state(), std::runtime_error);
    GuestContext ctx = context();
    dwg_shocker_hits_order(rdram(), ctx.get());
    EXPECT_EQ(memory().load_word(attackers), a0);
    hit(beam, e1);
    end();
    EXPECT_EQ(record(0).arcs[0].target, e2); // left linked
    EXPECT_NO_THROW((void)state());
    // The arc's own queries never hit.
    ctx.set("s4", a0).set("v0", 9);
    EXPECT_EQ(dwg_shocker_query(rdram(), ctx.get(), query.function()), 1);
    EXPECT_EQ(ctx.word("v0"), 0u);
}

TEST_F(ShockerUpgrade, PoseAimsTheArcFromSourceToTarget) {
    struct Case {
        const char* what;
        Vec d;
        uint16_t yaw, pitch, length;
    };
    const Case cases[] = {
        {"towards -z", {0, 0, -100}, 0x0000, 0x0000, 100},  {"towards -x", {-100, 0, 0}, 0x4000, 0x0000, 100},
        {"towards +x", {100, 0, 0}, 0xC000, 0x0000, 100},   {"towards +z", {0, 0, 100}, 0x8000, 0x0000, 100},
        {"up and -z", {0, 100, -100}, 0x0000, 0x2000, 142}, {"down and -z", {0, -100, -100}, 0x0000, 0xE000, 142},
        {"-x and -z", {-100, 0, -100}, 0x2000, 0x0000, 142}, {"short", {0, 0, -1.5f}, 0x0000, 0x0000, 2},
        {"one unit", {0, 0, -1}, 0x0000, 0x0000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const auto [player, beam] = armed_player(0);
        // The source's hit centre lies 10 units along its own x axis, turned a quarter about y
        // and scaled by 2: 20 units towards -z of its position.
        const Vec from{300, 40, 500};
        const uint32_t source = world.enemy(from);
        memory().store_half(world.hits(source), 10);
        memory().store_half(source, 0x4000);
        store_float(source + 0x08, 2.0f);
        const Vec start{from.x, from.y, from.z - 20};
        const uint32_t target = world.enemy({start.x + c.d.x, start.y + c.d.y, start.z + c.d.z});
        const uint32_t arc = world.beam(player, false);
        memory().store_half(arc + 4, 0x1234);
        set_arcs(0, {Arc{arc, source, target}, Arc{}, Arc{}});
        GuestContext ctx = context();
        ctx.set("a0", arc);
        dwg_shocker_pose(rdram(), ctx.get(), rotate.function());
        EXPECT_EQ(guest::read_u16(rdram(), arc), c.yaw);
        EXPECT_EQ(guest::read_u16(rdram(), arc + 2), c.pitch);
        EXPECT_EQ(guest::read_u16(rdram(), arc + 4), 0);
        EXPECT_EQ(load_float(arc + 0x08), 1.0f);
        EXPECT_NEAR(load_float(arc + 0x0C), start.x, 1e-3);
        EXPECT_NEAR(load_float(arc + 0x10), start.y, 1e-3);
        EXPECT_NEAR(load_float(arc + 0x14), start.z, 1e-3);
        EXPECT_EQ(world.length(arc), c.length);
        EXPECT_EQ(world.range(arc), c.length);
        EXPECT_TRUE(world.on(arc));
    }
}

TEST_F(ShockerUpgrade, PoseSilencesArcsThatCannotHold) {
    struct Case {
        const char* what;
        std::function<void(uint32_t player, uint32_t beam, uint32_t target)> change;
    };
    const std::vector<Case> cases = {
        {"option off", [](uint32_t, uint32_t, uint32_t) { set_shocker_upgrade(false); }},
        {"target too far", [](uint32_t, uint32_t, uint32_t target) { store_vec(target + 0x0C, {0, 0, 300}); }},
        {"target closer than 1", [](uint32_t, uint32_t, uint32_t target) { store_vec(target + 0x0C, {0, 0, 0.5f}); }},
        {"main beam off", [this](uint32_t, uint32_t beam, uint32_t) { memory().store_byte(world.data(beam) + 0xA7D, 0); }},
        {"player inactive", [](uint32_t player, uint32_t, uint32_t) { memory().store_byte(player + 0xA0, 1); }},
        {"player on another beam",
         [this](uint32_t player, uint32_t, uint32_t) { memory().store_word(world.data(player) + 0x560, 0x80100000u); }},
        {"target dead", [this](uint32_t, uint32_t, uint32_t target) { memory().store_half(world.hits(target) + 6, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const auto [player, beam] = armed_player(0);
        const uint32_t source = world.enemy({0, 0, 0}), target = world.enemy({0, 0, 100});
        const uint32_t arc = world.beam(player, false);
        set_arcs(0, {Arc{arc, source, target}, Arc{}, Arc{}});
        c.change(player, beam, target);
        GuestContext ctx = context();
        ctx.set("a0", arc);
        dwg_shocker_pose(rdram(), ctx.get(), rotate.function());
        EXPECT_TRUE(world.silent(arc));
        EXPECT_EQ(record(0).arcs[0].target, target);
    }
    // A main beam is no arc: the pose hook leaves it alone.
    const auto before = memory().snapshot();
    GuestContext ctx = context();
    ctx.set("a0", record(0).beam);
    dwg_shocker_pose(rdram(), ctx.get(), rotate.function());
    EXPECT_TRUE(memory().changes_since(before).empty());
}

TEST_F(ShockerUpgrade, EveryWeaponFault) {
    struct Case {
        const char* message;
        std::function<void()> body;
    };
    const auto created = [this](uint32_t owner, uint32_t beam) {
        memory().store_word(stack + 0x34, owner);
        GuestContext ctx = context();
        ctx.set("v0", beam);
        dwg_shocker_created(rdram(), ctx.get());
    };
    const auto range = [this](uint32_t beam) {
        GuestContext ctx = context();
        ctx.set("a0", beam);
        dwg_shocker_range(rdram(), ctx.get());
    };
    const std::vector<Case> cases = {
        {"invalid shocker player port",
         [&] {
             const uint32_t player = world.player(4);
             created(player, world.beam(player, true));
         }},
        {"invalid shocker player port", [&] { range(world.beam(world.player(7), true)); }},
        {"native shocker replaced without releasing its previous beam",
         [&] {
             const auto [player, beam] = armed_player(1);
             created(player, world.beam(player, true));
         }},
        {"conflicting native shocker owner",
         [&] {
             const auto [player, beam] = armed_player(1);
             range(world.beam(player, true));
         }},
        {"chain object is not a native beam",
         [&] {
             const auto [player, beam] = armed_player(0);
             memory().store_half(beam + 0x48, 0x18);
             begin();
             end();
             const uint32_t e1 = world.enemy({}), e2 = world.enemy({10, 0, 0});
             set_arcs(0, {Arc{world.beam(player, false), e1, e2}, Arc{}, Arc{}});
             begin();
         }},
        {"recursive native hit update",
         [&] {
             begin();
             begin();
         }},
        {"native attacker count out of range",
         [&] {
             armed_player(0);
             lists({}, {});
             memory().store_word(stack + 0x120, 257);
             begin();
             GuestContext ctx = context();
             dwg_shocker_hits_order(rdram(), ctx.get());
         }},
        {"duplicate native chain attacker",
         [&] {
             const auto [player, beam] = armed_player(0);
             const uint32_t arc = world.beam(player, false);
             set_arcs(0, {Arc{arc, 0, 0}, Arc{}, Arc{}});
             lists({arc, beam, arc}, {});
             begin();
             GuestContext ctx = context();
             dwg_shocker_hits_order(rdram(), ctx.get());
         }},
        {"native query target count out of range",
         [&] {
             const auto [player, beam] = armed_player(0);
             const uint32_t e1 = world.enemy({}), e2 = world.enemy({10, 0, 0});
             const uint32_t arc = world.beam(player, false);
             set_arcs(0, {Arc{arc, e1, e2}, Arc{}, Arc{}});
             begin();
             hit(beam, e1);
             GuestContext ctx = context();
             ctx.set("s4", arc).set("a2", 257).set("a3", targets);
             dwg_shocker_query(rdram(), ctx.get(), query.function());
         }},
        {"too many native shocker contacts",
         [&] {
             const auto [player, beam] = armed_player(0);
             begin();
             for (int i = 0; i < 257; ++i) hit(beam, world.enemy({float(i), 0, 0}));
         }},
        {"native target count out of range",
         [&] {
             const auto [player, beam] = armed_player(0);
             lists({}, {});
             memory().store_word(stack + 0x124, 257);
             begin();
             hit(beam, world.enemy({}));
             end();
         }},
        {"nonfinite hit position",
         [&] {
             const auto [player, beam] = armed_player(0);
             const uint32_t e1 = world.enemy({});
             store_float(world.hits(e1) + 0x10, std::numeric_limits<float>::quiet_NaN());
             lists({}, {e1});
             begin();
             hit(beam, e1);
             end();
         }},
        {"nonfinite chain position",
         [&] {
             const auto [player, beam] = armed_player(0);
             const uint32_t e1 = world.enemy({}), e2 = world.enemy({10, 0, 0});
             store_float(e2 + 0x08, std::numeric_limits<float>::infinity());
             set_arcs(0, {Arc{world.beam(player, false), e1, e2}, Arc{}, Arc{}});
             begin();
         }},
        {"insufficient chain call stack",
         [&] {
             const auto [player, beam] = armed_player(0);
             const uint32_t e1 = world.enemy({}), e2 = world.enemy({10, 0, 0});
             const uint32_t arc = world.beam(player, false);
             set_arcs(0, {Arc{arc, e1, e2}, Arc{}, Arc{}});
             GuestContext ctx;
             ctx.set("sp", 0x80000478u).set("a0", arc);
             dwg_shocker_pose(rdram(), ctx.get(), rotate.function());
         }},
        {"invalid native operand span", [&] { range(0x00201000u); }},
        {"invalid native operand span",
         [&] {
             const uint32_t beam = world.beam(0, false);
             memory().store_word(beam + 0x68, 0x807FF800u); // room for less than the beam data
             range(beam);
         }},
        {"invalid native operand span",
         [&] {
             const auto [player, beam] = armed_player(0);
             lists({beam}, {});
             memory().store_word(0x801047ECu, 0x807FFFFCu); // one word of room for two
             memory().store_word(stack + 0x120, 2);
             begin();
             GuestContext ctx = context();
             dwg_shocker_hits_order(rdram(), ctx.get());
         }},
        {"invalid native operand span",
         [&] {
             const auto [player, beam] = armed_player(0);
             begin();
             hit(beam, 0x7FFFFFF0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_TRUE(hook_harness::exits_with_line(c.body, std::string("DWG weapon enhancement: ") + c.message + "\n"));
    }
}

} // namespace shocker_upgrade_test

// The boss changes: recognition against the loaded code sections, half health, the pistol bonus, the
// phase refills and the mantis's open final phase, on bosses laid out in guest memory.

#include "boss_world.hpp"
#include "thrown.hpp"

#include <functional>
#include <string>
#include <vector>

namespace boss_changes_test {

using namespace boss_world;
using dwg::modernization::boss::Kind;
using hook_harness::thrown;

class BossChanges : public BossWorld {};

TEST_F(BossChanges, RecognisesBossesByTypeAndBehaviourSection) {
    struct Case {
        const char* name;
        std::function<void()> lay_out;
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"behaviour in section 201", [&] { wim_wom(); }, Kind::wim_wom},
        {"behaviour in section 209", [&] { slug(); }, Kind::slug},
        {"final boss", [&] { boss(0x6C, 1); }, Kind::vexor},
        {"mantis", [&] { boss(0x82, 1); }, Kind::mantis},
        {"another behaviour", [&] { actor(wim_wom_section, 0x3274, 23); }, Kind::none},
        {"no behaviour", [&] { actor(0, 0, 23); }, Kind::none},
        {"section 201 not a guest address", [&] { wim_wom(); sections_[201] = 0x00600000; }, Kind::none},
        {"section 201 unaligned", [&] { actor(wim_wom_section + 2, 0x3278, 23); sections_[201] += 2; }, Kind::none},
        {"section 209 past its last address", [&] { sections_[209] = static_cast<int32_t>(0x807FDD80u); memory().store_half(object + 0x48, 0x18); memory().store_word(object + 0x68, data); memory().store_word(data + 0xA8, 0x807FDD80u + 0x2250); }, Kind::none},
        {"data record unusable", [&] { wim_wom(); memory().store_word(object + 0x68, 0x807FFF80u); }, Kind::none},
        {"a player", [&] { boss(1, 1); }, Kind::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.lay_out();
        EXPECT_EQ(dwg::modernization::boss::kind(memory().rdram(), object), c.expected);
    }
    const uint8_t* rdram = memory().rdram();
    for (uint32_t bad : {0u, object + 2, 0x807FFFA0u, 0xC0400000u, 0x00400000u}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(dwg::modernization::boss::kind(rdram, bad), Kind::none);
    }
    section_addresses = nullptr;
    wim_wom();
    EXPECT_EQ(dwg::modernization::boss::kind(rdram, object), Kind::none) << "no section table";
}

TEST_F(BossChanges, InitialHealthIsHalvedRoundingUpOnlyWithTheOption) {
    const std::vector<std::pair<int32_t, int32_t>> table = {{1, 1}, {2, 1}, {5, 3}, {0, 0}, {-4, -4}, {0x7FFFFFFF, 0x40000000}};
    for (const auto& [health, halved] : table) {
        SCOPED_TRACE(health);
        dwg::modernization::boss::set_half_health(false);
        EXPECT_EQ(dwg_boss_initial_health(health), health);
        dwg::modernization::boss::set_half_health(true);
        EXPECT_EQ(dwg_boss_initial_health(health), halved);
    }
}

TEST_F(BossChanges, PartsStartWithTheirRemainingHealthHalved) {
    dwg::modernization::boss::Budgets budgets;
    budgets.thresholds = {7, 240, 360, 480, 90, 180, 270, 360, 450, 540, 630, 720};
    wim_wom(23);
    memory().store_word(data + 0xA8, 0); // not running yet
    memory().store_half(part(20) + 0x2C, 5);
    memory().store_half(part(21) + 0x2C, 200);
    dwg::modernization::boss::initialize_boss_parts(memory().rdram(), object, false, budgets);
    EXPECT_EQ(read_s16(part(18) + 0x2C), 3) << "threshold 7: 4 left";
    EXPECT_EQ(read_s16(part(20) + 0x2C), 120);
    EXPECT_EQ(read_s16(part(21) + 0x2C), 200) << "more taken than half is kept";
    EXPECT_EQ(read_s16(part(22) + 0x2C), 240);
    EXPECT_EQ(read_s16(part(19) + 0x2C), 0) << "an unlisted part";

    budgets.thresholds[4] = 7;
    slug(10);
    memory().store_word(data + 0xA8, 0);
    memory().store_half(part(0) + 0x2C, 5);
    dwg::modernization::boss::initialize_boss_parts(memory().rdram(), object, true, budgets);
    EXPECT_EQ(read_s16(part(0) + 0x2C), 5) << "a part that took 5 keeps 5";
    EXPECT_EQ(read_s16(part(9) + 0x2C), 360);
}

TEST_F(BossChanges, TheHookUsesTheGameDefinitionsAndOnlyWithTheOption) {
    wim_wom(23);
    memory().store_word(data + 0xA8, 0);
    dwg_initialize_boss_parts(memory().rdram(), object, 0);
    EXPECT_EQ(read_s16(part(18) + 0x2C), 0) << "the option is off";
    dwg::modernization::boss::set_half_health(true);
    dwg_initialize_boss_parts(memory().rdram(), object, 0);
    EXPECT_EQ(read_s16(part(18) + 0x2C), native_definitions::ensure().boss_thresholds[0] / 2);
}

TEST_F(BossChanges, ARunningBossIsLeftAloneEvenWithBadRecords) {
    dwg::modernization::boss::set_half_health(true);
    wim_wom(23);
    memory().store_word(object + 0x4C, 0x12345678u);
    const auto before = memory().snapshot();
    dwg_initialize_boss_parts(memory().rdram(), object, 0);
    EXPECT_TRUE(memory().changes_since(before).empty());
}

TEST_F(BossChanges, EachInitialisationFaultHasItsMessageAndChangesNothing) {
    dwg::modernization::boss::set_half_health(true);
    struct Case {
        std::function<void()> lay_out;
        std::function<void()> call;
        std::string message;
    };
    const auto initialize = [&](int slug_boss) { return [=] { dwg_initialize_boss_parts(memory().rdram(), object, slug_boss); }; };
    const std::vector<Case> cases = {
        {[&] { wim_wom(); memory().store_half(object + 0x48, 0x82); }, initialize(0), "Invalid boss health initialization object"},
        {[&] { wim_wom(); memory().store_word(data + 0xA8, 0); memory().store_word(object + 0x68, 0x807FFFFCu); }, initialize(0), "Invalid boss state"},
        {[&] { actor(0, 0, 23); memory().store_word(object + 0x4C, 0x807FFFF0u); }, initialize(0), "Invalid boss hit header"},
        {[&] { actor(0, 0, 23); memory().store_half(hit + 0x32, 257); }, initialize(0), "Invalid boss hit parts"},
        {[&] { actor(0, 0, 23); memory().store_word(hit + 0x40, 0x807FFF00u); }, initialize(0), "Invalid boss hit parts"},
        {[&] { actor(0, 0, 22); }, initialize(0), "Missing authored boss health part"},
        {[&] { actor(0, 0, 9); }, initialize(1), "Missing authored boss health part"},
        {[&] { sections_[112] = 0x7F000000; }, [&] { dwg_initialize_vexor_health(memory().rdram()); }, "Invalid Vexor health overlay"},
        {[&] { sections_[112] = static_cast<int32_t>(0x807ECF1Cu); }, [&] { dwg_initialize_vexor_health(memory().rdram()); }, "Invalid Vexor health overlay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        c.lay_out();
        const auto before = memory().snapshot();
        EXPECT_EQ(thrown(c.call), c.message);
        EXPECT_TRUE(memory().changes_since(before).empty());
        SetUp();
        dwg::modernization::boss::set_half_health(true);
    }
    EXPECT_EQ(thrown([&] { dwg_initialize_boss_parts(nullptr, object, 0); }), "Invalid boss health initialization object");
}

TEST_F(BossChanges, FinalBossPhasesAreHalved) {
    const int16_t health[11] = {11, 10, 0, -3, 1, 2, 3, 4, 5, 6, 7};
    for (uint32_t i = 0; i < 11; ++i) memory().store_half(phase_record(i) + 0x10, static_cast<uint16_t>(health[i]));
    dwg_initialize_vexor_health(memory().rdram());
    EXPECT_EQ(read_s16(phase_record(0) + 0x10), 11) << "the option is off";
    dwg::modernization::boss::set_half_health(true);
    dwg_initialize_vexor_health(memory().rdram());
    const int16_t halved[11] = {6, 5, 0, -3, 1, 1, 2, 2, 3, 3, 4};
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_s16(phase_record(i) + 0x10), halved[i]) << i;
}

// A player's pistol shot at `shot` (data record at `shot` + 0x100) whose owner is the first player.
void pistol_shot(uint32_t shot, uint8_t weapon) {
    memory().store_half(shot + 0x48, 0xA2);
    memory().store_word(shot + 0x68, shot + 0x100);
    memory().store_word(shot + 0x100 + 0x70, player_world::object);
    memory().store_byte(shot + 0x100 + 0x7C, weapon);
}

TEST_F(BossChanges, PlayerPistolShotsDealDoubleDamageUpToTheCounter) {
    constexpr uint32_t shot = 0x80410000u;
    wim_wom();
    pistol_shot(shot, 0);
    uint8_t* rdram = memory().rdram();
    EXPECT_EQ(dwg_boss_pistol_damage(rdram, object, shot, part(18), 20), 40);
    memory().store_half(part(18) + 0x2C, 32760);
    EXPECT_EQ(dwg_boss_pistol_damage(rdram, object, shot, part(18), 20), 7);
    memory().store_half(part(18) + 0x2C, static_cast<uint16_t>(-50));
    EXPECT_EQ(dwg_boss_pistol_damage(rdram, object, shot, part(18), 20), 40) << "negative damage taken counts as none";

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> unchanged = {
        {"weapon byte 1", [&] { memory().store_byte(shot + 0x100 + 0x7C, 1); }},
        {"protected part", [&] { memory().store_byte(part(18) + 0x2F, 0xFF); }},
        {"option off", [&] { dwg::modernization::boss::set_double_pistol_damage(false); }},
        {"not a shot", [&] { memory().store_half(shot + 0x48, 0xA3); }},
        {"owner not a player", [&] { memory().store_half(player_world::object + 0x48, 2); }},
        {"target not a boss", [&] { memory().store_half(object + 0x48, 0x19); }},
        {"part outside memory", [&] { /* the call below passes it */ }},
    };
    for (const Case& c : unchanged) {
        SCOPED_TRACE(c.name);
        SetUp();
        wim_wom();
        pistol_shot(shot, 0);
        c.change();
        const uint32_t target_part = std::string(c.name) == "part outside memory" ? 0x807FFFE0u : part(18);
        EXPECT_EQ(dwg_boss_pistol_damage(rdram, object, shot, target_part, 20), 20);
    }
    EXPECT_EQ(dwg_boss_pistol_damage(rdram, object, shot, part(18), 0), 0);
    EXPECT_EQ(dwg_boss_pistol_damage(rdram, object, shot, part(18), -5), -5);
}

TEST_F(BossChanges, CompletedPartsRefillOnlyTheAuthoredPhases) {
    struct Case {
        const char* name;
        std::function<void()> lay_out;
        unsigned part;
        bool refills;
    };
    const std::vector<Case> cases = {
        {"slug part 5", [&] { slug(); }, 5, true},
        {"slug part 9", [&] { slug(); }, 9, true},
        {"slug part 7 never refills", [&] { slug(); }, 7, false},
        {"slug part 6 is not authored", [&] { slug(); }, 6, false},
        {"wim-wom part 18", [&] { wim_wom(); }, 18, true},
        {"wim-wom part 19", [&] { wim_wom(); }, 19, false},
        {"already destroyed", [&] { wim_wom(); memory().store_word(part(21) + 0x30, 1u << 30); }, 21, false},
        {"part beyond the count", [&] { slug(9); }, 9, false},
        {"option off", [&] { slug(); dwg::modernization::boss::set_phase_ammo_refill(false); }, 5, false},
        {"not recognised", [&] { actor(slug_section, 0x2254, 10); }, 5, false},
        {"hit record outside memory", [&] { slug(); memory().store_word(object + 0x4C, 0x807FFFF0u); }, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.lay_out();
        dwg_boss_part_completed(memory().rdram(), object, c.part);
        EXPECT_EQ(refilled(), c.refills);
    }
}

TEST_F(BossChanges, MantisWeaponGroupsRefillOnceEach) {
    const std::vector<std::tuple<unsigned, bool, bool>> cases = {
        {2, false, true}, {3, false, true}, {5, false, true}, {4, false, false}, {2, true, false}};
    for (const auto& [group, destroyed, refills] : cases) {
        SCOPED_TRACE(group);
        SetUp();
        mantis({0}, 100);
        if (destroyed) memory().store_byte(data + 0x09 + group, 1);
        dwg_boss_mantis_weapon_completed(memory().rdram(), object, group);
        EXPECT_EQ(refilled(), refills);
    }
}

TEST_F(BossChanges, AFinalBossHitRefillsWhenItEndsAnActivePhase) {
    struct Case {
        const char* name;
        int16_t health;
        uint8_t active;
        unsigned group;
        bool refills;
    };
    const std::vector<Case> cases = {
        {"health 10, hit 10", 10, 1, 3, true},   {"health 11", 11, 1, 3, false},
        {"inactive phase", 10, 0, 3, false},     {"already empty", 0, 1, 3, false},
        {"group 1", 10, 1, 1, false},            {"group 6", 5, 1, 6, true},
        {"group 7", 5, 1, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        boss(0x6C, 1);
        if (c.group < 11) {
            memory().store_half(phase_record(c.group) + 0x10, static_cast<uint16_t>(c.health));
            memory().store_byte(phase_record(c.group) + 0x13, c.active);
        }
        dwg_boss_vexor_damage(memory().rdram(), object, c.group, 10);
        EXPECT_EQ(refilled(), c.refills);
    }
    SetUp();
    boss(0x6C, 1);
    memory().store_half(phase_record(3) + 0x10, 10);
    memory().store_byte(phase_record(3) + 0x13, 1);
    sections_[112] = 0;
    dwg_boss_vexor_damage(memory().rdram(), object, 3, 10);
    EXPECT_FALSE(refilled()) << "no final boss overlay";
}

TEST_F(BossChanges, TheMantisFinalGroupOpensOnceItsWeaponsAreGone) {
    struct Case {
        const char* name;
        uint32_t group;
        uint32_t status;
        uint8_t state;
        int16_t health;
        bool weapons_gone;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"all weapons gone, state 20, health 1", 1, 0x10, 20, 1, true, 0x12},
        {"status bit 0 set", 1, 0x11, 20, 1, true, 0x11},
        {"group 0", 0, 0x10, 20, 1, true, 0x10},
        {"state 18", 1, 0x10, 18, 1, true, 0x10},
        {"state 17", 1, 0x10, 17, 1, true, 0x10},
        {"state 22", 1, 0x10, 22, 1, true, 0x10},
        {"state 0", 1, 0x10, 0, 1, true, 0x10 | 2},
        {"health 0", 1, 0x10, 20, 0, true, 0x10},
        {"a weapon left", 1, 0x10, 20, 1, false, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        mantis({0}, c.health);
        memory().store_byte(data + 0x01, c.state);
        for (uint32_t g : {2u, 3u}) memory().store_byte(data + 0x09 + g, 1);
        memory().store_byte(data + 0x09 + 5, c.weapons_gone ? 1 : 0);
        EXPECT_EQ(dwg_mantis_group_status(memory().rdram(), object, c.group, c.status), c.expected);
    }
    dwg::modernization::boss::set_mantis_final_vulnerability(false);
    EXPECT_EQ(dwg_mantis_group_status(memory().rdram(), object, 1, 0x10), 0x10u) << "the option is off";
}

} // namespace boss_changes_test

// The boss target under the first player's aim and the weak-point brackets: the figures of one part,
// the observation's lifetime, the boxes of the vulnerable groups and the block written at the
// display-list cursor, word for word, read back by the harness's stream checker.

#include "boss_world.hpp"
#include "guest_context.hpp"
#include "render_metadata_world.hpp"
#include "stream_checker.hpp"
#include "thrown.hpp"

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/boss_weak_point_hooks.hpp"
#include "enhancements/render_metadata.hpp"
#include "native_hud/hud_resources.hpp"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace dwg::modernization::boss {
void PrintTo(const BossTarget& t, std::ostream* out) {
    *out << '{' << (t.label ? t.label : "null") << ", " << t.remaining << ", " << t.full << ", " << t.vulnerable << ", "
         << t.destroyed << '}';
}
} // namespace dwg::modernization::boss

namespace boss_target_test {

using namespace boss_world;
using dwg::modernization::boss::BossTarget;
using dwg::modernization::boss::Kind;
using hook_harness::thrown;
namespace words = dwg::modernization::boss::target_words;

constexpr uint32_t aim_result = 0x80407000u;
constexpr uint32_t frame = 0x1234u;

class BossTargetTest : public BossWorld {
protected:
    void SetUp() override {
        BossWorld::SetUp();
        memory().store_word(words::frame_counter, frame);
        dwg::modernization::boss::set_target_hud(true);
    }
    // The aim check landing on `target_part` of the boss.
    void observe(uint32_t target_part, uint32_t r2 = 1) {
        hook_harness::GuestContext ctx;
        ctx.set("v0", r2).set("s1", player_world::player).set("sp", player_world::stack);
        memory().store_word(player_world::stack + 0x60, aim_result);
        memory().store_word(aim_result, object);
        memory().store_word(aim_result + 4, hit);
        memory().store_word(aim_result + 8, target_part);
        dwg_observe_boss_target(memory().rdram(), ctx.get());
    }
    BossTarget current() { return dwg::modernization::boss::current_target(memory().rdram(), player_world::player); }
    BossTarget figures(Kind kind, uint32_t index, const dwg::modernization::boss::Budgets& budgets, uint32_t* slot_out = nullptr) {
        uint32_t slot = 99;
        const BossTarget t = dwg::modernization::boss::part_target(memory().rdram(), kind, object, hit, part(index), index, slot, budgets);
        if (slot_out != nullptr) *slot_out = slot;
        return t;
    }
};

dwg::modernization::boss::Budgets hundreds() {
    dwg::modernization::boss::Budgets budgets;
    budgets.thresholds.fill(100);
    budgets.mantis = {3000, 2000, 1000};
    return budgets;
}

TEST_F(BossTargetTest, APartsFiguresFollowItsDamageAndFlags) {
    struct Case {
        const char* name;
        int16_t damage;
        uint32_t flags;
        uint8_t exposure;
        BossTarget expected;
    };
    const std::vector<Case> cases = {
        {"damage 30", 30, 0, 1, {"WIM-WOM", 70, 100, true, false}},
        {"damage 100", 100, 0, 1, {"WIM-WOM", 0, 100, false, true}},
        {"damage 120", 120, 0, 1, {"WIM-WOM", 0, 100, false, true}},
        {"destroyed bit", 0, 1u << 30, 1, {"WIM-WOM", 0, 100, false, true}},
        {"armoured", 30, 1u << 29, 1, {"WIM-WOM", 70, 100, false, false}},
        {"not exposed", 30, 0, 0, {"WIM-WOM", 70, 100, false, false}},
        {"negative damage", -20, 0, 1, {"WIM-WOM", 100, 100, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wim_wom();
        memory().store_half(part(20) + 0x2C, static_cast<uint16_t>(c.damage));
        memory().store_word(part(20) + 0x30, c.flags);
        memory().store_byte(part(20) + 0x2F, c.exposure);
        uint32_t slot = 0;
        EXPECT_EQ(figures(Kind::wim_wom, 20, hundreds(), &slot), c.expected);
        EXPECT_EQ(slot, 1u);
    }
    wim_wom();
    memory().store_half(part(19) + 0x2C, 30);
    EXPECT_EQ(figures(Kind::wim_wom, 19, hundreds()), (BossTarget{"WIM-WOM", 0, 0, false, false})) << "unlisted part";
    slug();
    EXPECT_EQ(figures(Kind::slug, 9, hundreds()), (BossTarget{"DRUBB", 100, 100, true, false}));
}

TEST_F(BossTargetTest, MantisAndFinalBossPartsTakeTheirBudgets) {
    mantis({2, 7}, 5000);
    uint32_t slot = 0;
    EXPECT_EQ(figures(Kind::mantis, 0, hundreds(), &slot), (BossTarget{"SKARROW", 3000, 3000, true, false})) << "above full";
    EXPECT_EQ(slot, 2u);
    memory().store_half(hit + 0x06, 700);
    memory().store_byte(data + 0x0C, 1);
    EXPECT_EQ(figures(Kind::mantis, 0, hundreds()), (BossTarget{"SKARROW", 700, 2000, true, false}));
    memory().store_byte(data + 0x0E, 1);
    EXPECT_EQ(figures(Kind::mantis, 0, hundreds()), (BossTarget{"SKARROW", 700, 1000, true, false}));
    memory().store_byte(data + 0x09 + 2, 1);
    EXPECT_EQ(figures(Kind::mantis, 0, hundreds()), (BossTarget{"SKARROW", 0, 1000, false, true})) << "group destroyed";
    EXPECT_EQ(figures(Kind::mantis, 1, hundreds()), (BossTarget{"SKARROW", 0, 0, false, false})) << "group 7: no part";
    sections_[111] = static_cast<int32_t>(0x807FBA94u);
    EXPECT_EQ(figures(Kind::mantis, 0, hundreds()), BossTarget{}) << "group table unusable";

    SetUp();
    boss(0x6C, 12);
    // Ranges 0 and 1 both hold part 5; range 1's phase is active.
    memory().store_half(range_record(0) + 0, 4);
    memory().store_half(range_record(0) + 2, 6);
    memory().store_half(range_record(0) + 4, 300);
    memory().store_half(range_record(1) + 0, 5);
    memory().store_half(range_record(1) + 2, 5);
    memory().store_half(range_record(1) + 4, 200);
    memory().store_half(phase_record(1) + 0x10, 150);
    memory().store_byte(phase_record(1) + 0x13, 1);
    memory().store_half(phase_record(0) + 0x10, 280);
    for (uint32_t i = 2; i < 11; ++i) memory().store_half(range_record(i), static_cast<uint16_t>(-1));
    EXPECT_EQ(figures(Kind::vexor, 5, hundreds(), &slot), (BossTarget{"VEXOR", 150, 200, true, false}));
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(figures(Kind::vexor, 4, hundreds(), &slot), (BossTarget{"VEXOR", 280, 300, false, false})) << "inactive phase";
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(figures(Kind::vexor, 9, hundreds()), (BossTarget{"VEXOR", 0, 0, false, false})) << "no range";
}

TEST_F(BossTargetTest, TheObservedPartIsCurrentForItsFrameOnly) {
    wim_wom();
    memory().store_half(part(18) + 0x2C, 30);
    const int32_t full = native_definitions::ensure().boss_thresholds[0];
    observe(part(18));
    EXPECT_EQ(current(), (BossTarget{"WIM-WOM", full - 30, full, true, false}));
    EXPECT_EQ(dwg::modernization::boss::current_target(memory().rdram(), player_world::player + 4), BossTarget{}) << "another player";

    memory().store_word(words::frame_counter, frame + 1);
    EXPECT_EQ(current(), BossTarget{}) << "an earlier frame";
    memory().store_word(words::frame_counter, frame);

    dwg::modernization::boss::set_target_hud(false);
    EXPECT_EQ(current(), BossTarget{});
    dwg::modernization::boss::set_target_hud(true);

    dwg_begin_boss_target(memory().rdram(), player_world::object);
    EXPECT_EQ(current(), BossTarget{}) << "a new aim check forgets it";

    const std::vector<std::pair<const char*, uint32_t>> off_grid = {
        {"off the 52-byte grid", part(18) + 4}, {"beyond the count", part(23)}, {"before the array", parts - 52}};
    for (const auto& [name, address] : off_grid) {
        SCOPED_TRACE(name);
        observe(address);
        EXPECT_EQ(current(), BossTarget{});
    }
    observe(part(18));
    memory().store_word(object + 0x4C, hit + 0x100);
    EXPECT_EQ(current(), BossTarget{}) << "the target's hit record changed";
    memory().store_word(object + 0x4C, hit);
    dwg::modernization::boss::invalidate_target();
    EXPECT_EQ(current(), BossTarget{});

    observe(part(18));
    ASSERT_NE(current(), BossTarget{});
    dwg_invalidate_hud_metadata();
    EXPECT_EQ(current(), BossTarget{}) << "the game rebuilt its object lists";
}

TEST_F(BossTargetTest, NothingIsRecordedWithoutTheOptionOrALandingOnABoss) {
    wim_wom();
    dwg::modernization::boss::set_target_hud(false);
    observe(part(18));
    dwg::modernization::boss::set_target_hud(true);
    EXPECT_EQ(current(), BossTarget{});
    observe(part(18), 0);
    EXPECT_EQ(current(), BossTarget{}) << "r2 = 0";
    memory().store_byte(player_world::player, 1);
    observe(part(18));
    EXPECT_EQ(current(), BossTarget{}) << "port 1";
    memory().store_byte(player_world::player, 0);
    memory().store_half(object + 0x48, 0x19);
    observe(part(18));
    EXPECT_EQ(current(), BossTarget{}) << "not a boss";
}

// ---- weak points ----

constexpr uint32_t models = 0x80404000u;
constexpr uint32_t model = 0x80405000u;
constexpr uint32_t positions = 0x80406000u;
constexpr uint32_t arena = 0x80500000u;
constexpr uint32_t cursor = arena + 0x100;
constexpr uint32_t bank = 3;

uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

class WeakPoints : public BossTargetTest {
protected:
    void SetUp() override {
        BossTargetTest::SetUp();
        hook_harness::reset_render_metadata();
        hook_harness::store_display_list_banks(memory(), {arena, 0x80580000u, 0x1000, 0});
        memory().store_word(words::list_cursor, cursor);
        memory().store_byte(words::projection_bank, bank);
        for (uint32_t i = 0; i < 16; ++i) memory().store_word(words::projections + 64 * bank + 4 * i, 0x3F000000u + i);
        for (uint32_t i = 0; i < 3; ++i) store_float(words::camera_matrix + 16 * i + 4 * i, 1.0f);
        dwg_record_effect_birth(object, 0x100);
    }
    // A mantis whose parts lie in the given groups, each at x = 10 × index with radii 1 (x, z) and 2 (y).
    void mantis_model(std::initializer_list<uint8_t> groups) {
        mantis(groups, 1000);
        memory().store_byte(object + 0x3A, 2);
        memory().store_word(object + 0x6C, models);
        memory().store_word(models + 8, model);
        memory().store_word(model + 0x70, positions);
        for (uint32_t i = 0; i < groups.size(); ++i) {
            store_float(positions + 12 * i, 10.0f * static_cast<float>(i));
            store_float(part(i) + 0x24, 1.0f);
            store_float(part(i) + 0x28, 2.0f);
        }
    }
    void draw() { dwg_draw_boss_weak_points(memory().rdram(), nullptr, object); }
    uint32_t cursor_now() { return memory().load_word(words::list_cursor); }
};

TEST_F(WeakPoints, VulnerablePartsOfOneGroupShareOneBox) {
    mantis_model({2, 2, 4, 9});
    memory().store_word(part(2) + 0x30, 1u << 29); // group 4 armoured
    const dwg::modernization::boss::WeakPoints points = dwg::modernization::boss::weak_points(memory().rdram(), object);
    ASSERT_EQ(points.count, 1u);
    const auto& box = points.boxes[0];
    EXPECT_EQ(box.part, part(0));
    EXPECT_EQ((std::array<float, 3>{box.min[0], box.min[1], box.min[2]}), (std::array<float, 3>{-1, -2, -1}));
    EXPECT_EQ((std::array<float, 3>{box.max[0], box.max[1], box.max[2]}), (std::array<float, 3>{11, 2, 1}));

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> empty = {
        {"option off", [] { dwg::modernization::boss::set_weak_point_effect(false); }},
        {"no weak points bit 10", [] { memory().store_half(object + 0x06, 1u << 10); }},
        {"no weak points bit 11", [] { memory().store_half(object + 0x06, 1u << 11); }},
        {"model list outside memory", [] { memory().store_word(object + 0x6C, 0x807FFFF8u); }},
        {"positions too short", [] { memory().store_word(model + 0x70, 0x807FFFF0u); }},
        {"part array outside memory", [] { memory().store_word(hit + 0x40, 0x807FFF00u); }},
        {"not a boss", [] { memory().store_half(object + 0x48, 0x83); }},
    };
    for (const Case& c : empty) {
        SCOPED_TRACE(c.name);
        SetUp();
        mantis_model({2, 2});
        c.change();
        EXPECT_EQ(dwg::modernization::boss::weak_points(memory().rdram(), object).count, 0u);
        const auto before = memory().snapshot();
        draw();
        EXPECT_TRUE(memory().changes_since(before).empty());
    }
}

TEST_F(WeakPoints, NoVulnerablePartWritesNothing) {
    mantis_model({2, 3});
    memory().store_byte(part(0) + 0x2F, 0);
    memory().store_word(part(1) + 0x30, 1u << 30);
    const auto before = memory().snapshot();
    draw();
    EXPECT_EQ(cursor_now(), cursor);
    EXPECT_TRUE(memory().changes_since(before).empty());
}

// The command part as the Part lays it out, composed here from its table.
std::vector<hook_harness::StreamCommand> expected_commands(const std::vector<uint32_t>& owners, uint32_t block) {
    std::vector<hook_harness::StreamCommand> c = {{0x00525464u, 0x50000064u}, {0x6400001Du, 0}, {0x64000029u, 0},
                                                  {0x64000019u, 0}, {0x6400001Bu, 0}, {0x64000027u, 0},
                                                  {0xE7000000u, 0}, {0xBA000020u, 0xCF0u}, {0xB9000020u, 0x005049D8u},
                                                  {0xFCFFFFFFu, 0xFFFDF6FBu}, {0xB6000000u, 0xFFFFFFFFu},
                                                  {0xB7000000u, 1}, {0xBC000002u, 0}, {0xFA000000u, 0x99DDE8D8u}};
    const uint32_t physical = block & 0x1FFFFFFFu;
    for (uint32_t w = 0; w < owners.size(); ++w) {
        const uint32_t id = (owners[w] & 0x1FFFFFFFu) >> 2;
        c.push_back({0x01410000u | (id & 0x30000u) << 4 | (id & 0xFFFFu), (physical + 40) | (id >> 18 & 7u)});
        for (uint32_t k = 0; k < 8; ++k) {
            c.push_back({0x04208030u, physical + 104 + 320 * w + 40 * k});
            c.push_back({0x05100020u, physical + 8});
        }
    }
    for (const auto& tail : std::vector<hook_harness::StreamCommand>{{0xE7000000u, 0}, {0xBC00000Au, 0}, {0x64000028u, 0},
                                                                  {0x6400001Cu, 0}, {0x6400001Au, 0}, {0x6400002Au, 0},
                                                                  {0x6400001Eu, 0}, {0x00525464u, 0x60000000u}}) {
        c.push_back(tail);
    }
    return c;
}

TEST_F(WeakPoints, TheBlockIsWrittenWordForWordAndAdvancesTheCursorExactly) {
    mantis_model({2, 2, 4, 0});
    const uint32_t n = 3;
    const uint32_t bytes = 456 * n + 280;
    const auto before = memory().snapshot();
    draw();
    ASSERT_EQ(cursor_now(), cursor + bytes);
    const auto changes = memory().changes_since(before);
    for (const auto& range : changes) {
        const bool in_block = range.first >= (cursor & 0x1FFFFFFFu) && range.end <= ((cursor + bytes) & 0x1FFFFFFFu);
        const bool cursor_word = range.first >= (words::list_cursor & 0x1FFFFFFFu) && range.end <= ((words::list_cursor + 4) & 0x1FFFFFFFu);
        EXPECT_TRUE(in_block || cursor_word) << std::hex << range.first << ".." << range.end;
    }

    EXPECT_EQ(memory().load_word(cursor), 0x06010000u);
    EXPECT_EQ(memory().load_word(cursor + 4), (cursor + 104 + 320 * n) & 0x1FFFFFFFu);
    const uint32_t triangles[8] = {0x40000102u, 0, 0, 0, 0x40020103u, 0, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(memory().load_word(cursor + 8 + 4 * i), triangles[i]) << i;
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(memory().load_word(cursor + 40 + 4 * i), 0x3F000000u + i) << i;

    // Boxes in slot order: group 0 (part 3), group 2 (parts 0 and 1), group 4 (part 2).
    const std::vector<uint32_t> owners = {part(3), part(0), part(2)};
    const auto commands = hook_harness::read_stream(memory(), cursor + 104 + 320 * n, cursor + bytes);
    const auto expected = expected_commands(owners, cursor);
    ASSERT_EQ(commands.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].w0, expected[i].w0);
        EXPECT_EQ(commands[i].w1, expected[i].w1);
    }
    const hook_harness::StreamReport report = hook_harness::check_stream(commands);
    EXPECT_TRUE(report.balanced()) << (report.defects.empty() ? "" : report.defects.front());

    // Group 2's box: (-1, -2, -1)..(11, 2, 1) under the identity camera: extents 6, 2, 1, width 0.35,
    // the brackets drawn in the plane z = 1 + 0.35 in front of the box.
    const uint64_t generation = dwg_effect_generation(object);
    ASSERT_NE(generation, 0u);
    const float corners[8][4] = {{-1, -1.2f, -1, -2}, {-1, -2, 1.4f, -2}, {8.6f, -2, 11, -2}, {11, -2, 11, -1.2f},
                                 {11, 1.2f, 11, 2},   {11, 2, 8.6f, 2},   {1.4f, 2, -1, 2},   {-1, 2, -1, 1.2f}};
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const uint32_t payload = cursor + 104 + 320 * 1 + 40 * k;
        const float a_x = std::bit_cast<float>(memory().load_word(payload));
        const float a_y = std::bit_cast<float>(memory().load_word(payload + 4));
        const float b_x = std::bit_cast<float>(memory().load_word(payload + 12));
        const float b_y = std::bit_cast<float>(memory().load_word(payload + 16));
        EXPECT_NEAR(a_x, corners[k][0], 1e-5);
        EXPECT_NEAR(a_y, corners[k][1], 1e-5);
        EXPECT_NEAR(b_x, corners[k][2], 1e-5);
        EXPECT_NEAR(b_y, corners[k][3], 1e-5);
        EXPECT_EQ(memory().load_word(payload + 8), bits(1.35f));
        EXPECT_EQ(memory().load_word(payload + 20), bits(1.35f));
        EXPECT_EQ(memory().load_word(payload + 24), bits(0.35f));
        EXPECT_EQ(memory().load_word(payload + 28), 0xA0000000u | ((part(0) & 0x1FFFFFFFu) >> 2) | k << 21);
        EXPECT_EQ(memory().load_word(payload + 32), static_cast<uint32_t>(generation >> 32));
        EXPECT_EQ(memory().load_word(payload + 36), static_cast<uint32_t>(generation));
    }

    // The projection copy carries the boss's generation in the bank being built.
    std::lock_guard lock(dwg::enhancements::camera_samples_mutex);
    const auto& recorded = dwg::enhancements::matrix_generations[0];
    const auto match = std::find_if(recorded.begin(), recorded.end(), [](const auto& entry) {
        return (entry.address & 0x1FFFFFF8u) == ((cursor + 40) & 0x1FFFFFF8u);
    });
    ASSERT_NE(match, recorded.end());
    EXPECT_EQ(match->generation, generation);
}

TEST_F(WeakPoints, AZeroSizeBoxGetsTheSmallestWidth) {
    mantis_model({2});
    store_float(part(0) + 0x24, 0.0f);
    store_float(part(0) + 0x28, 0.0f);
    draw();
    EXPECT_EQ(cursor_now(), cursor + 456 + 280);
    EXPECT_EQ(memory().load_word(cursor + 104 + 24), bits(0.35f));
    // A large box: 0.015 × the smaller extent.
    SetUp();
    mantis_model({2});
    store_float(part(0) + 0x24, 100.0f);
    store_float(part(0) + 0x28, 200.0f);
    draw();
    EXPECT_EQ(memory().load_word(cursor + 104 + 24), bits(0.015f * 100.0f));
}

TEST_F(WeakPoints, TheBlockMustFitTheCommandBuffer) {
    mantis_model({2});
    const uint32_t bytes = 456 + 280;
    // Exactly the room left fits; one command less does not.
    hook_harness::store_display_list_banks(memory(), {arena, 0x80580000u, (0x100 + bytes) / 8, 0});
    draw();
    EXPECT_EQ(cursor_now(), cursor + bytes);
    memory().store_word(words::list_cursor, cursor + 8);
    const auto before = memory().snapshot();
    EXPECT_EQ(thrown([&] { draw(); }), "Boss weak-point effect exceeds native command arena");
    EXPECT_TRUE(memory().changes_since(before).empty());
}

TEST_F(WeakPoints, EachFaultHasItsMessageAndLeavesGuestMemoryUnchanged) {
    struct Case {
        std::function<void()> lay_out;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[] { store_float(part(0) + 0x24, NAN); }, "Invalid boss weak-point bounds"},
        {[] { store_float(part(0) + 0x28, -1.0f); }, "Invalid boss weak-point bounds"},
        {[] { store_float(part(0) + 0x28, 65537.0f); }, "Invalid boss weak-point bounds"},
        {[] { store_float(positions + 4, INFINITY); }, "Invalid boss weak-point bounds"},
        {[] { memory().store_byte(words::projection_bank, 16); }, "Invalid weak-point projection bank"},
        {[] { store_float(words::camera_matrix + 16 * 2 + 4, NAN); }, "Non-finite weak-point camera"},
        {[] { store_float(words::camera_matrix + 16 * 1 + 4, 1.5f); }, "Invalid weak-point camera basis"},
        {[] { store_float(words::camera_matrix, 0.5f); }, "Invalid weak-point camera basis"},
        {[] { memory().store_word(words::command_buffer, 2); }, "Invalid weak-point command arena"},
        {[] { memory().store_word(words::buffer_length, 0); }, "Invalid weak-point command arena"},
        {[] { memory().store_word(words::buffer_length, 0x100001); }, "Invalid weak-point command arena"},
        {[] { memory().store_word(words::list_cursor, arena - 8); }, "Boss weak-point effect exceeds native command arena"},
        {[] { memory().store_word(words::list_cursor, cursor + 4); }, "Boss weak-point effect exceeds native command arena"},
        {[] { memory().store_word(words::buffer_starts, 0xA0500000u); }, "Boss weak-point effect exceeds native command arena"},
        {[] { memory().store_word(words::buffer_starts, 0x807FF000u); memory().store_word(words::list_cursor, 0x807FF000u); }, "Boss weak-point effect exceeds native command arena"},
        // Two parts 3e38 apart: the box's extent overflows.
        {[] { store_float(positions, -3e38f); store_float(positions + 12, 3e38f); }, "F3DQRN tracer: non-finite width"},
        // One part at 3e38: its centre overflows.
        {[] { store_float(positions, 3e38f); store_float(positions + 12, 3e38f); store_float(part(0) + 0x24, 0.0f); store_float(part(1) + 0x24, 0.0f); }, "F3DQRN tracer: non-finite world endpoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SetUp();
        mantis_model({2, 2});
        c.lay_out();
        const auto before = memory().snapshot();
        EXPECT_EQ(thrown([&] { draw(); }), c.message);
        EXPECT_TRUE(memory().changes_since(before).empty());
    }
}

} // namespace boss_target_test

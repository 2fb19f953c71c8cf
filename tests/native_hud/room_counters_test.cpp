// The room counters and the area collectible tracker on the hook harness: a synthetic object list
// and two placement lists read with the definitions of the synthetic game image, the two caches and
// their keys, the rows the hook draws (by the texts it prints and the models it draws), the area
// trace, and game data cut short or outside guest memory.

#include "hud_world.hpp"

#include "test_support/files.hpp"

#include "fake_routine.hpp"
#include "modernization/tribal_classifier.hpp"
#include "native_hud/hud_resources.hpp"
#include "native_hud/native_data.hpp"
#include "native_hud/options.hpp"
#include "native_hud/room_counters.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace room_counters_test {

using namespace hud_world;
using dwg::hud::AreaPickups;
using dwg::hud::RoomCounters;
namespace words = dwg::hud::hud_words;

constexpr uint32_t game = 0x80400000u;
constexpr uint32_t level = 0x80410000u;
constexpr uint32_t character = 0x80420000u;
constexpr uint32_t objects = 0x80430000u;
constexpr uint32_t object_base = 0x80440000u;     // object i at + 0x100 × i
constexpr uint32_t definition_base = 0x80450000u; // its actor definition at + 0x100 × i
constexpr uint32_t placements_a = 0x80460000u;
constexpr uint32_t placements_b = 0x80461000u;
constexpr uint32_t player = 0x80470000u;
constexpr uint32_t models = 0x80480000u; // item n's model object at + 0x100 × n
constexpr uint32_t tribal_icons = 0x80490000u;
constexpr uint32_t level_id = 9;
constexpr uint16_t tribal_type = 7, other_type = 8;

// Placement types of the synthetic definitions.
constexpr uint16_t talker = 40, chest = 41, part_3 = 50, robot_part_1 = 52;
constexpr uint16_t key_type(uint32_t k) { return static_cast<uint16_t>(100 + k); }

struct Record {
    uint16_t type;
    uint8_t size = 20;
    uint8_t selector = 0;
    uint8_t route = 0;
};

class RoomCounterHud : public HudWorld {
protected:
    static void SetUpTestSuite() {
        const std::filesystem::path folder = DWG_NATIVE_ROM_DIR;
        const auto image = dwg::test::read_file_bytes(folder / "native_rom.bin");
        const std::string digest = dwg::test::read_file_text(folder / "native_rom.digest");
        dwg::native_data::initialize(image, digest.substr(0, digest.find('\n')));
        hook_harness::FakeRoutine classifier;
        classifier.runs([](uint8_t*, recomp_context* ctx) { ctx->r2 = ctx->r4 == tribal_type; });
        dwg::modernization::initialize_tribal_classifier(classifier.function());
    }
    // The definitions go with the suite: a later test in this process finds none read, as in a fresh one.
    static void TearDownTestSuite() { dwg::native_data::reset_for_testing(); }

    void SetUp() override {
        HudWorld::SetUp();
        dwg::hud::invalidate_metadata();
        dwg::hud::reset_area_trace();
        dwg::hud::set_room_counters(true);
        dwg::hud::set_area_pickups(true);
        memory().store_word(0x800FD7D4u, game);
        memory().store_word(0x800FB118u, level);
        memory().store_byte(level + 0x103, level_id);
        memory().store_half(words::current_level, 3);
        memory().store_half(character + 0x12, 12);
        memory().store_byte(player, 0);
        memory().store_byte(player + 1, 1);
        ctx.set("s1", player);
        fake(GameRoutine::main_get_game_character).returns(character);
        fake(GameRoutine::load_front_end_item).runs([this](uint8_t*, recomp_context* call) {
            model(static_cast<uint32_t>(call->r4));
        });
        tribal_textures();
        widths["--"] = 12;
        for (char d = '0'; d <= '9'; ++d) widths[std::string(2, d)] = 16;
        tribals({});
        placements({}, {});
    }
    void TearDown() override {
        dwg::hud::set_room_counters(true);
        dwg::hud::set_area_pickups(false);
        HudWorld::TearDown();
    }

    // Objects whose definitions have the given (type, Tribal index).
    void tribals(const std::vector<std::pair<uint16_t, uint8_t>>& list) {
        memory().store_word(0x800A38E4u, objects);
        memory().store_word(0x800FE9F0u, static_cast<uint32_t>(list.size()));
        for (uint32_t i = 0; i < list.size(); ++i) {
            memory().store_word(objects + 4 * i, object_base + 0x100 * i);
            memory().store_word(object_base + 0x100 * i + 0x68, definition_base + 0x100 * i);
            memory().store_half(definition_base + 0x100 * i + 0x2C, list[i].first);
            memory().store_byte(definition_base + 0x100 * i + 0x64, static_cast<uint8_t>(0xF0 | list[i].second));
        }
    }
    static uint32_t write_records(uint32_t at, const std::vector<Record>& records) {
        uint32_t offset = 0;
        for (const Record& r : records) {
            memory().store_half(at + offset, r.type);
            memory().store_byte(at + offset + 2, r.size);
            if (r.size > 10) memory().store_byte(at + offset + 10, r.selector);
            if (r.size > 14) memory().store_byte(at + offset + 14, r.route);
            offset += r.size;
        }
        return offset;
    }
    void placements(const std::vector<Record>& a, const std::vector<Record>& b) {
        memory().store_word(0x800F2CD8u, placements_a);
        memory().store_word(0x800F2CDCu, placements_b);
        memory().store_word(0x800F2CE0u, write_records(placements_a, a));
        memory().store_word(0x800F2CE4u, write_records(placements_b, b));
    }
    void model(uint32_t n) {
        item(n, models + 0x100 * n, 0x0003);
        memory().store_word(words::viewport_index, 2);
    }
    void tribal_textures() {
        item(46, tribal_icons, 0x8000);
        memory().store_half(tribal_icons + 2, 2);
        memory().store_word(tribal_icons + 16, tribal_icons + 0x100);
        memory().store_word(tribal_icons + 0x100, tribal_icons + 0x200);
        memory().store_word(tribal_icons + 0x104, tribal_icons + 0x300);
        texture(tribal_icons + 0x200, 16, 16);
        texture(tribal_icons + 0x300, 16, 16);
    }
    void draw() { dwg_draw_room_counters(memory().rdram(), ctx.get()); }
    RoomCounters counters() { return dwg::hud::read_counters(memory().rdram(), character); }
    AreaPickups pickups() { return dwg::hud::read_area_pickups(memory().rdram(), character); }
    void rescued(uint16_t mask) { memory().store_half(game + 0x5C + 2 * level_id, mask); }
    void lost(uint16_t mask) { memory().store_half(game + 0xDC + 2 * level_id, mask); }
    // The texture of item 46 each counter row loaded, in order (0 or 1), by texDPTextureX's address.
    std::vector<uint32_t> tribal_rows() {
        std::vector<uint32_t> rows;
        for (const auto& call : calls(GameRoutine::tex_dp_texture_x)) rows.push_back(call.a[1] == tribal_icons + 0x300);
        return rows;
    }
};

TEST_F(RoomCounterHud, TribalsOfTheLevelGiveTheMissingAndLostRows) {
    tribals({{tribal_type, 0}, {other_type, 2}, {tribal_type, 3}, {tribal_type, 5}});
    rescued(1u << 3);
    lost((1u << 5) | (1u << 3));
    EXPECT_EQ(counters(), (RoomCounters{12, 3, 1, 2, 1, true, true}));
    dwg::hud::set_area_pickups(false);
    draw();
    EXPECT_EQ(printed, (std::vector<std::string>{"12", "2", "1"}));
    EXPECT_EQ(tribal_rows(), (std::vector<uint32_t>{0, 1})) << "Tribals with texture 0, lost with texture 1";
    EXPECT_EQ(calls(GameRoutine::main_get_game_character).at(0).a[0], 0u);
    EXPECT_EQ(calls(GameRoutine::main_get_game_character).at(0).a[1], 1u);
    const auto prints = calls(GameRoutine::font_print_xy);
    ASSERT_EQ(prints.size(), 3u);
    EXPECT_EQ(prints[0].a[2], 221u);
    EXPECT_EQ(prints[1].a[2], 202u);
    EXPECT_EQ(prints[2].a[2], 183u);
    EXPECT_EQ(calls(GameRoutine::load_front_end_item).at(0).a[0], 160u) << "the token model";
}

TEST_F(RoomCounterHud, BothReadersFailingShowDashesAndNoRobotRow) {
    memory().store_word(0x800FD7D4u, 0);
    fake(GameRoutine::main_get_game_character).returns(0x80000001u); // an odd record: no tokens
    EXPECT_EQ(dwg::hud::read_counters(memory().rdram(), 0x80000001u), RoomCounters{});
    EXPECT_EQ(pickups(), AreaPickups{});
    draw();
    EXPECT_EQ(printed, (std::vector<std::string>{"--", "--", "--", "--"})) << "tokens, Tribals, key, parts";
    std::vector<uint32_t> loaded;
    for (const auto& call : calls(GameRoutine::load_front_end_item)) loaded.push_back(call.a[0]);
    EXPECT_EQ(loaded, (std::vector<uint32_t>{160, 111, 145}));
}

TEST_F(RoomCounterHud, KeysWithModelsGetARowEachAndTheRestOneGenericRow) {
    dwg::hud::set_room_counters(false);
    placements({{key_type(8), 10}, {key_type(3), 10}, {key_type(0), 10}}, {{key_type(2), 10}, {key_type(9), 10}});
    memory().store_byte(character + 0x66 + 1, 0x80 >> 1); // key 9 already collected
    EXPECT_EQ(pickups(), (AreaPickups{0, 0x10Du, 0, true}));
    std::vector<uint32_t> variants;
    fake(GameRoutine::front_draw_obj).runs([&](uint8_t*, recomp_context*) {
        variants.push_back(memory().rdram()[((models + 0x100 * 145 + 0x3A) & 0x1FFFFFFFu) ^ 3u]);
    });
    draw();
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "1", "1", "1"}));
    EXPECT_EQ(variants, (std::vector<uint32_t>{1, 2, 3, 8})) << "keys 0, 2, 3 in the models' order, then key 8";
}

TEST_F(RoomCounterHud, RobotPartsStackFourModelVariantsAndCollectedOnesAreFilteredOut) {
    dwg::hud::set_room_counters(false);
    placements({{talker, 20, 0, 3}, {robot_part_1, 10}}, {}); // route 3: part 11 and robot part 2
    std::vector<uint32_t> variants;
    fake(GameRoutine::front_draw_obj).runs([&](uint8_t*, recomp_context*) {
        variants.push_back(memory().rdram()[((models + 0x100 * 160 + 0x3A) & 0x1FFFFFFFu) ^ 3u]);
    });
    EXPECT_EQ(pickups(), (AreaPickups{1 | 2048, 0, 6, true}));
    memory().store_byte(game + 0x35, 0x20 | 0x08); // robot part 1 and part 11 collected
    EXPECT_EQ(pickups(), (AreaPickups{1, 0, 4, true}));
    draw();
    EXPECT_EQ(printed, (std::vector<std::string>{"1", "1"})) << "parts, robot parts";
    EXPECT_EQ(variants, (std::vector<uint32_t>{0, 1, 2, 3, 4})) << "the part model, then the four robot variants";
}

TEST_F(RoomCounterHud, AwardsOfTalkersChestsAndTheLevelEventAreAdded) {
    struct Case {
        const char* name;
        std::vector<Record> records;
        uint16_t current_level;
        AreaPickups expected;
    };
    const Case cases[] = {
        {"talker on route 1", {{talker, 20, 0, 1}}, 3, {1 | 256, 32, 1, true}},
        {"chest with selector 1", {{chest, 20, 1, 0}}, 3, {0, 64, 0, true}},
        {"the event level", {{part_3, 10}}, 17, {8, 0, 2, true}},
        {"a robot part and a type past the table", {{robot_part_1, 10}, {4000, 12}}, 3, {0, 0, 2, true}},
        {"a talker record of 10 bytes", {{talker, 10}}, 3, {}},
    };
    dwg::hud::set_room_counters(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dwg::hud::invalidate_metadata(); // the records change under the same list address and length
        placements(c.records, {});
        memory().store_half(words::current_level, c.current_level);
        EXPECT_EQ(pickups(), c.expected);
    }
}

TEST_F(RoomCounterHud, CollectingTheLastPartRemovesItsRowWithoutARebuild) {
    dwg::hud::set_room_counters(false);
    placements({{part_3, 10}}, {});
    draw();
    EXPECT_EQ(printed, (std::vector<std::string>{"1"}));
    EXPECT_EQ(calls(GameRoutine::load_front_end_item).at(0).a[0], 114u) << "the model of part 3";
    const dwg::hud::AreaMetadata before = dwg::hud::area_metadata();
    memory().store_byte(game + 0x34, 1u << 3);
    printed.clear();
    const size_t opened = calls(GameRoutine::font_use_font).size();
    draw();
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(calls(GameRoutine::font_use_font).size(), opened) << "no row, no drawer";
    EXPECT_EQ(dwg::hud::area_metadata().parts, before.parts);
    EXPECT_TRUE(dwg::hud::area_metadata().complete);
}

TEST_F(RoomCounterHud, AListEndingInFiveBytesStaysInvalidUntilTheAreaChanges) {
    dwg::hud::set_room_counters(false);
    placements({{part_3, 10}, {part_3, 10}}, {});
    memory().store_word(0x800F2CE0u, 25);
    EXPECT_EQ(pickups(), AreaPickups{});
    EXPECT_FALSE(dwg::hud::area_metadata().complete);
    memory().store_byte(placements_a + 22, 30); // whatever the cut record says now, the key is unchanged
    EXPECT_EQ(pickups(), AreaPickups{});
    memory().store_word(0x800F2CE0u, 20);
    EXPECT_EQ(pickups(), (AreaPickups{8, 0, 0, true})) << "a new length is a new area";
}

TEST_F(RoomCounterHud, ANewObjectCountOrListRebuildsTheTribalsAndAnInvalidationEmptiesBothCaches) {
    tribals({{tribal_type, 1}, {tribal_type, 2}});
    EXPECT_EQ(counters().tribals, 2);
    memory().store_half(definition_base + 0x2C, other_type); // unseen: the same key answers from the cache
    EXPECT_EQ(counters().tribals, 2);
    memory().store_word(0x800FE9F0u, 1);
    EXPECT_EQ(counters().tribals, 0) << "a new count";
    memory().store_half(definition_base + 0x2C, tribal_type);
    EXPECT_EQ(counters().tribals, 0);
    memory().store_word(objects + 0x100, memory().load_word(objects));
    memory().store_word(0x800A38E4u, objects + 0x100);
    EXPECT_EQ(counters().tribals, 1) << "a new list address";
    (void)pickups();
    ASSERT_TRUE(dwg::hud::tribal_metadata().valid);
    ASSERT_TRUE(dwg::hud::area_metadata().valid);
    dwg_invalidate_hud_metadata();
    EXPECT_FALSE(dwg::hud::tribal_metadata().valid);
    EXPECT_FALSE(dwg::hud::area_metadata().valid);
}

TEST_F(RoomCounterHud, ObjectListsCutShortOrOutsideMemoryGiveNoTribalFigures) {
    struct Case {
        const char* name;
        uint32_t list, count;
    };
    const Case cases[] = {{"count past the limit", objects, 0x200001u},
                          {"list past the end of memory", 0x807FFFF8u, 4},
                          {"unaligned list", objects + 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dwg::hud::invalidate_metadata();
        memory().store_word(0x800A38E4u, c.list);
        memory().store_word(0x800FE9F0u, c.count);
        const RoomCounters rc = counters();
        EXPECT_FALSE(rc.tribals_valid);
        EXPECT_TRUE(rc.tokens_valid);
    }
    tribals({{tribal_type, 1}});
    memory().store_word(object_base + 0x68, 0x807FFFFCu);
    EXPECT_FALSE(counters().tribals_valid) << "a definition at the end of memory";
    memory().store_word(0x800F2CD8u, 0x807FFFF0u);
    memory().store_word(0x800F2CE0u, 0x20);
    EXPECT_FALSE(pickups().valid) << "a placement list past the end of memory";
    memory().store_byte(level + 0x103, 64);
    EXPECT_FALSE(counters().tribals_valid) << "a level id past the masks";
}

// The area lines of a stderr capture (the same variable also switches on the model icon trace).
std::string area_lines(const std::string& captured) {
    std::string lines;
    size_t start = 0;
    while (start < captured.size()) {
        const size_t end = captured.find('\n', start);
        const std::string line = captured.substr(start, end == std::string::npos ? end : end - start + 1);
        if (line.rfind("DWG_HUD_AREA ", 0) == 0) lines += line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST_F(RoomCounterHud, TheAreaTraceReportsEachChangeAndFallsSilentAfter64) {
    setenv("DWG_HUD_ICON_TRACE", "1", 1);
    dwg::hud::set_room_counters(false);
    placements({{part_3, 10}}, {});
    testing::internal::CaptureStderr();
    draw();
    draw();
    const std::string once = area_lines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(once, "DWG_HUD_AREA level=3 valid=1 parts=008 keys=00000 gizmet=0 character=80420000\n");
    testing::internal::CaptureStderr();
    for (uint16_t l = 100; l < 170; ++l) {
        memory().store_half(words::current_level, l);
        draw();
    }
    const std::string many = area_lines(testing::internal::GetCapturedStderr());
    unsetenv("DWG_HUD_ICON_TRACE");
    dwg::hud::reset_icon_trace();
    dwg::hud::reset_area_trace();
    size_t lines = 0;
    for (char c : many) lines += c == '\n';
    EXPECT_EQ(lines, 63u) << "64 reports in all";
    EXPECT_NE(many.find("level=162 "), std::string::npos);
    EXPECT_EQ(many.find("level=163 "), std::string::npos);
}

} // namespace room_counters_test

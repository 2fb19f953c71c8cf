// The native HUD drawer on the hook harness: each element's opening and closing blocks word for
// word, the game's font state put back, the process-ending checks with their lines, the weapon and
// model icons, the counter rows and their shrink rule. Every stream goes through the stream checker.

#include "hud_blocks.hpp"
#include "hud_world.hpp"

#include "exit_paths.hpp"
#include "thrown.hpp"

#include "native_hud/hud_draw.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace hud_draw_test {

using namespace hud_world;
using namespace hud_blocks;
using dwg::hud::HudLayout;
using dwg::hud::NativeHudDraw;
using hook_harness::exits_with_line;
using hook_harness::thrown;
namespace layouts = dwg::hud::layouts;
namespace words = dwg::hud::hud_words;

class HudDraw : public HudWorld {
protected:
    std::vector<uint8_t> font_bytes() {
        std::vector<uint8_t> bytes(memory().rdram() + 0x103FA8, memory().rdram() + 0x103FD0);
        bytes.push_back(memory().rdram()[0x103BA0 ^ 3]);
        return bytes;
    }
    void expect_balanced() {
        const auto report = hook_harness::check_stream(stream());
        EXPECT_TRUE(report.balanced()) << testing::PrintToString(report.defects);
    }
};

TEST_F(HudDraw, EachElementOpensAndClosesWithItsLayoutAndPutsTheFontStateBack) {
    const std::pair<const char*, HudLayout> elements[] = {
        {"grenade counter", layouts::grenade_counter}, {"modern health", layouts::modern_health},
        {"weapon shortcuts", layouts::weapon_shortcuts}, {"room counters", layouts::room_counters},
        {"boss target", layouts::boss_target}};
    // The game's font routines change the font state; the drawer owes it back.
    fake(GameRoutine::font_use_font).writes(words::font_state + 8, 0xDEADBEEFu).writes(0x80103BA0u, 0x11111111u);
    for (const auto& [name, layout] : elements) {
        SCOPED_TRACE(name);
        memory().store_word(words::cursor, list_start);
        order.clear();
        const auto font_before = font_bytes();
        { NativeHudDraw drawer(memory().rdram(), ctx.get(), layout); }
        const Stream expected = concat({opening(layout),
                                        {marker(GameRoutine::font_use_font), marker(GameRoutine::font_background),
                                         marker(GameRoutine::tex_dp_init)},
                                        closing()});
        EXPECT_EQ(stream(), expected) << describe(stream());
        EXPECT_EQ(font_bytes(), font_before);
        expect_balanced();
    }
    // The layout values themselves, as the element table gives them.
    EXPECT_EQ(layouts::weapon_shortcuts.draw_scale, 0x00080100u);
    EXPECT_EQ(layouts::boss_target.rect_left, 0xFD800000u);
    // Arguments: font 2, no background, texture reset with 0; all on the private stack.
    const auto& use = calls(GameRoutine::font_use_font).back();
    EXPECT_EQ(use.a[0], 2u);
    EXPECT_EQ(use.sp, caller_stack - 0x100);
    EXPECT_EQ(calls(GameRoutine::font_background).back().a, (std::array<uint32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(calls(GameRoutine::tex_dp_init).back().a[0], 0u);
    EXPECT_EQ(ctx.word("sp"), caller_stack) << "the hook's own context is untouched";
}

TEST_F(HudDraw, TextGoesThroughTheScratchBufferWithColourAndFlags) {
    {
        NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::boss_target);
        drawer.text("BOSS", 160, 20, dwg::hud::text_flags::shortcut, 10, 20, 30);
        drawer.fill_rect(0xF801, 1, 2, 300, 2);
    }
    EXPECT_EQ(printed, (std::vector<std::string>{"BOSS"}));
    const auto& colour = calls(GameRoutine::font_colour).back();
    EXPECT_EQ(colour.a, (std::array<uint32_t, 4>{10, 20, 30, 255}));
    ASSERT_TRUE(colour.stack);
    EXPECT_EQ((*colour.stack)[0], 255u);
    const auto& print = calls(GameRoutine::font_print_xy).back();
    EXPECT_EQ(print.a, (std::array<uint32_t, 4>{0x800FF398u, 160, 20, caller_stack - 0xC0}));
    EXPECT_EQ((*print.stack)[0], 12u);
    const Stream s = stream();
    const Stream fill = {{0xE7000000u, 0},
                         {0xEF300000u, 0},
                         {0xF7000000u, 0xF801F801u},
                         {0xF6000000u | (300u * 4) << 12 | 2 * 4, (1u * 4) << 12 | 2 * 4}};
    EXPECT_NE(std::search(s.begin(), s.end(), fill.begin(), fill.end()), s.end()) << describe(s);
    expect_balanced();
}

TEST_F(HudDraw, BrokenStacksCursorsAndLabelsEndTheProcessWithTheirLine) {
    ctx.set("sp", 0x80000200u);
    EXPECT_NO_FATAL_FAILURE({ NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::modern_health); });
    EXPECT_EQ(calls(GameRoutine::font_use_font).back().sp, 0x80000100u) << "0x80000200 passes";
    EXPECT_TRUE(exits_with_line(
        [&] {
            ctx.set("sp", 0x800001F8u);
            NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::modern_health);
        },
        "DWG HUD invalid native call stack\n"));
    ctx.set("sp", caller_stack);
    EXPECT_TRUE(exits_with_line(
        [&] {
            memory().store_word(words::cursor, 0x807FFFF8u);
            NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::modern_health);
        },
        "DWG HUD invalid display-list cursor 80800000\n"))
        << "the last command's room takes the first command";
    EXPECT_TRUE(exits_with_line(
        [&] {
            memory().store_word(words::cursor, list_start + 4);
            NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::modern_health);
        },
        "DWG HUD invalid display-list cursor 80300004\n"));
    EXPECT_TRUE(exits_with_line(
        [&] {
            NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::modern_health);
            drawer.prepare_text(std::string(63, 'x'));
            drawer.prepare_text(std::string(64, 'x'));
        },
        "DWG HUD label exceeds native scratch capacity\n"));
    EXPECT_TRUE(exits_with_line(
        [&] {
            NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
            drawer.counter("3", 200, false, 0);
        },
        "DWG HUD: invalid native counter texture\n"));
}

TEST_F(HudDraw, WeaponIconsKeepTheirShapeWithTheLongerSide18) {
    struct Case {
        uint8_t w, h;
        uint32_t dw, dh;
    };
    const Case cases[] = {{36, 9, 18, 4}, {9, 36, 4, 18}, {1, 40, 1, 18}, {18, 18, 18, 18}};
    constexpr uint32_t icon = 0x80260000u;
    item(13, icon, 0xC000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.w) << " x " << int(c.h));
        memory().store_word(words::cursor, list_start);
        texture(icon, c.w, c.h);
        {
            NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::weapon_shortcuts);
            dwg::hud::draw_weapon_icon(drawer, memory().rdram(), 3, 100, 50);
        }
        const uint32_t xl = 100 - c.dw / 2, yl = 50 - c.dh / 2;
        const Stream expected = concat({opening(layouts::weapon_shortcuts),
                                        {marker(GameRoutine::font_use_font), marker(GameRoutine::font_background),
                                         marker(GameRoutine::tex_dp_init), marker(GameRoutine::tex_dp_texture_x)},
                                        texture_block(c.w, c.h, xl, xl + c.dw, yl, yl + c.dh),
                                        {marker(GameRoutine::tex_dp_init)},
                                        closing()});
        EXPECT_EQ(stream(), expected) << describe(stream());
        EXPECT_EQ(calls(GameRoutine::tex_dp_texture_x).back().a, (std::array<uint32_t, 4>{0x800FF398u, icon, 5, 0}));
        expect_balanced();
    }
}

TEST_F(HudDraw, WeaponIconsAreReadFromTheirItemByType) {
    constexpr uint32_t texture_at = 0x80260000u;
    constexpr uint32_t holder = 0x80261000u;
    constexpr uint32_t list = 0x80262000u;
    constexpr uint32_t listed = 0x80263000u;
    struct Case {
        const char* name;
        uint32_t weapon;
        uint16_t type;
        uint32_t object;
        int16_t count;
        uint32_t list;
        uint32_t entry;
        uint32_t expected;
    };
    const Case cases[] = {
        {"texture", 2, 0xC005, texture_at, 0, 0, 0, texture_at},
        {"texture, unaligned", 2, 0xC005, texture_at + 2, 0, 0, 0, 0},
        {"texture past the end", 2, 0xC005, 0x807FFFE4u, 0, 0, 0, 0},
        {"texture outside KSEG0/1", 2, 0xC005, 0x00260000u, 0, 0, 0, 0},
        {"list", 5, 0x8001, holder, 2, list, listed, listed},
        {"list, no entries", 5, 0x8001, holder, 0, list, listed, 0},
        {"list, unreadable list", 5, 0x8001, holder, 1, 0x12345678u, listed, 0},
        {"list, unaligned entry", 5, 0x8001, holder, 1, list, listed + 1, 0},
        {"model type", 5, 0x4001, holder, 1, list, listed, 0},
        {"plain type", 5, 0x0001, holder, 1, list, listed, 0},
        {"weapon 16", 16, 0xC005, texture_at, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory().clear();
        memory().store_word(words::item_types_pointer, item_types);
        if (c.weapon <= 15) item(10 + c.weapon, c.object, c.type);
        if (c.object >> 30 == 2 && c.object % 4 == 0) {
            memory().store_half(c.object + 2, static_cast<uint16_t>(c.count));
            memory().store_word(c.object + 16, c.list);
        }
        memory().store_word(list, c.entry);
        EXPECT_EQ(dwg::hud::read_weapon_icon(memory().rdram(), c.weapon), c.expected);
        if (c.weapon > 15) continue;
        memory().store_byte(words::item_loaded + 10 + c.weapon, 0);
        EXPECT_EQ(dwg::hud::read_weapon_icon(memory().rdram(), c.weapon), 0u) << "not loaded";
        memory().store_byte(words::item_loaded + 10 + c.weapon, 1);
        memory().store_word(words::item_types_pointer, 0x80800000u - (2 * c.weapon + 22) + 2);
        EXPECT_EQ(dwg::hud::read_weapon_icon(memory().rdram(), c.weapon), 0u) << "type table past the end";
    }
}

TEST_F(HudDraw, AnUnreadableIconThrowsAndTheClosingBlockIsStillWritten) {
    item(10, 0x80260000u, 0xC000); // a 0 × 0 texture
    EXPECT_EQ(thrown([&] {
                  NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::weapon_shortcuts);
                  dwg::hud::draw_weapon_icon(drawer, memory().rdram(), 0, 10, 10);
              }),
              "Invalid native weapon HUD icon");
    const Stream s = stream();
    ASSERT_GE(s.size(), closing().size());
    EXPECT_EQ(Stream(s.end() - static_cast<long>(closing().size()), s.end()), closing());
    expect_balanced();
}

TEST_F(HudDraw, AThrowingGameRoutineStillClosesTheScopeAndPutsTheFontBack) {
    const auto font_before = font_bytes();
    fake(GameRoutine::font_use_font).writes(words::font_state, 0x01020304u);
    const auto ends_closed = [&] {
        const Stream s = stream();
        return s.size() >= closing().size() && Stream(s.end() - static_cast<long>(closing().size()), s.end()) == closing();
    };
    // The texture reset at closing refuses: the scope is closed and the refusal leaves the hook.
    fake(GameRoutine::tex_dp_init).throws("texture reset refused");
    EXPECT_EQ(thrown([&] { NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::modern_health); }),
              "texture reset refused");
    EXPECT_TRUE(ends_closed());
    EXPECT_EQ(font_bytes(), font_before);
    expect_balanced();
    // With an exception already leaving the hook, that one wins.
    memory().store_word(words::cursor, list_start);
    EXPECT_EQ(thrown([&] {
                  NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::modern_health);
                  throw std::runtime_error("the element's own refusal");
              }),
              "the element's own refusal");
    EXPECT_TRUE(ends_closed());
    expect_balanced();
    // A refusal while opening, after the opening block: closed all the same.
    memory().store_word(words::cursor, list_start);
    fake(GameRoutine::font_background).throws("background refused");
    EXPECT_EQ(thrown([&] { NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::grenade_counter); }),
              "background refused");
    EXPECT_TRUE(ends_closed());
    EXPECT_EQ(font_bytes(), font_before);
    expect_balanced();
}

TEST_F(HudDraw, AMissingGameRoutineIsRefusedBeforeAnythingIsWritten) {
    dwg::hud::set_game_routine("frontDrawObj", nullptr);
    EXPECT_EQ(thrown<std::logic_error>([&] { NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::modern_health); }),
              "Native HUD game routine frontDrawObj is not registered");
    EXPECT_TRUE(stream().empty());
    EXPECT_EQ(thrown<std::logic_error>([] { dwg::hud::set_game_routine("fontPrint", nullptr); }),
              "Unknown native HUD game routine fontPrint");
}

class ModelIcon : public HudDraw {
protected:
    static constexpr uint32_t object = 0x80270000u;
    static constexpr dwg::native_data::IconBounds bounds{-10, 30, 0, 8};
    void SetUp() override {
        HudDraw::SetUp();
        item(160, object, 0x0003);
        for (uint32_t i = 0; i < 64; i += 4) memory().store_word(object + i, 0x01010101u * (i + 1));
        for (uint32_t i = 0; i < 32; i += 4) memory().store_word(words::draw_record + i, 0xA0A0A0A0u + i);
        memory().store_word(words::model_icon_flag, 0x12u);
        memory().store_word(words::viewport_index, 2);
    }
    std::vector<uint8_t> borrowed() {
        std::vector<uint8_t> bytes(memory().rdram() + 0x0FFDC0, memory().rdram() + 0x0FFDE0);
        bytes.insert(bytes.end(), memory().rdram() + 0x270000, memory().rdram() + 0x270040);
        bytes.insert(bytes.end(), memory().rdram() + 0x0A51CC, memory().rdram() + 0x0A51D0);
        return bytes;
    }
};

TEST_F(ModelIcon, TheDrawRecordPlacesTheModelAndEveryBorrowedByteComesBack) {
    const auto before = borrowed();
    std::vector<uint32_t> record;
    uint32_t variant = 0, flag = 0;
    fake(GameRoutine::front_draw_obj).runs([&](uint8_t*, recomp_context*) {
        for (uint32_t i = 0; i < 24; i += 4) record.push_back(memory().load_word(words::draw_record + i));
        variant = memory().rdram()[(0x270000 + 0x3A) ^ 3];
        flag = memory().load_word(words::model_icon_flag);
    });
    {
        NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
        drawer.model_icon(160, 7, bounds, 16, 280, 200);
    }
    EXPECT_EQ(calls(GameRoutine::front_draw_obj).back().a[0], 50u);
    ASSERT_EQ(record.size(), 6u);
    EXPECT_EQ(record[0], 0x80000000u);
    EXPECT_EQ(record[1], 160u) << "u16 0 then the item";
    const auto as_float = [](uint32_t w) {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    };
    // scale = min(16 / 8, 16 / 40) = 0.4; x = 280 - 160 - 8 + 10 * 0.4; y = 120 - 200 - 4 * 0.4.
    EXPECT_FLOAT_EQ(as_float(record[2]), 0.4f);
    EXPECT_FLOAT_EQ(as_float(record[3]), 116.0f);
    EXPECT_FLOAT_EQ(as_float(record[4]), -81.6f);
    EXPECT_EQ(record[5], 0u);
    EXPECT_EQ(variant, 7u);
    EXPECT_EQ(flag, 0xFFu);
    EXPECT_EQ(borrowed(), before);
    const Stream s = stream();
    const Stream placed = {{0x64000007u, 0x400u}, {0xFB000000u, 0}, {0x03800010u, 0x000A3008u + 32}, marker(GameRoutine::front_draw_obj)};
    EXPECT_NE(std::search(s.begin(), s.end(), placed.begin(), placed.end()), s.end()) << describe(s);
    expect_balanced();
}

TEST_F(ModelIcon, AThrowingDrawLeavesTheBorrowedBytesAsTheyWere) {
    const auto before = borrowed();
    fake(GameRoutine::front_draw_obj).throws("draw refused");
    EXPECT_EQ(thrown([&] {
                  NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
                  drawer.model_icon(160, 3, bounds, 16, 280, 200);
              }),
              "draw refused");
    EXPECT_EQ(borrowed(), before);
    expect_balanced();
    memory().store_word(words::viewport_index, 4);
    EXPECT_EQ(thrown([&] {
                  NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
                  drawer.model_icon(160, 3, bounds, 16, 280, 200);
              }),
              "Invalid native HUD viewport index");
    EXPECT_EQ(borrowed(), before);
}

TEST_F(ModelIcon, AnUnreadableModelReportsTheResourceFailure) {
    memory().store_word(words::item_objects + 4 * 160, object + 2);
    memory().store_half(words::current_level, 7);
    memory().store_word(words::heap_end, 0x80400000u);
    testing::internal::CaptureStderr();
    const std::string message = thrown([&] {
        NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
        drawer.model_icon(160, 3, bounds, 16, 280, 200);
    });
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = "Invalid native HUD model: item=160 variant=3 object=80270002 loaded=1 level=7 heap_end=80400000";
    EXPECT_EQ(message, text);
    EXPECT_EQ(err, "DWG_HUD_RESOURCE_FAILURE " + text + "\n");
    EXPECT_TRUE(calls(GameRoutine::front_draw_obj).empty());
    expect_balanced();
}

TEST_F(ModelIcon, TheIconTracePrintsOncePerNewObjectOfAnItem) {
    constexpr uint32_t child = 0x80280000u;
    memory().store_word(child, 0xDA380003u);
    memory().store_word(child + 4, 0x01000040u);
    memory().store_word(child + 8, 0xB8000000u);
    draw_obj_appends = {{0x06000000u, child & 0xFFFFFFu}};
    setenv("DWG_HUD_ICON_TRACE", "1", 1);
    dwg::hud::reset_icon_trace();
    const auto draw = [&] {
        testing::internal::CaptureStderr();
        {
            NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
            drawer.model_icon(160, 3, bounds, 16, 280, 200);
        }
        return testing::internal::GetCapturedStderr();
    };
    const std::string first = draw();
    const std::string second = draw();
    memory().store_word(words::item_objects + 4 * 160, object + 0x100);
    const std::string moved = draw();
    unsetenv("DWG_HUD_ICON_TRACE");
    dwg::hud::reset_icon_trace();

    EXPECT_EQ(first.rfind("DWG_HUD_ICON item=160 variant=3 object=80270000 flags=", 0), 0u) << first;
    EXPECT_NE(first.find(" commands=2 viewport=2 "), std::string::npos) << first;
    EXPECT_NE(first.find("DWG_HUD_ICON command=E6000000 00000007\nDWG_HUD_ICON command=06000000 00280000\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("DWG_HUD_ICON matrices row=3 0 0 0 0 0 0 0 0\n"), std::string::npos) << first;
    EXPECT_NE(first.find("DWG_HUD_ICON child=DA380003 01000040\nDWG_HUD_ICON child=B8000000 00000000\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(second, "") << "the same object of the item";
    EXPECT_EQ(moved.rfind("DWG_HUD_ICON item=160 variant=3 object=80270100", 0), 0u) << moved;
}

class CounterRow : public HudDraw {
protected:
    static constexpr uint32_t holder = 0x80290000u;
    static constexpr uint32_t list = 0x80291000u;
    static constexpr uint32_t icon = 0x80292000u;
    void SetUp() override {
        HudDraw::SetUp();
        item(46, holder, 0x8000);
        memory().store_half(holder + 2, 3);
        memory().store_word(holder + 16, list);
        memory().store_word(list + 8, icon);
        texture(icon, 32, 16);
        widths["--"] = 12;
        for (char d = '0'; d <= '9'; ++d) widths[std::string(2, d)] = d == '8' ? 20 : 16;
        widths["100"] = 30;
    }
};

TEST_F(CounterRow, ALongNumberShrinksIntoTheColumnAndIsMeasuredOnce) {
    {
        NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
        drawer.counter("100", 221, false, 2);
        drawer.counter("100", 221, false, 2);
    }
    EXPECT_EQ(calls(GameRoutine::font_string_width).size(), 12u) << "eleven column texts and the number once";
    const auto metrics = dwg::hud::counter_metrics();
    EXPECT_EQ(metrics.column_width, 20);
    EXPECT_EQ(metrics.measured_count, "100");
    EXPECT_EQ(metrics.measured_count_width, 30);
    const auto& print = calls(GameRoutine::font_print_xy).back();
    EXPECT_EQ(print.a[1], 303u);
    EXPECT_EQ(print.a[2], 211u);
    EXPECT_EQ((*print.stack)[0], 9u);
    EXPECT_EQ(calls(GameRoutine::font_colour).back().a, (std::array<uint32_t, 4>{128, 255, 192, 255}));
    const Stream s = stream();
    const Stream icon_block = texture_block(32, 16, 282 - 20, 306 - 20, 216, 226);
    EXPECT_NE(std::search(s.begin(), s.end(), icon_block.begin(), icon_block.end()), s.end()) << describe(s);
    const Stream shrunk = {{0x64000035u, 0x004800AAu},
                           marker(GameRoutine::font_colour),
                           marker(GameRoutine::font_print_xy),
                           {0x64000035u, 0x00480100u}};
    EXPECT_NE(std::search(s.begin(), s.end(), shrunk.begin(), shrunk.end()), s.end()) << describe(s);
    expect_balanced();
}

TEST_F(CounterRow, ShortNumbersStandAt309AndWideTextsAreRefused) {
    {
        NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
        drawer.counter("7", 100, false, 2);
    }
    EXPECT_EQ(calls(GameRoutine::font_print_xy).back().a[1], 309u);
    EXPECT_EQ(printed.back(), "7");
    dwg::hud::forget_counter_metrics();
    widths["55"] = 321;
    EXPECT_EQ(thrown([&] {
                  NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
                  drawer.counter("7", 100, false, 2);
              }),
              "Invalid native HUD text width");
    EXPECT_EQ(dwg::hud::counter_metrics().column_width, 0) << "nothing kept from a refused measurement";
    widths["55"] = 16;
    widths["1234"] = 400;
    EXPECT_EQ(thrown([&] {
                  NativeHudDraw drawer(memory().rdram(), ctx.get(), layouts::room_counters);
                  drawer.counter("1234", 100, false, 2);
              }),
              "Invalid native HUD text width");
    expect_balanced();
}

} // namespace hud_draw_test

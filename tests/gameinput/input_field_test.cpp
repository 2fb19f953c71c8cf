#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gameinput/game_input.hpp"
#include "test_fields.hpp"

namespace {

using gameinput::InputAtom;
using gameinput::InputField;
using gameinput::InputType;

constexpr InputType none = InputType::None;
constexpr InputType key = InputType::Key;
constexpr InputType mouse = InputType::MouseButton;
constexpr InputType button = InputType::ControllerButton;
constexpr InputType axis = InputType::ControllerAxis;
constexpr InputType wheel = InputType::MouseWheel;

InputField field(InputType type, int32_t id, std::vector<InputAtom> modifiers = {}) {
    InputField result{type, id};
    for (size_t i = 0; i < modifiers.size(); ++i) {
        result.modifiers.at(i) = modifiers[i];
    }
    return result;
}

InputField raw(uint32_t type, int32_t id) {
    return InputField{static_cast<InputType>(type), id};
}

// Scancodes used below.
constexpr int32_t sc_w = 26;
constexpr int32_t sc_lctrl = 224;
constexpr int32_t sc_lalt = 226;
constexpr int32_t sc_lshift = 225;

struct ValidityRow {
    const char* what;
    InputField field;
    bool valid;
};

TEST(InputField, Validity) {
    const ValidityRow rows[] = {
        {"empty binding", InputField{}, true},
        {"type 0 with id 1", raw(0, 1), false},
        {"key id 0", field(key, 0), false},
        {"key id 1", field(key, 1), true},
        {"key id 511", field(key, 511), true},
        {"key id 512", field(key, 512), false},
        {"key id -1", field(key, -1), false},
        {"mouse button 0", field(mouse, 0), false},
        {"mouse button 1", field(mouse, 1), true},
        {"mouse button 32", field(mouse, 32), true},
        {"mouse button 33", field(mouse, 33), false},
        {"controller button 0", field(button, 0), true},
        {"controller button 20", field(button, 20), true},
        {"controller button 21", field(button, 21), false},
        {"controller button -1", field(button, -1), false},
        {"axis 0", field(axis, 0), false},
        {"axis 7", field(axis, 7), false},
        {"axis -7", field(axis, -7), false},
        {"axis -6", field(axis, -6), true},
        {"axis 6", field(axis, 6), true},
        {"wheel +1", field(wheel, 1), true},
        {"wheel -1", field(wheel, -1), true},
        {"wheel 0", field(wheel, 0), false},
        {"wheel 2", field(wheel, 2), false},
        {"type 6", raw(6, 1), false},
        {"type 0xFFFFFFFF", raw(0xFFFFFFFFu, 0), false},
        {"wheel main, key modifier", field(wheel, 1, {{key, sc_lctrl}}), true},
        {"wheel main, mouse modifier", field(wheel, -1, {{mouse, 3}}), true},
        {"key main, wheel modifier", field(key, sc_w, {{wheel, 1}}), false},
        {"controller button main, key modifier", field(button, 0, {{key, sc_lctrl}}), false},
        {"key main, controller button modifier", field(key, sc_w, {{button, 0}}), false},
        {"mouse main, axis modifier", field(mouse, 1, {{axis, 5}}), false},
        {"axis main, button modifier", field(axis, 6, {{button, 9}}), true},
        {"button main, axis modifier", field(button, 0, {{axis, -6}}), true},
        {"mouse main, key modifier", field(mouse, 1, {{key, sc_lshift}}), true},
        {"key main, mouse modifier", field(key, sc_w, {{mouse, 2}}), true},
        {"modifier behind an empty main", field(none, 0, {{key, sc_lctrl}}), false},
        {"modifier id out of range", field(key, sc_w, {{key, 0}}), false},
        {"modifier axis 7", field(button, 0, {{axis, 7}}), false},
        {"modifier of type 6", field(key, sc_w, {{static_cast<InputType>(6), 1}}), false},
        {"gap: second slot used, first free", field(key, sc_w, {{none, 0}, {key, sc_lctrl}}), false},
        {"gap: third slot used, second free", field(key, sc_w, {{key, sc_lctrl}, {none, 0}, {key, sc_lalt}}), false},
        {"free slot with a non-zero id", field(key, sc_w, {{none, 5}}), false},
        {"free third slot with a non-zero id", field(key, sc_w, {{key, sc_lctrl}, {key, sc_lalt}, {none, -1}}), false},
        {"modifier repeats the main key", field(key, sc_w, {{key, sc_w}}), false},
        {"modifier repeats the main button", field(button, 3, {{button, 3}}), false},
        {"same id, other type is no repeat", field(button, 1, {{axis, 1}}), true},
        {"two equal modifiers", field(key, sc_w, {{key, sc_lctrl}, {key, sc_lctrl}}), false},
        {"first and third modifiers equal", field(key, sc_w, {{key, sc_lctrl}, {key, sc_lalt}, {key, sc_lctrl}}), false},
        {"three distinct modifiers", field(key, sc_w, {{key, sc_lctrl}, {key, sc_lalt}, {mouse, 1}}), true},
    };
    for (const ValidityRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.field.valid(), row.valid);
    }
}

TEST(InputField, HoldingFillsTheFirstFreeSlot) {
    const InputField w = field(key, sc_w);
    const InputField ctrl_w = w.holding(field(key, sc_lctrl));
    EXPECT_EQ(ctrl_w, field(key, sc_w, {{key, sc_lctrl}}));
    const InputField ctrl_alt_w = ctrl_w.holding(field(key, sc_lalt));
    EXPECT_EQ(ctrl_alt_w, field(key, sc_w, {{key, sc_lctrl}, {key, sc_lalt}}));
    EXPECT_EQ(ctrl_alt_w.holding(field(mouse, 4)), field(key, sc_w, {{key, sc_lctrl}, {key, sc_lalt}, {mouse, 4}}));
    // The original is unchanged.
    EXPECT_EQ(w, field(key, sc_w));
    // An empty modifier fills nothing.
    EXPECT_EQ(w.holding(InputField{}), w);
    // A chord on a controller button takes an axis direction.
    EXPECT_EQ(field(button, 0).holding(field(axis, 5)), field(button, 0, {{axis, 5}}));
}

TEST(InputField, HoldingRefusals) {
    const std::string too_many = "Too many or nested binding modifiers";
    const std::string invalid = "Invalid input combination";
    const struct {
        const char* what;
        InputField base;
        InputField modifier;
        const std::string& message;
    } rows[] = {
        {"three modifiers already", field(key, sc_w, {{key, 224}, {key, 225}, {key, 226}}), field(key, 227), too_many},
        {"modifier is a chord", field(key, sc_w), field(key, sc_lctrl, {{key, sc_lalt}}), too_many},
        {"key onto the empty binding", InputField{}, field(key, sc_lctrl), invalid},
        {"key onto a controller button", field(button, 0), field(key, sc_lctrl), invalid},
        {"wheel as modifier", field(key, sc_w), field(wheel, 1), invalid},
        {"the main input itself", field(key, sc_w), field(key, sc_w), invalid},
        {"an existing modifier again", field(key, sc_w, {{key, sc_lctrl}}), field(key, sc_lctrl), invalid},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        gameinput_test::expect_error<std::invalid_argument>([&] { (void)row.base.holding(row.modifier); }, row.message);
    }
}

// The reference encoder of the text tests: code points of the prompt font as UTF-8.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(InputFieldText, ReferenceEncoderMatchesKnownBytes) {
    EXPECT_EQ(utf8(0xFF37), "\xEF\xBC\xB7");
    EXPECT_EQ(utf8(0x2429), "\xE2\x90\xA9");
    EXPECT_EQ(utf8(0x21A7), "\xE2\x86\xA7");
}

struct GlyphRow {
    InputType type;
    int32_t id;
    std::string text;
};

// Every key with a text of its own, written out from the glyph list.
std::vector<GlyphRow> key_rows() {
    std::vector<GlyphRow> rows;
    const char32_t letters[26] = {0xFF21, 0xFF22, 0xFF23, 0xFF24, 0xFF25, 0xFF26, 0xFF27, 0xFF28, 0xFF29,
                                  0xFF2A, 0xFF2B, 0xFF2C, 0xFF2D, 0xFF2E, 0xFF2F, 0xFF30, 0xFF31, 0xFF32,
                                  0xFF33, 0xFF34, 0xFF35, 0xFF36, 0xFF37, 0xFF38, 0xFF39, 0xFF3A};
    for (int i = 0; i < 26; ++i) {
        rows.push_back({key, 4 + i, utf8(letters[i])});
    }
    const char32_t digits[10] = {0xFF11, 0xFF12, 0xFF13, 0xFF14, 0xFF15, 0xFF16, 0xFF17, 0xFF18, 0xFF19, 0xFF10};
    for (int i = 0; i < 10; ++i) {
        rows.push_back({key, 30 + i, utf8(digits[i])});
    }
    const char32_t circled[12] = {0x2460, 0x2461, 0x2462, 0x2463, 0x2464, 0x2465,
                                  0x2466, 0x2467, 0x2468, 0x2469, 0x246A, 0x246B};
    for (int i = 0; i < 12; ++i) {
        rows.push_back({key, 58 + i, utf8(circled[i])});
    }
    const char* high_functions[12] = {"F13", "F14", "F15", "F16", "F17", "F18",
                                      "F19", "F20", "F21", "F22", "F23", "F24"};
    for (int i = 0; i < 12; ++i) {
        rows.push_back({key, 104 + i, high_functions[i]});
    }
    const std::pair<int32_t, char32_t> singles[] = {
        {79, 0x23F5}, {80, 0x23F4}, {81, 0x23F7}, {82, 0x23F6}, {40, 0x242E}, {41, 0x242F}, {42, 0x242D},
        {43, 0x242B}, {44, 0x243A}, {57, 0x242C}, {70, 0x2430}, {71, 0x2431}, {72, 0x2432}, {73, 0x2434},
        {74, 0x2435}, {75, 0x2436}, {76, 0x2437}, {77, 0x2438}, {78, 0x2439}, {83, 0x2433},
    };
    for (const auto& [scancode, glyph] : singles) {
        rows.push_back({key, scancode, utf8(glyph)});
    }
    rows.push_back({key, 224, "L Ctrl"});
    rows.push_back({key, 225, "L" + utf8(0x2429)});
    rows.push_back({key, 226, "L Alt"});
    rows.push_back({key, 227, "L Super"});
    rows.push_back({key, 228, "R Ctrl"});
    rows.push_back({key, 229, "R" + utf8(0x2429)});
    rows.push_back({key, 230, "R Alt"});
    rows.push_back({key, 231, "R Super"});
    return rows;
}

TEST(InputFieldText, EveryKeyGlyph) {
    const std::vector<GlyphRow> rows = key_rows();
    ASSERT_EQ(rows.size(), 88u);
    std::vector<bool> named(512, false);
    for (const GlyphRow& row : rows) {
        SCOPED_TRACE("scancode " + std::to_string(row.id));
        EXPECT_EQ(field(row.type, row.id).to_string(), row.text);
        named[static_cast<size_t>(row.id)] = true;
    }
    // Every other scancode, punctuation and keypad included, has no text of its own.
    for (int32_t scancode = 0; scancode < 512; ++scancode) {
        if (!named[static_cast<size_t>(scancode)]) {
            SCOPED_TRACE("scancode " + std::to_string(scancode));
            EXPECT_EQ(field(key, scancode).to_string(), "UNKNOWN");
        }
    }
}

TEST(InputFieldText, EveryOtherGlyph) {
    const GlyphRow rows[] = {
        {mouse, 1, utf8(0x278A)}, {mouse, 2, utf8(0x278C)}, {mouse, 3, utf8(0x278B)}, {mouse, 4, utf8(0x278D)},
        {mouse, 5, utf8(0x278E)}, {mouse, 6, utf8(0x278F)}, {mouse, 7, utf8(0x2790)}, {mouse, 8, utf8(0x2791)},
        {mouse, 0, "UNKNOWN"},    {mouse, 9, "UNKNOWN"},    {mouse, 32, "UNKNOWN"},

        {button, 0, utf8(0x21A7)},  {button, 1, utf8(0x21A6)},  {button, 2, utf8(0x21A4)},
        {button, 3, utf8(0x21A5)},  {button, 4, utf8(0x21FA)},  {button, 5, utf8(0x21F9)},
        {button, 6, utf8(0x21FB)},  {button, 7, utf8(0x21BA)},  {button, 8, utf8(0x21BB)},
        {button, 9, utf8(0x2198)},  {button, 10, utf8(0x2199)}, {button, 11, utf8(0x219F)},
        {button, 12, utf8(0x21A1)}, {button, 13, utf8(0x219E)}, {button, 14, utf8(0x21A0)},
        {button, 15, utf8(0x21E5)}, {button, 16, utf8(0x2277)}, {button, 17, utf8(0x2276)},
        {button, 18, utf8(0x2279)}, {button, 19, utf8(0x2278)}, {button, 20, utf8(0x21E7)},
        {button, 21, "UNKNOWN"},    {button, -1, "UNKNOWN"},

        {axis, 1, utf8(0x21C0)},  {axis, -1, utf8(0x21BC)}, {axis, 2, utf8(0x21C2)},  {axis, -2, utf8(0x21BE)},
        {axis, 3, utf8(0x21C1)},  {axis, -3, utf8(0x21BD)}, {axis, 4, utf8(0x21C3)},  {axis, -4, utf8(0x21BF)},
        {axis, 5, utf8(0x2196)},  {axis, -5, utf8(0x21DC)}, {axis, 6, utf8(0x2197)},  {axis, -6, utf8(0x21DD)},
        {axis, 0, "UNKNOWN"},     {axis, 7, "UNKNOWN"},     {axis, -7, "UNKNOWN"},
        {axis, INT32_MIN, "UNKNOWN"},

        {wheel, 1, "Wheel Up"}, {wheel, -1, "Wheel Down"}, {wheel, 0, "UNKNOWN"}, {wheel, 2, "UNKNOWN"},
        {none, 0, ""},
        {static_cast<InputType>(6), 1, "UNKNOWN"},
    };
    for (const GlyphRow& row : rows) {
        SCOPED_TRACE("type " + std::to_string(static_cast<uint32_t>(row.type)) + " id " + std::to_string(row.id));
        EXPECT_EQ(field(row.type, row.id).to_string(), row.text);
    }
}

TEST(InputFieldText, Chords) {
    EXPECT_EQ(field(key, sc_w, {{key, sc_lctrl}, {key, sc_lalt}}).to_string(),
              "L Ctrl + L Alt + " + utf8(0xFF37));
    EXPECT_EQ(field(key, sc_w, {{key, sc_lctrl}}).to_string(), "L Ctrl + " + utf8(0xFF37));
    EXPECT_EQ(field(button, 0, {{axis, 5}, {button, 9}, {button, 10}}).to_string(),
              utf8(0x2196) + " + " + utf8(0x2198) + " + " + utf8(0x2199) + " + " + utf8(0x21A7));
    // Modifiers are read up to the first free slot; a modifier without text still shows.
    EXPECT_EQ(field(key, sc_w, {{key, 51}}).to_string(), "UNKNOWN + " + utf8(0xFF37));
    EXPECT_EQ(field(wheel, 1, {{key, sc_lshift}}).to_string(), "L" + utf8(0x2429) + " + Wheel Up");
}

} // namespace

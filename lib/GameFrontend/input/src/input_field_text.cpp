#include "gameinput/game_input.hpp"

#include <unordered_map>

namespace gameinput {

const std::string unknown_device_input = "UNKNOWN";

namespace {

std::string utf8(char32_t code_point) {
    std::string out;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

// Key texts by SDL scancode: glyphs of the prompt font, or plain text where the font has none.
const std::unordered_map<int32_t, std::string>& scancode_codepoints() {
    static const std::unordered_map<int32_t, std::string> table = [] {
        std::unordered_map<int32_t, std::string> map;
        for (int32_t i = 0; i < 26; ++i) {
            map[4 + i] = utf8(U'\uFF21' + i); // full-width A..Z
        }
        for (int32_t i = 0; i < 9; ++i) {
            map[30 + i] = utf8(U'\uFF11' + i); // full-width 1..9
        }
        map[39] = utf8(U'\uFF10');
        for (int32_t i = 0; i < 12; ++i) {
            map[58 + i] = utf8(U'\u2460' + i);            // F1..F12, circled numbers
            map[104 + i] = "F" + std::to_string(13 + i); // F13..F24
        }
        const std::pair<int32_t, char32_t> glyphs[] = {
            {79, U'\u23F5'}, {80, U'\u23F4'}, {81, U'\u23F7'}, {82, U'\u23F6'}, // arrows
            {40, U'\u242E'}, {41, U'\u242F'}, {42, U'\u242D'}, {43, U'\u242B'}, {44, U'\u243A'},
            {57, U'\u242C'}, {70, U'\u2430'}, {71, U'\u2431'}, {72, U'\u2432'}, {73, U'\u2434'},
            {74, U'\u2435'}, {75, U'\u2436'}, {76, U'\u2437'}, {77, U'\u2438'}, {78, U'\u2439'},
            {83, U'\u2433'},
        };
        for (const auto& [scancode, glyph] : glyphs) {
            map[scancode] = utf8(glyph);
        }
        map[224] = "L Ctrl";
        map[225] = "L" + utf8(U'\u2429');
        map[226] = "L Alt";
        map[227] = "L Super";
        map[228] = "R Ctrl";
        map[229] = "R" + utf8(U'\u2429');
        map[230] = "R Alt";
        map[231] = "R Super";
        return map;
    }();
    return table;
}

// Indexed by id; 0 marks an id without a glyph.
constexpr char32_t mouse_button_glyphs[] = {0, U'\u278A', U'\u278C', U'\u278B', U'\u278D',
                                            U'\u278E', U'\u278F', U'\u2790', U'\u2791'};
constexpr char32_t controller_button_glyphs[] = {
    U'\u21A7', U'\u21A6', U'\u21A4', U'\u21A5', U'\u21FA', U'\u21F9', U'\u21FB',
    U'\u21BA', U'\u21BB', U'\u2198', U'\u2199', U'\u219F', U'\u21A1', U'\u219E',
    U'\u21A0', U'\u21E5', U'\u2277', U'\u2276', U'\u2279', U'\u2278', U'\u21E7',
};
// Indexed by id + 6.
constexpr char32_t axis_glyphs[] = {U'\u21DD', U'\u21DC', U'\u21BF', U'\u21BD', U'\u21BE', U'\u21BC', 0,
                                    U'\u21C0', U'\u21C2', U'\u21C1', U'\u21C3', U'\u2196', U'\u2197'};

template <size_t N>
std::string glyph_at(const char32_t (&table)[N], int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(N) || table[index] == 0) {
        return unknown_device_input;
    }
    return utf8(table[index]);
}

std::string atom_text(InputType type, int32_t id) {
    switch (type) {
    case InputType::None:
        return {};
    case InputType::Key: {
        const auto& keys = scancode_codepoints();
        const auto found = keys.find(id);
        return found == keys.end() ? unknown_device_input : found->second;
    }
    case InputType::MouseButton:
        return glyph_at(mouse_button_glyphs, id);
    case InputType::ControllerButton:
        return glyph_at(controller_button_glyphs, id);
    case InputType::ControllerAxis:
        return glyph_at(axis_glyphs, int64_t{id} + 6);
    case InputType::MouseWheel:
        return id == 1 ? "Wheel Up" : id == -1 ? "Wheel Down" : unknown_device_input;
    }
    return unknown_device_input;
}

} // namespace

std::string InputField::to_string() const {
    std::string text;
    for (const InputAtom& modifier : modifiers) {
        if (modifier.input_type == InputType::None) {
            break;
        }
        text += atom_text(modifier.input_type, modifier.input_id);
        text += " + ";
    }
    return text + atom_text(input_type, input_id);
}

} // namespace gameinput

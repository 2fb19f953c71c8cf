#include "re64/tools/color_combiner.hpp"

#include <array>

namespace RE64::interop {

namespace {

using ColorInput = ColorCombiner::ColorInput;
using AlphaInput = ColorCombiner::AlphaInput;

uint32_t combinerBits(uint32_t word, uint32_t shift, uint32_t width) { return (word >> shift) & ((1u << width) - 1u); }

// Codes 0 to 5 name the same six sources in every colour field.
ColorInput colorInputA(uint32_t v) {
    return v <= 5 ? ColorInput(v) : v == 6 ? ColorInput::One : v == 7 ? ColorInput::Noise : ColorInput::Zero;
}

ColorInput colorInputB(uint32_t v) {
    return v <= 5 ? ColorInput(v) : v == 6 ? ColorInput::KeyCenter : v == 7 ? ColorInput::K4 : ColorInput::Zero;
}

ColorInput colorInputC(uint32_t v) {
    static constexpr std::array<ColorInput, 10> fromSix{
        ColorInput::KeyScale,       ColorInput::CombinedAlpha, ColorInput::Texel0Alpha,  ColorInput::Texel1Alpha,
        ColorInput::PrimitiveAlpha, ColorInput::ShadeAlpha,    ColorInput::EnvAlpha,     ColorInput::LODFraction,
        ColorInput::PrimLODFraction, ColorInput::K5};
    return v <= 5 ? ColorInput(v) : v <= 15 ? fromSix[v - 6] : ColorInput::Zero;
}

ColorInput colorInputD(uint32_t v) {
    return v <= 5 ? ColorInput(v) : v == 6 ? ColorInput::One : ColorInput::Zero;
}

AlphaInput alphaInputABD(uint32_t v) {
    return v <= 5 ? AlphaInput(v) : v == 6 ? AlphaInput::One : AlphaInput::Zero;
}

// C has the LOD fractions where A, B and D have COMBINED and ONE.
AlphaInput alphaInputC(uint32_t v) {
    return v == 0 ? AlphaInput::LODFraction : v <= 5 ? AlphaInput(v) : v == 6 ? AlphaInput::PrimLODFraction
                                                                              : AlphaInput::Zero;
}

std::string operandText(const char* name, uint32_t value) {
    return std::string(name) + "(" + std::to_string(value) + ")";
}

std::string formulaText(const std::array<const char*, 4>& names, const std::array<uint32_t, 4>& values) {
    return "(" + operandText(names[0], values[0]) + " - " + operandText(names[1], values[1]) + ") * " +
           operandText(names[2], values[2]) + " + " + operandText(names[3], values[3]);
}

} // namespace

const char* ColorCombiner::colorInputText(ColorInput input) {
    static constexpr std::array<const char*, 21> names{
        "C_COMBINED",     "C_TEXEL0",        "C_TEXEL1",         "C_PRIMITIVE",       "C_SHADE",
        "C_ENVIRONMENT",  "C_KEY_CENTER",    "C_KEY_SCALE",      "C_COMBINED_ALPHA",  "C_TEXEL0_ALPHA",
        "C_TEXEL1_ALPHA", "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA",  "C_ENV_ALPHA",       "C_LOD_FRACTION",
        "C_PRIM_LOD_FRAC", "C_NOISE",        "C_K4",             "C_K5",              "C_ONE",
        "C_ZERO"};
    const auto index = static_cast<uint32_t>(input);
    return index < names.size() ? names[index] : "C_UNKNOWN";
}

const char* ColorCombiner::alphaInputText(AlphaInput input) {
    static constexpr std::array<const char*, 10> names{"A_COMBINED",    "A_TEXEL0",       "A_TEXEL1",
                                                       "A_PRIMITIVE",   "A_SHADE",        "A_ENVIRONMENT",
                                                       "A_LOD_FRACTION", "A_PRIM_LOD_FRAC", "A_ONE",
                                                       "A_ZERO"};
    const auto index = static_cast<uint32_t>(input);
    return index < names.size() ? names[index] : "A_UNKNOWN";
}

std::string ColorCombiner::cycleColorText(uint8_t cycle) const {
    const std::array<uint32_t, 4> v = cycle == 0
        ? std::array<uint32_t, 4>{combinerBits(L, 20, 4), combinerBits(H, 28, 4), combinerBits(L, 15, 5),
                                  combinerBits(H, 15, 3)}
        : std::array<uint32_t, 4>{combinerBits(L, 5, 4), combinerBits(H, 24, 4), combinerBits(L, 0, 5),
                                  combinerBits(H, 6, 3)};
    return formulaText({colorInputText(colorInputA(v[0])), colorInputText(colorInputB(v[1])),
                        colorInputText(colorInputC(v[2])), colorInputText(colorInputD(v[3]))},
                       v);
}

std::string ColorCombiner::cycleAlphaText(uint8_t cycle) const {
    const std::array<uint32_t, 4> v = cycle == 0
        ? std::array<uint32_t, 4>{combinerBits(L, 12, 3), combinerBits(H, 12, 3), combinerBits(L, 9, 3),
                                  combinerBits(H, 9, 3)}
        : std::array<uint32_t, 4>{combinerBits(H, 21, 3), combinerBits(H, 3, 3), combinerBits(H, 18, 3),
                                  combinerBits(H, 0, 3)};
    return formulaText({alphaInputText(alphaInputABD(v[0])), alphaInputText(alphaInputABD(v[1])),
                        alphaInputText(alphaInputC(v[2])), alphaInputText(alphaInputABD(v[3]))},
                       v);
}

} // namespace RE64::interop

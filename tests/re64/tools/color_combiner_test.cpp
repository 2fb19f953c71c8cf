// The colour combiner's formulas: every value of every operand field against the RDP's documented
// selector tables, the opcode byte and the cycle argument, and the words of a set-combine command
// as a draw call keeps them.
#include "re64/tools/color_combiner.hpp"
#include "re64/hle/draw_call.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using RE64::interop::ColorCombiner;

// Where each operand lives: the word (0 = L, 1 = H), its lowest bit and its width.
struct CombinerField {
    int word;
    uint32_t shift;
    uint32_t width;
};

void putField(ColorCombiner& c, const CombinerField& f, uint32_t value) {
    uint32_t& word = f.word == 0 ? c.L : c.H;
    word = (word & ~(((1u << f.width) - 1u) << f.shift)) | (value << f.shift);
}

std::string expectedFormula(const std::array<std::string, 4>& operands) {
    return "(" + operands[0] + " - " + operands[1] + ") * " + operands[2] + " + " + operands[3];
}

const std::vector<std::string> colorA{"C_COMBINED", "C_TEXEL0", "C_TEXEL1", "C_PRIMITIVE", "C_SHADE",
                                      "C_ENVIRONMENT", "C_ONE", "C_NOISE", "C_ZERO", "C_ZERO", "C_ZERO",
                                      "C_ZERO", "C_ZERO", "C_ZERO", "C_ZERO", "C_ZERO"};
const std::vector<std::string> colorB{"C_COMBINED", "C_TEXEL0", "C_TEXEL1", "C_PRIMITIVE", "C_SHADE",
                                      "C_ENVIRONMENT", "C_KEY_CENTER", "C_K4", "C_ZERO", "C_ZERO", "C_ZERO",
                                      "C_ZERO", "C_ZERO", "C_ZERO", "C_ZERO", "C_ZERO"};
const std::vector<std::string> colorC = [] {
    std::vector<std::string> names{"C_COMBINED",     "C_TEXEL0",       "C_TEXEL1",       "C_PRIMITIVE",
                                   "C_SHADE",        "C_ENVIRONMENT",  "C_KEY_SCALE",    "C_COMBINED_ALPHA",
                                   "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA", "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA",
                                   "C_ENV_ALPHA",    "C_LOD_FRACTION", "C_PRIM_LOD_FRAC", "C_K5"};
    names.resize(32, "C_ZERO");
    return names;
}();
const std::vector<std::string> colorD{"C_COMBINED", "C_TEXEL0", "C_TEXEL1", "C_PRIMITIVE",
                                      "C_SHADE",    "C_ENVIRONMENT", "C_ONE", "C_ZERO"};
const std::vector<std::string> alphaABD{"A_COMBINED", "A_TEXEL0",      "A_TEXEL1", "A_PRIMITIVE",
                                        "A_SHADE",    "A_ENVIRONMENT", "A_ONE",    "A_ZERO"};
const std::vector<std::string> alphaC{"A_LOD_FRACTION", "A_TEXEL0",      "A_TEXEL1",        "A_PRIMITIVE",
                                      "A_SHADE",        "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};

TEST(ColorCombinerText, TheWorkedExample) {
    ColorCombiner c;
    c.L = 0xFC000000u | 1u << 20 | 4u << 15;
    c.H = 15u << 28 | 7u << 15;
    EXPECT_EQ(c.cycleColorText(0), "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)");
}

TEST(ColorCombinerText, EveryValueOfEveryOperand) {
    struct Formula {
        const char* what;
        bool alpha;
        uint8_t cycle;
        std::array<CombinerField, 4> fields;
        std::array<const std::vector<std::string>*, 4> names;
    };
    const Formula formulas[] = {
        {"colour, cycle 0", false, 0, {{{0, 20, 4}, {1, 28, 4}, {0, 15, 5}, {1, 15, 3}}}, {&colorA, &colorB, &colorC, &colorD}},
        {"colour, cycle 1", false, 1, {{{0, 5, 4}, {1, 24, 4}, {0, 0, 5}, {1, 6, 3}}}, {&colorA, &colorB, &colorC, &colorD}},
        {"alpha, cycle 0", true, 0, {{{0, 12, 3}, {1, 12, 3}, {0, 9, 3}, {1, 9, 3}}}, {&alphaABD, &alphaABD, &alphaC, &alphaABD}},
        {"alpha, cycle 1", true, 1, {{{1, 21, 3}, {1, 3, 3}, {1, 18, 3}, {1, 0, 3}}}, {&alphaABD, &alphaABD, &alphaC, &alphaABD}},
    };
    for (const Formula& f : formulas) {
        for (int operand = 0; operand < 4; ++operand) {
            const CombinerField& field = f.fields[operand];
            for (uint32_t value = 0; value < (1u << field.width); ++value) {
                SCOPED_TRACE(std::string(f.what) + ", operand " + "ABCD"[operand] + " = " + std::to_string(value));
                // Every other field of both words holds all ones, which this formula must not read.
                ColorCombiner c{0xFFFFFFFFu, 0xFFFFFFFFu};
                std::array<std::string, 4> operands;
                for (int o = 0; o < 4; ++o) {
                    const uint32_t v = o == operand ? value : 0;
                    putField(c, f.fields[o], v);
                    operands[o] = (*f.names[o])[v] + "(" + std::to_string(v) + ")";
                }
                const std::string text = f.alpha ? c.cycleAlphaText(f.cycle) : c.cycleColorText(f.cycle);
                EXPECT_EQ(text, expectedFormula(operands));
            }
        }
    }
    ColorCombiner c{0xFFFFFFFFu, 0};
    EXPECT_EQ(c.cycleColorText(0), "(C_ZERO(15) - C_COMBINED(0)) * C_ZERO(31) + C_COMBINED(0)");
}

TEST(ColorCombinerText, InputNamesTheOpcodeByteAndTheCycleArgument) {
    EXPECT_STREQ(ColorCombiner::colorInputText(ColorCombiner::ColorInput::Combined), "C_COMBINED");
    EXPECT_STREQ(ColorCombiner::colorInputText(ColorCombiner::ColorInput::KeyScale), "C_KEY_SCALE");
    EXPECT_STREQ(ColorCombiner::colorInputText(ColorCombiner::ColorInput::PrimLODFraction), "C_PRIM_LOD_FRAC");
    EXPECT_STREQ(ColorCombiner::colorInputText(ColorCombiner::ColorInput::Zero), "C_ZERO");
    EXPECT_STREQ(ColorCombiner::colorInputText(ColorCombiner::ColorInput(21)), "C_UNKNOWN");
    EXPECT_STREQ(ColorCombiner::colorInputText(ColorCombiner::ColorInput(0xFFFFFFFFu)), "C_UNKNOWN");

    // The opcode byte changes nothing.
    for (uint32_t opcode : {0x00u, 0xFCu, 0xFFu}) {
        const ColorCombiner plain{0x00123456u, 0x89ABCDEFu};
        const ColorCombiner withOpcode{plain.L | opcode << 24, plain.H};
        for (uint8_t cycle : {0, 1}) {
            EXPECT_EQ(withOpcode.cycleColorText(cycle), plain.cycleColorText(cycle));
            EXPECT_EQ(withOpcode.cycleAlphaText(cycle), plain.cycleAlphaText(cycle));
        }
    }

    const ColorCombiner c{0x00123456u, 0x89ABCDEFu};
    EXPECT_NE(c.cycleColorText(0), c.cycleColorText(1));
    for (uint8_t cycle : {2, 255}) {
        EXPECT_EQ(c.cycleColorText(cycle), c.cycleColorText(1));
        EXPECT_EQ(c.cycleAlphaText(cycle), c.cycleAlphaText(1));
    }
}

// TEXEL0 x SHADE in the first cycle (colour and alpha), the first cycle passed on in the second:
// the command's words 0xFC1219FF and 0xFFFFFE38, decoded by hand from the RDP's field layout.
TEST(ColorCombinerText, ASetCombineCommandAsADrawCallKeepsIt) {
    RE64::DrawCall call;
    call.colorCombiner.H = 0xFC1219FFu; // the command's first word
    call.colorCombiner.L = 0xFFFFFE38u;
    const ColorCombiner c = ColorCombiner::fromDrawCall(call.colorCombiner);
    EXPECT_EQ(c.L, 0xFC1219FFu);
    EXPECT_EQ(c.H, 0xFFFFFE38u);
    EXPECT_EQ(c.cycleColorText(0), "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)");
    EXPECT_EQ(c.cycleAlphaText(0), "(A_TEXEL0(1) - A_ZERO(7)) * A_SHADE(4) + A_ZERO(7)");
    EXPECT_EQ(c.cycleColorText(1), "(C_ZERO(15) - C_ZERO(15)) * C_ZERO(31) + C_COMBINED(0)");
    EXPECT_EQ(c.cycleAlphaText(1), "(A_ZERO(7) - A_ZERO(7)) * A_ZERO(7) + A_COMBINED(0)");
}

} // namespace

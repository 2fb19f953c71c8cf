#include "effect_shader/effect_shader.hpp"
#include "mips_words.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace dwg::shader {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUnsupported = "Unsupported scalar shader instruction";
constexpr const char* kBounds = "Scalar shader block exceeds input bounds";
constexpr const char* kUndefined = "Scalar shader reads an undefined register";

RegisterNames names_with(std::initializer_list<std::pair<unsigned, const char*>> entries) {
    RegisterNames names;
    for (const auto& [reg, name] : entries) names[reg] = name;
    return names;
}

// A small ROM holding `words` from offset 0; translated as one span.
std::string translate(const std::vector<std::uint32_t>& words, const RegisterNames& names, unsigned result) {
    Bytes rom(words.size() * 4 + 8, 0xEE);
    put_words(rom, 0, words);
    const CodeSpan span{0, words.size() * 4};
    return scalar_block(rom, {&span, 1}, names, result);
}

std::string runtime_failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

const RegisterNames kInputs = names_with({{8, "value"}, {15, "operation"}, {6, "(operation >> 16u)"}});

TEST(ScalarBlock, AdduDeclaresATemporaryThatLaterReadsUse) {
    EXPECT_EQ(translate({addu(2, 8, 15)}, kInputs, 2), "    uint v0 = value + operation;\n    return v0;\n");
    EXPECT_EQ(translate({addu(2, 8, 15), xor_(3, 2, 2)}, kInputs, 3),
              "    uint v0 = value + operation;\n    uint v1 = v0 ^ v0;\n    return v1;\n");
}

struct FormCase {
    const char* name;
    std::uint32_t word;
    const char* line;     // expected expression after "uint v0 = "
    unsigned destination; // the register that now reads "v0"
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class ScalarForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(ScalarForms, WriteTheirExpressionAndRebindTheirDestination) {
    const FormCase& c = GetParam();
    const std::string text = translate({c.word}, kInputs, c.destination);
    EXPECT_EQ(text, std::string("    uint v0 = ") + c.line + ";\n    return v0;\n");
}

INSTANTIATE_TEST_SUITE_P(
    Supported, ScalarForms,
    ::testing::Values(FormCase{"sll", sll(3, 8, 5), "value << 5u", 3},
                      FormCase{"sll_zero", sll(3, 8, 0), "value << 0u", 3},
                      FormCase{"srl", srl(31, 15, 31), "operation >> 31u", 31},
                      FormCase{"sllv", sllv(4, 8, 6), "value << ((operation >> 16u) & 31u)", 4},
                      FormCase{"srlv", srlv(4, 15, 8), "operation >> (value & 31u)", 4},
                      FormCase{"add", add(5, 8, 15), "value + operation", 5},
                      FormCase{"addu", addu(5, 15, 8), "operation + value", 5},
                      FormCase{"sub", sub(5, 8, 15), "value - operation", 5},
                      FormCase{"subu", subu(5, 0, 8), "0u - value", 5},
                      FormCase{"and", and_(9, 8, 6), "value & (operation >> 16u)", 9},
                      FormCase{"or", or_(9, 8, 0), "value | 0u", 9},
                      FormCase{"xor", xor_(9, 15, 15), "operation ^ operation", 9},
                      FormCase{"andi_ffff", andi(10, 8, 0xFFFF), "value & 65535u", 10},
                      FormCase{"andi_zero", andi(10, 8, 0), "value & 0u", 10},
                      FormCase{"ori", ori(10, 15, 0x8000), "operation | 32768u", 10},
                      FormCase{"xori", xori(8, 8, 1), "value ^ 1u", 8},
                      FormCase{"rebinds_input", srl(8, 8, 1), "value >> 1u", 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScalarBlock, RegisterZeroKeepsItsLineAndReadsZero) {
    EXPECT_EQ(translate({nop()}, kInputs, 8), "    uint v0 = 0u << 0u;\n    return value;\n");
    EXPECT_EQ(translate({addu(0, 8, 15), or_(3, 0, 8)}, kInputs, 3),
              "    uint v0 = value + operation;\n    uint v1 = 0u | value;\n    return v1;\n");
    // Even a caller's name for register 0 gives way to "0u".
    EXPECT_EQ(translate({or_(3, 0, 0)}, names_with({{0, "value"}}), 0), "    uint v0 = 0u | 0u;\n    return 0u;\n");
}

TEST(ScalarBlock, RejectsEverythingOutsideTheSupportedForms) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"sll_with_rs", sll(3, 8, 1) | 8u << 21},
        {"srl_with_rs", srl(3, 8, 1) | 1u << 21},
        {"sllv_with_sa", sllv(3, 8, 6) | 1u << 6},
        {"srlv_with_sa", srlv(3, 8, 6) | 4u << 6},
        {"addu_with_sa", addu(3, 8, 15) | 1u << 6},
        {"xor_with_sa", xor_(3, 8, 15) | 16u << 6},
        {"sra", r_type(0, 8, 3, 1, 3)},
        {"srav", r_type(6, 8, 3, 0, 7)},
        {"nor", r_type(8, 15, 3, 0, 39)},
        {"slt", r_type(8, 15, 3, 0, 42)},
        {"sltu", r_type(8, 15, 3, 0, 43)},
        {"mult", r_type(8, 15, 0, 0, 24)},
        {"divu", r_type(8, 15, 0, 0, 27)},
        {"mflo", r_type(0, 0, 3, 0, 18)},
        {"jr", r_type(31, 0, 0, 0, 8)},
        {"dsll", r_type(0, 8, 3, 1, 56)},
        {"lui", i_type(15, 0, 3, 0x8000)},
        {"addiu", i_type(9, 8, 3, 1)},
        {"addi", i_type(8, 8, 3, 1)},
        {"slti", i_type(10, 8, 3, 1)},
        {"lw", i_type(35, 29, 3, 0)},
        {"sh", i_type(41, 29, 8, 0)},
        {"j", 2u << 26},
        {"beq", i_type(4, 8, 15, 1)},
        {"cop1", 17u << 26},
    };
    for (const auto& [name, word] : cases) {
        EXPECT_EQ(runtime_failure([&] { translate({word}, kInputs, 8); }), kUnsupported) << name;
    }
}

TEST(ScalarBlock, ReadingAnUnnamedRegisterFails) {
    EXPECT_EQ(runtime_failure([] { translate({addu(2, 8, 9)}, kInputs, 2); }), kUndefined);
    EXPECT_EQ(runtime_failure([] { translate({sll(2, 3, 0)}, kInputs, 2); }), kUndefined);
    EXPECT_EQ(runtime_failure([] { translate({andi(2, 7, 1)}, kInputs, 2); }), kUndefined);
    // The result register was never named nor written: found at the return line.
    EXPECT_EQ(runtime_failure([] { translate({addu(2, 8, 15)}, kInputs, 3); }), kUndefined);
    // Writing register 0 defines nothing.
    EXPECT_EQ(runtime_failure([] { translate({addu(0, 8, 15)}, names_with({{8, "value"}, {15, "operation"}}), 3); }), kUndefined);
}

TEST(ScalarBlock, BadMetadataIsAnInvalidArgument) {
    Bytes rom(64, 0);
    const std::vector<CodeSpan> none;
    const std::vector<CodeSpan> one(1, CodeSpan{0, 4});
    const std::vector<CodeSpan> thirty_two(32, CodeSpan{0, 4});
    const std::vector<CodeSpan> thirty_three(33, CodeSpan{0, 4});
    const RegisterNames names;
    auto message = [&](const std::vector<CodeSpan>& spans, unsigned result) -> std::string {
        try {
            scalar_block(rom, spans, names, result);
        } catch (const std::invalid_argument& e) {
            return e.what();
        } catch (const std::runtime_error& e) {
            return std::string("runtime_error: ") + e.what();
        }
        return "";
    };
    EXPECT_EQ(message(none, 0), "Invalid scalar shader block metadata");
    EXPECT_EQ(message(thirty_three, 0), "Invalid scalar shader block metadata");
    EXPECT_EQ(message(one, 32), "Invalid scalar shader block metadata");
    EXPECT_EQ(message(one, 31), std::string("runtime_error: ") + kUndefined);
    EXPECT_EQ(message(thirty_two, 0), ""); // 32 no-operations, result "0u"
}

TEST(ScalarBlock, SpansMustLieInTheRomAndHoldAtMost256Instructions) {
    Bytes rom(0x1000, 0); // all no-operations
    struct SpanCase {
        const char* name;
        std::vector<CodeSpan> spans;
        const char* expected;
    };
    const SpanCase cases[] = {
        {"256_in_one", {{0, 1024}}, ""},
        {"256_over_three", {{0, 400}, {0x800, 600}, {0x10, 24}}, ""},
        {"257_in_one", {{0, 1028}}, kBounds},
        {"257_over_two", {{0, 1024}, {0x800, 4}}, kBounds},
        {"empty", {{0, 0}}, kBounds},
        {"empty_after_good", {{0, 4}, {8, 0}}, kBounds},
        {"odd_offset", {{1, 4}}, kBounds},
        {"offset_two", {{2, 4}}, kBounds},
        {"length_six", {{0, 6}}, kBounds},
        {"ends_at_rom_end", {{0xFFC, 4}}, ""},
        {"ends_one_past_rom_end", {{0xFFD, 4}}, kBounds},
        {"word_past_rom_end", {{0x1000, 4}}, kBounds},
        {"offset_wraps", {{0xFFFFFFFFFFFFFFFCull, 8}}, kBounds},
        {"length_wraps", {{4, 0xFFFFFFFFFFFFFFFCull}}, kBounds},
    };
    for (const SpanCase& c : cases) {
        EXPECT_EQ(runtime_failure([&] { scalar_block(rom, c.spans, RegisterNames{}, 0); }), c.expected) << c.name;
    }
}

TEST(ScalarBlock, TemporariesCountAcrossSpansAndCodeBetweenSpansIsSkipped) {
    Bytes rom(64, 0);
    put_words(rom, 0, {addu(3, 8, 15), i_type(15, 0, 3, 0x8000) /* lui: not translated */, ori(4, 3, 7), andi(5, 4, 2)});
    const CodeSpan spans[] = {{0, 4}, {8, 8}};
    EXPECT_EQ(scalar_block(rom, spans, kInputs, 5),
              "    uint v0 = value + operation;\n    uint v1 = v0 | 7u;\n    uint v2 = v1 & 2u;\n    return v2;\n");
}

} // namespace
} // namespace dwg::shader

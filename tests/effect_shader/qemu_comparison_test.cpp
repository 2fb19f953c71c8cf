// The processor as the reference: the same instruction words run under qemu-mips (through a small
// runner that executes words it is given) and, translated, as the shader's lines on the CPU.
#include "body_eval.hpp"
#include "effect_shader/effect_shader.hpp"
#include "mips_words.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

namespace dwg::shader {
namespace {

using namespace test;

struct Inputs {
    std::uint32_t value = 0, operation = 0;
};

// The register values as the blend block names them: $6 = operation >> 16, $8 = value,
// $15 = $24 = operation. The opaque block's $15 is the operation's low half.
struct Case {
    std::uint32_t r6, r8, r15, r24;
};

std::vector<std::uint32_t> run_under_qemu(const std::vector<std::uint32_t>& words, unsigned result,
                                          const std::vector<Case>& cases) {
    std::ostringstream in;
    in << std::hex << words.size();
    for (std::uint32_t w : words) in << ' ' << w;
    in << '\n' << result << ' ' << cases.size() << '\n';
    for (const Case& c : cases) in << c.r6 << ' ' << c.r8 << ' ' << c.r15 << ' ' << c.r24 << '\n';
    const dwg::test::ProgramResult run = dwg::test::run_program({DWG_QEMU_MIPS, DWG_ALU_RUNNER}, in.str());
    EXPECT_TRUE(run.exited && run.status == 0) << run.err << run.out;
    std::vector<std::uint32_t> results;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "r=%8X", &value) != 1) {
            ADD_FAILURE() << "unexpected runner output: " << line;
            break;
        }
        results.push_back(value);
    }
    EXPECT_EQ(results.size(), cases.size());
    return results;
}

// The lines generated for `spans` (placed in a small ROM with untranslated words between them).
std::string translate(const std::vector<std::vector<std::uint32_t>>& spans, const RegisterNames& names, unsigned result) {
    std::vector<std::uint8_t> rom(0x2000, 0xEE);
    std::vector<CodeSpan> code;
    std::uint64_t at = 0;
    for (const auto& words : spans) {
        put_words(rom, at, words);
        code.push_back({at, words.size() * 4});
        at += words.size() * 4 + 8;
    }
    return scalar_block(rom, code, names, result);
}

std::vector<Inputs> random_inputs(std::mt19937& random, std::size_t count) {
    std::vector<Inputs> inputs(count);
    for (Inputs& i : inputs) i = {static_cast<std::uint32_t>(random() & 0xFFFF), static_cast<std::uint32_t>(random())};
    // Edges: all bits set, none set, the sign bit alone.
    inputs.push_back({0xFFFF, 0xFFFFFFFF});
    inputs.push_back({0, 0});
    inputs.push_back({0x8000, 0x80000000});
    return inputs;
}

TEST(QemuComparison, StandInRoutinesMatchTheProcessor) {
    std::mt19937 random(2026);
    const std::vector<Inputs> inputs = random_inputs(random, 500);

    std::vector<std::uint32_t> blend_words = kBlendFirst;
    blend_words.insert(blend_words.end(), kBlendSecond.begin(), kBlendSecond.end());
    blend_words.insert(blend_words.end(), kBlendMain.begin(), kBlendMain.end());
    const std::string blend = translate({kBlendFirst, kBlendSecond, kBlendMain}, blend_names(), 8);
    std::vector<Case> cases;
    for (const Inputs& i : inputs) cases.push_back({i.operation >> 16, i.value, i.operation, i.operation});
    const std::vector<std::uint32_t> blended = run_under_qemu(blend_words, 8, cases);
    ASSERT_EQ(blended.size(), inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        ASSERT_EQ(evaluate_body(blend, {{"value", inputs[k].value}, {"operation", inputs[k].operation}}), blended[k])
            << std::hex << "value " << inputs[k].value << " operation " << inputs[k].operation;
    }

    RegisterNames opaque_names;
    opaque_names[15] = "(operation & 65535u)";
    const std::string opaque = translate({kOpaque}, opaque_names, 15);
    cases.clear();
    for (const Inputs& i : inputs) cases.push_back({0, 0, i.operation & 0xFFFF, 0});
    const std::vector<std::uint32_t> filled = run_under_qemu(kOpaque, 15, cases);
    ASSERT_EQ(filled.size(), inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        ASSERT_EQ(evaluate_body(opaque, {{"operation", inputs[k].operation}}), filled[k]) << std::hex << inputs[k].operation;
    }
}

TEST(QemuComparison, RandomProgramsMatchTheProcessor) {
    std::mt19937 random(13);
    for (int program = 0; program < 40; ++program) {
        std::vector<std::uint32_t> defined = {0, 6, 8, 15, 24};
        std::vector<std::vector<std::uint32_t>> spans(1 + random() % 3);
        std::vector<std::uint32_t> words;
        for (auto& span : spans) {
            const std::size_t count = 1 + random() % 40;
            // No ADD or SUB: they trap where the shader wraps (the generator writes them as ADDU and
            // SUBU on purpose). $sp and $ra stay untouched for the runner.
            for (std::size_t i = 0; i < count; ++i) span.push_back(random_instruction(random, defined, false, true));
            words.insert(words.end(), span.begin(), span.end());
        }
        const unsigned result = defined[random() % defined.size()];
        const std::string body = translate(spans, blend_names(), result);
        const std::vector<Inputs> inputs = random_inputs(random, 30);
        std::vector<Case> cases;
        for (const Inputs& i : inputs) cases.push_back({i.operation >> 16, i.value, i.operation, i.operation});
        const std::vector<std::uint32_t> expected = run_under_qemu(words, result, cases);
        ASSERT_EQ(expected.size(), inputs.size());
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            ASSERT_EQ(evaluate_body(body, {{"value", inputs[k].value}, {"operation", inputs[k].operation}}), expected[k])
                << "program " << program << " result $" << result << "\n" << body;
        }
    }
}

} // namespace
} // namespace dwg::shader

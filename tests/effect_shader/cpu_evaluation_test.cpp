#include "body_eval.hpp"
#include "effect_shader/effect_shader.hpp"
#include "mips_reference.hpp"
#include "mips_words.hpp"

#include <gtest/gtest.h>

#include <random>

namespace dwg::shader {
namespace {

using namespace test;

// Evaluates the lines generated for `words` with the blend block's inputs, and runs the same
// words on the reference register file.
struct BlendPair {
    std::uint32_t generated;
    std::uint32_t reference;
};

BlendPair run_both(const std::vector<std::vector<std::uint32_t>>& spans_words, const RegisterNames& names,
                   const Registers& registers, const std::map<std::string, std::uint32_t>& inputs, unsigned result) {
    std::vector<std::uint8_t> rom(0x400, 0xEE);
    std::vector<CodeSpan> spans;
    std::vector<std::uint32_t> all;
    std::uint64_t at = 0;
    for (const auto& words : spans_words) {
        put_words(rom, at, words);
        spans.push_back({at, words.size() * 4});
        all.insert(all.end(), words.begin(), words.end());
        at += words.size() * 4 + 8; // a gap between spans that is never translated
    }
    const std::string body = scalar_block(rom, spans, names, result);
    return {evaluate_body(body, inputs), run(registers, all, result)};
}

Registers blend_registers(std::uint32_t value, std::uint32_t operation) {
    Registers r{};
    r[6] = operation >> 16;
    r[8] = value;
    r[15] = operation;
    r[24] = operation;
    return r;
}

TEST(CpuEvaluation, StandInRoutinesAgreeWithTheProcessor) {
    std::mt19937 random(20);
    for (int i = 0; i < 2000; ++i) {
        const std::uint32_t value = random() & 0xFFFF;
        const std::uint32_t operation = random();
        const std::map<std::string, std::uint32_t> inputs = {{"value", value}, {"operation", operation}};
        const BlendPair blend = run_both({kBlendFirst, kBlendSecond, kBlendMain}, blend_names(),
                                         blend_registers(value, operation), inputs, 8);
        ASSERT_EQ(blend.generated, blend.reference) << std::hex << "value " << value << " operation " << operation;

        RegisterNames opaque_names;
        opaque_names[15] = "(operation & 65535u)";
        Registers opaque_registers{};
        opaque_registers[15] = operation & 0xFFFF;
        const BlendPair opaque = run_both({kOpaque}, opaque_names, opaque_registers, inputs, 15);
        ASSERT_EQ(opaque.generated, opaque.reference) << std::hex << "operation " << operation;
    }
}

TEST(CpuEvaluation, RandomProgramsAgreeWithTheProcessor) {
    std::mt19937 random(41);
    for (int program = 0; program < 300; ++program) {
        std::vector<std::uint32_t> defined = {0, 6, 8, 15, 24};
        std::vector<std::vector<std::uint32_t>> spans(1 + random() % 4);
        for (auto& span : spans) {
            const std::size_t count = 1 + random() % 20;
            for (std::size_t i = 0; i < count; ++i) span.push_back(random_instruction(random, defined, true, false));
        }
        const unsigned result = defined[random() % defined.size()];
        for (int pair = 0; pair < 20; ++pair) {
            const std::uint32_t value = random() & 0xFFFF;
            const std::uint32_t operation = random();
            const BlendPair both = run_both(spans, blend_names(), blend_registers(value, operation),
                                            {{"value", value}, {"operation", operation}}, result);
            ASSERT_EQ(both.generated, both.reference) << "program " << program << " result $" << result;
        }
    }
}

} // namespace
} // namespace dwg::shader

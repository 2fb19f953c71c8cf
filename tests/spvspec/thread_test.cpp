// Many threads specialise one parsed shader at once, each with its own constants, and each gets
// exactly what a lone thread gets.

#include <gtest/gtest.h>

#include <thread>

#include "spirv_tools.hpp"

namespace spvspec::test {
namespace {

std::vector<SpecConstant> constantsFor(uint32_t variant) {
    return {{0, {variant % 3}}, {1, {(variant / 3) % 2}}, {2, {variant % 4}}};
}

bool runOnce(const Shader& shader, uint32_t variant, std::vector<uint8_t>& output) {
    const std::vector<SpecConstant> constants = constantsFor(variant);
    return Optimizer::run(shader, constants.data(), uint32_t(constants.size()), output);
}

TEST(SpvSpecialiseThreads, ConcurrentRunsOnOneShaderMatchALoneThread) {
    constexpr uint32_t threadCount = 8;
    constexpr uint32_t roundsPerThread = 6;
    const std::vector<uint32_t> words = readFixture("raster.spv");
    Shader shader;
    ASSERT_TRUE(shader.parse(words.data(), words.size() * 4));

    std::vector<std::vector<uint8_t>> expected(threadCount);
    for (uint32_t variant = 0; variant < threadCount; variant++) ASSERT_TRUE(runOnce(shader, variant, expected[variant]));
    // The variants really differ, so a thread reading another's buffers would show.
    EXPECT_NE(expected[0], expected[1]);

    std::vector<std::vector<std::vector<uint8_t>>> results(threadCount);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < threadCount; t++) {
        threads.emplace_back([&, t] {
            for (uint32_t round = 0; round < roundsPerThread; round++) {
                // Each thread cycles through the variants, so buffers reused from its last run hold
                // another variant's leftovers.
                const uint32_t variant = (t + round) % threadCount;
                std::vector<uint8_t> output;
                if (!runOnce(shader, variant, output)) output.clear();
                results[t].push_back(std::move(output));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (uint32_t t = 0; t < threadCount; t++)
        for (uint32_t round = 0; round < roundsPerThread; round++) {
            SCOPED_TRACE(testing::Message() << "thread " << t << " round " << round);
            EXPECT_EQ(results[t][round], expected[(t + round) % threadCount]);
        }
}

} // namespace
} // namespace spvspec::test

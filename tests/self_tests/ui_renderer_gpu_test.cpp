// The program's "--test-ui-renderer" switch, one run per mode, on the virtual X server with the
// software Vulkan driver and its validation layer: each mode's pass, skip or failure line and
// status, and no validation message in either stream.
#include "test_support/run_program.hpp"
#include "test_support/sanitized_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

dwg::test::ProgramResult run_mode(const std::string& mode) {
    dwg::test::ProgramOptions options;
    options.environment = dwg::test::environment_with({});
    return dwg::test::run_program({DWG_PROGRAM_FILE, "--test-ui-renderer", mode}, options);
}

void expect_no_validation_message(const dwg::test::ProgramResult& run) {
    for (const std::string* stream : {&run.out, &run.err}) {
        EXPECT_EQ(stream->find("VUID-"), std::string::npos) << *stream;
        EXPECT_EQ(stream->find("Validation Error"), std::string::npos) << *stream;
    }
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct PassingMode {
    const char* mode;
    const char* pass_line;
};

TEST(UiRendererSelfTest, EachRecoveryAndImageModePassesWithItsLine) {
    const PassingMode modes[] = {
        {"mapping", "DWG-144-A2 native UI mapping failure recovery and pixel readback PASS\n"},
        {"growth", "DWG-144-A2 native UI growth failure recovery and pixel readback PASS\n"},
        {"bounds", "DWG-144-A2 raw UI image extents and valid padded upload PASS\n"},
        {"retirement", "DWG-145-A1 loaded/pending UI image retirement and repeated reuse PASS\n"},
    };
    for (const PassingMode& mode : modes) {
        SCOPED_TRACE(mode.mode);
        const dwg::test::ProgramResult run = run_mode(mode.mode);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out, mode.pass_line) << run.err;
        expect_no_validation_message(run);
    }
}

// The software driver has no 8-sample UI targets: the resize recovery is skipped, saying why.
TEST(UiRendererSelfTest, ResizeWithoutEightSamplesIsSkipped) {
    const dwg::test::ProgramResult run = run_mode("resize");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 77) << run.out << run.err;
    EXPECT_EQ(run.out, "UI MSAA resize recovery requires supported8x samples\n") << run.err;
    expect_no_validation_message(run);
}

TEST(UiRendererSelfTest, AnUnknownModeFailsAfterTheBaselineDraw) {
    const dwg::test::ProgramResult run = run_mode("sideways");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("DWG-144-A2: Unknown UI fixture mode\n"), std::string::npos) << run.err;
    expect_no_validation_message(run);
}

// Every colour and depth format of the save states at one and four samples, restored from the
// expanded form and captured packed, the four-sample colour ones in less than half the space.
TEST(UiRendererSelfTest, StateSamplesAreKeptExactlyForEveryFormatAndSampleCount) {
    const dwg::test::ProgramResult run = run_mode("state");
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(occurrences(run.out, "DWG-132-A3 format="), 6u) << run.out;
    for (const unsigned format : {20u, 11u, 32u}) {
        for (const unsigned samples : {1u, 4u}) {
            const std::string head =
                "DWG-132-A3 format=" + std::to_string(format) + " samples=" + std::to_string(samples) + " independent=";
            const size_t at = run.out.find(head);
            ASSERT_NE(at, std::string::npos) << head << "\n" << run.out;
            size_t independent = 0, delta = 0;
            int exact = 0;
            ASSERT_EQ(std::sscanf(run.out.c_str() + at + head.size(), "%zu delta=%zu exact=%d", &independent, &delta,
                                  &exact),
                      3)
                << run.out;
            EXPECT_EQ(exact, 1);
            if (samples == 4 && format != 32) {
                EXPECT_LT(2 * delta, independent) << head;
            }
        }
    }
    EXPECT_NE(run.out.find("DWG-132-A3 legacy/native/delta GPU samples, partial row blocks and malformed data PASS\n"),
              std::string::npos)
        << run.out;
    expect_no_validation_message(run);
}

} // namespace

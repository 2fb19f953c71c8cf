// The cross-compiled fixture programs run under qemu-user and print exactly what the same sources
// report when built for the host.

#include "host_fixture.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using mips_test::fixture_dir;

TEST(QemuReference, EveryBuildPrintsTheHostResults) {
    const std::string expected = mips_test::host_fixture_output();
    ASSERT_GT(std::count(expected.begin(), expected.end(), '\n'), 30);
    for (const char* opt : mips_test::kOptLevels) {
        for (const auto& [emulator, suffix] : {std::pair{"qemu-mips", ""}, std::pair{"qemu-mipsn32", "-n32"}}) {
            const auto program = fixture_dir() / (std::string("mips_basic-") + opt + suffix + ".qemu");
            SCOPED_TRACE(program.string());
            const auto run = dwg::test::run_program({emulator, program.string()});
            EXPECT_TRUE(run.exited);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, expected);
        }
    }
}

} // namespace

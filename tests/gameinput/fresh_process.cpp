#include "fresh_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support/run_program.hpp"

namespace gameinput_test {

namespace {
constexpr const char* fresh_marker = "DWG_GAMEINPUT_FRESH_PROCESS";
}

bool rerun_in_fresh_process() {
    if (std::getenv(fresh_marker) != nullptr) {
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto result = dwg::test::run_program(
        {"env", std::string(fresh_marker) + "=1", self, "--gtest_filter=" + name, "--gtest_brief=1"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // A filter that matched nothing would also exit 0.
    EXPECT_NE(result.out.find("1 test"), std::string::npos) << result.out;
    return true;
}

} // namespace gameinput_test

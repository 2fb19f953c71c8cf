#include "test_support/fresh_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support/run_program.hpp"

namespace dwg::test {

namespace {
constexpr const char* phase_variable = "DWG_TEST_FRESH_PHASE";
constexpr const char* folder_variable = "DWG_TEST_FRESH_FOLDER";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}
} // namespace

std::string fresh_phase() {
    return environment(phase_variable);
}

std::filesystem::path fresh_folder() {
    return environment(folder_variable);
}

void run_fresh_phases(std::initializer_list<std::string> phases, const std::filesystem::path& folder) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const std::string& phase : phases) {
        SCOPED_TRACE("phase " + phase);
        const auto result = dwg::test::run_program({"env", std::string(phase_variable) + "=" + phase,
                                                    std::string(folder_variable) + "=" + folder.string(), self,
                                                    "--gtest_filter=" + name, "--gtest_brief=1"});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        // A filter that matched nothing would also exit 0.
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    }
}

bool rerun_in_fresh_process() {
    if (!fresh_phase().empty()) {
        return false;
    }
    run_fresh_phases({"run"});
    return true;
}

} // namespace dwg::test

#include "exit_paths.hpp"

#include "test_support/child_process.hpp"

namespace hook_harness {

namespace {

std::string describe(const dwg::test::ChildResult& child) {
    return std::string(child.exited ? "exited with status " : "ended by signal ") + std::to_string(child.status) +
           ", stdout \"" + child.out + "\", stderr \"" + child.err + "\"";
}

} // namespace

testing::AssertionResult exits_with_line(const std::function<void()>& body, const std::string& line) {
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        body();
        std::printf("returned\n");
    });
    if (child.exited && child.status == 1 && child.out.empty() && child.err == line) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "expected status 1 and stderr \"" << line << "\"; " << describe(child);
}

testing::AssertionResult returns_quietly(const std::function<void()>& body) {
    const dwg::test::ChildResult child = dwg::test::run_in_child(body);
    if (child.exited && child.status == 0 && child.err.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "expected a quiet return; " << describe(child);
}

} // namespace hook_harness

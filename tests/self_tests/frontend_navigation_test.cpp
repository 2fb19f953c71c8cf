// The front-end navigation self test over the real graphics settings page, laid out without a
// renderer: the program's run with its progress lines, a row made unreachable, a throwing key
// handler, a failure in each phase, and a folder without the font or the sheet; the failing runs
// in forked children.
#include "self_tests/frontend_navigation.hpp"
#include "self_tests/harness.hpp"

#include "run_support.hpp"

#include "vorezadi/ui_context.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr char navigation_pass_line[] = "DWG-128-A1 production settings layout/navigation PASS";
const fs::path program_folder = fs::path(DWG_PROGRAM_FILE).parent_path();

// The test in a fresh child over `root`, `forced` the check made to fail; after it the child says
// whether a UI context is still open on its thread.
dwg::test::ChildResult run_navigation(const fs::path& root, const std::string& forced = {}) {
    return dwg::test::run_in_child([&] {
        dwg::self_tests::fail_check_for_testing(forced);
        const int status = dwg_test_frontend_navigation(root.c_str());
        std::printf("open context %d\n", vorezadi::has_open_context() ? 1 : 0);
        std::fflush(nullptr);
        _exit(status);
    });
}

// The program from an empty working folder with an empty home: the progress lines in their formats,
// every focused control visible, the short window scrolled, and no file touched.
TEST(FrontendNavigationProgram, WalksEverySizeWithEveryFocusedControlVisible) {
    const dwg::test::TempFolder scratch("self-tests-navigation");
    const fs::path home = scratch.path() / "home";
    const fs::path work = scratch.path() / "work";
    fs::create_directories(home);
    fs::create_directories(work);
    dwg::test::ProgramOptions options;
    options.environment = self_tests_test::program_environment({{"HOME", home.string()}});
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    const auto run = dwg::test::run_program(
        {fs::absolute(DWG_PROGRAM_FILE).string(), "--test-frontend-navigation", program_folder.string()}, options);
    fs::current_path(previous);
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::regex step(R"((\d+)x(\d+) (down|up) step(\d+) \S* y-?\d+\.\d\.\.-?\d+\.\d scroll(\d+\.\d) visible([01]))");
    const std::regex visited(R"(visited \d+ controls; texture action reached 1)");
    std::istringstream lines(run.out);
    std::string line;
    int steps = 0;
    int walks = 0;
    double short_window_scroll = 0.0;
    std::string last;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, step)) {
            ++steps;
            EXPECT_EQ(match[6], "1") << line;
            if (match[1] == "1600" && match[2] == "450") short_window_scroll = std::max(short_window_scroll, std::stod(match[5]));
        } else if (std::regex_match(line, visited)) {
            ++walks;
        } else {
            EXPECT_EQ(line, navigation_pass_line) << "an unexpected line";
        }
        last = line;
    }
    EXPECT_EQ(steps, 3 * 2 * 100);
    EXPECT_EQ(walks, 3 * 2);
    EXPECT_EQ(last, navigation_pass_line);
    EXPECT_GT(short_window_scroll, 0.0) << "at 1600x450 the options page scrolls to the focused rows";
    EXPECT_TRUE(fs::is_empty(home));
    EXPECT_TRUE(fs::is_empty(work));
}

TEST(FrontendNavigation, ARowThatCannotBeReachedIsNamedAndFailsTheRun) {
    const auto child = run_navigation(program_folder, "MISSED draw_distance");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_NE(child.out.find("MISSED draw_distance\n"), std::string::npos);
    EXPECT_EQ(child.out.find("MISSED camera_fov"), std::string::npos);
    EXPECT_EQ(self_tests_test::last_line(child.out), "open context 0");
    EXPECT_EQ(self_tests_test::last_line(child.err),
              "DWG-128-A1: DWG-128-A1 controller focused controls outside the visible menu or could not reach actions");
}

TEST(FrontendNavigation, AThrowingKeyHandlerPrintsTheFocusChain) {
    const auto child = run_navigation(program_folder, "Directional key handling failed");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_TRUE(std::regex_search(child.out, std::regex(R"(CHAIN \S* enabled1 focus\d children:)"))) << child.out;
    EXPECT_EQ(self_tests_test::last_line(child.out), "open context 0");
    EXPECT_EQ(self_tests_test::last_line(child.err), "DWG-128-A1: Directional key handling failed");
}

// A failure in each phase: its message as the failure line, and no UI context left open.
void expect_each_fails_alone(std::initializer_list<const char*> checks) {
    for (const std::string check : checks) {
        SCOPED_TRACE(check);
        const auto child = run_navigation(program_folder, check);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(self_tests_test::last_line(child.err), "DWG-128-A1: " + check);
        EXPECT_EQ(self_tests_test::last_line(child.out), "open context 0");
        EXPECT_EQ(child.out.find(navigation_pass_line), std::string::npos);
    }
}

TEST(FrontendNavigation, AFailureInTheSetUpOrTheWalksEndsTheRunWithItsMessage) {
    expect_each_fails_alone({
        "Duplicate document context was accepted or replaced its active owner",
        "Cannot focus first setting",
        "Apply cannot be reached from texture action",
    });
}

TEST(FrontendNavigation, AFailureInTheResetsOrTheRecreationsEndsTheRunWithItsMessage) {
    expect_each_fails_alone({
        "Accept did not reset FOV independently",
        "DWG-129-A2 registry identity outlived its Rml allocation",
    });
}

TEST(FrontendNavigation, AFolderWithoutTheFontOrTheSheetIsRefused) {
    const dwg::test::TempFolder scratch("self-tests-navigation-root");
    fs::create_directories(scratch.path() / "assets");
    const auto no_font = run_navigation(scratch.path());
    EXPECT_EQ(no_font.status, 1);
    EXPECT_EQ(self_tests_test::last_line(no_font.err), "DWG-128-A1: UI font unavailable");

    fs::copy_file(program_folder / "assets" / "LatoLatin-Regular.ttf",
                  scratch.path() / "assets" / "LatoLatin-Regular.ttf");
    const auto no_sheet = run_navigation(scratch.path());
    EXPECT_EQ(no_sheet.status, 1);
    EXPECT_NE(self_tests_test::last_line(no_sheet.err).find("recomp.rcss"), std::string::npos) << no_sheet.err;
    EXPECT_EQ(self_tests_test::last_line(no_sheet.out), "open context 0");
}

} // namespace

// The shared process runners: every way a child can end, and every failure to wait for it, ends the
// call with a result or an exception.
#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>
#include <stdexcept>

namespace {

using dwg::test::ProgramOptions;
using dwg::test::ProgramResult;
using dwg::test::run_program;

TEST(RunProgram, InputOutputEnvironmentAndStatusReachTheCaller) {
    ProgramOptions options;
    options.input = "from stdin";
    options.environment = std::vector<std::string>{"ONLY=this"};
    const ProgramResult run =
        run_program({"/bin/sh", "-c", "cat; echo \" $ONLY ${HOME:-unset}\"; echo oops >&2; exit 3"}, options);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "from stdin this unset\n");
    EXPECT_EQ(run.err, "oops\n");

    options.error_into_output = true;
    const ProgramResult merged = run_program({"/bin/sh", "-c", "echo one; echo two >&2; echo three"}, options);
    EXPECT_EQ(merged.out, "one\ntwo\nthree\n");
    EXPECT_EQ(merged.err, "");
}

TEST(RunProgram, AMissingProgramOrASignalIsReportedNotHidden) {
    const ProgramResult missing = run_program({"/nonexistent/tool"});
    EXPECT_TRUE(missing.exited);
    EXPECT_EQ(missing.status, 127);

    const ProgramResult killed = run_program({"/bin/sh", "-c", "kill -TERM $$"});
    EXPECT_FALSE(killed.exited);
    EXPECT_EQ(killed.status, SIGTERM);
}

// With SIGCHLD ignored the kernel reaps children itself and waitpid fails with ECHILD: the runners
// must throw rather than retry for ever.
TEST(RunProgram, AChildReapedElsewhereEndsTheWaitWithAnError) {
    const dwg::test::ChildResult child = dwg::test::run_in_child([] {
        std::signal(SIGCHLD, SIG_IGN);
        bool program_threw = false, child_threw = false;
        try {
            run_program({"/bin/true"});
        } catch (const std::runtime_error&) {
            program_threw = true;
        }
        try {
            dwg::test::run_in_child([] {});
        } catch (const std::runtime_error&) {
            child_threw = true;
        }
        std::printf("%d %d\n", program_threw, child_threw);
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "1 1\n");
}

// A test killed by its timeout must not leave its program running: a program started by a process
// that ends while it runs is killed with it.
TEST(RunProgram, AProgramDiesWithTheProcessThatStartedIt) {
    const dwg::test::TempFolder folder;
    const std::string pid_file = (folder.path() / "pid").string();
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        ProgramOptions options;
        options.started = [&](pid_t pid) { std::ofstream(pid_file) << pid << '\n'; };
        std::thread([&] { run_program({"sleep", "600"}, options); }).detach();
        dwg::test::wait_until([&] { return std::ifstream(pid_file).peek() != EOF; }, "the program's start");
        std::fflush(nullptr);
        _exit(0); // the process ends while its program still runs
    });
    ASSERT_TRUE(child.exited) << child.err;
    pid_t program = 0;
    ASSERT_TRUE(std::ifstream(pid_file) >> program);
    // Gone or a zombie awaiting its new parent's reap: either way no longer running.
    dwg::test::wait_until(
        [&] {
            std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
            std::string pid_field, name, state;
            return !(stat >> pid_field >> name >> state) || state == "Z";
        },
        "the orphaned program's end");
}

} // namespace

#include "local_aot/runner.hpp"

#include "fake_services.hpp"
#include "test_files.hpp"
#include "test_support/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using dwg::local_aot::Cancelled;
using dwg::local_aot::Progress;
using dwg::local_aot::test::FakeServices;
using dwg::local_aot::test::read_file;
using dwg::local_aot::test::TempDir;

// The tool prints its process group, then waits on a background child and a foreground one.
// Tools get an empty PATH, so every program is named by its full path.
constexpr const char* kGroupOfSleepers = "/usr/bin/cut -d' ' -f5 /proc/$$/stat; /bin/sleep 1000 & /bin/sleep 1000";

// A group number read from the tool's output, or -1.
pid_t group_of(const std::string& line) {
    char* end = nullptr;
    long value = std::strtol(line.c_str(), &end, 10);
    return line.empty() || *end != '\0' || value <= 0 ? -1 : static_cast<pid_t>(value);
}

// The first line of the log once the tool has written it.
std::string wait_for_first_line(const fs::path& log, FakeServices* ui) {
    for (int i = 0; i < 4000; ++i) {
        if (ui != nullptr) {
            ui->drain();
        }
        // The tool may not have created its log yet.
        std::string text = fs::exists(log) ? read_file(log) : std::string();
        if (auto end = text.find('\n'); end != std::string::npos) {
            return text.substr(0, end);
        }
        usleep(5000);
    }
    return "";
}

// These tests run in a child that adopts orphans (a subreaper), so that the killed tools can be
// reaped and their group seen to be empty whatever the machine's init does.
bool group_gone(pid_t group) {
    for (int i = 0; i < 1000; ++i) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (kill(-group, 0) != 0 && errno == ESRCH) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

TEST(RunnerThreads, CancelKillsTheToolsWholeGroupAndPropagates) {
    auto result = dwg::test::run_in_child([] {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        TempDir dir;
        const fs::path work = dir / "pending";
        fs::create_directories(work);
        FakeServices ui;
        std::atomic<int> outcome{0}; // 1 cancelled, 2 failed, 3 finished
        std::string error;
        std::thread build([&] {
            Progress progress(ui);
            try {
                dwg::local_aot::execute({"/bin/sh", "-c", kGroupOfSleepers}, work, progress, dir / "tools");
                outcome = 3;
            } catch (const Cancelled&) {
                outcome = 1;
            } catch (const std::exception& e) {
                error = e.what();
                outcome = 2;
            }
        });
        // The test thread is the UI: once the tool runs, the user presses Cancel.
        std::string group = wait_for_first_line(work / "compiler.log", &ui);
        ui.drain();
        bool pressed = ui.press_button();
        build.join();
        ui.drain();
        bool gone = group_of(group) > 0 && group_gone(group_of(group));
        std::printf("group=%s pressed=%d outcome=%d error=%s gone=%d prompt_left=%d\n", group.c_str(), pressed, outcome.load(), error.c_str(),
                    gone, ui.shown().has_value());
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_THAT(result.out, testing::MatchesRegex("group=[0-9]+ pressed=1 outcome=1 error= gone=1 prompt_left=0\n"))
        << result.err;
}

// Runs `script` as the tool to its end in a subreaper child and returns what it printed: the error
// the runner reported and whether the tool's group is gone afterwards.
dwg::test::ChildResult run_tool_to_end(const char* script, bool ignore_child_exits) {
    return dwg::test::run_in_child([script, ignore_child_exits] {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (ignore_child_exits) {
            std::signal(SIGCHLD, SIG_IGN);
        }
        TempDir dir;
        const fs::path work = dir / "pending";
        fs::create_directories(work);
        FakeServices ui;
        Progress progress(ui);
        std::string error = "(none)";
        try {
            dwg::local_aot::execute({"/bin/sh", "-c", script}, work, progress, dir / "tools");
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::string group = read_file(work / "compiler.log");
        group = group.substr(0, group.find('\n'));
        std::printf("error=%s gone=%d\n", error.c_str(), group_of(group) > 0 && group_gone(group_of(group)));
    });
}

TEST(RunnerThreads, LeftoversOfAFinishedToolAreKilled) {
    auto result = run_tool_to_end("/usr/bin/cut -d' ' -f5 /proc/$$/stat; /bin/sleep 1000 &", false);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "error=(none) gone=1\n") << result.err;
}

// A program that ignores child exits cannot wait for the supervisor: the failure is reported
// and the group is killed.
TEST(RunnerThreads, WaitFailureKillsTheGroup) {
    auto result = run_tool_to_end("/usr/bin/cut -d' ' -f5 /proc/$$/stat; /bin/sleep 1000 & exit 4", true);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "error=Cannot wait for offline compiler gone=1\n") << result.err;
}

TEST(RunnerThreads, ToolsDieWithTheProgram) {
    auto result = dwg::test::run_in_child([] {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        TempDir dir;
        const fs::path log = dir / "compiler.log";
        int channel[2];
        if (pipe(channel) != 0) {
            std::printf("pipe failed\n");
            return;
        }
        const pid_t program = fork();
        if (program == 0) {
            // The program: starts a tool and then waits to be killed.
            close(channel[0]);
            int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            std::string shell = "/bin/sh", flag = "-c", script = kGroupOfSleepers;
            char* argv[] = {shell.data(), flag.data(), script.data(), nullptr};
            char* envp[] = {nullptr};
            int supervisor = dwg::local_aot::spawn_owned_process(argv, envp, dir.path().c_str(), log_fd);
            (void)!write(channel[1], &supervisor, sizeof(supervisor));
            for (;;) {
                pause();
            }
        }
        close(channel[1]);
        int supervisor = -1;
        (void)!read(channel[0], &supervisor, sizeof(supervisor));
        std::string group = wait_for_first_line(log, nullptr);
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
        bool gone = group_of(group) > 0 && group_gone(group_of(group));
        std::printf("supervisor_leads_group=%d gone=%d\n", group_of(group) == supervisor, gone);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "supervisor_leads_group=1 gone=1\n") << result.err;
}

} // namespace

// The hooks' fatal exit: the line, status 1, and the registered last flush run once and only for
// as long as its bound allows.

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "game_hooks/fatal_exit.hpp"
#include "test_support/child_process.hpp"

namespace fatal_exit_test {

using dwg::game_hooks::fatal_exit;
using dwg::game_hooks::set_fatal_exit_flush;
using namespace std::chrono_literals;

TEST(FatalExit, PrintsTheLineAndExitsWithStatusOne) {
    auto child = dwg::test::run_in_child([] {
        std::printf("buffered before the exit\n");
        fatal_exit("DWG example: %s ticks=%d\n", "failed", 7);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "DWG example: failed ticks=7\n");
    EXPECT_EQ(child.out, "buffered before the exit\n") << "stdout is flushed too";
}

TEST(FatalExit, RunsTheLastFlushOnceAfterTheLine) {
    auto child = dwg::test::run_in_child([] {
        set_fatal_exit_flush([] {
            std::printf("flushed\n");
            std::fflush(stdout);
            fatal_exit("DWG from inside the flush\n"); // ends here, without flushing again
        }, 60s);
        fatal_exit("DWG first\n");
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "DWG first\nDWG from inside the flush\n");
    EXPECT_EQ(child.out, "flushed\n");
}

TEST(FatalExit, AFlushThatBlocksIsAbandonedAtItsBound) {
    auto child = dwg::test::run_in_child([] {
        set_fatal_exit_flush([] {
            std::printf("flush started\n");
            std::fflush(stdout);
            for (;;) {
                pause(); // never returns: no signal is sent
            }
        }, 300ms); // long enough for the flush thread to be scheduled on a loaded machine
        fatal_exit("DWG blocked flush\n");
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "DWG blocked flush\n");
    EXPECT_EQ(child.out, "flush started\n");
}

TEST(FatalExit, ARemovedFlushIsNotRun) {
    auto child = dwg::test::run_in_child([] {
        set_fatal_exit_flush([] { std::printf("flushed\n"); }, 60s);
        set_fatal_exit_flush(nullptr, 0ms);
        fatal_exit("DWG no flush\n");
    });
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "DWG no flush\n");
    EXPECT_EQ(child.out, "");
}

} // namespace fatal_exit_test

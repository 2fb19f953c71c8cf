// What the present queue refuses before its thread starts, and how the thread ends the process when
// something escapes its loop.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "present_thread_support.hpp"
#include "test_support/child_process.hpp"

namespace {

using present_thread_test::linesStartingWith;
using present_thread_test::RecordedPresenter;
using present_thread_test::ScopedEnvironment;
using RE64::PresentQueue;

TEST(PresentThreadSetup, RefusesAMissingPieceBeforeAnythingStarts) {
    struct Case {
        const char* missing;
        void (*clear)(PresentQueue::External&, PresentQueue&);
    };
    const Case cases[] = {
        {"an application window", [](PresentQueue::External& ext, PresentQueue&) { ext.appWindow = nullptr; }},
        {"a render device", [](PresentQueue::External& ext, PresentQueue&) { ext.device = nullptr; }},
        {"a swap chain", [](PresentQueue::External& ext, PresentQueue&) { ext.swapChain = nullptr; }},
        {"the \"Present Graphics\" worker",
         [](PresentQueue::External& ext, PresentQueue&) { ext.presentGraphicsWorker = nullptr; }},
        {"a workload queue", [](PresentQueue::External& ext, PresentQueue&) { ext.workloadQueue = nullptr; }},
        {"shared queue resources", [](PresentQueue::External& ext, PresentQueue&) { ext.sharedResources = nullptr; }},
        {"a present composition", [](PresentQueue::External&, PresentQueue& queue) { queue.composition = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        RecordedPresenter presenter;
        PresentQueue::External ext = presenter.external();
        c.clear(ext, *presenter.queue);
        try {
            presenter.queue->setup(ext);
            ADD_FAILURE() << "set-up went ahead";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), std::string("The present queue cannot start without ") + c.missing);
        }
        EXPECT_FALSE(presenter.queue->hasThread());
        EXPECT_FALSE(presenter.queue->running.load());
        EXPECT_EQ(presenter.device->creationCount(rhi::RecordingObjectKind::CommandSemaphore), 0u);
    }
}

TEST(PresentThreadSetup, RefusesASecondStart) {
    RecordedPresenter presenter;
    presenter.start();
    EXPECT_THROW(presenter.start(), std::logic_error);
    presenter.show(1, 1);
    EXPECT_EQ(presenter.composition.seenPresents().size(), 1u) << "the running thread carries on";
}

TEST(PresentThreadFatal, AnEscapedExceptionEndsTheProcessWithItsStage) {
    struct Case {
        const char* name;
        bool standard;
        bool trace;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"standard exception", true, false,
         {"DWG_PRESENT_FATAL escaped_exception=composition broke shutdown_stage=0"}},
        {"standard exception, traced", true, true,
         {"DWG_PRESENT_FATAL escaped_exception=composition broke shutdown_stage=0",
          "DWG_PRESENT_SHUTDOWN stage=exception"}},
        {"anything else, traced", false, true,
         {"DWG_PRESENT_FATAL escaped_unknown_exception shutdown_stage=0",
          "DWG_PRESENT_SHUTDOWN stage=unknown-exception"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            std::unique_ptr<ScopedEnvironment> trace;
            if (c.trace) {
                trace = std::make_unique<ScopedEnvironment>("DWG_PRESENT_SHUTDOWN_TRACE", "1");
            }
            RecordedPresenter presenter;
            if (c.standard) {
                presenter.composition.throwing = [] { throw std::runtime_error("composition broke"); };
            } else {
                presenter.composition.throwing = [] { throw 7; };
            }
            presenter.start();
            presenter.show(1, 1);
            std::fprintf(stdout, "survived\n");
        });
        EXPECT_FALSE(child.exited) << child.err;
        EXPECT_EQ(child.status, SIGABRT);
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(linesStartingWith(child.err, "DWG_PRESENT_"), c.expected);
    }
}

} // namespace

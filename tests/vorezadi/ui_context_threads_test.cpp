#include "ui_context_world.hpp"

#include <test_support/bounded_wait.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using vorezadi::ContextId;

class UiContextThreads : public testing::Test {
protected:
    void TearDown() override { vorezadi::destroy_all_contexts(); }
    vorezadi_test::UiWorld world;
};

TEST_F(UiContextThreads, ASecondThreadOpensOnlyAfterTheFirstCloses) {
    const ContextId shared = vorezadi::create_context(world.context->create_document());
    std::atomic<int> sequence{0};
    std::atomic<bool> second_started{false};
    int first_closing = 0;
    std::atomic<int> second_opened{0};
    shared.open();
    std::thread second([&] {
        second_started = true;
        shared.open();
        second_opened = ++sequence;
        // The first thread's work is visible to whoever opens the context after it.
        shared.get_root_element()->set_width(2.0f, vorezadi::Unit::Px);
        shared.close();
    });
    dwg::test::wait_until([&] { return second_started.load(); }, "the second thread to start");
    vorezadi::Document* root = shared.get_root_element();
    root->set_width(1.0f, vorezadi::Unit::Px);
    EXPECT_EQ(second_opened.load(), 0);
    first_closing = ++sequence;
    shared.close();
    second.join();
    EXPECT_LT(first_closing, second_opened.load());
    shared.open();
    EXPECT_EQ(root->get_properties().at(uikit::PropertyId::width), uikit::Property::px(2.0f));
    shared.close();
}

TEST_F(UiContextThreads, CaptureQuestionsFromOtherThreadsWhileContextsShowAndHide) {
    const ContextId menu = vorezadi::create_context(world.context->create_document());
    const ContextId overlay = vorezadi::create_context(world.context->create_document());
    menu.set_captures_mouse(false);
    overlay.set_captures_mouse(false);
    std::atomic<bool> stop{false};
    std::atomic<int> mouse_seen{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Neither context ever captures the mouse, whatever the input question says.
                vorezadi::is_context_capturing_input();
                if (vorezadi::is_context_capturing_mouse()) {
                    ++mouse_seen;
                }
                ++reads;
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        menu.set_shown(true);
        overlay.set_shown(round % 2 == 0);
        EXPECT_TRUE(vorezadi::is_context_capturing_input());
        menu.set_shown(false);
        EXPECT_EQ(vorezadi::is_context_capturing_input(), round % 2 == 0);
        overlay.set_shown(false);
        EXPECT_FALSE(vorezadi::is_context_capturing_input());
    }
    dwg::test::wait_until([&] { return reads.load() > 100; }, "the readers to read");
    stop = true;
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(mouse_seen.load(), 0);
}

} // namespace

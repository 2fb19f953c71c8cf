// The UI state's lock against the contexts' locks: a thread that holds a context asks about the
// shown contexts while the present thread is in the middle of a frame, holds ui_state_mutex and
// waits for that very context. Each case runs in a child, so a deadlock ends it through the bounded
// waits instead of hanging the program.

#include "ui_assets_tree.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_actions.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <test_support/bounded_wait.hpp>
#include <test_support/child_process.hpp>
#include <uikit/recording_render.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using vorezadi::ContextId;

// A UI state on the engine's recording interface, on SDL's dummy video driver.
struct RecordingUi {
    RecordingUi() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(SDL_GetError());
        }
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        vorezadi_test::register_fonts();
        vorezadi::install_ui_state(std::make_unique<vorezadi::UIState>(window, &recording));
    }
    ~RecordingUi() {
        vorezadi::deinit_hook();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    vorezadi_test::AssetsTree assets;
    uikit::testing::RecordingRenderInterface recording;
    SDL_Window* window = nullptr;
};

TEST(UiStateLockOrder, AThreadHoldingAContextAsksWhileTheFrameWaitsForIt) {
    const dwg::test::ChildResult child = dwg::test::run_in_child([] {
        RecordingUi ui;
        const ContextId id = vorezadi::create_context();
        id.open();
        vorezadi::Element* box = id.get_root_element();
        box->set_width(10, vorezadi::Unit::Px);
        id.close();
        vorezadi::show_context(id, "");

        std::atomic<pid_t> present_tid{0};
        std::atomic<bool> in_frame{false};
        std::atomic<bool> frame_done{false};
        // Runs inside the frame, under ui_state_mutex, just before the frame opens the shown contexts.
        vorezadi::register_ui_update_callback([&] { in_frame = true; });
        id.open();
        std::thread present([&] {
            present_tid = dwg::test::current_thread_id();
            vorezadi::prepare_hook(1920, 1080);
            frame_done = true;
        });
        dwg::test::wait_until([&] { return in_frame.load(); }, "the frame to start");
        dwg::test::wait_until_blocked(present_tid, [&] { return frame_done.load(); },
                                      "the frame to wait for the open context");
        const bool frame_waited = !frame_done;
        // The watchdog ends the child when the questions deadlock against the frame.
        std::atomic<bool> answered{false};
        std::thread watchdog([&] {
            dwg::test::wait_until([&] { return answered.load(); }, "the answers while the frame waits for the context");
        });
        const bool shown = vorezadi::is_context_shown(id);
        const bool any = vorezadi::is_any_context_shown();
        const bool top = vorezadi::is_top_input_context(id);
        answered = true;
        watchdog.join();
        const bool still_open = vorezadi::has_open_context() && vorezadi::get_current_context() == id;
        id.close();
        dwg::test::wait_until([&] { return frame_done.load(); }, "the frame to end");
        present.join();
        vorezadi::register_ui_update_callback({});
        std::printf("waited=%d shown=%d any=%d top=%d open=%d\n", frame_waited, shown, any, top, still_open);
    });
    EXPECT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "waited=1 shown=1 any=1 top=1 open=1\n") << child.err;
}

#ifndef NDEBUG
TEST(UiStateLockOrder, WaitingForTheStateLockWithAContextOpenIsCaughtInDebugBuilds) {
    const dwg::test::ChildResult child = dwg::test::run_in_child([] {
        vorezadi_test::UiWorld world;
        const ContextId id = vorezadi::create_context();
        id.open();
        vorezadi::UiStateLock lock;
    });
    EXPECT_FALSE(child.exited);
    EXPECT_EQ(child.status, SIGABRT);
    EXPECT_NE(child.err.find("waiting for ui_state_mutex with a UI context open"), std::string::npos) << child.err;
}
#endif

} // namespace

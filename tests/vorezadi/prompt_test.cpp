// The prompt in a UI state on the recording seam: generations, the three shapes, what a press, a
// close and a replacement run, focus by input mode, the quit prompt and the input layer's slot
// for it.

#include "prompt_world.hpp"

#include <vorezadi/input_hooks.hpp>

#include "recomp/game_status.hpp"
#include "test_support/child_process.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace prompt_test {
namespace {

using vorezadi::ButtonStyle;

class Prompt : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void TearDown() override {
        vorezadi::UiStateLock lock;
        if (vorezadi::UIState* state = vorezadi::get_ui_state()) {
            state->mouse_active = false;
        }
    }

    PromptWorld world;
};

TEST_F(Prompt, GenerationsGuardUpdatesAndClosesOfOlderPrompts) {
    EXPECT_EQ(vorezadi::get_prompt_generation(), 0u);
    vorezadi::open_notification("Header", "first body");
    const uint64_t g = vorezadi::get_prompt_generation();
    EXPECT_NE(g, 0u);
    vorezadi::update_prompt_text("second body", g);
    PromptWorld::frame();
    EXPECT_EQ(PromptWorld::text("prompt-body"), "second body");

    int info_runs = 0;
    vorezadi::open_info_prompt("Info", "info body", "OK", [&] { ++info_runs; }, ButtonStyle::Primary);
    const uint64_t newer = vorezadi::get_prompt_generation();
    EXPECT_GT(newer, g);
    vorezadi::update_prompt_text("stale update", g);
    vorezadi::close_prompt(g);
    vorezadi::update_prompt_text("no generation", 0);
    PromptWorld::frame();
    EXPECT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(PromptWorld::text("prompt-body"), "info body");
    EXPECT_EQ(info_runs, 0);

    vorezadi::close_prompt(0);
    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_EQ(vorezadi::get_prompt_generation(), 0u);
    EXPECT_EQ(info_runs, 1); // as the closed prompt's cancel action
    vorezadi::close_prompt();
    vorezadi::update_prompt_text("hidden", newer);
    EXPECT_EQ(info_runs, 1);
}

TEST_F(Prompt, AnExhaustedGenerationShowsNothingAndKeepsTheShownPrompt) {
    int info_runs = 0;
    vorezadi::open_info_prompt("Info", "kept", "OK", [&] { ++info_runs; }, ButtonStyle::Primary);
    vorezadi::detail::set_prompt_generation(std::numeric_limits<uint64_t>::max());
    try {
        vorezadi::open_choice_prompt("Choice", "never shown", "Yes", "No", [] {}, [] {}, ButtonStyle::Primary,
                                     ButtonStyle::Secondary, false);
        FAIL() << "no overflow";
    } catch (const std::overflow_error& error) {
        EXPECT_STREQ(error.what(), "Prompt generation exhausted");
    }
    EXPECT_THROW(vorezadi::open_notification("N", "never shown"), std::overflow_error);
    PromptWorld::frame();
    EXPECT_EQ(PromptWorld::text("prompt-body"), "kept");
    EXPECT_EQ(info_runs, 0);
    vorezadi::close_prompt();
    EXPECT_EQ(info_runs, 1);
    EXPECT_THROW(vorezadi::open_notification("N", "never shown"), std::overflow_error);
    EXPECT_FALSE(vorezadi::is_prompt_open());
    vorezadi::detail::set_prompt_generation(0);
}

TEST_F(Prompt, ANotificationHasNoFooterOrButtonsAndClosingItRunsNothing) {
    int info_runs = 0;
    vorezadi::open_info_prompt("Info", "body", "OK", [&] { ++info_runs; }, ButtonStyle::Primary);
    EXPECT_TRUE(PromptWorld::displayed("prompt-footer"));
    EXPECT_FALSE(PromptWorld::displayed("prompt-confirm"));
    EXPECT_TRUE(PromptWorld::displayed("prompt-cancel"));

    vorezadi::open_notification("Working", "please wait");
    EXPECT_EQ(info_runs, 1); // the replaced prompt's action, as its cancel
    PromptWorld::frame();
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Working");
    for (const char* id : {"prompt-footer", "prompt-confirm", "prompt-cancel"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(PromptWorld::displayed(id));
    }
    vorezadi::close_prompt();
    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_EQ(info_runs, 1);
}

TEST_F(Prompt, AChoiceOverAnInfoPromptRunsTheInfoActionOnceAndStaysShown) {
    std::vector<std::string> runs;
    vorezadi::open_info_prompt("Info", "body", "OK", [&] { runs.push_back("info"); }, ButtonStyle::Warning);
    const uint64_t info = vorezadi::get_prompt_generation();
    vorezadi::open_choice_prompt(
        "Choice", "choose", "Yes", "No", [&] { runs.push_back("confirm"); }, [&] { runs.push_back("cancel"); },
        ButtonStyle::Success, ButtonStyle::Danger, false);
    EXPECT_EQ(runs, std::vector<std::string>{"info"});
    EXPECT_TRUE(vorezadi::is_prompt_open());
    EXPECT_GT(vorezadi::get_prompt_generation(), info);
    PromptWorld::frame();
    EXPECT_EQ(PromptWorld::button_text("prompt-confirm"), "Yes");
    EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "No");
    EXPECT_EQ(PromptWorld::button("prompt-confirm")->get_button_style(), ButtonStyle::Success);
    EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), ButtonStyle::Danger);
    for (const char* id : {"prompt-footer", "prompt-confirm", "prompt-cancel"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(PromptWorld::displayed(id));
    }
    // The info prompt's action ran as a cancel: pressing its former button now answers the choice.
    PromptWorld::click("prompt-cancel");
    EXPECT_EQ(runs, (std::vector<std::string>{"info", "cancel"}));
    EXPECT_FALSE(vorezadi::is_prompt_open());
}

TEST_F(Prompt, AConfirmPressHidesThePromptFirstAndAPromptItOpensStaysShown) {
    std::vector<std::string> runs;
    bool open_while_running = true;
    vorezadi::open_choice_prompt(
        "Choice", "choose", "Yes", "No",
        [&] {
            open_while_running = vorezadi::is_prompt_open();
            runs.push_back("confirm");
            vorezadi::open_notification("Next", "opened by the confirm action");
        },
        [&] { runs.push_back("cancel"); }, ButtonStyle::Success, ButtonStyle::Danger, false);
    PromptWorld::frame();
    PromptWorld::click("prompt-confirm");
    EXPECT_FALSE(open_while_running);
    EXPECT_EQ(runs, std::vector<std::string>{"confirm"}); // the cancel action was dropped, not run
    PromptWorld::frame();
    EXPECT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Next");
    vorezadi::close_prompt();
    EXPECT_EQ(runs, std::vector<std::string>{"confirm"});
}

TEST_F(Prompt, FocusCancelFocusesCancelOutsideMouseModeAndNothingInIt) {
    const struct {
        bool mouse;
        bool focus_cancel;
        const char* focused; // null: neither button
    } rows[] = {{false, true, "prompt-cancel"}, {false, false, "prompt-confirm"}, {true, true, nullptr},
                {true, false, nullptr}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mouse " << r.mouse << " focus-cancel " << r.focus_cancel);
        vorezadi::get_ui_state()->mouse_active = r.mouse;
        vorezadi::open_choice_prompt("Choice", "choose", "Yes", "No", [] {}, [] {}, ButtonStyle::Success,
                                     ButtonStyle::Danger, r.focus_cancel);
        uikit::Element* focused = PromptWorld::focused();
        if (r.focused != nullptr) {
            EXPECT_EQ(focused, PromptWorld::engine_element(r.focused));
        } else {
            EXPECT_NE(focused, PromptWorld::engine_element("prompt-confirm"));
            EXPECT_NE(focused, PromptWorld::engine_element("prompt-cancel"));
        }
        vorezadi::close_prompt();
    }
}

TEST_F(Prompt, TheButtonFocusHoldsAfterANotificationHidTheButtons) {
    // Each opener replaces a notification still shown, or follows one that was closed.
    const struct {
        bool notification_shown;
        bool info; // else a choice with focus_cancel: either way the cancel button takes the focus
    } rows[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "notification shown " << r.notification_shown << " info " << r.info);
        vorezadi::open_notification("Working", "wait");
        // A frame lays the notification out, its buttons hidden.
        PromptWorld::frame();
        if (!r.notification_shown) {
            vorezadi::close_prompt();
        }
        if (r.info) {
            vorezadi::open_info_prompt("Info", "read", "OK", [] {}, ButtonStyle::Primary);
        } else {
            vorezadi::open_choice_prompt("Choice", "choose", "Yes", "No", [] {}, [] {}, ButtonStyle::Success,
                                         ButtonStyle::Danger, true);
        }
        EXPECT_EQ(PromptWorld::focused(), PromptWorld::engine_element("prompt-cancel"));
        vorezadi::close_prompt();
    }
}

TEST_F(Prompt, OperationsSetTheCallersOpenContextAsideAndReopenIt) {
    const vorezadi::ContextId mine = vorezadi::create_context();
    mine.open();
    vorezadi::open_notification("Header", "body");
    EXPECT_EQ(vorezadi::get_current_context(), mine);
    const uint64_t g = vorezadi::get_prompt_generation();
    vorezadi::update_prompt_text("changed", g);
    EXPECT_TRUE(vorezadi::is_prompt_open());
    vorezadi::close_prompt(g);
    EXPECT_EQ(vorezadi::get_current_context(), mine);
    mine.close();
}

TEST_F(Prompt, TheQuitPromptAsksWithItsTextsStylesAndFocus) {
    vorezadi::InputHooks hooks;
    hooks.open_quit_game_prompt();
    ASSERT_TRUE(vorezadi::is_prompt_open());
    PromptWorld::frame();
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Are you sure you want to quit?");
    EXPECT_EQ(PromptWorld::text("prompt-body"), "Any progress since your last save will be lost.");
    EXPECT_EQ(PromptWorld::button_text("prompt-confirm"), "Quit");
    EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "Cancel");
    EXPECT_EQ(PromptWorld::button("prompt-confirm")->get_button_style(), ButtonStyle(5));
    EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), ButtonStyle(2));
    EXPECT_EQ(PromptWorld::focused(), PromptWorld::engine_element("prompt-cancel"));
    // Cancel does nothing but close.
    PromptWorld::click("prompt-cancel");
    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_FALSE(recomp::exited.load());
}

TEST_F(Prompt, QuitConfirmedEndsTheProgramOnce) {
    // quit is final for the process: pressed in a child.
    const dwg::test::ChildResult child = dwg::test::run_in_child([] {
        std::stop_callback stopped(dazaredovir::shutdown_token(), [] { std::printf("shutdown requested\n"); });
        vorezadi::open_quit_game_prompt();
        PromptWorld::frame();
        PromptWorld::click("prompt-confirm");
        std::printf("after press: open %d exited %d\n", int(vorezadi::is_prompt_open()), int(recomp::exited.load()));
        PromptWorld::click("prompt-confirm"); // hidden: nothing more
        std::fflush(stdout);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "shutdown requested\nafter press: open 0 exited 1\n");
}

// A second quit request while the quit prompt is still open ends the program (in a child, quit is
// final); one that comes after the prompt was cancelled asks again.
TEST_F(Prompt, ASecondQuitRequestWhileThePromptIsOpenQuits) {
    const dwg::test::ChildResult child = dwg::test::run_in_child([] {
        vorezadi::InputHooks hooks;
        hooks.open_quit_game_prompt();
        PromptWorld::frame();
        PromptWorld::click("prompt-cancel");
        std::printf("cancelled: open %d exited %d\n", int(vorezadi::is_prompt_open()), int(recomp::exited.load()));
        hooks.open_quit_game_prompt();
        std::printf("asked again: open %d exited %d\n", int(vorezadi::is_prompt_open()), int(recomp::exited.load()));
        hooks.open_quit_game_prompt();
        std::printf("second request: open %d exited %d\n", int(vorezadi::is_prompt_open()), int(recomp::exited.load()));
        std::fflush(stdout);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "cancelled: open 0 exited 0\nasked again: open 1 exited 0\nsecond request: open 0 exited 1\n");
    // The quit lines only: the UI engine may report on its fonts in between.
    std::string quit_lines;
    for (size_t at = child.err.find("DWG_QUIT"); at != std::string::npos; at = child.err.find("DWG_QUIT", at + 1)) {
        quit_lines += child.err.substr(at, child.err.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(quit_lines, "DWG_QUIT asked\nDWG_QUIT asked\nDWG_QUIT second request: quitting\n") << child.err;
}

TEST_F(Prompt, TheInputSlotReportsAQuitRequestBeforeThePromptIsBuilt) {
    vorezadi::deinit_hook();
    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_EQ(vorezadi::get_prompt_generation(), 0u);
    vorezadi::close_prompt();
    EXPECT_THROW(vorezadi::open_notification("N", "b"), std::logic_error);
    testing::internal::CaptureStderr();
    vorezadi::InputHooks().open_quit_game_prompt();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ERROR] A quit was requested before the UI's prompt was built\n");
}

} // namespace
} // namespace prompt_test

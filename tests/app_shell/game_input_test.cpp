// Player input as the game reads it: the press latches, the stick-inversion options, the input
// script's parser, its active records and its mouse motion pushed into SDL's real queue (dummy video
// driver) and taken back through the input layer.

#include "app_shell/press_latch.hpp"
#include "app_shell/scripted_input.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/options.hpp"
#include "app_shell/stick_inversions.hpp"

#include "event_seams.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/mouse.hpp"
#include "input_state.hpp"
#include "recomp/config.hpp"
#include "recomp/game_status.hpp"
#include "virtual_pads.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <locale.h>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using dwg::app::PressLatch;
using dwg::scripted_input::Event;

TEST(PressLatch, APressCountsFromItsPollUntilReleasedAndNotWhenHeldThroughAReset) {
    PressLatch latch;
    EXPECT_FALSE(latch.update(true, false)) << "held when the latch was reset";
    EXPECT_FALSE(latch.update(true, false));
    EXPECT_FALSE(latch.update(false, false));
    EXPECT_TRUE(latch.update(true, false)) << "pressed again";
    EXPECT_TRUE(latch.update(true, false)) << "until released";
    EXPECT_FALSE(latch.update(false, false));

    // Each device latches on its own: a key press counts while the controller is still held from before.
    latch.reset();
    EXPECT_EQ(latch, (PressLatch{}));
    EXPECT_FALSE(latch.update(true, false));
    EXPECT_TRUE(latch.update(true, true)) << "the key pressed while the controller is still held";
    EXPECT_TRUE(latch.update(false, true));
    EXPECT_TRUE(latch.update(true, false)) << "the controller pressed anew";
    EXPECT_FALSE(latch.update(false, false));

    latch.reset();
    EXPECT_FALSE(latch.update(false, true)) << "the key held through the reset";
    EXPECT_TRUE(latch.update(true, true)) << "the controller pressed anew";
}

TEST(StickInversions, EachOptionReachesItsAxisAndReSendsTheOthers) {
    const struct {
        const char* option;
        void (*set)(bool inverted);
        std::uint8_t bits; // left x, left y, right x, right y
    } rows[] = {{"invert_left_stick_x", dwg::app::set_left_stick_x_inversion, 1},
                {"invert_left_stick_y", dwg::app::set_left_stick_y_inversion, 2},
                {"invert_right_stick_x", dwg::app::set_right_stick_x_inversion, 4},
                {"invert_right_stick_y", dwg::app::set_right_stick_y_inversion, 8}};
    // The shell keeps its four options for the whole process: start from all four off, whatever an
    // earlier test of the program loaded.
    for (const auto& row : rows) {
        row.set(false);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.option);
        row.set(true);
        gameinput::set_stick_axis_inversions(true, true, true, true);
        row.set(true);
        EXPECT_EQ(gameinput::detail::input_state().stick_inversions.load(), row.bits);
        row.set(false);
        EXPECT_EQ(gameinput::detail::input_state().stick_inversions.load(), 0);
    }
}

TEST(StickInversions, AStoredValueThatIsNotABooleanThrows) {
    recomp::config::Config graphics("Graphics", "graphics", true);
    recomp::config::Config general("Controls", "general");
    dwg::app::add_graphics_options(graphics);
    general.add_string_option("modern_controls", "", "", "yes");
    EXPECT_THROW(dwg::app::load_enhancement_config(general, graphics), std::bad_variant_access);
}

Event record(std::uint64_t first, std::uint64_t last, std::uint16_t buttons = 0, float x = 0, float y = 0) {
    Event event;
    event.first = first;
    event.last = last;
    event.buttons = buttons;
    event.x = x;
    event.y = y;
    return event;
}

TEST(ScriptedInput, ParsesTheFourFormsAndRejectsAnyFault) {
    Event full = record(3, 4, 0xBEEF, -1.0f, 0.5f);
    full.aim_x = 0.25f;
    full.aim_y = -0.75f;
    full.actions = 0x7FFF;
    full.mouse_x = -1000;
    full.mouse_y = 1000;
    Event aimed = record(1, 2);
    const struct {
        const char* text;
        std::vector<Event> expected; // empty with `rejected`
        bool rejected;
    } rows[] = {
        {"", {}, false},
        {"10-20:8000:0:0", {record(10, 20, 0x8000)}, false},
        {"1-2:0:0:0;", {record(1, 2)}, false},
        {"3-4:beef:-1:0.5:0.25:-0.75:7fff:-1000:1000", {full}, false},
        {"1-2:0:0:0:0:0:0", {aimed}, false},
        {"1-1:0:0:0;2-2:1:0:0", {record(1, 1), record(2, 2, 1)}, false},
        {"1-5:0:0:0;5-9:0:0:0", {}, true},
        {"5-9:0:0:0;1-4:0:0:0", {}, true},
        {"9-5:0:0:0", {}, true},
        {"1-2:0:1.5:0", {}, true},
        {"1-2:10000:0:0", {}, true},
        {"1-2:0:0:0;;3-4:0:0:0", {}, true},
        {";", {}, true},
        {"1-2:0:0:0:0", {}, true},
        {"1-2:0:0:0:0:0:0:10000", {}, true},
        {"1-2:0:0:0:0:0:0:0:1001:0", {}, true},
        {"1-2:0:0:0:0:0:0:0:0:-1001", {}, true},
        {"1-2:0:nan:0", {}, true},
        {"1-2:0:0:0x", {}, true},
        {"1-2", {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.rejected) {
            try {
                dwg::scripted_input::parse(row.text);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(e.what(), dwg::scripted_input::script_error);
            }
        } else {
            EXPECT_EQ(dwg::scripted_input::parse(row.text), row.expected);
        }
    }
}

TEST(ScriptedInput, RealsUseAPointWhateverTheLocale) {
    // A locale of our own whose decimal point is a comma, made with the C library's locale compiler.
    dwg::test::TempFolder folder("dwg-locale");
    const std::string source = (folder.path() / "comma.src").string();
    std::FILE* file = std::fopen(source.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n", file);
    std::fclose(file);
    const auto made = dwg::test::run_program({"localedef", "-c", "-i", source, (folder.path() / "comma").string()});
    ASSERT_TRUE(made.exited) << made.err;

    // In a child: the C library keeps the locale path it loaded from for the life of the process.
    const auto result = dwg::test::run_in_child([&] {
        setenv("LOCPATH", folder.path().c_str(), 1);
        const locale_t comma = newlocale(LC_NUMERIC_MASK, "comma", static_cast<locale_t>(nullptr));
        if (comma == static_cast<locale_t>(nullptr)) {
            std::printf("no locale\n");
            return;
        }
        uselocale(comma);
        float read = 0;
        std::printf("comma reads %s\n", std::sscanf("0,5", "%f", &read) == 1 && read == 0.5f ? "0.5" : "otherwise");
        const std::vector<Event> events = dwg::scripted_input::parse("1-2:0:0.5:-0.25");
        std::printf("point parses %s\n", events == std::vector<Event>{record(1, 2, 0, 0.5f, -0.25f)} ? "right" : "wrong");
        try {
            dwg::scripted_input::parse("1-2:0:0,5:0");
            std::printf("comma accepted\n");
        } catch (const std::invalid_argument&) {
            std::printf("comma rejected\n");
        }
    });
    EXPECT_EQ(result.out, "comma reads 0.5\npoint parses right\ncomma rejected\n") << result.err;
}

TEST(ScriptedInput, TheActiveRecordIsTheOneCoveringTheVi) {
    const std::vector<Event> events = dwg::scripted_input::parse("10-20:8000:0:0;30-30:4000:0:0");
    const struct {
        std::uint64_t vi;
        int expected; // index, -1 for none
    } rows[] = {{0, -1}, {9, -1}, {10, 0}, {20, 0}, {21, -1}, {29, -1}, {30, 1}, {31, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.vi);
        const Event* active = dwg::scripted_input::active_event(events, row.vi);
        EXPECT_EQ(active, row.expected < 0 ? nullptr : &events[static_cast<std::size_t>(row.expected)]);
    }
}

class ScriptedMouse : public ::testing::Test {
protected:
    void SetUp() override {
        gameinput_test::start_sdl_controllers();
        // A running game with the window focused: the pump keeps SDL's relative mouse mode, whose
        // motion the input layer gathers.
        status_before = recomp::game_status.load();
        recomp::game_status = static_cast<int32_t>(recomp::GameStatus::Running);
        gameinput::detail::RelativeMouseCalls calls;
        calls.get_relative_mode = [] { return SDL_TRUE; };
        calls.keyboard_focus = [] { return reinterpret_cast<SDL_Window*>(&focus); };
        calls.set_relative_mode = [](SDL_bool) { return 0; };
        calls.show_cursor = [](int) { return 0; };
        gameinput::detail::set_relative_mouse_calls(calls);
        dwg::app::scripted_inputs = dwg::scripted_input::parse("1-3:0:0:0:0:0:0:7:-3;4-5:0:0:0:0:0:0:0:0");
    }
    // The game status goes back too: a later test in this process starts its game from it.
    void TearDown() override {
        dwg::app::scripted_inputs.clear();
        gameinput::detail::set_relative_mouse_calls({});
        recomp::game_status = status_before;
    }

    static std::string inject(std::uint64_t vi) {
        ::testing::internal::CaptureStderr();
        dwg::scripted_input::inject_mouse_motion(vi, 0);
        return ::testing::internal::GetCapturedStderr();
    }
    static std::pair<float, float> taken() {
        gameinput::handle_events();
        gameinput::poll_inputs();
        float x = 0, y = 0;
        gameinput::take_mouse_deltas(&x, &y);
        return {x, y};
    }

    static inline int focus = 0;
    int32_t status_before = 0;
};

TEST_F(ScriptedMouse, AMovingRecordQueuesOneMotionTheInputLayerTakes) {
    for (const std::uint64_t vi : {0, 4, 6}) { // no game yet, a still record, no record
        SCOPED_TRACE(vi);
        EXPECT_EQ(inject(vi), "");
        EXPECT_EQ(taken(), std::make_pair(0.0f, 0.0f));
    }
    EXPECT_EQ(inject(2), "DWG_SCRIPTED_MOUSE vi=2 dx=7 dy=-3 result=queued\n");
    EXPECT_EQ(taken(), std::make_pair(7.0f, -3.0f));
    EXPECT_EQ(taken(), std::make_pair(0.0f, 0.0f)) << "taken once";
}

TEST_F(ScriptedMouse, APushSdlRefusesIsReported) {
    const auto result = dwg::test::run_in_child([] {
        SDL_Quit();
        SDL_SetError("an earlier failure");
        dwg::scripted_input::inject_mouse_motion(3, 0);
    });
    EXPECT_TRUE(result.exited);
    // This SDL gives no text of its own for a push into a stopped queue.
    EXPECT_EQ(result.err, "DWG_SCRIPTED_MOUSE vi=3 result=failed error=\n");
}

} // namespace

// The main loop's pass on a real game window of the virtual X server: real SDL events, the real
// input layer (the keyboard state read through its seam, as SDL's own does not follow pushed
// events), real UI contexts in a UI state drawing through the engine's recording interface, and the
// recording double of the shell's links.

#include "app_shell/deck_grips.hpp"
#include "app_shell/gfx_callbacks.hpp"
#include "app_shell/save_state_notice.hpp"
#include "app_shell/shell_state.hpp"

#include "recording_links.hpp"

#include "dazaredovir/renderer.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "gameinput/ui_hooks.hpp"
#include "input_state.hpp"
#include "recomp/game_status.hpp"
#include "vorezadi/document.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/fonts.hpp"
#include "vorezadi/input_hooks.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/programconfig.hpp"
#include "vorezadi/style.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_state.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <test_support/bounded_wait.hpp>
#include <test_support/files.hpp>
#include <test_support/scoped_environment.hpp>
#include <uikit/recording_render.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace main_loop_gpu_test {

namespace fs = std::filesystem;
using gameinput::GameInput;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

std::array<Uint8, SDL_NUM_SCANCODES> keys{};
const Uint8* fake_keyboard(int* count) {
    if (count != nullptr) {
        *count = SDL_NUM_SCANCODES;
    }
    return keys.data();
}
SDL_Keymod no_mods() { return KMOD_NONE; }
Uint32 no_mouse(int*, int*) { return 0; }

Clock::time_point test_now{};

int no_node(const char*, int) {
    errno = ENOENT;
    return -1;
}

constexpr SDL_Scancode save_key = SDL_SCANCODE_F5;
constexpr SDL_Scancode restore_key = SDL_SCANCODE_F7;
constexpr SDL_Scancode toggle_key = SDL_SCANCODE_F9;

class MainLoop : public testing::Test {
protected:
    void SetUp() override {
        // No handheld here: the grip reader finds no device nodes.
        dwg::deck_grips::DeviceAccess access;
        access.open_node = no_node;
        dwg::deck_grips::use_device_access(access);

        ASSERT_EQ(dwg::app::create_gfx(), nullptr);
        ASSERT_NE(dwg::app::create_window(nullptr), nullptr);

        // The UI over the build's assets.
        fs::create_directories(appdir.path() / "usr" / "bin");
        fs::create_directory_symlink(DWG_ASSETS_DIR, appdir.path() / "usr" / "bin" / "assets");
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi::register_primary_font("LatoLatin-Regular.ttf", "LatoLatin");
        vorezadi::install_ui_state(std::make_unique<vorezadi::UIState>(dwg::app::window, &recording));

        // Player 0 on the keyboard, the three shortcuts on function keys.
        keys = {};
        gameinput::detail::set_sdl_state_getters({fake_keyboard, no_mods, no_mouse});
        gameinput::set_ui_hooks(std::make_shared<vorezadi::InputHooks>());
        gameinput::players::set_single_player_mode(true);
        gameinput::profiles::initialize_input_bindings();
        const int keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
        ASSERT_GE(keyboard, 0);
        bind(keyboard, GameInput::SAVE_STATE, save_key);
        bind(keyboard, GameInput::RESTORE_STATE, restore_key);
        bind(keyboard, GameInput::TOGGLE_VISUALS, toggle_key);

        links.install();
        test_now = Clock::time_point{} + std::chrono::hours(1);
        dwg::app::install_main_loop_calls({[] { return test_now; }});
        set_game(recomp::GameStatus::Running);
        pass(); // whatever the window's creation queued
        links.take();
    }

    void TearDown() override {
        set_game(recomp::GameStatus::None);
        dwg::app::install_main_loop_calls({});
        dwg::test::RecordingLinks::uninstall();
        vorezadi::try_close_current_context();
        vorezadi::reset_ui_state();
        vorezadi::install_ui_state_calls({});
        dwg::app::forget_save_state_notice();
        gameinput::set_ui_hooks(nullptr);
        gameinput::detail::set_sdl_state_getters({});
        dwg::app::diagnostic_config_tab.clear();
        dwg::app::diagnostic_visual_toggle_count = 0;
        SDL_DestroyWindow(dwg::app::window);
        dwg::app::window = nullptr;
        SDL_Quit();
    }

    static void bind(int profile, GameInput input, SDL_Scancode key) {
        gameinput::profiles::set_input_binding(profile, input, 0, gameinput::InputField{gameinput::InputType::Key, key});
    }
    static void set_game(recomp::GameStatus status) { recomp::game_status = static_cast<int32_t>(status); }

    // A key goes down (or up) as SDL reports it: the keyboard state first, then the event.
    static void key(SDL_Scancode code, bool down) {
        keys[code] = down ? 1 : 0;
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(dwg::app::window);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // Keys pressed together in one pass, then released in the next.
    void tap(std::initializer_list<SDL_Scancode> codes) {
        for (SDL_Scancode code : codes) {
            key(code, true);
        }
        pass();
        for (SDL_Scancode code : codes) {
            key(code, false);
        }
        pass();
    }
    static void pass() { dwg::app::update_gfx(nullptr); }

    // The double's log without the calls every pass makes.
    std::vector<std::string> calls() {
        std::vector<std::string> kept;
        for (const std::string& entry : links.take()) {
            if (entry != "enhancements.clear_mouse_aim" && entry.rfind("enhancements.set_output_aspect_ratio", 0) != 0) {
                kept.push_back(entry);
            }
        }
        return kept;
    }

    // A shown context that takes the input away from the game, as a menu does.
    static vorezadi::ContextId show_menu() {
        const vorezadi::ContextId menu = vorezadi::create_context();
        menu.set_captures_input(true);
        vorezadi::show_context(menu, "");
        return menu;
    }

    dwg::test::TempFolder appdir{"app-shell-main-loop"};
    dwg::test::ScopedEnvironment appdir_variable{"APPDIR", appdir.path().string()};
    uikit::testing::RecordingRenderInterface recording;
    dwg::test::RecordingLinks links;
};

TEST_F(MainLoop, RestoreWinsOverSaveInOnePassAndASaveAloneSaves) {
    tap({save_key, restore_key});
    EXPECT_EQ(calls(), std::vector<std::string>{"save_states.restore 0"});
    tap({save_key});
    EXPECT_EQ(calls(), std::vector<std::string>{"save_states.save 0"});
    tap({restore_key});
    EXPECT_EQ(calls(), std::vector<std::string>{"save_states.restore 0"});
}

TEST_F(MainLoop, PressesThatCannotActAreDroppedNotKeptForLater) {
    struct Case {
        const char* name;
        void (*block)();
        void (*unblock)();
    };
    static vorezadi::ContextId menu;
    const Case cases[] = {
        {"a menu captures the input", [] { menu = show_menu(); }, [] { vorezadi::hide_context(menu); }},
        {"no game has started", [] { set_game(recomp::GameStatus::None); },
         [] { set_game(recomp::GameStatus::Running); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.block();
        tap({save_key});
        tap({restore_key});
        EXPECT_EQ(calls(), std::vector<std::string>{});
        c.unblock();
        pass();
        pass();
        EXPECT_EQ(calls(), std::vector<std::string>{}) << "nothing served late";
        tap({save_key});
        EXPECT_EQ(calls(), std::vector<std::string>{"save_states.save 0"}) << "and the shortcut works again";
    }
}

TEST_F(MainLoop, TheVisualToggleBindingPulsesUnlessABindingCaptureRuns) {
    testing::internal::CaptureStderr();
    tap({toggle_key});
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("DWG_CONTROLLER Select request source=binding pending="), std::string::npos) << printed;

    gameinput::binding::start_scanning(0, GameInput::A, 1, gameinput::InputDevice::Keyboard);
    ASSERT_TRUE(gameinput::binding::is_binding());
    testing::internal::CaptureStderr();
    tap({toggle_key});
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("Select request"), std::string::npos) << printed;
    gameinput::binding::stop_scanning();
    pass();

    const vorezadi::ContextId menu = show_menu();
    testing::internal::CaptureStderr();
    tap({toggle_key});
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("Select request"), std::string::npos) << "nor while a menu has the input: " << printed;
    vorezadi::hide_context(menu);
}

TEST_F(MainLoop, TheNoticeContextIsMadeOnceStyledAndHidesFourSecondsAfterTheLastNotice) {
    // The main thread has a context of its own open meanwhile.
    const vorezadi::ContextId own = vorezadi::create_context();
    own.open();

    links.notices.push_back({"Saved", "slot 0"});
    pass();
    EXPECT_EQ(vorezadi::get_current_context(), own) << "the main thread's context is open again";
    const dwg::app::SaveStateNotice& notice = dwg::app::save_state_notice();
    const vorezadi::ContextId context = notice.context;
    ASSERT_NE(context, vorezadi::no_context);
    ASSERT_NE(notice.label, nullptr);
    EXPECT_TRUE(vorezadi::is_context_shown(context));
    EXPECT_FALSE(context.captures_input());
    EXPECT_FALSE(context.captures_mouse());
    EXPECT_EQ(notice.until, test_now + seconds(4));

    // A label of style 1, placed at the bottom left on the theme's overlay colour, as the typed setters
    // write those styles.
    EXPECT_EQ(notice.label->get_type_name(), "Label");
    vorezadi::Style expected(vorezadi::no_resource);
    expected.set_typography(*vorezadi::label_typography(vorezadi::LabelStyle::Normal));
    expected.set_position(vorezadi::Position::Absolute);
    expected.set_left(24, vorezadi::Unit::Dp);
    expected.set_bottom(24, vorezadi::Unit::Dp);
    expected.set_max_width(600, vorezadi::Unit::Dp);
    expected.set_padding(16, vorezadi::Unit::Dp);
    expected.set_background_color(vorezadi::theme::color::BGOverlay, -1);
    const auto& properties = notice.label->get_properties();
    for (const auto& [id, value] : expected.get_properties()) {
        SCOPED_TRACE(static_cast<int>(id));
        const auto found = properties.find(id);
        ASSERT_NE(found, properties.end());
        EXPECT_TRUE(found->second == value);
    }
    EXPECT_EQ(expected.get_properties().at(uikit::PropertyId::background_color).unit, uikit::Unit::colour);

    // The text shows once the context processes its updates.
    auto shown_text = [&] {
        own.close();
        context.open();
        context.process_updates();
        std::string text;
        const uikit::Element* base = notice.label->get_base();
        for (int i = 0; i < base->child_count(); ++i) {
            if (base->child(i)->is_text()) {
                text += static_cast<const uikit::TextElement*>(base->child(i))->text();
            }
        }
        context.close();
        own.open();
        return text;
    };
    EXPECT_EQ(shown_text(), "Saved: slot 0");

    // A second notice within the 4 seconds: same context, new text, 4 seconds from now.
    test_now += seconds(3);
    links.notices.push_back({"Loaded", "slot 0"});
    pass();
    EXPECT_EQ(notice.context, context) << "made once";
    EXPECT_EQ(shown_text(), "Loaded: slot 0");
    EXPECT_EQ(vorezadi::get_current_context(), own);

    test_now += seconds(4) - std::chrono::milliseconds(1);
    pass();
    EXPECT_TRUE(vorezadi::is_context_shown(context)) << "the first notice's end has passed";
    test_now += std::chrono::milliseconds(1);
    pass();
    EXPECT_FALSE(vorezadi::is_context_shown(context));
    EXPECT_EQ(vorezadi::get_current_context(), own);
    own.close();
}

TEST_F(MainLoop, TheAspectRatioIsTheWindowsUnlessOriginalOrWithoutArea) {
    auto config = dazaredovir::renderer::get_graphics_config();
    struct Case {
        const char* name;
        dazaredovir::renderer::AspectRatio option;
        bool with_window;
        float expected;
    };
    const Case cases[] = {
        {"original", dazaredovir::renderer::AspectRatio::Original, true, 4.0f / 3.0f},
        {"expand", dazaredovir::renderer::AspectRatio::Expand, true, 1600.0f / 900.0f},
        {"expand without a window", dazaredovir::renderer::AspectRatio::Expand, false, 4.0f / 3.0f},
    };
    SDL_Window* const game_window = dwg::app::window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.ar_option = c.option;
        dazaredovir::renderer::set_graphics_config(config);
        dwg::app::window = c.with_window ? game_window : nullptr;
        links.aspect_ratios.clear();
        pass();
        ASSERT_EQ(links.aspect_ratios.size(), 1u) << "one per pass";
        EXPECT_EQ(links.aspect_ratios[0], c.expected);
    }
    dwg::app::window = game_window;
}

TEST_F(MainLoop, MouseAimIsClearedWithoutKeyboardFocusOrWhileAMenuHasTheInput) {
    auto clears = [this] {
        links.take();
        pass();
        const auto log = links.take();
        return std::count(log.begin(), log.end(), "enhancements.clear_mouse_aim");
    };
    SDL_Window* const game_window = dwg::app::window;
    if (SDL_GetKeyboardFocus() == nullptr) {
        EXPECT_EQ(clears(), 1) << "no window has the keyboard";
    }
    // The X server gives the window the keyboard (the program holds the window-focus lock).
    SDL_RaiseWindow(game_window);
    ASSERT_EQ(SDL_SetWindowInputFocus(game_window), 0) << SDL_GetError();
    dwg::test::wait_until(
        [&] {
            SDL_PumpEvents();
            return SDL_GetKeyboardFocus() == game_window;
        },
        "the keyboard focus on the game window");
    EXPECT_EQ(clears(), 0);
    const vorezadi::ContextId menu = show_menu();
    EXPECT_EQ(clears(), 1);
    vorezadi::hide_context(menu);
    EXPECT_EQ(clears(), 0);
}

TEST_F(MainLoop, TheDiagnosticTabActsOnceAfterTheGameIsInitialised) {
    dwg::app::diagnostic_config_tab = "graphics";
    set_game(recomp::GameStatus::StartRequested);
    testing::internal::CaptureStderr();
    pass();
    EXPECT_EQ(calls(), std::vector<std::string>{});
    EXPECT_EQ(dwg::app::diagnostic_config_tab, "graphics");

    set_game(recomp::GameStatus::Running);
    pass();
    pass();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls(), std::vector<std::string>{"settings_ui.set_tab graphics"});
    EXPECT_TRUE(dwg::app::diagnostic_config_tab.empty());
    const std::string line = "DWG_CONTROLLER R4 request source=diagnostic\n";
    const auto first = printed.find(line);
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find(line, first + 1), std::string::npos) << "once: " << printed;
}

TEST_F(MainLoop, TheDiagnosticToggleCountFallsOnlyWhileEnhancementsAreReadyOnePerPass) {
    dwg::app::diagnostic_visual_toggle_count = 2;
    struct Step {
        const char* name;
        recomp::GameStatus status;
        bool ready;
        std::uint64_t count_after;
        bool pulses;
    };
    const Step steps[] = {
        {"game not initialised", recomp::GameStatus::StartRequested, true, 2, false},
        {"not ready", recomp::GameStatus::Running, false, 2, false},
        {"ready", recomp::GameStatus::Running, true, 1, true},
        {"ready again", recomp::GameStatus::Running, true, 0, true},
        {"nothing left", recomp::GameStatus::Running, true, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        set_game(step.status);
        links.visual_enhancements_ready = step.ready;
        testing::internal::CaptureStderr();
        pass();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dwg::app::diagnostic_visual_toggle_count, step.count_after);
        EXPECT_EQ(printed.find("DWG_CONTROLLER Select request source=diagnostic") != std::string::npos, step.pulses)
            << printed;
    }
}

} // namespace main_loop_gpu_test

// The texture launcher's views in a UI state on SDL's dummy video driver with the build's assets:
// the launcher menu it builds, the Graphics page's section in the settings modal, the prompts and
// the progress dialog, driven by real clicks and by the per-frame driver (which runs the launcher's
// update), with the launcher's doubles for the pause, the renderer and the pack operations.

#include "launcher_doubles.hpp"
#include "prompt_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game_profile/game_profile.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "recomp/game.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "texture_launcher/program_services.hpp"
#include "vorezadi/config_registry.hpp"
#include "vorezadi/game_options_menu.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/modal.hpp"
#include "vorezadi/settings_links.hpp"

namespace {

using namespace launcher_test;
using prompt_test::PromptWorld;
using Action = tex::Launcher::Action;

// What a view shows: its title or text, and whether it takes presses.
struct Shown {
    std::string text;
    bool enabled;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << '"' << shown.text << '"' << (shown.enabled ? " enabled" : " disabled");
}

std::string markup(const vorezadi::Element* element) {
    vorezadi::UiStateLock lock;
    return element->get_base()->inner_markup();
}

class TextureLauncherViews : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        recomp::register_config_path(config.path());
        settings_links.lend();
        // The launcher exists before the UI builds its menu, as at start-up.
        game.rom_size = 64 * 1024;
        std::ofstream(app.path() / "game.z64").close();
        fs::resize_file(app.path() / "game.z64", game.rom_size);
        launcher.emplace(app.path(), game, services, pack.operations());

        vorezadi::config::GraphicsRenderer renderer;
        renderer.is_steam_deck = [] { return false; };
        registry.graphics_tab().set_renderer(std::move(renderer));
        registry.create_graphics_tab(
            "Graphics", [this](vorezadi::ContextId context, vorezadi::Element* parent) {
                launcher->init_graphics(context, parent);
            },
            {});
        registry.create_general_tab({}, "General");
        registry.create_config_tab("Sound", "sound", false, {}, {})
            .add_percent_number_option("main_volume", "Main Volume", "How loud.", 100);
        registry.finalize();

        recomp::GameEntry entry;
        entry.display_name = "Texture views game";
        entry.game_id = u8"texture-views-game";
        vorezadi::set_supported_games({entry});
        {
            vorezadi::UiStateLock lock;
            vorezadi::init_launcher_menu();
        }
        registry.init_modal();
        PromptWorld::frame();
    }
    void TearDown() override {
        vorezadi::UiStateLock lock;
        vorezadi::get_ui_state()->mouse_active = false;
    }
    ~TextureLauncherViews() override {
        vorezadi::set_supported_games({});
        vorezadi::config::RegistryLinks::lend_nulls();
        recomp::register_config_path({});
    }

    // Frames until `done`, bounded.
    template <typename Done>
    void frames_until(Done&& done, const std::string& what) {
        dwg::test::wait_until([&] {
            PromptWorld::frame();
            return done();
        }, what);
    }

    static vorezadi::GameOptionsMenu* menu() { return vorezadi::get_launcher_menu()->get_game_options_menu(); }
    static std::vector<Shown> entries() {
        std::vector<Shown> shown;
        vorezadi::UiStateLock lock;
        for (const vorezadi::GameOption* option : menu()->get_options()) {
            shown.push_back({markup(option->get_label()), option->is_enabled()});
        }
        return shown;
    }
    static vorezadi::GameOption* texture_entry() { return menu()->get_options().at(4); }
    // The status line: the menu's label that is no entry.
    static std::string launcher_status() {
        vorezadi::UiStateLock lock;
        for (const vorezadi::Element* child : menu()->get_children()) {
            if (dynamic_cast<const vorezadi::Label*>(child) != nullptr) {
                return markup(child);
            }
        }
        ADD_FAILURE() << "no status line in the launcher menu";
        return {};
    }
    // The entries while idle and while an operation runs: only Exit takes presses then.
    static std::vector<Shown> menu_with(const std::string& texture_title, bool idle) {
        return {{"Load ROM", idle}, {"Controls", idle}, {"Settings", idle}, {"Mods", idle},
                {texture_title, idle},  {"Exit", true}};
    }

    // The Graphics page's section, when the page is shown: the button and the status line.
    std::optional<std::pair<Shown, std::string>> graphics_section() const {
        vorezadi::UiStateLock lock;
        const vorezadi::Button* button = find_button(registry.get_config_modal()->body);
        if (button == nullptr) {
            return std::nullopt;
        }
        const std::vector<vorezadi::Element*>& siblings = button->get_parent()->get_children();
        const auto at = std::find(siblings.begin(), siblings.end(), button);
        return std::pair{Shown{markup(button->get_label()), button->is_enabled()}, markup(*(at + 1))};
    }
    static const vorezadi::Button* find_button(const vorezadi::Element* element) {
        if (const auto* button = dynamic_cast<const vorezadi::Button*>(element);
            button != nullptr && markup(button->get_label()).find("enhanced textures") != std::string::npos) {
            return button;
        }
        for (const vorezadi::Element* child : element->get_children()) {
            if (const vorezadi::Button* found = find_button(child)) {
                return found;
            }
        }
        return nullptr;
    }
    void show_settings_tab(const char* id) {
        registry.set_tab(id);
        registry.open();
        PromptWorld::frame();
    }
    void close_settings() {
        registry.close();
        PromptWorld::frame();
    }

    // The progress dialog's parts: title, status, note, Cancel and Quit.
    vorezadi::Modal* dialog() const { return launcher->progress_dialog(); }
    bool dialog_shown() const { return dialog() != nullptr && vorezadi::is_context_shown(dialog()->context); }
    std::vector<vorezadi::Element*> dialog_parts() const {
        vorezadi::UiStateLock lock;
        return dialog()->body->get_children();
    }
    vorezadi::Button* cancel_button() const { return dynamic_cast<vorezadi::Button*>(dialog_parts().at(3)); }
    Shown cancel_shown() const { return {markup(cancel_button()->get_label()), cancel_button()->is_enabled()}; }
    // A menu action reaching the dialog, as the UI's input hands it on.
    void dialog_action(vorezadi::MenuAction action) {
        vorezadi::UiStateLock lock;
        dialog()->context.open();
        dialog()->handle_event({vorezadi::EventType::MenuAction, vorezadi::EventMenuAction{action}});
        dialog()->context.close();
    }

    // The shown prompt: header, body, both buttons' labels and styles, and which has the focus.
    struct PromptShown {
        std::string header, body, confirm, cancel;
        vorezadi::ButtonStyle confirm_style, cancel_style;
        bool cancel_focused;
        friend bool operator==(const PromptShown&, const PromptShown&) = default;
        friend std::ostream& operator<<(std::ostream& out, const PromptShown& shown) {
            return out << shown.header << " | " << shown.body << " | " << shown.confirm << " ("
                       << int(shown.confirm_style) << ") | " << shown.cancel << " (" << int(shown.cancel_style)
                       << (shown.cancel_focused ? ", focused)" : ")");
        }
    };
    static PromptShown prompt() {
        vorezadi::UiStateLock lock;
        return {PromptWorld::text("prompt-header"), PromptWorld::text("prompt-body"),
                PromptWorld::button_text("prompt-confirm"), PromptWorld::button_text("prompt-cancel"),
                PromptWorld::button("prompt-confirm")->get_button_style(),
                PromptWorld::button("prompt-cancel")->get_button_style(),
                vorezadi::get_prompt_context().get_autofocus_element() == PromptWorld::button("prompt-cancel")};
    }
    // A real click near the entry's start, as in the launcher's own tests (the menu is centred by a
    // translation, so the middle of its layout box is off the entry).
    static void choose_texture_entry() {
        {
            vorezadi::UiStateLock lock;
            uikit::Context& context = vorezadi::get_ui_state()->context();
            context.update();
            context.process_mouse_move(int(texture_entry()->get_absolute_left() + 20),
                                       int(texture_entry()->get_absolute_top() + 10), 0);
            context.process_mouse_button_down(uikit::mouse_button_left, 0);
            context.process_mouse_button_up(uikit::mouse_button_left, 0);
        }
        PromptWorld::frame();
        PromptWorld::frame();
    }

    dwg::profile::GameProfile game;
    dwg::test::TempFolder app{"texture-views-app"};
    dwg::test::TempFolder config{"texture-views-config"};
    FakeServices services;
    ScriptedPack pack;
    vorezadi::config::ConfigRegistry registry;
    vorezadi::config::RegistryLinks settings_links{registry};
    std::optional<tex::Launcher> launcher; // goes after the UI, as in the program
    PromptWorld world;
};

TEST_F(TextureLauncherViews, TheLauncherMenuHasEveryEntryPaddedAndTheStatusLine) {
    EXPECT_EQ(entries(), menu_with("Install enhanced textures", true));
    EXPECT_EQ(launcher_status(), original_text);
    EXPECT_EQ(menu()->get_layout(), vorezadi::GameOptionsMenuLayout::BottomCenter);
    EXPECT_EQ(menu()->get_title(), "Texture views game");
    vorezadi::UiStateLock lock;
    for (const vorezadi::GameOption* option : menu()->get_options()) {
        for (const uikit::PropertyId side : {uikit::PropertyId::padding_top, uikit::PropertyId::padding_right,
                                             uikit::PropertyId::padding_bottom, uikit::PropertyId::padding_left}) {
            const uikit::Property* padding = uikit::local_property(*option->get_base(), side);
            ASSERT_NE(padding, nullptr) << option->get_title();
            EXPECT_EQ(padding->unit, uikit::Unit::dp);
            EXPECT_EQ(padding->number, 8.0f);
        }
    }
}

TEST_F(TextureLauncherViews, WithoutAValidRomTheEntryAsksForOneAndNothingStarts) {
    services.rom_valid = false;
    choose_texture_entry();
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Select your ROM first");
    EXPECT_EQ(PromptWorld::text("prompt-body"), "Use Load ROM before installing enhanced textures.");
    // The info prompt's one button is its cancel button.
    EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "OK");
    EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), vorezadi::ButtonStyle::Danger);
    EXPECT_FALSE(PromptWorld::displayed("prompt-confirm"));
    PromptWorld::click("prompt-cancel");
    PromptWorld::frame();
    EXPECT_FALSE(launcher->is_busy());
    EXPECT_EQ(pack.prepares, 0);
    EXPECT_EQ(entries(), menu_with("Install enhanced textures", true));
}

// Install: the prompt, "Not now" changing nothing, then the operation's views per state: working,
// cancelled by the dialog's back key, and the idle views again.
TEST_F(TextureLauncherViews, AnInstallShowsItsStatesInEveryViewAndBackCancelsIt) {
    pack.prepare_script = Script::WaitForStop;
    pack.hold_after_stop = true; // the "cancelling" views stay until the checks below are made
    show_settings_tab("graphics");
    ASSERT_TRUE(graphics_section().has_value());
    EXPECT_EQ(*graphics_section(), (std::pair{Shown{"Install enhanced textures", true}, std::string(original_text)}));
    close_settings();

    choose_texture_entry();
    EXPECT_EQ(prompt(), (PromptShown{"Install enhanced textures?",
                                     "Prepare enhanced textures from your ROM. This needs about 2 GB of free space "
                                     "and can take several minutes. Gameplay will pause until installation finishes "
                                     "or you cancel. Existing verified textures are reused. Closing the game cancels "
                                     "unfinished work safely.",
                                     "Install", "Not now", vorezadi::ButtonStyle::Success,
                                     vorezadi::ButtonStyle::Danger, true}));
    PromptWorld::click("prompt-cancel");
    PromptWorld::frame();
    EXPECT_FALSE(launcher->is_busy());
    EXPECT_EQ(dialog(), nullptr);

    choose_texture_entry();
    PromptWorld::click("prompt-confirm");
    frames_until([&] { return pack.waiting.load(); }, "the worker");
    PromptWorld::frame();
    EXPECT_EQ(entries(), menu_with("Installing enhanced textures...", false));
    const std::string status = launcher->status();
    EXPECT_EQ(launcher_status(), status);
    ASSERT_TRUE(dialog_shown());
    EXPECT_EQ(markup(dialog_parts().at(0)), "Installing enhanced textures");
    EXPECT_EQ(markup(dialog_parts().at(1)), status);
    EXPECT_EQ(markup(dialog_parts().at(2)),
              "Gameplay stays paused until this operation finishes.<br/>Closing the game safely cancels unfinished "
              "installation."); // two lines
    EXPECT_EQ(cancel_shown(), (Shown{"Cancel installation", true}));
    EXPECT_EQ(dialog()->context.get_autofocus_element(), cancel_button());
    // The Graphics page, built during the install, shows it too, and follows it while shown.
    show_settings_tab("graphics");
    EXPECT_EQ(*graphics_section(), (std::pair{Shown{"Installing enhanced textures...", false}, status}));

    dialog_action(vorezadi::MenuAction::Back);
    PromptWorld::frame();
    EXPECT_EQ(launcher->status(), cancelling_text);
    EXPECT_EQ(cancel_shown(), (Shown{"Cancel installation", false}));
    EXPECT_TRUE(dialog_shown()); // back ran no other action
    EXPECT_EQ(*graphics_section(), (std::pair{Shown{"Installing enhanced textures...", false}, std::string(cancelling_text)}));
    pack.release_stopped();
    frames_until([&] { return !launcher->is_busy(); }, "the cancelled install's end");
    PromptWorld::frame();
    EXPECT_FALSE(dialog_shown());
    EXPECT_EQ(*graphics_section(), (std::pair{Shown{"Install enhanced textures", true}, std::string(cancelled_text)}));
    close_settings();
    EXPECT_EQ(entries(), menu_with("Install enhanced textures", true));
    EXPECT_EQ(launcher_status(), cancelled_text);
}

// The toggle key cancels like back; during the hand-off to the renderer Cancel is disabled and both
// keys do nothing. The dialog is reused by the next operation.
TEST_F(TextureLauncherViews, TheToggleKeyCancelsAndTheHandOffCannotBeCancelled) {
    pack.prepare_script = Script::WaitForStop;
    launcher->request(Action::Install);
    frames_until([&] { return pack.waiting.load(); }, "the worker");
    dialog_action(vorezadi::MenuAction::Toggle);
    frames_until([&] { return !launcher->is_busy(); }, "the cancelled install's end");
    EXPECT_EQ(launcher->status(), cancelled_text);
    vorezadi::Modal* first = dialog();

    pack.prepare_script = Script::Succeed;
    pack.installed_path = app.path() / "pack.rtz";
    launcher->request(Action::Install);
    frames_until([&] { return launcher->has_renderer_change(); }, "the publication");
    PromptWorld::frame();
    EXPECT_EQ(dialog(), first);
    EXPECT_EQ(cancel_shown(), (Shown{"Cancel installation", false}));
    EXPECT_EQ(entries(), menu_with("Installing enhanced textures...", false));
    dialog_action(vorezadi::MenuAction::Back);
    dialog_action(vorezadi::MenuAction::Toggle);
    EXPECT_TRUE(dialog_shown());
    EXPECT_EQ(launcher->status(), publishing_text);
    services.answer_renderer(true);
    PromptWorld::frame();
    PromptWorld::frame();
    EXPECT_FALSE(dialog_shown());
    EXPECT_EQ(entries(), menu_with("Remove enhanced textures", true));
    EXPECT_EQ(launcher_status(), installed_text);
}

// With a pack installed: the removal prompt, "Keep textures" changing nothing, then a removal whose
// Cancel and keys do nothing.
TEST_F(TextureLauncherViews, ARemovalIsAskedForAndCannotBeCancelled) {
    pack.installed_path = app.path() / "pack.rtz";
    launcher->request(Action::Install);
    frames_until([&] { return launcher->has_renderer_change(); }, "the publication");
    services.answer_renderer(true);
    frames_until([&] { return !launcher->is_busy(); }, "the install's end");
    PromptWorld::frame();
    EXPECT_EQ(entries(), menu_with("Remove enhanced textures", true));

    choose_texture_entry();
    EXPECT_EQ(prompt(), (PromptShown{"Remove enhanced textures?",
                                     "This removes the generated enhanced texture pack. Your ROM, saves, settings "
                                     "and mods are kept. You can install the pack again later.",
                                     "Remove", "Keep textures", vorezadi::ButtonStyle::Danger,
                                     vorezadi::ButtonStyle::Secondary, true}));
    PromptWorld::click("prompt-cancel");
    PromptWorld::frame();
    EXPECT_FALSE(launcher->is_busy());

    choose_texture_entry();
    PromptWorld::click("prompt-confirm");
    PromptWorld::frame();
    PromptWorld::frame();
    ASSERT_TRUE(launcher->is_busy());
    EXPECT_EQ(entries(), menu_with("Removing enhanced textures...", false));
    EXPECT_EQ(markup(dialog_parts().at(0)), "Removing enhanced textures");
    EXPECT_EQ(markup(dialog_parts().at(1)), releasing_text);
    EXPECT_EQ(cancel_shown(), (Shown{"Cancel installation", false}));
    dialog_action(vorezadi::MenuAction::Back);
    dialog_action(vorezadi::MenuAction::Toggle);
    PromptWorld::click(cancel_button());
    EXPECT_EQ(launcher->status(), releasing_text);

    pack.installed_path.clear();
    services.answer_renderer(true);
    frames_until([&] { return !launcher->is_busy(); }, "the removal's end");
    PromptWorld::frame();
    EXPECT_EQ(entries(), menu_with("Install enhanced textures", true));
    EXPECT_EQ(launcher_status(), "Enhanced textures removed. Original textures are ready to play.");
}

// The Graphics page goes whenever another tab is shown, while an install started from the launcher
// keeps refreshing the views: the launcher must not touch the page's old button and label (under
// AddressSanitizer a use after free ends the test). Shown again, the page shows the current state.
TEST_F(TextureLauncherViews, TheGraphicsPageMayGoWhileTheViewsRefresh) {
    pack.prepare_script = Script::WaitForStop;
    pack.reports = {{0, 10, 100}, {1, 64, 0}};
    show_settings_tab("graphics");
    ASSERT_TRUE(graphics_section().has_value());
    show_settings_tab("sound");
    EXPECT_FALSE(graphics_section().has_value());

    launcher->request(Action::Install);
    frames_until([&] { return pack.waiting.load() && launcher->status() == "Prepared 64 textures..."; },
                 "the worker's report");
    PromptWorld::frame();
    EXPECT_EQ(launcher_status(), "Prepared 64 textures...");
    show_settings_tab("graphics");
    EXPECT_EQ(*graphics_section(),
              (std::pair{Shown{"Installing enhanced textures...", false}, std::string("Prepared 64 textures...")}));

    show_settings_tab("sound");
    launcher->cancel();
    frames_until([&] { return !launcher->is_busy(); }, "the cancelled install's end");
    PromptWorld::frame();
    show_settings_tab("graphics");
    EXPECT_EQ(*graphics_section(), (std::pair{Shown{"Install enhanced textures", true}, std::string(cancelled_text)}));
}

// The program's failure prompt: "Enhanced textures", the message and "OK" in the danger style.
TEST_F(TextureLauncherViews, TheProgramsFailurePromptShowsTheMessage) {
    tex::ProgramLauncherServices program;
    program.open_failure_prompt("Enhanced textures", "The pack could not be written", "OK");
    PromptWorld::frame();
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Enhanced textures");
    EXPECT_EQ(PromptWorld::text("prompt-body"), "The pack could not be written");
    EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "OK");
    EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), vorezadi::ButtonStyle::Danger);
    EXPECT_FALSE(PromptWorld::displayed("prompt-confirm"));
}

// Without a supported game the launcher's builder refuses as the default one does.
TEST_F(TextureLauncherViews, WithoutASupportedGameTheMenuIsRefused) {
    vorezadi::set_supported_games({});
    vorezadi::UiStateLock lock;
    try {
        vorezadi::init_launcher_menu();
        ADD_FAILURE() << "built a launcher without a game";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "The launcher has no supported game to offer");
    }
    EXPECT_FALSE(vorezadi::has_open_context());
}

} // namespace

// The launcher and its game options menu, built by the real init hook (on the recording rhi driver)
// over the build's assets and shown by the per-frame driver, with the test cartridge as the
// supported game. Keys and the pointer go to the engine context as the UI's event phase hands them
// on; the ROM dialog is the dialog kit's zenity stand-in and messages go to the message-box sink.

#include "mods_ui_stand_in.hpp"
#include "mod_installer_world.hpp"
#include "recording_links.hpp"
#include "ui_assets_tree.hpp"

#include <vorezadi/config_registry.hpp>
#include <vorezadi/dropped_files.hpp>
#include <vorezadi/game_options_menu.hpp>
#include <vorezadi/mod_installation.hpp>
#include <vorezadi/mod_menu.hpp>
#include <vorezadi/settings_links.hpp>
#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/message_box.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/pseudo_border.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_clock.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <filedialog/filedialog.hpp>
#include <recomp/config_path.hpp>
#include <recomp/game.hpp>
#include <recomp/game_status.hpp>
#include <recomp/mods.hpp>
#include <recomp/mods/mod_system.hpp>
#include <recomp/rom.hpp>
#include <recomp/version.hpp>

#include <uikit/style.hpp>
#include <uikit/uikit.hpp>

#include "cart_profile.hpp"
#include "rom_fixtures.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/scoped_environment.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace launcher_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vorezadi::GameOption;
using vorezadi::GameOptionsMenu;
using vorezadi::GameOptionsMenuLayout;
using vorezadi::LauncherMenu;
using recomp::RomCheck;

const std::u8string cart_id = dwg::test_cartridge::kCartGameId;
const fs::path cart_image = fs::path(DWG_TEST_CART_DIR) / "cart.z64";

std::vector<std::string> messages;
void record_message(const char* /*title*/, const char* text) { messages.emplace_back(text); }

int64_t now_ns = 0;
std::chrono::nanoseconds test_clock() { return std::chrono::nanoseconds(now_ns); }

class Launcher : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // Starting a game records its mode with the mod system, as the program's does.
        recomp::mods::install_mod_system(recomp::mods::make_mod_system());
        dwg::test_cartridge::register_cart_game();
    }
    static void TearDownTestSuite() {
        recomp::mods::uninstall_mod_system_for_testing(); // the process's other tests install their own
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_TRUE(filedialog::init());
        vorezadi::window = window;
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi_test::register_fonts();
        vorezadi::set_message_box_sink(&record_message);
        messages.clear();
        recomp::register_config_path(config.path());
        recomp::check_all_stored_roms();
        recomp::get_project_version() = {1, 2, 3, ""};
        vorezadi::set_supported_games({*recomp::find_game_entry(cart_id)});
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::deinit_hook();
        vorezadi::register_launcher_init_callback({});
        vorezadi::register_launcher_update_callback({});
        vorezadi::set_supported_games({});
        vorezadi::set_message_box_sink(nullptr);
        vorezadi::clock::set_source(nullptr);
        recomp::game_status = static_cast<int32_t>(recomp::GameStatus::None);
        filedialog::quit();
    }

    // The cartridge's image stored and checked, as a previous run would have left it.
    void store_cartridge() {
        ASSERT_EQ(recomp::select_rom(cart_image, cart_id), RomCheck::accepted);
        recomp::check_all_stored_roms();
        ASSERT_TRUE(recomp::is_rom_valid(cart_id));
    }
    void start_ui() {
        testing::internal::CaptureStderr();
        vorezadi::init_hook(&render_interface, device.get());
        testing::internal::GetCapturedStderr();
        ASSERT_NE(vorezadi::get_launcher_menu(), nullptr);
    }
    // One UI frame at 1920 x 1080 (one dp per pixel).
    void frame() { vorezadi::prepare_hook(1920, 1080); }

    static uikit::Context& engine() { return vorezadi::get_ui_state()->context(); }
    static void press(uikit::KeyIdentifier key) {
        engine().process_key_down(key, 0);
        engine().process_key_up(key, 0);
    }
    static void click(const vorezadi::Element* element) {
        move_to(element);
        engine().process_mouse_button_down(0, 0);
        engine().process_mouse_button_up(0, 0);
    }
    static void move_to(const vorezadi::Element* element) {
        engine().process_mouse_move(static_cast<int>(element->get_absolute_left() + 20),
                                    static_cast<int>(element->get_absolute_top() + 10), 0);
    }
    static bool focused(const vorezadi::Element* element) { return engine().focus_element() == element->get_base(); }

    static GameOptionsMenu* options_menu() { return vorezadi::get_launcher_menu()->get_game_options_menu(); }
    static std::vector<std::string> titles() {
        std::vector<std::string> got;
        for (const GameOption* option : options_menu()->get_options()) {
            got.push_back(option->get_label()->get_base()->inner_markup());
        }
        return got;
    }
    static GameOption* option(size_t index) { return options_menu()->get_options().at(index); }
    static vorezadi::Color colour(const vorezadi::Element* element, uikit::PropertyId id) {
        const uikit::Property* p = uikit::local_property(*element->get_base(), id);
        if (p == nullptr) {
            ADD_FAILURE() << "no colour on the element";
            return {};
        }
        return p->colour;
    }
    static float opacity(const vorezadi::Element* element) {
        const uikit::Property* p = uikit::local_property(*element->get_base(), uikit::PropertyId::opacity);
        return p != nullptr ? p->number : 1.0f;
    }

    // The zenity stand-in answers the next file dialog with this file (nothing: a cancel).
    void dialog_answers(const fs::path& chosen) {
        if (!fs::exists(dialog.path() / "zenity")) {
            fs::create_symlink(DWG_ZENITY_STANDIN, dialog.path() / "zenity");
        }
        std::ofstream(dialog.path() / "output") << (chosen.empty() ? "" : chosen.string() + "\n");
        std::ofstream(dialog.path() / "status") << (chosen.empty() ? 1 : 0);
        fs::remove(dialog.path() / "arguments");
    }
    bool dialog_shown() const { return fs::exists(dialog.path() / "arguments"); }

    static inline SDL_Window* window = nullptr;
    rhi::RecordingInterface render_interface;
    std::unique_ptr<rhi::RenderDevice> device = render_interface.createDevice("");
    vorezadi_test::AssetsTree tree;
    vorezadi_test::RecordingLinks links;
    dwg::test::TempFolder config{"launcher-config"};
    dwg::test::TempFolder files{"launcher-roms"};
    dwg::test::TempFolder dialog{"launcher-dialog"};
    dwg::test::ScopedEnvironment no_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dialog.path() / "no-bus").string()};
    dwg::test::ScopedEnvironment path{"PATH", dialog.path().string() + ":" + std::getenv("PATH")};
};

TEST_F(Launcher, WithTheCartridgeStoredStartGameHasFocusAndReturnStartsIt) {
    store_cartridge();
    start_ui();
    const vorezadi::ContextId launcher = vorezadi::get_launcher_context_id();
    EXPECT_FALSE(vorezadi::is_context_shown(launcher));
    EXPECT_EQ(options_menu()->get_layout(), GameOptionsMenuLayout::BottomCenter);
    EXPECT_EQ(options_menu()->get_title(), "Test cartridge");

    frame();
    EXPECT_TRUE(vorezadi::is_context_shown(launcher));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Start Game", "Controls", "Settings", "Mods", "Exit"}));
    EXPECT_EQ(options_menu()->get_primary_option(), option(0));
    EXPECT_TRUE(focused(option(0)));
    EXPECT_EQ(vorezadi::get_launcher_menu()->get_version_label()->get_base()->inner_markup(), "v1.2.3");

    dialog_answers({});
    links.calls.clear();
    press(uikit::key_return);
    EXPECT_FALSE(dialog_shown());
    EXPECT_FALSE(vorezadi::is_any_context_shown());
    EXPECT_EQ(recomp::game_status.load(), static_cast<int32_t>(recomp::GameStatus::StartRequested));
    EXPECT_TRUE(recomp::current_game_id() == cart_id);
    EXPECT_EQ(recomp::mods::get_latest_game_mode_id(), "");
    EXPECT_EQ(links.calls, std::vector<std::string>{"update_game_mod_id "});
    // With a game started, nothing brings the launcher back.
    frame();
    EXPECT_FALSE(vorezadi::is_context_shown(launcher));
}

TEST_F(Launcher, AnInitCallbackReplacesTheEntriesAndAnEmptyOneRestoresThem) {
    int calls = 0;
    vorezadi::register_launcher_init_callback([&](LauncherMenu* menu) {
        ++calls;
        EXPECT_EQ(menu, vorezadi::get_launcher_menu());
        EXPECT_EQ(vorezadi::get_current_context(), vorezadi::get_launcher_context_id());
        GameOptionsMenu* options =
            menu->init_game_options_menu(u8"other", "other-mods", "Other", {}, GameOptionsMenuLayout::BottomLeft);
        options->add_option("Only", [] {});
    });
    start_ui();
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(titles(), std::vector<std::string>{"Only"});
    // The launcher's call, then the settings modal's (the frame's own questions follow).
    ASSERT_GE(links.calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(links.calls.begin(), links.calls.begin() + 2),
              (std::vector<std::string>{"update_game_mod_id other-mods", "config::init_modal"}));
    vorezadi::deinit_hook();

    vorezadi::register_launcher_init_callback({});
    start_ui();
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Load ROM", "Controls", "Settings", "Mods", "Exit"}));
}

TEST_F(Launcher, TheUpdateCallbackRunsInEachFrameThatShowsTheLauncher) {
    std::vector<LauncherMenu*> updates;
    vorezadi::register_launcher_update_callback([&](LauncherMenu* menu) {
        EXPECT_EQ(vorezadi::get_current_context(), vorezadi::get_launcher_context_id());
        updates.push_back(menu);
    });
    start_ui();
    EXPECT_TRUE(updates.empty());
    frame();
    frame();
    EXPECT_EQ(updates, (std::vector<LauncherMenu*>{vorezadi::get_launcher_menu(), vorezadi::get_launcher_menu()}));
    EXPECT_FALSE(vorezadi::has_open_context());
    vorezadi::hide_all_contexts();
    recomp::game_status = static_cast<int32_t>(recomp::GameStatus::Running);
    frame();
    EXPECT_EQ(updates.size(), 2u);
}

TEST_F(Launcher, TheVersionKeepsItsSuffixTitleAndBackgroundChangesAreIdempotent) {
    recomp::get_project_version() = {1, 2, 3, "-rc.1"};
    start_ui();
    LauncherMenu* menu = vorezadi::get_launcher_menu();
    const vorezadi::ContextId launcher = vorezadi::get_launcher_context_id();
    frame();
    EXPECT_EQ(menu->get_version_label()->get_base()->inner_markup(), "v1.2.3-rc.1");
    EXPECT_EQ(menu->get_type_name(), "LauncherMenu");

    launcher.open();
    ASSERT_NE(menu->get_title_container(), nullptr);
    const size_t children = menu->get_children().size();
    menu->remove_default_title();
    EXPECT_EQ(menu->get_title_container(), nullptr);
    EXPECT_EQ(menu->get_children().size(), children - 1);
    menu->remove_default_title();
    EXPECT_EQ(menu->get_children().size(), children - 1);

    vorezadi::Svg* first = menu->set_launcher_background_svg("icons/Trash.svg");
    vorezadi::Svg* second = menu->set_launcher_background_svg("icons/Trash.svg");
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(menu->get_background_svg(), second);
    EXPECT_EQ(menu->get_background_container()->get_children(), std::vector<vorezadi::Element*>{second});
    EXPECT_EQ(menu->get_background_container()->get_base()->child_count(), 1);
    (void)first;
    launcher.close();
}

TEST_F(Launcher, ACancelledDialogChangesNothingAndTheCartridgeImageTurnsLoadIntoStart) {
    start_ui();
    frame();
    ASSERT_EQ(titles().at(0), "Load ROM");
    dialog_answers({});
    press(uikit::key_return);
    EXPECT_TRUE(dialog_shown());
    EXPECT_TRUE(messages.empty());
    frame();
    EXPECT_EQ(titles().at(0), "Load ROM");
    EXPECT_FALSE(options_menu()->get_rom_valid());
    EXPECT_FALSE(fs::exists(config.path() / "dwg-test-cartridge.z64"));

    dialog_answers(cart_image);
    press(uikit::key_return);
    EXPECT_TRUE(messages.empty());
    frame();
    EXPECT_EQ(titles().at(0), "Start Game");
    EXPECT_TRUE(fs::exists(config.path() / "dwg-test-cartridge.z64"));
    // Choosing does not start the game; the next press does, without a dialog.
    EXPECT_FALSE(dazaredovir::is_game_started());
    dialog_answers({});
    press(uikit::key_return);
    EXPECT_FALSE(dialog_shown());
    EXPECT_TRUE(recomp::current_game_id() == cart_id);
    EXPECT_TRUE(dazaredovir::is_game_started());
}

// A file that select_rom refuses for each reason it has a message for, made from the cartridge's
// image or synthetic images, in `folder`.
fs::path refused_file(RomCheck check, const fs::path& folder) {
    const fs::path file = folder / ("refused-" + std::to_string(static_cast<int>(check)) + ".z64");
    std::vector<uint8_t> cart = rom_fixtures::read_bytes(cart_image);
    switch (check) {
    case RomCheck::unreadable: return folder / "missing.z64";
    case RomCheck::not_a_rom: rom_fixtures::write_bytes(file, std::vector<uint8_t>(cart.size(), 0)); break;
    case RomCheck::wrong_size: cart.resize(cart.size() / 2); rom_fixtures::write_bytes(file, cart); break;
    case RomCheck::byte_order_refused: rom_fixtures::make_little_endian(cart_image, file); break;
    case RomCheck::other_game:
        rom_fixtures::write_bytes(file, rom_fixtures::make_image(cart.size(), "ANOTHER GAME", 7));
        break;
    case RomCheck::other_revision: cart[0x1010] ^= 1; rom_fixtures::write_bytes(file, cart); break;
    default: ADD_FAILURE() << "no file for " << static_cast<int>(check);
    }
    return file;
}

TEST_F(Launcher, RefusedFilesShowTheirMessageAndKeepLoadRom) {
    start_ui();
    frame();
    const struct {
        RomCheck check;
        std::string message;
    } cases[] = {
        {RomCheck::unreadable, "Failed to open ROM file."},
        {RomCheck::not_a_rom, "This is not a valid ROM file."},
        {RomCheck::wrong_size, "This ROM has the wrong size. It may be truncated or modified."},
        {RomCheck::byte_order_refused, "This ROM has an unsupported byte order. Use a big-endian .z64 image."},
        {RomCheck::other_game, "This ROM is not the correct game."},
        {RomCheck::other_revision, "This ROM is the correct game, but it is the wrong version or has been "
                                   "modified.\nThis project requires the exact supported N64 release."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.check));
        const fs::path file = refused_file(c.check, files.path());
        ASSERT_EQ(recomp::select_rom(file, cart_id), c.check);
        messages.clear();
        dialog_answers(file);
        press(uikit::key_return);
        EXPECT_TRUE(dialog_shown());
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        frame();
        EXPECT_EQ(titles().at(0), "Load ROM");
        EXPECT_FALSE(options_menu()->get_rom_valid());
        EXPECT_FALSE(fs::exists(config.path() / "dwg-test-cartridge.z64"));
        EXPECT_FALSE(dazaredovir::is_game_started());
        fs::remove(file);
    }
}

TEST_F(Launcher, AnUnregisteredGameAndAnUnwritableStoreAreReported) {
    vorezadi::register_launcher_init_callback([](LauncherMenu* menu) {
        menu->init_game_options_menu(u8"not-registered", "", "Nobody", {}, GameOptionsMenuLayout::BottomCenter)
            ->add_start_game_or_load_rom_option("Load ROM", "Start Game");
    });
    start_ui();
    frame();
    dialog_answers(cart_image);
    press(uikit::key_return);
    EXPECT_EQ(messages, std::vector<std::string>{"An unknown error has occurred."});
    frame();
    EXPECT_EQ(titles(), std::vector<std::string>{"Load ROM"});
    vorezadi::deinit_hook();

    // A folder where the stored copy would go: the copy cannot be written, and the user is told.
    vorezadi::register_launcher_init_callback({});
    fs::create_directory(config.path() / "dwg-test-cartridge.z64");
    start_ui();
    frame();
    messages.clear();
    dialog_answers(cart_image);
    press(uikit::key_return);
    EXPECT_EQ(messages, std::vector<std::string>{
                            "The ROM could not be saved. Check that the game data folder is writable, then try again."});
    frame();
    EXPECT_EQ(titles().at(0), "Load ROM");
    EXPECT_TRUE(fs::is_directory(config.path() / "dwg-test-cartridge.z64"));
}

TEST_F(Launcher, ARefusedFileLeavesTheStoredImageAsItWas) {
    store_cartridge();
    start_ui();
    const std::vector<uint8_t> stored = rom_fixtures::read_bytes(config.path() / "dwg-test-cartridge.z64");
    const fs::path refused = refused_file(RomCheck::other_revision, files.path());
    dialog_answers(refused);
    bool completed = true;
    options_menu()->select_rom([&](bool stored_now) { completed = stored_now; });
    EXPECT_FALSE(completed);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(rom_fixtures::read_bytes(config.path() / "dwg-test-cartridge.z64"), stored);
}

TEST(RomCheckMessage, ResultsWithoutAMessage) {
    EXPECT_EQ(vorezadi::rom_check_message(RomCheck::accepted), std::nullopt);
    EXPECT_EQ(vorezadi::rom_check_message(RomCheck::unsupported_game), "This game isn't supported yet.");
    EXPECT_EQ(vorezadi::rom_check_message(static_cast<RomCheck>(10)), std::nullopt);
    EXPECT_EQ(vorezadi::rom_check_message(static_cast<RomCheck>(-1)), std::nullopt);
}

TEST_F(Launcher, EachLayoutPlacesTheColumnAndJustifiesTheText) {
    // Options container: 24 dp in from each side of 1920 x 1080, so 1872 x 1032 at (24, 24); the
    // column is half as wide. Layout boxes, before transforms: the centred column's box starts at
    // the container's middle and is drawn half its width to the left.
    const struct {
        GameOptionsMenuLayout layout;
        float left;
        float bottom;
    } cases[] = {
        {GameOptionsMenuLayout::BottomLeft, 48, 1032},
        {GameOptionsMenuLayout::BottomCenter, 960, 1056 - 258},
        {GameOptionsMenuLayout::BottomRight, 1872 - 936, 1032},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.layout));
        vorezadi::register_launcher_init_callback([&](LauncherMenu* menu) {
            GameOptionsMenu* options = menu->init_game_options_menu(cart_id, "", "Cart", {}, c.layout);
            options->add_option("One", [] {});
            options->add_option("Second entry", [] {});
        });
        start_ui();
        frame();
        frame();
        GameOptionsMenu* menu = options_menu();
        EXPECT_NEAR(menu->get_absolute_left(), c.left, 0.5);
        EXPECT_NEAR(menu->get_client_width(), 936, 0.5);
        EXPECT_NEAR(menu->get_absolute_top() + menu->get_client_height(), c.bottom, 0.5);
        const uikit::Property* transform = uikit::local_property(*menu->get_base(), uikit::PropertyId::transform);
        if (c.layout == GameOptionsMenuLayout::BottomCenter) {
            ASSERT_NE(transform, nullptr);
            ASSERT_EQ(transform->transform.size(), 1u);
            EXPECT_EQ(transform->transform[0].kind, uikit::TransformPrimitive::Kind::translate);
            EXPECT_EQ(transform->transform[0].x, -50.0f);
            EXPECT_EQ(transform->transform[0].x_unit, uikit::Unit::percent);
            EXPECT_EQ(transform->transform[0].y, 0.0f);
        } else {
            EXPECT_EQ(transform, nullptr);
        }
        for (const GameOption* entry : menu->get_options()) {
            const vorezadi::Label* label = entry->get_label();
            const float entry_left = entry->get_absolute_left();
            const float label_left = label->get_absolute_left();
            const float label_width = label->get_client_width();
            EXPECT_NEAR(entry->get_client_width(), 936, 0.5);
            switch (c.layout) {
            case GameOptionsMenuLayout::BottomLeft: EXPECT_NEAR(label_left, entry_left + 16, 0.5); break;
            case GameOptionsMenuLayout::BottomCenter:
                EXPECT_NEAR(label_left + label_width / 2, entry_left + 468, 0.5);
                break;
            case GameOptionsMenuLayout::BottomRight:
                EXPECT_NEAR(label_left + label_width, entry_left + 936 - 16, 0.5);
                break;
            }
        }
        vorezadi::deinit_hook();
    }
}

TEST_F(Launcher, UpAndDownStepThroughTheEntriesAndWrap) {
    start_ui();
    frame();
    ASSERT_TRUE(focused(option(0)));
    press(uikit::key_up);
    EXPECT_TRUE(focused(option(4)));
    press(uikit::key_down);
    EXPECT_TRUE(focused(option(0)));
    for (size_t i = 1; i < 5; ++i) {
        press(uikit::key_down);
        EXPECT_TRUE(focused(option(i))) << i;
    }
    press(uikit::key_down);
    EXPECT_TRUE(focused(option(0)));
}

TEST_F(Launcher, ADisabledEntryIsDimTakesNoFocusOrHoverAndIgnoresPresses) {
    start_ui();
    frame();
    frame();
    GameOption* controls = option(1);
    const vorezadi::ContextId launcher = vorezadi::get_launcher_context_id();
    launcher.open();
    controls->set_enabled(false);
    launcher.close();
    EXPECT_FLOAT_EQ(opacity(controls), 0.5f);
    // Navigation passes over it, and a click neither presses nor focuses it.
    press(uikit::key_down);
    EXPECT_TRUE(focused(option(2)));
    links.calls.clear();
    click(controls);
    EXPECT_FALSE(focused(controls));
    EXPECT_FALSE(controls->is_style_enabled(vorezadi::hover_state));
    EXPECT_EQ(colour(controls, uikit::PropertyId::background_color),
              vorezadi::theme::get_theme_color(vorezadi::theme::color::Transparent));
    EXPECT_TRUE(links.calls.empty()) << testing::PrintToString(links.calls);

    launcher.open();
    controls->set_enabled(true);
    launcher.close();
    EXPECT_FLOAT_EQ(opacity(controls), 1.0f);
    ASSERT_TRUE(option(0)->focus());
    press(uikit::key_down);
    EXPECT_TRUE(focused(controls));
    engine().process_mouse_leave();
    move_to(controls);
    EXPECT_TRUE(controls->is_style_enabled(vorezadi::hover_state));
    EXPECT_EQ(colour(controls, uikit::PropertyId::background_color),
              vorezadi::theme::get_theme_color(vorezadi::theme::color::Elevated));
    click(controls);
    EXPECT_EQ(links.calls, (std::vector<std::string>{"update_game_mod_id ", "config::set_tab controls",
                                                          "config::open"}));
}

TEST_F(Launcher, TheFocusedEntryPulsesOnTheUiClockUntilItLosesFocus) {
    vorezadi::clock::set_source(&test_clock);
    // 9.75 s: thirteen whole periods, so each instant below starts a period or halves one.
    const auto start = std::chrono::nanoseconds(9750ms);
    now_ns = start.count();
    start_ui();
    frame();
    GameOption* entry = option(0);
    ASSERT_TRUE(focused(entry));
    const struct {
        std::chrono::milliseconds at;
        vorezadi::theme::color expected;
    } instants[] = {{0ms, vorezadi::theme::color::SecondaryL},
                    {375ms, vorezadi::theme::color::Secondary},
                    {750ms, vorezadi::theme::color::SecondaryL}};
    for (const auto& i : instants) {
        SCOPED_TRACE(i.at.count());
        now_ns = (start + i.at).count();
        frame();
        EXPECT_EQ(colour(entry, uikit::PropertyId::color), vorezadi::theme::get_theme_color(i.expected));
    }
    press(uikit::key_down);
    frame();
    const vorezadi::Color dim = vorezadi::theme::get_theme_color(vorezadi::theme::color::TextDim);
    EXPECT_EQ(colour(entry, uikit::PropertyId::color), dim);
    now_ns = (start + 375ms).count();
    frame();
    EXPECT_EQ(colour(entry, uikit::PropertyId::color), dim);
}

TEST_F(Launcher, SettingsEntriesOpenTheModalOnTheirTab) {
    start_ui();
    frame();
    const struct {
        size_t index;
        std::string tab;
    } cases[] = {{1, "controls"}, {2, "general"}, {3, "mods"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        frame();
        ASSERT_TRUE(vorezadi::is_context_shown(vorezadi::get_launcher_context_id()));
        links.calls.clear();
        option(c.index)->focus();
        press(uikit::key_return);
        EXPECT_EQ(links.calls,
                  (std::vector<std::string>{"update_game_mod_id ", "config::set_tab " + c.tab, "config::open"}));
        EXPECT_FALSE(vorezadi::is_any_context_shown());
    }
}

TEST_F(Launcher, ExitQuitsAndAnEntryWithoutACallbackIgnoresThePress) {
    start_ui();
    frame();
    const dwg::test::ChildResult child = dwg::test::run_in_child([] {
        option(4)->focus();
        press(uikit::key_return);
        // _exit: static destructors in a forked child of a threaded program may hang.
        std::fflush(nullptr);
        _exit(recomp::exited.load() ? 0 : 1);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_FALSE(recomp::exited.load());

    const vorezadi::ContextId launcher = vorezadi::get_launcher_context_id();
    launcher.open();
    GameOption* empty = options_menu()->add_option("Nothing", {});
    launcher.close();
    frame();
    empty->focus();
    testing::internal::CaptureStderr();
    press(uikit::key_return);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(vorezadi::is_context_shown(launcher));
}

// The launcher over a real settings registry holding the mods tab, the real mod registry and the
// mod installer lent to its link. The cartridge's entry names the mod game id "cart", as the program's
// built-in cartridge does; the real game's entry names none.
class LauncherMods : public Launcher {
protected:
    void SetUp() override {
        Launcher::SetUp();
        recomp::mods::initialize_mods();
        // The registry opens mods of the game "cart" once a game entry names it.
        static const bool registered = [] {
            recomp::GameEntry entry = *recomp::find_game_entry(cart_id);
            entry.game_id = u8"launcher-mods-cart";
            entry.mod_game_id = dwg::test_cartridge::kCartModGameId;
            recomp::register_game(entry);
            return true;
        }();
        (void)registered;
        recomp::mods::scan_mods();
        settings_links.lend();
        vorezadi::lend<vorezadi::ModsUiLink>(mods_ui);
        vorezadi::lend<vorezadi::ModInstallerLink>(installer);
        vorezadi::update_game_mod_id("");
        // The UI's frames read the general tab's input options.
        registry.create_general_tab({}, "General");
        vorezadi::register_mods_tab();
        registry.finalize();
    }
    void TearDown() override {
        Launcher::TearDown();
        vorezadi::lend_null<vorezadi::ModInstallerLink>();
        vorezadi::lend_null<vorezadi::ModsUiLink>();
        vorezadi::config::RegistryLinks::lend_nulls();
        vorezadi::update_game_mod_id("");
        recomp::mods::close_mods();
    }
    // The launcher offers the cartridge under this mod game id.
    static void offer(const std::string& mod_game_id) {
        recomp::GameEntry entry = *recomp::find_game_entry(cart_id);
        entry.mod_game_id = mod_game_id;
        vorezadi::set_supported_games({entry});
    }
    // A mod package of the game "cart" with a manifest only.
    fs::path package() const {
        const fs::path path = scratch.path() / "dropmod.nrm";
        const std::string manifest = R"({"game_id": "cart", "id": "dropmod", "display_name": "Dropped Mod", )"
                                     R"("version": "1.0.0", "authors": ["Tester"], "minimum_recomp_version": "0.1.0"})";
        mod_installer_test::write_file(
            path, mod_installer_test::zip_bytes(scratch.path() / "scratch.zip", {{"mod.json", manifest}}));
        return path;
    }
    bool mods_tab_visible() const {
        vorezadi::UiStateLock lock;
        return registry.get_config_modal()->get_tab_set()->get_tabs().at(1)->is_visible();
    }
    static std::vector<std::string> menu_mods() {
        std::vector<std::string> ids;
        for (const recomp::mods::ModDetails& details : vorezadi::get_mod_menu()->get_mod_details()) {
            ids.push_back(details.mod_id);
        }
        return ids;
    }

    dwg::test::TempFolder scratch{"launcher-mods"};
    vorezadi::config::ConfigRegistry registry;
    vorezadi::config::RegistryLinks settings_links{registry};
    // The program's mods UI: the mod menu's game id and list, which rescans the folder itself while
    // no menu is built.
    struct MenuModsUi final : vorezadi_test::ModsUiStandIn {
        void update_game_mod_id(const std::string& id) override { vorezadi::update_game_mod_id(id); }
        std::string get_game_mod_id() override { return vorezadi::get_game_mod_id(); }
        void update_mod_list(bool rescan) override {
            if (!vorezadi::update_mod_list(rescan) && rescan) {
                recomp::mods::scan_mods();
            }
        }
    } mods_ui;
    vorezadi::ModInstaller::FolderInstaller installer;
};

TEST_F(LauncherMods, TheCartridgesModsEntryOpensTheMenuAndADroppedPackageJoinsIt) {
    offer(dwg::test_cartridge::kCartModGameId);
    start_ui();
    frame();
    EXPECT_TRUE(mods_tab_visible());
    option(3)->focus();
    press(uikit::key_return);
    frame();
    EXPECT_TRUE(vorezadi::is_context_shown(registry.get_config_context_id()));
    EXPECT_EQ(registry.get_config_modal()->get_current_tab(), 1);
    ASSERT_NE(vorezadi::get_mod_menu(), nullptr);
    EXPECT_EQ(vorezadi::get_mod_menu()->get_game_mod_id(), "cart");
    EXPECT_TRUE(menu_mods().empty());

    testing::internal::CaptureStdout(); // the registry reports the mods it opens
    vorezadi::drop_files({package()});
    frame();
    frame();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(config.path() / "mods" / "dropmod.nrm")) << testing::PrintToString(messages);
    ASSERT_NE(vorezadi::get_mod_menu(), nullptr);
    EXPECT_EQ(menu_mods(), std::vector<std::string>{"dropmod"});
    EXPECT_EQ(vorezadi::get_mod_menu()->get_mod_entry_buttons().size(), 1u);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
}

TEST_F(LauncherMods, WithoutAModGameIdNoEntryNorADropBuildsAMenuAndNothingIsRaised) {
    offer("");
    start_ui();
    testing::internal::CaptureStderr();
    frame();
    EXPECT_FALSE(mods_tab_visible());
    const vorezadi::ContextId launcher = vorezadi::get_launcher_context_id();
    for (size_t index : {1, 2, 3}) {
        SCOPED_TRACE(index);
        option(index)->focus();
        press(uikit::key_return);
        frame();
        EXPECT_TRUE(vorezadi::is_context_shown(registry.get_config_context_id()));
        EXPECT_EQ(vorezadi::get_mod_menu(), nullptr);
        registry.close();
        {
            vorezadi::UiStateLock lock;
            if (!vorezadi::is_context_shown(launcher)) {
                vorezadi::show_context(launcher, "");
            }
        }
        frame();
    }
    testing::internal::CaptureStdout();
    vorezadi::drop_files({package()});
    frame();
    frame();
    testing::internal::GetCapturedStdout();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(config.path() / "mods" / "dropmod.nrm"));
    EXPECT_EQ(vorezadi::get_mod_menu(), nullptr);
    EXPECT_EQ(printed.find("ModMenu created before"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("DWG_UI_FRAME"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("failed"), std::string::npos) << printed;
    EXPECT_FALSE(mods_tab_visible());

    // The cartridge's id shows the tab.
    vorezadi::update_game_mod_id(dwg::test_cartridge::kCartModGameId);
    EXPECT_TRUE(mods_tab_visible());
}

} // namespace launcher_test

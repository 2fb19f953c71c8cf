// The launcher's game-mode overlay, built by the real init hook on the recording rhi driver (the
// named images go to the real render interface owner, which decodes them in LoadTexture) and shown
// by the primary entry with the test cartridge stored as the game's ROM. The mod registry double
// stands behind the mods facade with mods written by the test; frames run through the per-frame
// driver and keys go to the engine context as the UI's event phase hands them on.

#include "recording_links.hpp"
#include "ui_assets_tree.hpp"
#include "ui_images_support.hpp"

#include <vorezadi/game_mode_menu.hpp>
#include <vorezadi/game_options_menu.hpp>
#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/pseudo_border.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_clock.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_render_impl.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <recomp/config_path.hpp>
#include <recomp/game.hpp>
#include <recomp/game_status.hpp>
#include <recomp/mods.hpp>
#include <recomp/rom.hpp>

#include <uikit/layout.hpp>
#include <uikit/scroll.hpp>
#include <uikit/style.hpp>
#include <uikit/uikit.hpp>

#include "cart_profile.hpp"
#include "mod_registry_double.hpp"
#include "test_support/files.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_resources.hpp"

#include <chrono>
#include <cstddef>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace game_mode_test {

namespace fs = std::filesystem;
using vorezadi::GameModeMenu;
using vorezadi::GameModeOption;
using vorezadi::RmlRenderInterface_RE64_impl;

const std::u8string cart_id = dwg::test_cartridge::kCartGameId;
const fs::path cart_image = fs::path(DWG_TEST_CART_DIR) / "cart.z64";
const std::string mod_game = "modes";
const std::string base_name = "?/game/dwg-test-cartridge/thumb";

int64_t now_ns = 0;
std::chrono::nanoseconds test_clock() { return std::chrono::nanoseconds(now_ns); }

std::vector<char> png(uint32_t width, uint32_t height, uint8_t seed) {
    const std::vector<uint8_t> bytes = vorezadi_test::png_bytes(vorezadi_test::pattern(width, height, seed));
    return {bytes.begin(), bytes.end()};
}

// The game's thumbnail, 2 x 2; the supported game's entry views it for the whole process.
const std::vector<char>& game_png() {
    static const std::vector<char> bytes = png(2, 2, 1);
    return bytes;
}

enum class State { enabled, dependency, disabled };

struct Mod {
    std::string id;
    std::string name;
    bool gamemode = true;
    State state = State::enabled;
    std::vector<char> thumbnail;
};

// Counts the core's named-image calls per name, passing each on to the installed state.
struct ImageCalls {
    std::map<std::string, int> queued;
    std::map<std::string, int> released;

    void wrap_installed() {
        vorezadi::UiStateCalls calls = vorezadi::installed_ui_state_calls();
        calls.queue_image_from_bytes_file = [this, queue = calls.queue_image_from_bytes_file](
                                                const std::string& name, const std::vector<char>& bytes) {
            ++queued[name];
            queue(name, bytes);
        };
        calls.release_image = [this, release = calls.release_image](const std::string& name) {
            ++released[name];
            release(name);
        };
        vorezadi::install_ui_state_calls(std::move(calls));
    }
};

class GameModeMenuTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        registry = &mod_double::install();
        registry->register_game(mod_game);
        dwg::test_cartridge::register_cart_game();
    }
    static void TearDownTestSuite() {
        registry = nullptr;
        recomp::mods::uninstall_mod_system_for_testing(); // the process's other tests install their own
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void SetUp() override {
        vorezadi::window = window;
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi_test::register_fonts();
        recomp::register_config_path(config.path());
        ASSERT_EQ(recomp::select_rom(cart_image, cart_id), recomp::RomCheck::accepted);
        recomp::check_all_stored_roms();
        recomp::GameEntry game = *recomp::find_game_entry(cart_id);
        game.mod_game_id = mod_game;
        game.thumbnail = std::as_bytes(std::span<const char>(game_png()));
        vorezadi::set_supported_games({game});
        now_ns = 1'000'000'000;
        vorezadi::clock::set_source(&test_clock);
        // The registry lives for the suite: a mode an earlier case chose would take the focus.
        recomp::mods::set_latest_game_mode_id("");
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::deinit_hook();
        vorezadi::set_supported_games({});
        vorezadi::clock::set_source(nullptr);
        recomp::game_status = static_cast<int32_t>(recomp::GameStatus::None);
    }

    // Writes the mods, opens them, enables them as asked and sets their load order to the order given.
    void add_mods(const std::vector<Mod>& mods, const std::vector<std::string>& load_order) {
        for (const Mod& mod : mods) {
            std::ofstream file(mods_folder.path() / (mod.id + ".mod"));
            file << "id=" << mod.id << "\nname=" << mod.name << "\ngame=" << mod_game << "\n";
            file << "gamemode=" << (mod.gamemode ? "1" : "0") << "\n";
            if (mod.state == State::dependency) {
                file << "auto_enabled=1\n";
            }
            if (!mod.thumbnail.empty()) {
                std::ofstream(mods_folder.path() / (mod.id + ".thumb"), std::ios::binary)
                    .write(mod.thumbnail.data(), std::streamsize(mod.thumbnail.size()));
                file << "thumbnail_file=" << mod.id << ".thumb\n";
            }
        }
        recomp::mods::close_mods();
        ASSERT_TRUE(registry->scan_mod_folder(mods_folder.path()).empty());
        for (const Mod& mod : mods) {
            if (mod.state == State::enabled) {
                recomp::mods::enable_mod(mod.id, true);
            }
        }
        for (size_t i = 0; i < load_order.size(); ++i) {
            recomp::mods::set_mod_index(mod_game, load_order[i], i);
        }
    }

    void start_ui() {
        testing::internal::CaptureStderr();
        vorezadi::init_hook(&render_interface, device.get());
        testing::internal::GetCapturedStderr();
        ASSERT_NE(vorezadi::get_launcher_menu(), nullptr);
    }
    // One UI frame at 1920 x 1080 (one dp per pixel).
    static void frame() { vorezadi::prepare_hook(1920, 1080); }
    // The first frame shows the launcher with its primary entry focused; Return presses it, and the
    // next frame builds the rows.
    void open_overlay() {
        frame();
        ASSERT_TRUE(focused(launcher()->get_game_options_menu()->get_primary_option()));
        press(uikit::key_return);
        ASSERT_NE(overlay(), nullptr);
        frame();
    }

    static uikit::Context& engine() { return vorezadi::get_ui_state()->context(); }
    static void press(uikit::KeyIdentifier key) {
        engine().process_key_down(key, 0);
        engine().process_key_up(key, 0);
    }
    static void click(const vorezadi::Element* element) {
        engine().process_mouse_move(static_cast<int>(element->get_absolute_left() + 20),
                                    static_cast<int>(element->get_absolute_top() + 10), 0);
        engine().process_mouse_button_down(0, 0);
        engine().process_mouse_button_up(0, 0);
    }
    static bool focused(const vorezadi::Element* element) { return engine().focus_element() == element->get_base(); }
    static bool displayed(const vorezadi::Element* element) {
        const uikit::Property* p = uikit::local_property(*element->get_base(), uikit::PropertyId::display);
        return p == nullptr || p->keyword != int(vorezadi::Display::None);
    }

    static vorezadi::LauncherMenu* launcher() { return vorezadi::get_launcher_menu(); }
    static GameModeMenu* overlay() { return launcher()->get_game_mode_menu(); }
    static const std::vector<GameModeOption*>& rows() { return overlay()->get_options(); }
    static std::vector<std::string> mode_ids() {
        std::vector<std::string> ids;
        for (const GameModeOption* row : rows()) {
            ids.push_back(row->get_mode_id());
        }
        return ids;
    }
    static std::vector<std::string> titles() {
        std::vector<std::string> got;
        for (const GameModeOption* row : rows()) {
            got.push_back(row->get_label()->get_base()->inner_markup());
        }
        return got;
    }
    static std::vector<std::string> sources() {
        std::vector<std::string> got;
        for (const GameModeOption* row : rows()) {
            got.push_back(row->get_image()->get_base()->attribute_or("src", ""));
        }
        return got;
    }
    // Whether the row's border box lies inside the client areas of the boxes that clip it.
    static bool in_view(const GameModeOption* row) {
        const uikit::Element& base = *row->get_base();
        uikit::Rectangle clip;
        if (!uikit::clip_region(base, clip)) {
            ADD_FAILURE() << "nothing clips the row";
            return false;
        }
        const uikit::Vector2f offset = uikit::absolute_offset(base, uikit::BoxArea::border);
        const uikit::Vector2f size = uikit::box_size(base, uikit::BoxArea::border);
        return offset.y >= clip.top - 0.5f && offset.y + size.y <= clip.top + clip.height + 0.5f;
    }
    static float scroll_top() { return uikit::scroll_top(*overlay()->get_scroll_area()->get_base()); }

    static RmlRenderInterface_RE64_impl& images() { return *vorezadi::get_ui_state()->render_owner().implementation(); }
    // The textures the last frame's draws use, by handle, leaving out untextured geometry.
    static std::set<uint64_t> drawn_textures() {
        std::set<uint64_t> drawn;
        for (const vorezadi::PreparedDraw& draw : images().prepared_draws) {
            for (const auto& [handle, texture] : images().textures) {
                if (texture == draw.texture && handle != RmlRenderInterface_RE64_impl::white_texture) {
                    drawn.insert(handle);
                }
            }
        }
        return drawn;
    }
    // The drawn textures that are thumbnails: the unregistered names' transparent texture and the
    // images of these sizes (the glyph atlases are far larger).
    static std::set<uint64_t> drawn_thumbnails(const std::set<std::pair<uint32_t, uint32_t>>& sizes) {
        std::set<uint64_t> drawn;
        for (uint64_t handle : drawn_textures()) {
            if (handle == RmlRenderInterface_RE64_impl::transparent_texture || sizes.contains(texture_size(handle))) {
                drawn.insert(handle);
            }
        }
        return drawn;
    }
    static std::pair<uint32_t, uint32_t> texture_size(uint64_t handle) {
        const auto& texture = static_cast<const rhi::RecordingTexture&>(*images().textures.at(handle)->texture);
        return {texture.desc.width, texture.desc.height};
    }

    static inline SDL_Window* window = nullptr;
    static inline mod_double::Registry* registry = nullptr;
    rhi::RecordingInterface render_interface;
    std::unique_ptr<rhi::RenderDevice> device = render_interface.createDevice("");
    vorezadi_test::AssetsTree tree;
    vorezadi_test::RecordingLinks links;
    dwg::test::TempFolder config{"game-mode-config"};
    dwg::test::TempFolder mods_folder{"game-mode-mods"};
};

TEST_F(GameModeMenuTest, TheRowsAreTheBaseGameThenEveryEligibleModInLoadOrder) {
    add_mods({{"alpha", "Alpha Mode", true, State::enabled, {}},
              {"beta", "Beta Mode", true, State::dependency, {}},
              {"gamma", "Gamma Mode", true, State::disabled, {}},
              {"delta", "Delta Tweaks", false, State::enabled, {}},
              {"epsilon", "Epsilon Mode", true, State::enabled, {}}},
             {"epsilon", "gamma", "delta", "beta", "alpha"});
    start_ui();
    open_overlay();
    EXPECT_FALSE(displayed(launcher()->get_game_options_menu()));
    EXPECT_TRUE(displayed(overlay()));
    EXPECT_EQ(launcher()->get_children().back(), overlay()) << "the overlay covers the launcher";
    EXPECT_EQ(mode_ids(), (std::vector<std::string>{"", "epsilon", "beta", "alpha"}));
    frame();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Test cartridge", "Epsilon Mode", "Beta Mode", "Alpha Mode"}));
    EXPECT_EQ(sources(), (std::vector<std::string>{base_name, "?/mods/epsilon/thumb", "?/mods/beta/thumb",
                                                   "?/mods/alpha/thumb"}));
    EXPECT_EQ(overlay()->get_type_name(), "GameModeMenu");
    EXPECT_EQ(rows().front()->get_type_name(), "GameModeOption");
}

// The null mods UI (no current mod game id kept): the entry's own mod
// game id both opens the overlay and lists its mods.
TEST_F(GameModeMenuTest, TheEntrysModGameIdDecidesBothTheOverlayAndItsRows) {
    add_mods({{"alpha", "Alpha Mode", true, State::enabled, {}}, {"delta", "Delta Tweaks", false, State::enabled, {}}},
             {"alpha", "delta"});
    vorezadi::lend_null<vorezadi::ModsUiLink>();
    start_ui();
    open_overlay();
    EXPECT_EQ(mode_ids(), (std::vector<std::string>{"", "alpha"}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Test cartridge", "Alpha Mode"}));
}

TEST_F(GameModeMenuTest, WithoutEligibleModsTheEntryStartsTheGameAtOnce) {
    add_mods({{"gamma", "Gamma Mode", true, State::disabled, {}}, {"delta", "Delta", false, State::enabled, {}}}, {});
    start_ui();
    frame();
    press(uikit::key_return);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_FALSE(vorezadi::is_any_context_shown());
    EXPECT_EQ(recomp::game_status.load(), static_cast<int32_t>(recomp::GameStatus::StartRequested));
    EXPECT_EQ(recomp::mods::get_latest_game_mode_id(), "");
}

// Six modes at 152 dp each overflow the 612 dp list.
std::vector<Mod> many_modes() {
    std::vector<Mod> mods;
    for (char c = 'a'; c <= 'f'; ++c) {
        mods.push_back({std::string("mode-") + c, std::string("Mode ") + c, true, State::enabled, {}});
    }
    return mods;
}

TEST_F(GameModeMenuTest, WithNoLatestModeTheBaseRowHasFocusAndIsInView) {
    add_mods(many_modes(), {});
    start_ui();
    open_overlay();
    ASSERT_EQ(rows().size(), 7u);
    EXPECT_TRUE(focused(rows().front()));
    EXPECT_EQ(overlay()->get_selected_mode_id(), "");
    frame();
    frame();
    EXPECT_TRUE(in_view(rows().front()));
    EXPECT_FALSE(in_view(rows().back())) << "the list scrolls";
    EXPECT_EQ(overlay()->get_scroll_countdown(), 0);
}

TEST_F(GameModeMenuTest, TheLatestModeIsFocusedScrolledAtOnceAndLaterMovesScrollSmoothlyOnTheUiClock) {
    add_mods(many_modes(), {});
    recomp::mods::set_latest_game_mode_id("mode-f");
    start_ui();
    open_overlay();
    GameModeOption* latest = rows().back();
    ASSERT_EQ(latest->get_mode_id(), "mode-f");
    EXPECT_TRUE(focused(latest));
    EXPECT_EQ(overlay()->get_selected_mode_id(), "mode-f");
    // Rebuilt in the last frame; laid out in this one; scrolled at the second update after the
    // rebuild, at once: the clock has not moved.
    frame();
    EXPECT_FALSE(in_view(latest));
    frame();
    EXPECT_TRUE(in_view(latest));
    const float bottom = scroll_top();
    EXPECT_GT(bottom, 0.0f);

    // A press on the part of the third row that shows focuses it (a whole click would choose it): a
    // smooth scroll that moves only with the UI clock. Arrow keys scroll at once: the document's
    // navigation does after each move.
    GameModeOption* third = rows().at(2);
    ASSERT_FALSE(in_view(third));
    const float visible_top = overlay()->get_scroll_area()->get_absolute_top();
    ASSERT_GT(third->get_absolute_top() + 120, visible_top);
    engine().process_mouse_move(static_cast<int>(third->get_absolute_left() + 20),
                                static_cast<int>(third->get_absolute_top() + 120), 0);
    engine().process_mouse_button_down(0, 0);
    ASSERT_TRUE(focused(third));
    frame();
    EXPECT_FLOAT_EQ(scroll_top(), bottom);
    now_ns += std::chrono::nanoseconds(std::chrono::milliseconds(100)).count();
    frame();
    EXPECT_LT(scroll_top(), bottom);
    EXPECT_FALSE(in_view(third));
    now_ns += std::chrono::nanoseconds(std::chrono::milliseconds(150)).count();
    frame();
    EXPECT_TRUE(in_view(third));
    EXPECT_FLOAT_EQ(scroll_top(), third->get_offset_top());
}

TEST_F(GameModeMenuTest, TheFocusedRowsTextPulsesOnTheUiClock) {
    add_mods(many_modes(), {});
    start_ui();
    open_overlay();
    const auto colour = [](const vorezadi::Element* element) {
        const uikit::Property* p = uikit::local_property(*element->get_base(), uikit::PropertyId::color);
        return p != nullptr ? p->colour : vorezadi::Color{};
    };
    frame();
    EXPECT_EQ(colour(rows().front()), vorezadi::get_pulse_color(vorezadi::focus_pulse_period_ms));
    const vorezadi::Color start = colour(rows().front());
    now_ns += std::chrono::nanoseconds(std::chrono::milliseconds(375)).count();
    frame();
    EXPECT_EQ(colour(rows().front()), vorezadi::get_pulse_color(vorezadi::focus_pulse_period_ms));
    EXPECT_NE(colour(rows().front()), start);
    // The other rows keep the text colour.
    EXPECT_EQ(colour(rows().at(1)), vorezadi::theme::get_theme_color(vorezadi::theme::color::Text));
}

TEST_F(GameModeMenuTest, ChoosingARowHidesEverythingAndStartsTheGameInItsMode) {
    add_mods({{"alpha", "Alpha Mode", true, State::enabled, png(3, 1, 2)},
              {"beta", "Beta Mode", true, State::dependency, {}}},
             {});
    const struct {
        size_t row;
        std::string mode;
    } cases[] = {{2, "beta"}, {0, ""}, {1, "alpha"}};
    ImageCalls calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        start_ui();
        open_overlay();
        frame();
        calls = {};
        calls.wrap_installed();
        links.calls.clear();
        click(rows().at(c.row));
        EXPECT_FALSE(vorezadi::is_any_context_shown());
        EXPECT_FALSE(displayed(overlay()));
        EXPECT_EQ(recomp::game_status.load(), static_cast<int32_t>(recomp::GameStatus::StartRequested));
        EXPECT_TRUE(recomp::current_game_id() == cart_id);
        EXPECT_EQ(recomp::mods::get_latest_game_mode_id(), c.mode) << "the mode the game was started in";
        EXPECT_EQ(calls.released, (std::map<std::string, int>{{base_name, 1}, {"?/mods/alpha/thumb", 1}}));
        EXPECT_TRUE(overlay()->get_loaded_image_names().empty());
        vorezadi::deinit_hook();
        recomp::game_status = static_cast<int32_t>(recomp::GameStatus::None);
        recomp::mods::set_latest_game_mode_id("");
    }
}

TEST_F(GameModeMenuTest, BackToggleAndGoBackReturnToTheEntriesWithThePrimaryFocused) {
    add_mods({{"alpha", "Alpha Mode", true, State::enabled, png(3, 1, 2)}}, {});
    start_ui();
    const struct {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"back", [] { press(uikit::key_f15); }},
        {"toggle", [] { press(uikit::key_escape); }},
        {"Go back", [] { click(overlay()->get_back_button()); }},
    };
    frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        press(uikit::key_return);
        frame();
        frame();
        ASSERT_TRUE(displayed(overlay()));
        ASSERT_EQ(overlay()->get_loaded_image_names().size(), 2u);
        c.leave();
        EXPECT_FALSE(displayed(overlay()));
        EXPECT_TRUE(displayed(launcher()->get_game_options_menu()));
        EXPECT_TRUE(focused(launcher()->get_game_options_menu()->get_primary_option()));
        EXPECT_TRUE(overlay()->get_loaded_image_names().empty()) << "the thumbnails are released";
        EXPECT_FALSE(dazaredovir::is_game_started());
        frame();
        EXPECT_TRUE(vorezadi::is_context_shown(vorezadi::get_launcher_context_id()));
    }
}

TEST_F(GameModeMenuTest, ThumbnailsReachLoadTextureUnderTheirNamesAndAreReleasedOnceEach) {
    const std::vector<char> alpha_png = png(3, 1, 2);
    add_mods({{"alpha", "Alpha Mode", true, State::enabled, alpha_png},
              {"beta", "Beta Mode", true, State::enabled, {}}},
             {});
    start_ui();
    ImageCalls calls;
    calls.wrap_installed();
    open_overlay();
    frame();
    EXPECT_EQ(calls.queued, (std::map<std::string, int>{{base_name, 1}, {"?/mods/alpha/thumb", 1}}));
    // The renderer's table holds exactly the two files, and the frame drew their textures.
    EXPECT_EQ(images().named_images.registered(), 2u);
    ASSERT_NE(images().named_images.find(base_name), nullptr);
    EXPECT_EQ(images().named_images.find(base_name)->bytes, std::vector<uint8_t>(game_png().begin(), game_png().end()));
    ASSERT_NE(images().named_images.find("?/mods/alpha/thumb"), nullptr);
    EXPECT_EQ(images().named_images.find("?/mods/alpha/thumb")->bytes,
              std::vector<uint8_t>(alpha_png.begin(), alpha_png.end()));
    EXPECT_EQ(images().named_images.find("?/mods/beta/thumb"), nullptr) << "no bytes, nothing queued";
    std::set<std::pair<uint32_t, uint32_t>> sizes;
    for (uint64_t handle : drawn_textures()) {
        sizes.insert(texture_size(handle));
    }
    EXPECT_TRUE(sizes.contains({2, 2})) << "the game's thumbnail";
    EXPECT_TRUE(sizes.contains({3, 1})) << "alpha's thumbnail";

    // Hide, show, destroy: every queued name released once per queueing.
    press(uikit::key_escape);
    EXPECT_EQ(calls.released, calls.queued);
    frame();
    EXPECT_EQ(images().named_images.registered(), 0u);
    press(uikit::key_return);
    frame();
    frame();
    EXPECT_EQ(calls.queued, (std::map<std::string, int>{{base_name, 2}, {"?/mods/alpha/thumb", 2}}));
    EXPECT_EQ(calls.released, (std::map<std::string, int>{{base_name, 1}, {"?/mods/alpha/thumb", 1}}));
    vorezadi::deinit_hook();
    EXPECT_EQ(calls.released, calls.queued);
}

TEST_F(GameModeMenuTest, ShowingTwiceRebuildsTheRowsAndTheThumbnailsNeverGoTransparent) {
    add_mods({{"alpha", "Alpha Mode", true, State::enabled, png(3, 1, 2)}}, {});
    start_ui();
    open_overlay();
    frame();
    const std::set<std::pair<uint32_t, uint32_t>> thumbnail_sizes = {{2, 2}, {3, 1}};
    const std::set<uint64_t> first = drawn_thumbnails(thumbnail_sizes);
    ASSERT_EQ(first.size(), 2u);
    const std::vector<GameModeOption*> old_rows = rows();

    const vorezadi::ContextId context = vorezadi::get_launcher_context_id();
    context.open();
    launcher()->show_game_mode_menu(cart_id, mod_game, "Test cartridge", std::span<const char>(game_png()));
    context.close();
    int old_frames = 0;
    std::set<uint64_t> last;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        frame();
        last = drawn_thumbnails(thumbnail_sizes);
        EXPECT_FALSE(last.contains(RmlRenderInterface_RE64_impl::transparent_texture));
        EXPECT_EQ(last.size(), 2u);
        if (last == first) {
            ++old_frames;
        }
    }
    EXPECT_LE(old_frames, 2);
    for (uint64_t handle : last) {
        EXPECT_FALSE(first.contains(handle)) << "new textures for the rebuilt rows";
    }
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_NE(rows(), old_rows);
}

TEST_F(GameModeMenuTest, AThumbnailThatIsNoImageOrTooLargeLeavesItsRowWithoutAnImage) {
    add_mods({{"text", "Text Thumbnail", true, State::enabled, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'}},
              {"wide", "Wide Thumbnail", true, State::enabled, png(1025, 1, 3)}},
             {});
    start_ui();
    testing::internal::CaptureStderr();
    open_overlay();
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    std::istringstream printed(testing::internal::GetCapturedStderr());
    // The renderer's diagnostic, once over the frames (the engine adds its own line, once too).
    std::map<std::string, int> lines;
    for (std::string line; std::getline(printed, line);) {
        for (const char* name : {"?/mods/text/thumb", "?/mods/wide/thumb"}) {
            if (line.rfind(std::string("UI image \"") + name + "\"", 0) == 0) {
                ++lines[name];
            }
        }
    }
    EXPECT_EQ(lines, (std::map<std::string, int>{{"?/mods/text/thumb", 1}, {"?/mods/wide/thumb", 1}}));
    const std::set<uint64_t> shown = drawn_thumbnails({{2, 2}, {1025, 1}});
    ASSERT_EQ(shown.size(), 1u) << "only the game's thumbnail shows";
    EXPECT_EQ(texture_size(*shown.begin()), (std::pair<uint32_t, uint32_t>{2, 2}));
    // The menu still works.
    click(rows().at(2));
    EXPECT_EQ(recomp::mods::get_latest_game_mode_id(), "wide");
    EXPECT_TRUE(dazaredovir::is_game_started());
}

} // namespace game_mode_test

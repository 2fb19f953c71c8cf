// The launcher's game-mode overlay drawn by the per-frame driver on the UI frame fixture: the base
// game and two mods of the registry double, each with a one-colour thumbnail. The overlay's column,
// header, list, footer and rows are Chromium's boxes for the same tree; each thumbnail shows its
// colour at its image box's centre; the focused base row's title pulses in the focus colour while
// the others keep the text colour.

#include "mods_ui_stand_in.hpp"
#include "ui_frame_fixture.hpp"
#include "ui_frame_pictures.hpp"

#include <vorezadi/game_mode_menu.hpp>
#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/pseudo_border.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/ui_clock.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <recomp/mods.hpp>

#include "mod_registry_double.hpp"
#include "test_support/files.hpp"
#include "test_support/images.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace ui_frame_gpu_test {

namespace {

// A fixed point of the focus pulse, so the focused title has one colour.
std::chrono::nanoseconds overlay_clock() { return CaseClock::epoch + std::chrono::seconds(20); }

// A PNG file of 4 x 4 texels of one colour.
std::vector<char> solid_png(const Color& colour, const std::filesystem::path& folder) {
    dwg::test::Image image(4, 4);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            image.set(x, y, colour.r, colour.g, colour.b, 255);
        }
    }
    const std::filesystem::path path = folder / "solid.png";
    dwg::test::write_png(path, image);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(UiFrameGpu, TheGameModeOverlayOverTheLauncher) {
    vorezadi::clock::set_source(overlay_clock);
    dwg::test::TempFolder mods{"game-mode-gpu-mods"};
    const Color blue{30, 60, 200, 255};
    const Color red{220, 40, 40, 255};
    const Color green{40, 200, 60, 255};
    const std::vector<char> game_thumbnail = solid_png(blue, mods.path());
    const struct {
        const char* id;
        const char* name;
        Color colour;
    } mod_files[] = {{"first", "Red Mode", red}, {"second", "Green Mode", green}};
    for (const auto& mod : mod_files) {
        const std::vector<char> png = solid_png(mod.colour, mods.path());
        std::ofstream(mods.path() / (std::string(mod.id) + ".thumb"), std::ios::binary)
            .write(png.data(), std::streamsize(png.size()));
        std::ofstream(mods.path() / (std::string(mod.id) + ".mod"))
            << "id=" << mod.id << "\nname=" << mod.name << "\ngame=modes\ngamemode=1\nthumbnail_file=" << mod.id
            << ".thumb\n";
    }
    mod_double::Registry& registry = mod_double::install();
    struct Uninstall {
        ~Uninstall() { recomp::mods::uninstall_mod_system_for_testing(); } // later cases install their own
    } uninstall;
    registry.register_game("modes");
    ASSERT_TRUE(registry.scan_mod_folder(mods.path()).empty());
    for (const auto& mod : mod_files) {
        recomp::mods::enable_mod(mod.id, true);
    }
    vorezadi::hide_all_contexts();
    present(); // the launcher is shown
    present(); // the focused entry's look follows its focus event
    const dwg::test::Image launcher_picture = present();
    const vorezadi::ContextId launcher_context = vorezadi::get_launcher_context_id();
    vorezadi::LauncherMenu* launcher = vorezadi::get_launcher_menu();
    float entries_height = 0;
    {
        vorezadi::UiStateLock lock;
        entries_height = uikit::box_size(*launcher->get_game_options_menu()->get_base(), uikit::BoxArea::border).y;
    }
    ASSERT_GT(entries_height, 0.0f);
    launcher_context.open();
    launcher->show_game_mode_menu(u8"launcher-test-game", "modes", "Launcher test game",
                                  std::span<const char>(game_thumbnail));
    launcher_context.close();
    present(); // the rows are built
    present(); // their texts and looks arrive; the scroll countdown runs out
    present();

    vorezadi::GameModeMenu* overlay = launcher->get_game_mode_menu();
    ASSERT_EQ(overlay->get_options().size(), 3u);
    launcher_context.open();
    overlay->set_id("gm-overlay");
    overlay->get_content()->set_id("gm-content");
    overlay->get_header()->set_id("gm-header");
    overlay->get_scroll_area()->set_id("gm-scroll");
    overlay->get_list()->set_id("gm-list");
    overlay->get_footer()->set_id("gm-footer");
    for (size_t i = 0; i < overlay->get_options().size(); ++i) {
        overlay->get_options()[i]->set_id("gm-row" + std::to_string(i));
        overlay->get_options()[i]->get_image()->set_id("gm-image" + std::to_string(i));
        overlay->get_options()[i]->get_label()->set_id("gm-title" + std::to_string(i));
    }
    launcher_context.close();
    const dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);

    // Boxes: the launcher's tree is the checked-in Chromium case; the overlay's parts have no
    // transforms, so their border boxes are Chromium's.
    const std::string cases = std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_cases.txt";
    {
        vorezadi::UiStateLock lock;
        EXPECT_EQ(html_of_children(*launcher_context.get_document()), case_markup(cases, "game mode overlay"))
            << "the overlay's tree changed: update " << cases << " and regenerate its values";
    }
    const std::map<std::string, ChromiumRect> chromium =
        chromium_rects(std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_values.txt", "game mode overlay");
    const std::vector<std::string> parts = {"gm-overlay", "gm-content", "gm-header", "gm-scroll", "gm-list",
                                            "gm-footer",  "gm-row0",    "gm-row1",   "gm-row2",   "gm-image0",
                                            "gm-image1",  "gm-image2"};
    for (const std::string& id : parts) {
        SCOPED_TRACE(id);
        ASSERT_EQ(chromium.count(id), 1u);
        const ChromiumRect& want = chromium.at(id);
        vorezadi::UiStateLock lock;
        const uikit::Element* element = launcher_context.get_document()->element_by_id(id);
        ASSERT_NE(element, nullptr);
        const Rect got = border_box(*element);
        EXPECT_NEAR(got.left, want.x, 0.01);
        EXPECT_NEAR(got.top, want.y, 0.01);
        EXPECT_NEAR(got.width, want.width, 0.01);
        EXPECT_NEAR(got.height, want.height, 0.01);
    }
    // The column at most 1376 dp wide, centred; header and footer 112 dp around the list.
    const Rect content = border_box(overlay->get_content());
    EXPECT_FLOAT_EQ(content.width, 1376.0f);
    EXPECT_FLOAT_EQ(content.left, (frame_width - 1376.0f) / 2);
    EXPECT_FLOAT_EQ(border_box(overlay->get_header()).height, 112.0f);
    EXPECT_FLOAT_EQ(border_box(overlay->get_footer()).height, 112.0f);

    // The overlay covers the launcher's page; each thumbnail shows its colour at its centre.
    const Color page = composite(with_alpha(theme::color::Background1, -1), background);
    const Color covered = composite(with_alpha(theme::color::ModalOverlay, -1), page);
    EXPECT_TRUE(pixel_is(actual, 10, 10, covered));
    const Color thumbnails[] = {blue, red, green};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Rect image = border_box(overlay->get_options()[i]->get_image());
        EXPECT_TRUE(pixel_is(actual, int(image.left + image.width / 2), int(image.top + image.height / 2),
                             thumbnails[i]));
    }
    // The focused base row's title in the pulse's colour; the others in the text colour.
    ASSERT_TRUE(overlay->get_options()[0]->is_style_enabled(vorezadi::focus_state));
    const Color pulse = vorezadi::get_pulse_color(vorezadi::focus_pulse_period_ms);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Color tint = i == 0 ? pulse : theme::get_theme_color(theme::color::Text);
        expect_tinted(actual, border_box(overlay->get_options()[i]->get_label()), covered, tint, true);
    }

    // Going back shows the launcher as it was before the overlay opened: its entries laid out
    // again, nothing of the overlay left in the picture.
    launcher_context.open();
    launcher->hide_game_mode_menu();
    launcher_context.close();
    present();
    const dwg::test::Image back = present();
    {
        vorezadi::UiStateLock lock;
        EXPECT_FLOAT_EQ(uikit::box_size(*launcher->get_game_options_menu()->get_base(), uikit::BoxArea::border).y,
                        entries_height);
    }
    EXPECT_TRUE(dwg::test::images_match(back, launcher_picture, 0, "game_mode_overlay_gone"));
    vorezadi::lend_null<vorezadi::ModsUiLink>();
    vorezadi::clock::set_source(CaseClock::running);
}

} // namespace ui_frame_gpu_test

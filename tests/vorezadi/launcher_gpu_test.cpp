// The launcher's first frame, drawn by the per-frame driver on the UI frame fixture: the fixture's
// init hook built it for one game whose ROM is not stored, and the first present with nothing else
// shown shows it. Places are worked by hand from the launcher's styles at 1920 x 1080 (one dp per
// pixel): the options container is inset 24 dp, the centred column is half its width and ends a
// quarter of its height above its bottom, drawn shifted left by half its own width.

#include "ui_frame_fixture.hpp"

#include <vorezadi/game_options_menu.hpp>
#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <uikit/layout.hpp>

namespace launcher_gpu_test {

using ui_frame_gpu_test::UiFrameGpu;
using vorezadi::Color;
namespace theme = vorezadi::theme;

Color over_page(theme::color which, const Color& page) {
    const Color c = theme::get_theme_color(which);
    using ui_frame_gpu_test::over;
    return {over(c.r, page.r, c.a), over(c.g, page.g, c.a), over(c.b, page.b, c.a), 255};
}

bool same(const dwg::test::Image& image, int x, int y, const Color& expected, int tolerance = 1) {
    const uint8_t* got = image.pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return std::abs(got[0] - expected.r) <= tolerance && std::abs(got[1] - expected.g) <= tolerance &&
           std::abs(got[2] - expected.b) <= tolerance;
}

// Pixels of `colour` (exactly, as glyph interiors are) inside and outside a box.
struct Ink {
    int inside = 0;
    int outside = 0;
};
Ink ink(const dwg::test::Image& image, const Color& colour, float left, float top, float width, float height) {
    Ink counted;
    for (int y = 0; y < static_cast<int>(image.height); ++y) {
        for (int x = 0; x < static_cast<int>(image.width); ++x) {
            if (!same(image, x, y, colour, 0)) {
                continue;
            }
            const bool in = x >= left && x < left + width && y >= top && y < top + height;
            (in ? counted.inside : counted.outside)++;
        }
    }
    return counted;
}

TEST_F(UiFrameGpu, TheLaunchersFirstFrameShowsTitleEntriesAndVersion) {
    vorezadi::hide_all_contexts();
    present();
    present(); // the focused entry's look follows its focus event
    const dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);
    vorezadi::LauncherMenu* launcher = vorezadi::get_launcher_menu();
    ASSERT_TRUE(vorezadi::is_context_shown(vorezadi::get_launcher_context_id()));
    const vorezadi::GameOptionsMenu* menu = launcher->get_game_options_menu();
    ASSERT_EQ(menu->get_options().size(), 5u);

    const Color page = theme::get_theme_color(theme::color::Background1);
    ASSERT_EQ(page.a, 255);
    const float entry_height = 32 + theme::get_typography_preset(theme::Typography::LabelLG).line_height;
    const float column_height = 5 * entry_height + 4 * 8;
    const float column_left = 960 - 468;
    const float column_top = 1056 - 258 - column_height;
    EXPECT_NEAR(uikit::box_size(*menu->get_base(), uikit::BoxArea::border).y, column_height, 0.02);

    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const float top = column_top + static_cast<float>(i) * (entry_height + 8);
        // Inside the top padding, past the rounded corner: the focused entry on Elevated, the others
        // transparent over the launcher's background.
        const Color fill = i == 0 ? over_page(theme::color::Elevated, page) : page;
        EXPECT_TRUE(same(actual, static_cast<int>(column_left) + 20, static_cast<int>(top) + 4, fill));
        EXPECT_TRUE(same(actual, static_cast<int>(column_left + 936) - 20, static_cast<int>(top) + 4, fill));
        // Just outside the column on both sides: the background.
        EXPECT_TRUE(same(actual, static_cast<int>(column_left) - 3, static_cast<int>(top) + 4, page));
        EXPECT_TRUE(same(actual, static_cast<int>(column_left + 936) + 3, static_cast<int>(top) + 4, page));
    }
    // Between two entries: the gap shows the background.
    EXPECT_TRUE(same(actual, 960, static_cast<int>(column_top + entry_height + 4), page));

    // The title: the program's name in Primary, centred at a quarter of the height.
    const uikit::Element& title = *launcher->get_title_container()->get_base();
    const uikit::Vector2f title_size = uikit::box_size(title, uikit::BoxArea::border);
    const Ink title_ink = ink(actual, theme::get_theme_color(theme::color::Primary), 960 - title_size.x / 2,
                              270 - title_size.y / 2, title_size.x, title_size.y);
    EXPECT_GT(title_ink.inside, 200);
    EXPECT_EQ(title_ink.outside, 0);

    // The version at the bottom left, 4 dp in, in the inherited text colour: some ink in its box,
    // the rest of the bottom rows clear.
    const uikit::Element& version = *launcher->get_version_label()->get_base();
    const uikit::Vector2f version_size = uikit::box_size(version, uikit::BoxArea::border);
    EXPECT_NEAR(uikit::absolute_left(version), 4, 0.02);
    EXPECT_NEAR(uikit::absolute_top(version) + version_size.y, 1076, 0.02);
    int version_ink = 0;
    for (int y = static_cast<int>(1076 - version_size.y); y < 1076; ++y) {
        for (int x = 4; x < static_cast<int>(4 + version_size.x); ++x) {
            version_ink += same(actual, x, y, page, 8) ? 0 : 1;
        }
        EXPECT_TRUE(same(actual, static_cast<int>(4 + version_size.x) + 40, y, page));
    }
    EXPECT_GT(version_ink, 20);

    vorezadi::hide_all_contexts();
}

} // namespace launcher_gpu_test

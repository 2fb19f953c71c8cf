// The widgets drawn by the per-frame driver on the UI frame fixture: buttons of every style at
// each size, a pill button with an icon and a label, an icon button, the four label styles and a
// small PNG image, one button focused. Their boxes are Chromium's for the same tree; fills and
// borders are the theme colours with the buttons' alphas composited over the background, icons
// and text lie between what is below them and their tint, the image shows its pixels, and the
// focused button's ring has the pulse colour of the UI clock.

#include "ui_frame_fixture.hpp"
#include "ui_frame_pictures.hpp"

#include <vorezadi/button.hpp>
#include <vorezadi/container.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/image.hpp>
#include <vorezadi/label.hpp>
#include <vorezadi/pill_button.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/pseudo_border.hpp>
#include <vorezadi/ui_clock.hpp>

#include <test_support/files.hpp>
#include <uikit/layout.hpp>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>

namespace ui_frame_gpu_test {

using vorezadi::ButtonStyle;
using vorezadi::Color;
using vorezadi::create_element;
using namespace std::chrono_literals;

std::chrono::nanoseconds pulse_clock() { return CaseClock::epoch + std::chrono::nanoseconds(9750ms + 375ms); }

// The widgets' colours with the default theme, as the tables give them: each style's colour and
// the border and background alphas of its normal look.
struct StyleLook {
    ButtonStyle style;
    theme::color colour;
    int border, background;
};
const StyleLook looks[] = {
    {ButtonStyle(0), theme::color::Primary, 204, 13},   {ButtonStyle(1), theme::color::Secondary, 204, 13},
    {ButtonStyle(2), theme::color::Elevated, 204, 13},  {ButtonStyle(3), theme::color::Success, 204, 13},
    {ButtonStyle(4), theme::color::Warning, 204, 13},   {ButtonStyle(5), theme::color::Danger, 204, 13},
    {ButtonStyle(6), theme::color::Elevated, 0, 0},
};
const vorezadi::ButtonSize sizes[] = {vorezadi::ButtonSize(32), vorezadi::ButtonSize(48), vorezadi::ButtonSize(72)};
// The focused button: style 0 at size 48, in its focus look.
constexpr int focused_style = 0;
constexpr int focused_size = 1;
constexpr int focus_border = 255, focus_background = 77;

// An image of 4 x 4 blocks in four opaque colours.
dwg::test::Image blocks_image() {
    static const std::array<Color, 4> colours{{{230, 40, 40, 255}, {40, 200, 60, 255}, {30, 60, 220, 255},
                                               {250, 220, 30, 255}}};
    dwg::test::Image image(16, 8);
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const Color& c = colours[(x / 4 + y / 4) % 4];
            image.set(x, y, c.r, c.g, c.b, 255);
        }
    }
    return image;
}

TEST_F(UiFrameGpu, WidgetsMatchChromiumsBoxesAndTheColourTables) {
    vorezadi::clock::set_source(pulse_clock);
    dwg::test::TempFolder folder{"vorezadi-widgets"};
    const dwg::test::Image blocks = blocks_image();
    dwg::test::write_png(folder.path() / "blocks.png", blocks);
    std::ifstream png(folder.path() / "blocks.png", std::ios::binary);
    vorezadi::queue_image_from_bytes_file("?/widgets/blocks", std::vector<char>(std::istreambuf_iterator<char>(png), {}));

    const ContextId id = vorezadi::create_context();
    id.open();
    Element* root = id.get_root_element();
    const auto wrapper = [&](const char* name, int left, int top, int width, int height) {
        auto* box = create_element<vorezadi::Container>(root, vorezadi::FlexDirection::Column,
                                                        vorezadi::JustifyContent::FlexStart, 0u);
        place(*box, {name, left, top, width, height, theme::color::Text, -1});
        return box;
    };
    // Buttons: a column per style, a row per size, each stretched to its box's width.
    std::vector<vorezadi::Button*> buttons;
    static const char* const button_ids[7][3] = {
        {"b0s32", "b0s48", "b0s72"}, {"b1s32", "b1s48", "b1s72"}, {"b2s32", "b2s48", "b2s72"},
        {"b3s32", "b3s48", "b3s72"}, {"b4s32", "b4s48", "b4s72"}, {"b5s32", "b5s48", "b5s72"},
        {"b6s32", "b6s48", "b6s72"}};
    static const char* const wrapper_ids[7][3] = {
        {"w0s32", "w0s48", "w0s72"}, {"w1s32", "w1s48", "w1s72"}, {"w2s32", "w2s48", "w2s72"},
        {"w3s32", "w3s48", "w3s72"}, {"w4s32", "w4s48", "w4s72"}, {"w5s32", "w5s48", "w5s72"},
        {"w6s32", "w6s48", "w6s72"}};
    for (int s = 0; s < 7; ++s) {
        for (int z = 0; z < 3; ++z) {
            auto* box = wrapper(wrapper_ids[s][z], 40 + 260 * s, 40 + 100 * z, 220, 90);
            auto* button = create_element<vorezadi::Button>(box, "Style " + std::to_string(s), looks[s].style, sizes[z]);
            button->set_id(button_ids[s][z]);
            buttons.push_back(button);
        }
    }
    auto* pill = create_element<vorezadi::PillButton>(wrapper("wpill", 40, 360, 220, 60), std::string("Add"),
                                                      std::string("icons/X.svg"), ButtonStyle::Primary,
                                                      vorezadi::PillButtonSize::Small);
    pill->set_id("pill");
    auto* icon_button = create_element<vorezadi::IconButton>(wrapper("wicon", 300, 360, 220, 80),
                                                             std::string("icons/X.svg"), ButtonStyle::Secondary,
                                                             vorezadi::IconButtonSize::Medium);
    icon_button->set_id("iconbutton");
    auto* image = create_element<vorezadi::Image>(wrapper("wimage", 560, 360, 220, 60), "?/widgets/blocks");
    image->set_id("image");
    image->set_width(16, Unit::Dp);
    image->set_height(8, Unit::Dp);
    auto* texts = wrapper("wlabels", 40, 460, 600, 200);
    texts->set_color(theme::color::Text);
    std::vector<vorezadi::Label*> labels;
    static const char* const label_ids[] = {"label0", "label1", "label2", "label3"};
    for (int style = 0; style < 4; ++style) {
        labels.push_back(create_element<vorezadi::Label>(texts, "LABEL STYLE " + std::to_string(style),
                                                         vorezadi::LabelStyle(style)));
        labels.back()->set_id(label_ids[style]);
    }
    id.close();
    vorezadi::show_context(id, "");
    present(); // laid out, so the button can take focus
    vorezadi::Button* focused = buttons[focused_style * 3 + focused_size];
    ASSERT_TRUE(focused->focus());
    present(); // the focus ring follows at the next frame's updates
    const dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);

    // Boxes: the tree dumped is the checked-in Chromium case, and each widget's border box is the
    // one Chromium gave it.
    const std::string cases = std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_cases.txt";
    EXPECT_EQ(html_of_children(*id.get_document()), case_markup(cases, "widgets"))
        << "the widgets' tree changed: update " << cases << " and regenerate its values";
    const std::map<std::string, ChromiumRect> chromium =
        chromium_rects(std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_values.txt", "widgets");
    std::vector<const Element*> compared(buttons.begin(), buttons.end());
    compared.insert(compared.end(), {pill, icon_button, image});
    compared.insert(compared.end(), labels.begin(), labels.end());
    for (const Element* element : compared) {
        SCOPED_TRACE(element->get_id());
        ASSERT_EQ(chromium.count(element->get_id()), 1u);
        const ChromiumRect& want = chromium.at(element->get_id());
        const Rect got = border_box(element);
        EXPECT_NEAR(got.left, want.x, 0.02);
        EXPECT_NEAR(got.top, want.y, 0.02);
        EXPECT_NEAR(got.width, want.width, 0.02);
        EXPECT_NEAR(got.height, want.height, 0.02);
    }

    // Fills (inside the left padding, halfway down) and borders (the top edge's middle).
    const Color page = background;
    const auto expect_look = [&](const Element* widget, theme::color colour, int border, int fill) {
        const Rect box = border_box(widget);
        EXPECT_TRUE(pixel_is(actual, int(box.left) + 4, int(box.top + box.height / 2),
                             composite(with_alpha(colour, fill), page)));
        EXPECT_TRUE(pixel_is(actual, int(box.left + box.width / 2), int(box.top), composite(with_alpha(colour, border), page)));
    };
    for (int s = 0; s < 7; ++s) {
        for (int z = 0; z < 3; ++z) {
            SCOPED_TRACE(button_ids[s][z]);
            const bool is_focused = s == focused_style && z == focused_size;
            expect_look(buttons[s * 3 + z], looks[s].colour, is_focused ? focus_border : looks[s].border,
                        is_focused ? focus_background : looks[s].background);
            // The ring: the pulse colour around the focused button, nothing around the others.
            const Rect box = border_box(buttons[s * 3 + z]);
            const Color ring = is_focused ? vorezadi::get_pulse_color(vorezadi::focus_pulse_period_ms) : page;
            EXPECT_TRUE(pixel_is(actual, int(box.left + box.width / 2), int(box.top) - 6, ring));
        }
    }
    {
        SCOPED_TRACE("pill and icon button");
        expect_look(pill, theme::color::Primary, 204, 13);
        expect_look(icon_button, theme::color::Secondary, 204, 13);
        // The icons: the dim text colour over the widget's fill.
        const Color dim = theme::get_theme_color(theme::color::TextDim);
        constexpr int icon_fringe = 8;
        expect_tinted(actual, border_box(icon_button->get_icon()),
                      composite(with_alpha(theme::color::Secondary, 13), page), dim, true, icon_fringe);
        expect_tinted(actual, border_box(pill->get_icon()), composite(with_alpha(theme::color::Primary, 13), page),
                      dim, false, icon_fringe);
    }
    for (const vorezadi::Label* label : labels) {
        SCOPED_TRACE(label->get_id());
        expect_tinted(actual, border_box(label), page, theme::get_theme_color(theme::color::Text), true);
    }
    {
        SCOPED_TRACE("image");
        const Rect box = border_box(image);
        for (uint32_t y = 0; y < blocks.height; ++y) {
            for (uint32_t x = 0; x < blocks.width; ++x) {
                const uint8_t* want = blocks.pixel(x, y);
                EXPECT_TRUE(pixel_is(actual, int(box.left) + int(x), int(box.top) + int(y),
                                     Color{want[0], want[1], want[2], 255}));
            }
        }
    }
    EXPECT_TRUE(pixel_is(actual, 1900, 1060, page));

    vorezadi::hide_context(id);
    vorezadi::destroy_context(id);
    vorezadi::release_image("?/widgets/blocks");
    vorezadi::clock::set_source(CaseClock::running);
}

} // namespace ui_frame_gpu_test

// A tabbed modal with three tabs drawn by the per-frame driver on the UI frame fixture, over a test
// context that colours the left part of the screen: its boxes are Chromium's for the same tree
// where they do not hang on the width of a text (Chromium lays text out in the kit's test font),
// the overlay is composited over both the context and the background, the box, header and strip
// are filled in their theme colours, the focused active tab's underline has the pulse colour of
// the UI clock and the others none, and the footer shows "Back", "Close", "Previous Tab" and
// "Next Tab", each label followed by its binding's glyph in the prompt font: inked inside its box
// and never the shape of the missing glyph.

#include "modal_footer.hpp"
#include "ui_frame_fixture.hpp"
#include "ui_frame_pictures.hpp"

#include <vorezadi/create_element.hpp>
#include <vorezadi/label.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/tabbed_modal.hpp>
#include <vorezadi/ui_clock.hpp>
#include <vorezadi/ui_input.hpp>

#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ui_frame_gpu_test {

namespace {

using gameinput::GameInput;
using gameinput::InputField;
using gameinput::InputType;
using vorezadi::create_element;

// A fixed point of the focus pulse, away from both ends of its colour range.
std::chrono::nanoseconds modal_clock() { return CaseClock::epoch + std::chrono::milliseconds(20000 + 200); }

// The test context colours everything left of this column.
constexpr int context_right = 1200;
const Color context_colour{200, 70, 40, 255};

Color page_at(int x) { return x < context_right ? context_colour : background; }

// A code point no registered font has: the engine draws the missing glyph for it.
const std::string missing_glyph = "\xEE\x80\x80"; // U+E000

// A glyph's ink: the pixels of the box at least halfway from `under` to `tint`, cut to the
// smallest rectangle that holds them.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> pixels;
    bool at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Ink ink_of(const dwg::test::Image& image, const Rect& box, const Color& under, const Color& tint) {
    const int x0 = int(box.left), y0 = int(box.top);
    const int w = int(std::ceil(box.left + box.width)) - x0, h = int(std::ceil(box.top + box.height)) - y0;
    const auto inked = [&](int x, int y) {
        const uint8_t* got = image.pixel(x, y);
        int reached = 0, span = 0;
        for (int c = 0; c < 3; ++c) {
            const int a = c == 0 ? under.r : c == 1 ? under.g : under.b;
            const int b = c == 0 ? tint.r : c == 1 ? tint.g : tint.b;
            if (std::abs(b - a) > span) {
                span = std::abs(b - a);
                reached = std::abs(got[c] - a);
            }
        }
        return span > 0 && 2 * reached >= span;
    };
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (inked(x0 + x, y0 + y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    Ink ink;
    if (right < 0) {
        return ink;
    }
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            ink.pixels.push_back(inked(x0 + x, y0 + y));
        }
    }
    return ink;
}

// The same shape: sizes within a pixel, and nine in ten pixels of the common part alike.
bool same_shape(const Ink& a, const Ink& b) {
    if (std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1) {
        return false;
    }
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    int alike = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            alike += a.at(x, y) == b.at(x, y) ? 1 : 0;
        }
    }
    return alike * 10 >= w * h * 9;
}

// A label in the footer's typography; in the prompt font when asked.
vorezadi::Label* footer_text(Element* parent, const std::string& text, bool prompt_font) {
    auto* label = create_element<vorezadi::Label>(parent, text, theme::Typography::LabelSM);
    if (prompt_font) {
        label->set_font_family("promptfont");
        label->set_font_style(vorezadi::FontStyle::Normal);
        label->set_font_weight(400);
    }
    return label;
}

} // namespace

TEST_F(UiFrameGpu, ATabbedModalOverAColouredContext) {
    vorezadi::clock::set_source(modal_clock);
    {
        vorezadi::UiStateLock lock;
        vorezadi::set_cont_active(false);
    }
    // The menu bindings of the single-player keyboard profile that the footer shows.
    gameinput::players::set_single_player_mode(true);
    if (gameinput::profiles::get_sp_keyboard_profile_index() < 0) {
        gameinput::profiles::initialize_input_bindings();
    }
    const int keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
    const std::pair<GameInput, int> bindings[] = {{GameInput::BACK_MENU, SDL_SCANCODE_BACKSPACE},
                                                  {GameInput::TOGGLE_MENU, SDL_SCANCODE_ESCAPE},
                                                  {GameInput::TAB_LEFT_MENU, SDL_SCANCODE_Q},
                                                  {GameInput::TAB_RIGHT_MENU, SDL_SCANCODE_E},
                                                  {GameInput::ACCEPT_MENU, 0},
                                                  {GameInput::APPLY_MENU, 0}};
    for (const auto& [input, scancode] : bindings) {
        gameinput::profiles::clear_input_binding(keyboard, input);
        if (scancode != 0) {
            gameinput::profiles::set_input_binding(keyboard, input, 0, InputField{InputType::Key, scancode, {}});
        }
    }

    // The coloured context, with the two missing glyphs the footer's glyphs must not look like.
    const ContextId below = vorezadi::create_context();
    below.open();
    auto* colour = create_element<Element>(below.get_root_element(), 0u, std::string("div"), false);
    colour->set_position(vorezadi::Position::Absolute);
    colour->set_left(0, Unit::Dp);
    colour->set_top(0, Unit::Dp);
    colour->set_width(context_right, Unit::Dp);
    colour->set_height(frame_height, Unit::Dp);
    colour->set_background_color(context_colour);
    colour->set_color(theme::color::White);
    std::vector<vorezadi::Label*> missing;
    for (bool prompt_font : {true, false}) {
        vorezadi::Label* label = footer_text(colour, missing_glyph, prompt_font);
        label->set_position(vorezadi::Position::Absolute);
        label->set_left(20, Unit::Dp);
        label->set_top(prompt_font ? 8 : 32, Unit::Dp);
        missing.push_back(label);
    }
    below.close();
    vorezadi::show_context(below, "");

    auto* modal = vorezadi::TabbedModal::create_modal(vorezadi::ModalType{});
    modal->context.open();
    const char* const names[] = {"General", "Controls", "Sound"};
    for (const char* name : names) {
        modal->add_tab(name, name, [name](ContextId, Element* body) {
            create_element<vorezadi::Label>(body, std::string(name) + " page", theme::Typography::Body)->set_id("page");
        }, nullptr, nullptr);
    }
    modal->set_id("modal");
    modal->overlay->set_id("overlay");
    modal->frame->set_id("frame");
    modal->overlay->get_children()[0]->set_id("centring");
    modal->header->set_id("header");
    modal->header->left->set_id("header-left");
    modal->header->right->set_id("header-right");
    modal->body->set_id("body");
    modal->get_footer()->set_id("footer");
    vorezadi::TabSet* strip = modal->get_tab_set();
    strip->set_id("strip");
    for (size_t i = 0; i < strip->get_tabs().size(); ++i) {
        strip->get_tabs()[i]->set_id("tab" + std::to_string(i));
        strip->get_tabs()[i]->get_children()[0]->set_id("name" + std::to_string(i));
        strip->get_tabs()[i]->get_indicator()->set_id("underline" + std::to_string(i));
    }
    const std::vector<Element*>& groups = modal->get_footer()->get_children();
    for (size_t g = 0; g < groups.size(); ++g) {
        groups[g]->set_id("prompt" + std::to_string(g));
        for (size_t part = 0; part < groups[g]->get_children().size(); ++part) {
            groups[g]->get_children()[part]->set_id("prompt" + std::to_string(g) + "part" + std::to_string(part));
        }
    }
    modal->open();
    modal->context.close();
    present(); // the texts and the first tab's page arrive with the first frame's updates
    present(); // the focused tab's pulse follows at the next
    const dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);

    vorezadi::UiStateLock lock;
    const uikit::Element* focused = vorezadi::get_ui_state()->context().focus_element();
    EXPECT_EQ(focused, strip->get_tabs()[0]->get_base()) << "opening focuses the active tab";
    const std::vector<vorezadi_test::FooterGroup> prompts = vorezadi_test::footer_groups(*modal);
    const auto glyph = [](int scancode) { return InputField{InputType::Key, scancode, {}}.to_string(); };
    ASSERT_EQ(prompts, (std::vector<vorezadi_test::FooterGroup>{{"Back:", glyph(SDL_SCANCODE_BACKSPACE)},
                                                               {"Close:", glyph(SDL_SCANCODE_ESCAPE)},
                                                               {"Previous Tab:", glyph(SDL_SCANCODE_Q)},
                                                               {"Next Tab:", glyph(SDL_SCANCODE_E)}}));

    // Boxes: the tree dumped is the checked-in Chromium case; the boxes that no text's width moves
    // are Chromium's, the rest start where Chromium starts them and are as tall.
    const std::string cases = std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_cases.txt";
    EXPECT_EQ(html_of_children(*modal->context.get_document()), case_markup(cases, "tabbed modal"))
        << "the tabbed modal's tree changed: update " << cases << " and regenerate its values";
    const std::map<std::string, ChromiumRect> chromium =
        chromium_rects(std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/frame_values.txt", "tabbed modal");
    uikit::Element& document = *modal->context.get_document();
    const auto part = [&](const std::string& id) -> const uikit::Element& {
        const uikit::Element* found = document.element_by_id(id);
        if (found == nullptr) {
            throw std::runtime_error("no modal part " + id);
        }
        return *found;
    };
    // Chromium draws a 1.1 dp border 1 px wide, so each border laid out before an edge moves it by
    // 0.1 px there: the frame's two and the header's rule.
    constexpr double border_snap = 3 * 0.1 + 0.01;
    const struct {
        const char* id;
        bool left;  // false: it starts after a text
        bool width; // false: its width follows a text
    } compared[] = {{"overlay", true, true},     {"frame", true, true},         {"header", true, true},
                    {"body", true, true},        {"footer", true, true},        {"strip", true, false},
                    {"tab0", true, false},       {"name0", true, false},        {"underline0", true, false},
                    {"page", true, false},       {"prompt0", true, false},      {"prompt0part0", true, false},
                    {"tab1", false, false},      {"underline1", false, false},  {"prompt0part1", false, false},
                    {"prompt3", false, false}};
    for (const auto& c : compared) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(chromium.count(c.id), 1u);
        const ChromiumRect& want = chromium.at(c.id);
        const Rect got = border_box(part(c.id));
        EXPECT_NEAR(got.top, want.y, border_snap);
        EXPECT_NEAR(got.height, want.height, border_snap);
        if (c.left) {
            EXPECT_NEAR(got.left, want.x, border_snap);
        }
        if (c.width) {
            EXPECT_NEAR(got.width, want.width, border_snap);
        }
    }

    // The overlay dims the context and the background alike; the box lies over it, the header
    // over the box.
    const auto dimmed = [](int x) { return composite(with_alpha(theme::color::BGOverlay, -1), page_at(x)); };
    const auto box_fill = [&](int x) { return composite(with_alpha(theme::color::ModalOverlay, -1), dimmed(x)); };
    const auto header_fill = [&](int x) { return composite(with_alpha(theme::color::BGShadow, -1), box_fill(x)); };
    for (int x : {10, int(frame_width) - 10}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(pixel_is(actual, x, 10, dimmed(x)));
        EXPECT_TRUE(pixel_is(actual, x, int(frame_height) - 10, dimmed(x)));
    }
    const Rect frame = border_box(part("frame"));
    const Rect header = border_box(part("header"));
    for (int x : {int(frame.left) + 12, int(frame.left + frame.width) - 12}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(pixel_is(actual, x, int(frame.top + frame.height / 2), box_fill(x)));
    }
    const int header_x = int(frame.left + frame.width) - 40;
    EXPECT_TRUE(pixel_is(actual, header_x, int(header.top + header.height / 2), header_fill(header_x)));

    // The underline: the pulse colour under the focused active tab, nothing under the others.
    const Color pulse = vorezadi::get_pulse_color(750);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Rect line = border_box(*strip->get_tabs()[i]->get_indicator()->get_base());
        const int x = int(line.left + line.width / 2);
        EXPECT_TRUE(pixel_is(actual, x, int(std::ceil(line.top)), i == 0 ? composite(pulse, header_fill(x)) : header_fill(x)));
    }
    // The tab names: the focused tab's in the pulse colour, the others inactive.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const Rect name = border_box(strip->get_tabs()[i]->get_children()[0]);
        ASSERT_LT(name.left + name.width, context_right);
        expect_tinted(actual, name, header_fill(int(name.left)),
                      i == 0 ? pulse : theme::get_theme_color(theme::color::TextInactive), true);
    }
    // The first tab's page, built at the first Update after opening.
    expect_tinted(actual, border_box(part("page")), box_fill(int(frame.left) + 12), theme::get_theme_color(theme::color::Text),
                  true);

    // The footer: each label, then the glyph in the prompt font, inked in the footer's text colour and
    // shaped unlike either missing glyph.
    const Color prompt_colour = theme::get_theme_color(theme::color::TextA80);
    std::vector<Ink> missing_ink;
    for (const vorezadi::Label* label : missing) {
        const Rect box = border_box(label);
        missing_ink.push_back(ink_of(actual, box, dimmed(int(box.left)), composite(with_alpha(theme::color::White, -1),
                                                                                   dimmed(int(box.left)))));
        ASSERT_GT(missing_ink.back().width, 0) << "the missing glyph is drawn";
    }
    for (const Element* group : groups) {
        SCOPED_TRACE(group->get_id());
        const Rect label = border_box(group->get_children()[0]);
        const Rect glyph_box = border_box(group->get_children()[1]);
        ASSERT_LT(glyph_box.left + glyph_box.width, context_right);
        const Color under = dimmed(int(label.left));
        expect_tinted(actual, label, under, prompt_colour, true);
        expect_tinted(actual, glyph_box, under, prompt_colour, false);
        const Ink ink = ink_of(actual, glyph_box, under, composite(prompt_colour, under));
        ASSERT_GT(ink.width, 0);
        for (const Ink& notdef : missing_ink) {
            EXPECT_FALSE(same_shape(ink, notdef));
        }
    }
    EXPECT_TRUE(pixel_is(actual, int(frame_width) - 10, int(frame_height) - 30, dimmed(int(frame_width) - 10)));

    modal->context.open();
    modal->close();
    modal->context.close();
    vorezadi::hide_context(below);
    vorezadi::destroy_context(modal->context);
    vorezadi::destroy_context(below);
    vorezadi::clock::set_source(CaseClock::running);
}

} // namespace ui_frame_gpu_test

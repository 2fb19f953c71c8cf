// The controls page's binding buttons and game input rows in an engine with the build's prompt
// font: the looks, the events, the pulses on a test clock, the label fitting (its widths checked
// against HarfBuzz's own shaper run on the same font file) and the rows' callbacks and refreshes.

#include "ui_context_world.hpp"

#include <vorezadi/binding_button.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/game_input_row.hpp>
#include <vorezadi/pulse_color.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_clock.hpp>

#include <gameinput/game_input.hpp>

#include <test_support/files.hpp>
#include <test_support/run_program.hpp>

#include <uikit/font.hpp>
#include <uikit/scroll.hpp>
#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace binding_rows_test {
namespace {

using gameinput::GameInput;
using gameinput::InputAtom;
using gameinput::InputField;
using gameinput::InputType;
using uikit::PropertyId;
using vorezadi::BindingButton;
using vorezadi::Color;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventType;
using vorezadi::GameInputContext;
using vorezadi::GameInputRow;
using vorezadi::Unit;
using vorezadi::create_element;
namespace theme = vorezadi::theme;
using namespace std::chrono_literals;

const std::string prompt_font = std::string(DWG_ASSETS_DIR) + "/promptfont/promptfont.ttf";

std::atomic<std::chrono::nanoseconds::rep> now_ns{0};
std::chrono::nanoseconds test_clock() { return std::chrono::nanoseconds(now_ns.load()); }
void set_now(std::chrono::milliseconds t) { now_ns = std::chrono::nanoseconds(t).count(); }

const uikit::Property* local(const Element* element, PropertyId id) {
    return uikit::local_property(*element->get_base(), id);
}
float opacity(const Element* element) {
    const uikit::Property* p = local(element, PropertyId::opacity);
    return p != nullptr ? p->number : -1.0f;
}
Color colour(const Element* element, PropertyId id) {
    const uikit::Property* p = local(element, id);
    return p != nullptr ? p->colour : Color{};
}
std::string cursor(const Element* element) {
    const uikit::Property* p = local(element, PropertyId::cursor);
    return p != nullptr ? p->text : "(unset)";
}
// The label's own font size as (number, unit).
std::pair<float, uikit::Unit> font_size(const BindingButton* button) {
    const uikit::Property* p = local(button->get_label(), PropertyId::font_size);
    return p != nullptr ? std::pair{p->number, p->unit} : std::pair{-1.0f, uikit::Unit::none};
}
float dot_scale(const BindingButton* button) {
    const auto* transform = button->get_recording_dot()->get_existing_transform();
    if (transform == nullptr) {
        return -1.0f;
    }
    for (const uikit::TransformPrimitive& p : *transform) {
        if (p.kind == uikit::TransformPrimitive::Kind::scale) {
            EXPECT_EQ(p.x, p.y);
            return p.x;
        }
    }
    return -1.0f;
}
Color themed(theme::color which) { return theme::get_theme_color(which); }
// The text an element shows, once its queued text is applied (decoded).
std::string text_of(const Element* element) {
    std::string text;
    const uikit::Element* base = element->get_base();
    for (int i = 0; i < base->child_count(); ++i) {
        if (base->child(i)->is_text()) {
            text += static_cast<const uikit::TextElement*>(base->child(i))->text();
        }
    }
    return text;
}
bool shown(const Element* element) { return element->get_display() != vorezadi::Display::None; }

InputField key(int32_t scancode) { return {InputType::Key, scancode, {}}; }

// The units per em of a TrueType/OpenType file: the 'head' table's field at offset 18.
int units_per_em(const std::string& path) {
    const std::string bytes = dwg::test::read_file_text(path);
    const auto u16 = [&](std::size_t at) { return (uint8_t(bytes.at(at)) << 8) | uint8_t(bytes.at(at + 1)); };
    const auto u32 = [&](std::size_t at) { return (uint32_t(u16(at)) << 16) | u16(at + 2); };
    for (int table = 0, tables = u16(4); table < tables; ++table) {
        const std::size_t record = 12 + 16 * std::size_t(table);
        if (bytes.compare(record, 4, "head") == 0) {
            return u16(u32(record + 8) + 18);
        }
    }
    throw std::runtime_error("no head table in " + path);
}

// Each text's advance in font units, shaped by hb-shape (one child for all of them).
std::vector<double> hb_advances(const std::vector<std::string>& texts) {
    std::string input;
    for (const std::string& text : texts) {
        input += text + "\n";
    }
    const dwg::test::ProgramResult run =
        dwg::test::run_program({"hb-shape", "--no-glyph-names", "--no-clusters", prompt_font}, input);
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    // One line per text: "[gid+advance|...]", advances in font units.
    std::vector<double> advances;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        double sum = 0;
        for (std::size_t at = line.find('+'); at != std::string::npos; at = line.find('+', at + 1)) {
            sum += std::stod(line.substr(at + 1));
        }
        advances.push_back(sum);
    }
    EXPECT_EQ(advances.size(), texts.size()) << run.out;
    return advances;
}

template <class Suite>
class BindingFixture : public vorezadi_test::UiDocumentTest<Suite> {
protected:
    using Base = vorezadi_test::UiDocumentTest<Suite>;
    void SetUp() override {
        Base::SetUp();
        vorezadi::clock::set_source(test_clock);
        set_now(0ms);
        this->world->context->set_density_independent_pixel_ratio(1.0f);
    }
    void TearDown() override {
        vorezadi::clock::set_source(nullptr);
        Base::TearDown();
    }
    // A button in a box whose width gives the button the client width asked for (ratio 1).
    BindingButton* button_of_client_width(float client_px, const std::string& text) {
        Element* box = vorezadi::create_div(this->root);
        box->set_display(vorezadi::Display::Flex);
        const float ratio = this->world->context->density_independent_pixel_ratio();
        box->set_width(client_px + 2.0f * theme::border::width * ratio, Unit::Px);
        auto* button = create_element<BindingButton>(box, text);
        this->settle();
        return button;
    }
};

class BindingButtons : public BindingFixture<BindingButtons> {
protected:
    static void SetUpTestSuite() {
        BindingFixture<BindingButtons>::SetUpTestSuite();
        ASSERT_TRUE(uikit::load_font_face(world->engine, prompt_font, false, uikit::font_weight_automatic, "promptfont"));
    }
    void click(const Element* element) { vorezadi_test::click_middle(*world->context, element); }
    float width_at(int px, const std::string& text) {
        return uikit::string_width(
            world->engine, uikit::find_face(world->engine, "promptfont", uikit::FontStyle::normal, 400, float(px)), text);
    }
};

// No "promptfont" face in this engine.
class BindingButtonsWithoutPromptFont : public BindingFixture<BindingButtonsWithoutPromptFont> {};

TEST_F(BindingButtons, UnknownShowsTheIconAndATextShowsTheLabel) {
    auto* button = create_element<BindingButton>(root, gameinput::unknown_device_input);
    EXPECT_FALSE(shown(button->get_label()));
    EXPECT_TRUE(shown(button->get_unknown_icon()));
    EXPECT_EQ(opacity(button->get_recording_overlay()), 0.0f);

    const std::string text = key(4).to_string();
    button->set_binding(text);
    settle();
    EXPECT_TRUE(shown(button->get_label()));
    EXPECT_FALSE(shown(button->get_unknown_icon()));
    EXPECT_EQ(text_of(button->get_label()), text);

    button->set_binding(gameinput::unknown_device_input);
    settle();
    EXPECT_FALSE(shown(button->get_label()));
    EXPECT_TRUE(shown(button->get_unknown_icon()));
    EXPECT_EQ(text_of(button->get_label()), "");

    // The recording look changes opacities only: the icon stays the one shown afterwards.
    button->set_is_binding(true);
    EXPECT_EQ(opacity(button->get_label()), 0.0f);
    EXPECT_EQ(opacity(button->get_unknown_icon()), 0.0f);
    EXPECT_EQ(opacity(button->get_recording_overlay()), 1.0f);
    EXPECT_TRUE(shown(button->get_unknown_icon()));
    EXPECT_FALSE(shown(button->get_label()));
    button->set_is_binding(false);
    EXPECT_EQ(opacity(button->get_label()), 1.0f);
    EXPECT_EQ(opacity(button->get_unknown_icon()), 1.0f);
    EXPECT_EQ(opacity(button->get_recording_overlay()), 0.0f);
    EXPECT_TRUE(shown(button->get_unknown_icon()));
}

TEST_F(BindingButtons, ClicksRunTheCallbacksThenFlipTheRecordingLook) {
    auto* button = button_of_client_width(100, "");
    std::vector<int> calls;
    bool seen_in_callback = true;
    button->add_pressed_callback([&] { calls.push_back(1); });
    button->add_pressed_callback([&] {
        calls.push_back(2);
        seen_in_callback = button->get_is_binding();
    });
    EXPECT_THROW(button->add_pressed_callback({}), std::invalid_argument);

    button->set_enabled(false);
    EXPECT_TRUE(button->is_style_enabled(vorezadi::disabled_state));
    EXPECT_EQ(cursor(button), "");
    settle();
    EXPECT_EQ(button->is_focusable(), 2);
    click(button);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(button->get_is_binding());

    button->set_enabled(true);
    EXPECT_FALSE(button->is_style_enabled(vorezadi::disabled_state));
    EXPECT_EQ(cursor(button), "pointer");
    settle();
    EXPECT_EQ(button->is_focusable(), 1);
    click(button);
    EXPECT_FALSE(seen_in_callback); // the callbacks run before the flip
    EXPECT_TRUE(button->get_is_binding());
    EXPECT_EQ(opacity(button->get_recording_overlay()), 1.0f);
    click(button);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_FALSE(button->get_is_binding());
    EXPECT_EQ(opacity(button->get_recording_overlay()), 0.0f);
    EXPECT_EQ(opacity(button->get_label()), 1.0f);
}

TEST_F(BindingButtons, TheDotBreathesOnTheUiClockWhileRecording) {
    auto* button = create_element<BindingButton>(root, "");
    button->set_is_binding(true);
    const struct {
        std::chrono::milliseconds at;
        float scale;
    } steps[] = {{0ms, 0.85f}, {375ms, 0.925f}, {1125ms, 0.775f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at.count());
        set_now(step.at);
        context.process_updates();
        EXPECT_NEAR(dot_scale(button), step.scale, 1e-4f);
    }
    // Not recording: the updates stop and the dot keeps its last scale.
    button->set_is_binding(false);
    context.process_updates();
    set_now(375ms);
    context.process_updates();
    EXPECT_NEAR(dot_scale(button), 0.775f, 1e-4f);
}

TEST_F(BindingButtons, AFocusedButtonPulsesUntilBlurred) {
    auto* button = button_of_client_width(100, "");
    ASSERT_TRUE(button->focus());
    EXPECT_EQ(colour(button, PropertyId::color), themed(theme::color::TextActive));
    for (std::chrono::milliseconds at : {0ms, 200ms, 500ms}) {
        SCOPED_TRACE(at.count());
        set_now(at);
        context.process_updates();
        const Color pulse = vorezadi::get_pulse_color(750);
        EXPECT_EQ(colour(button, PropertyId::color), pulse);
        EXPECT_EQ(colour(button, PropertyId::border_top_color), pulse);
    }
    const Color last = vorezadi::get_pulse_color(750);
    button->blur();
    context.process_updates();
    set_now(300ms);
    ASSERT_NE(vorezadi::get_pulse_color(750), last);
    context.process_updates();
    EXPECT_EQ(colour(button, PropertyId::color), themed(theme::color::TextDim));
    EXPECT_EQ(colour(button, PropertyId::border_top_color), themed(theme::color::ElevatedSoft));
    const auto& focus = button->get_focus_style().get_properties();
    EXPECT_EQ(focus.at(PropertyId::color).colour, last);
}

TEST_F(BindingButtons, FitLabelPicksTheLargestSizeThatFitsAsHarfBuzzMeasures) {
    // Texts made of one binding's glyphs: about 70 px at 32 px, far too wide at any size, and one
    // that must shrink.
    const std::string unit = key(4).to_string();
    ASSERT_NE(unit, gameinput::unknown_device_input);
    std::string fits = unit;
    ASSERT_LE(width_at(32, fits), 70.0f) << unit;
    while (width_at(32, fits + unit) <= 70.0f) {
        fits += unit;
    }
    std::string huge;
    while (width_at(1, huge) <= 200.0f) {
        huge += unit;
    }
    const std::string shrinks = InputField{InputType::Key, 4, {InputAtom{InputType::Key, 224}}}.to_string();

    struct Case {
        const char* name;
        float ratio;
        float client;
        std::string text;
        bool fits_at_largest; // the result is the largest candidate, 32 dp at the ratio
    };
    const std::vector<Case> cases = {
        {"fits at 32 px", 1.0f, 100.0f, fits, true},
        {"too wide even at 1 px", 1.0f, 100.0f, huge, false},
        {"shrinks", 1.0f, 100.0f, shrinks, false},
        {"ratio 2", 2.0f, 400.0f, fits, true},
    };
    std::vector<std::string> texts;
    std::vector<int> sizes;
    std::vector<float> available;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world->context->set_density_independent_pixel_ratio(c.ratio);
        auto* button = button_of_client_width(c.client, c.text);
        ASSERT_EQ(button->get_client_width(), c.client);
        ASSERT_EQ(font_size(button), std::pair(32.0f, uikit::Unit::dp));
        EXPECT_TRUE(button->fit_label());
        const auto [size, unit_of_size] = font_size(button);
        EXPECT_EQ(unit_of_size, uikit::Unit::px);
        const int largest = int(32 * c.ratio);
        if (c.fits_at_largest) {
            EXPECT_EQ(size, float(largest));
        } else {
            EXPECT_LT(size, float(largest));
        }
        if (std::string(c.name) == "too wide even at 1 px") {
            EXPECT_EQ(size, 1.0f);
        }
        const uikit::Property* line = local(button->get_label(), PropertyId::line_height);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->number, size);
        texts.push_back(c.text);
        sizes.push_back(int(size));
        available.push_back(c.client - 16.0f * c.ratio - 1.0f);
        root->clear_children();
    }
    world->context->set_density_independent_pixel_ratio(1.0f);

    // The same decisions from HarfBuzz's advances on the same file: the chosen size fits (or is 1),
    // one pixel more does not (or the size is the largest candidate).
    const double em = units_per_em(prompt_font);
    const std::vector<double> advances = hb_advances(texts);
    ASSERT_EQ(advances.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto width = [&](int px) { return advances[i] * px / em; };
        EXPECT_NEAR(width_at(sizes[i], texts[i]), width(sizes[i]), 0.01);
        if (sizes[i] > 1) {
            EXPECT_LE(width(sizes[i]), available[i] + 0.01);
        } else {
            EXPECT_GT(width(1), available[i]);
        }
        if (sizes[i] < int(32 * cases[i].ratio)) {
            EXPECT_GT(width(sizes[i] + 1), available[i] - 0.01);
        }
    }
}

TEST_F(BindingButtons, FitLabelWaitsForLayoutAndSkipsTextlessButtons) {
    // Not laid out yet: false, the size untouched.
    auto* fresh = create_element<BindingButton>(root, key(4).to_string());
    EXPECT_FALSE(fresh->fit_label());
    EXPECT_EQ(font_size(fresh), std::pair(32.0f, uikit::Unit::dp));
    for (const std::string& text : {std::string(), gameinput::unknown_device_input}) {
        auto* button = create_element<BindingButton>(root, text);
        EXPECT_TRUE(button->fit_label());
        EXPECT_EQ(font_size(button), std::pair(32.0f, uikit::Unit::dp));
    }
}

TEST_F(BindingButtonsWithoutPromptFont, FitLabelReportsTheMissingFaceAndKeepsTheSize) {
    auto* button = button_of_client_width(100, key(4).to_string());
    ASSERT_EQ(button->get_client_width(), 100.0f);
    EXPECT_FALSE(button->fit_label());
    EXPECT_EQ(font_size(button), std::pair(32.0f, uikit::Unit::dp));
}

// --- Rows ----------------------------------------------------------------------------------------

struct RowCalls {
    int hovers = 0;
    std::vector<std::pair<GameInput, int>> binds;
    std::vector<std::pair<GameInput, bool>> clears;
};

class GameInputRows : public BindingFixture<GameInputRows> {
protected:
    static void SetUpTestSuite() {
        BindingFixture<GameInputRows>::SetUpTestSuite();
        world->context->set_dimensions({1280, 720});
        ASSERT_TRUE(uikit::load_font_face(world->engine, prompt_font, false, uikit::font_weight_automatic, "promptfont"));
    }
    GameInputRow* make_row(Element* parent, GameInput input, bool clearable, bool with_hover = true) {
        const GameInputContext row_context{"Jump", "Jumps.", input, clearable};
        std::function<void()> hover;
        if (with_hover) {
            hover = [this] { ++calls.hovers; };
        }
        return create_element<GameInputRow>(
            parent, row_context, std::move(hover), [this](GameInput i, int slot) { calls.binds.emplace_back(i, slot); },
            [this](GameInput i, bool reset) { calls.clears.emplace_back(i, reset); });
    }
    std::vector<vorezadi::IconButton*> icon_buttons(const GameInputRow* row) {
        std::vector<vorezadi::IconButton*> found;
        for (Element* child : row->get_children()) {
            if (child->get_type_name() == "IconButton") {
                found.push_back(static_cast<vorezadi::IconButton*>(child));
            }
        }
        return found;
    }
    RowCalls calls;
};

TEST_F(GameInputRows, TheActionButtonClearsOrResetsAndTheSlotsReportThemselves) {
    for (const bool clearable : {true, false}) {
        SCOPED_TRACE(clearable);
        calls = {};
        GameInputRow* row = make_row(root, GameInput::JUMP, clearable);
        const std::vector<vorezadi::IconButton*> actions = icon_buttons(row);
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(*actions[0]->get_icon()->get_base()->attribute("src"),
                  clearable ? "icons/Trash.svg" : "icons/Reset.svg");
        actions[0]->handle_event({EventType::Click, vorezadi::EventClick{}});
        EXPECT_EQ(calls.clears, (std::vector<std::pair<GameInput, bool>>{{GameInput::JUMP, !clearable}}));
        root->clear_children();
    }
    GameInputRow* row = make_row(root, GameInput::CROUCH, true);
    ASSERT_EQ(row->get_binding_buttons().size(), 4u);
    EXPECT_TRUE(row->get_binding_buttons()[0]->get_is_primary_focus());
    row->get_binding_buttons()[2]->handle_event({EventType::Click, vorezadi::EventClick{}});
    EXPECT_EQ(calls.binds, (std::vector<std::pair<GameInput, int>>{{GameInput::CROUCH, 2}}));
    EXPECT_TRUE(row->get_binding_buttons()[2]->get_is_binding());
}

TEST_F(GameInputRows, UpdateBindingsEndsRecordingAndRelabelsOnlyChangedSlots) {
    GameInputRow* row = make_row(root, GameInput::JUMP, true);
    const std::vector<BindingButton*>& buttons = row->get_binding_buttons();
    for (BindingButton* button : buttons) {
        button->set_is_binding(true);
        button->get_label()->set_text("stale"); // shows whether update_bindings gave a text
    }
    settle();
    std::vector<InputField> fields(4);
    row->update_bindings(fields);
    settle();
    for (BindingButton* button : buttons) {
        EXPECT_FALSE(button->get_is_binding());
        EXPECT_EQ(opacity(button->get_recording_overlay()), 0.0f);
        EXPECT_EQ(text_of(button->get_label()), "stale");
    }

    fields = {key(4), key(5), InputField{}, key(7)};
    row->update_bindings(fields);
    for (BindingButton* button : buttons) {
        button->get_label()->set_text("stale");
    }
    fields[1].modifiers[0] = InputAtom{InputType::Key, 224};
    row->update_bindings(fields);
    settle();
    for (std::size_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(text_of(buttons[slot]->get_label()),
                  slot == 1 ? fields[1].to_string() : "stale");
    }
    EXPECT_EQ(buttons[1]->get_binding(), fields[1].to_string());
}

TEST_F(GameInputRows, FocusScrollsTheBufferIntoViewHoverDoesNot) {
    Element* scroller = vorezadi::create_div(root);
    scroller->set_height(200, Unit::Px);
    scroller->set_overflow_y(vorezadi::Overflow::Scroll);
    std::vector<GameInputRow*> rows;
    for (int i = 0; i < 6; ++i) {
        rows.push_back(make_row(scroller, GameInput::JUMP, true, i != 5));
    }
    settle();
    const auto scroll_to_top = [&] {
        uikit::set_scroll_top(*scroller->get_base(), 0);
        settle();
        ASSERT_EQ(scroller->get_scroll_top(), 0.0f);
    };
    GameInputRow* far = rows[4];

    scroll_to_top();
    far->handle_event({EventType::Hover, vorezadi::EventHover{true}});
    EXPECT_TRUE(far->is_style_enabled(vorezadi::active_state_style_name));
    EXPECT_EQ(calls.hovers, 1);
    far->handle_event({EventType::Hover, vorezadi::EventHover{false}});
    settle();
    EXPECT_FALSE(far->is_style_enabled(vorezadi::active_state_style_name));
    EXPECT_EQ(scroller->get_scroll_top(), 0.0f);

    // Losing focus scrolls too: the row plus its 16 dp margin ends at the container's bottom edge.
    far->handle_event({EventType::Focus, vorezadi::EventFocus{false}});
    settle();
    const float bottom = 4 * 120.0f + 120.0f + 16.0f; // rows of 120 dp, stacked
    EXPECT_NEAR(scroller->get_scroll_top(), bottom - 200.0f, 0.5f);
    EXPECT_EQ(calls.hovers, 1);

    scroll_to_top();
    far->handle_event({EventType::Focus, vorezadi::EventFocus{true}});
    settle();
    EXPECT_TRUE(far->is_style_enabled(vorezadi::active_state_style_name));
    EXPECT_EQ(calls.hovers, 2);
    EXPECT_GT(scroller->get_scroll_top(), 0.0f);

    // No hover callback: only the highlight.
    rows[5]->handle_event({EventType::Hover, vorezadi::EventHover{true}});
    EXPECT_TRUE(rows[5]->is_style_enabled(vorezadi::active_state_style_name));
    EXPECT_EQ(calls.hovers, 2);
}

TEST_F(GameInputRows, FittingSkipsHiddenSectionsAndTheColumnsShareTheRowThreeToFour) {
    auto* shown_section = create_element<vorezadi::GameInputRowsWrapper>(root);
    auto* hidden_section = create_element<vorezadi::GameInputRowsWrapper>(root);
    GameInputRow* row = make_row(shown_section, GameInput::JUMP, true);
    GameInputRow* hidden_row = make_row(hidden_section, GameInput::CROUCH, true);
    std::vector<InputField> fields = {key(4), key(5), key(6), key(7)};
    row->update_bindings(fields);
    hidden_row->update_bindings(fields);
    hidden_section->set_display(vorezadi::Display::None);
    EXPECT_FALSE(row->fit_binding_labels()); // not laid out yet
    EXPECT_TRUE(hidden_row->fit_binding_labels());
    settle();
    EXPECT_TRUE(row->fit_binding_labels());
    for (BindingButton* button : row->get_binding_buttons()) {
        EXPECT_EQ(font_size(button).second, uikit::Unit::px);
    }
    for (BindingButton* button : hidden_row->get_binding_buttons()) {
        EXPECT_EQ(font_size(button), std::pair(32.0f, uikit::Unit::dp));
    }

    // Content boxes, as the flex bases of 300 % and 400 % share them.
    const float name = row->get_name_label()->get_client_width();
    const float bindings = row->get_bindings_container()->get_client_width() - 16.0f;
    ASSERT_GT(name, 0.0f);
    EXPECT_NEAR(name / bindings, 0.75f, 0.005f);
    EXPECT_EQ(row->get_client_height(), 120.0f);
}

} // namespace
} // namespace binding_rows_test

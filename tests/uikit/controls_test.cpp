// Form controls on real documents: text and password inputs edited through the context's key and
// text input, the clipboard, checkboxes and radios, and disabled controls.

#include "uikit/recording_render.hpp"
#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the fixture's names would clash with its neighbours' in a unity batch.
namespace controls_test {

using uikit::Element;
using uikit::Event;
using Lines = std::vector<std::string>;

class ClipboardSystem final : public uikit::SystemInterface {
public:
    void log(const uikit::Diagnostic& d) override { diagnostics.push_back(d); }
    void set_clipboard_text(std::string_view text) override { clipboard = text; }
    std::string clipboard_text() override { return clipboard; }
    std::vector<uikit::Diagnostic> diagnostics;
    std::string clipboard;
};

// Writes "event value" (or "event key") lines for what it hears.
class Recorder final : public uikit::EventListener {
public:
    explicit Recorder(Lines& log) : log_(log) {}
    void ProcessEvent(Event& event) override {
        if (event.name() == "change") {
            log_.push_back("change " + event.parameter_string("value", "?"));
        } else {
            log_.push_back(event.name() + " " + std::to_string(event.parameter_int("key_identifier", -1)));
        }
    }

private:
    Lines& log_;
};

constexpr const char* sheet =
    "body { font-family: UikitTest; font-size: 20px; width: 640px; height: 480px; }"
    "input { display: block; width: 200px; height: 30px; tab-index: auto; }"
    "select { display: block; width: 200px; height: 30px; tab-index: auto; }"
    "selectvalue { display: block; height: 30px; } option { display: block; height: 20px; }"
    "#after { display: block; height: 100px; }";

struct World {
    explicit World(uikit::RenderInterface* render = nullptr) {
        engine.set_system_interface(&system);
        if (render != nullptr) {
            uikit::set_render_interface(engine, render);
        }
        engine.initialise();
        EXPECT_TRUE(uikit::font_engine(engine).load_font_face(DWG_UIKIT_TEST_FONT, false));
        context = engine.create_context("main", {640, 480});
    }
    uikit::Document* load(const std::string& body, const std::string& more_rules = "") {
        uikit::Document* d = context->load_document_from_memory(
            "<rml><head><style>" + std::string(sheet) + more_rules + "</style></head><body>" + body + "</body></rml>",
            "form.rml");
        EXPECT_NE(d, nullptr);
        d->show();
        context->update();
        return d;
    }
    void listen(Element* e, std::initializer_list<const char*> events) {
        recorders.push_back(std::make_unique<Recorder>(log));
        for (const char* name : events) {
            e->add_event_listener(name, recorders.back().get());
        }
    }
    void key(uikit::KeyIdentifier k, int modifiers = 0) {
        context->process_key_down(k, modifiers);
        context->process_key_up(k, modifiers);
    }
    void click_at(int x, int y) {
        context->process_mouse_move(x, y, 0);
        context->process_mouse_button_down(0, 0);
        context->process_mouse_button_up(0, 0);
    }
    Lines take() { return std::exchange(log, {}); }

    Lines log;
    std::vector<std::unique_ptr<Recorder>> recorders;
    ClipboardSystem system;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
};

uikit::KeyIdentifier letter(char c) {
    return static_cast<uikit::KeyIdentifier>(uikit::key_a + (c - 'a'));
}

std::string value_of(const Element& e) {
    return e.attribute_or("value", "<none>");
}

// The text the control draws: its generated text children, in order.
std::string generated_text(const Element& e) {
    std::string text;
    bool any = false;
    for (int i = 0; i < e.child_count(true); ++i) {
        const Element* c = e.child(i);
        if (c->is_text() && !e.is_dom_child(c)) {
            text += static_cast<const uikit::TextElement*>(c)->text();
            any = true;
        }
    }
    return any ? text : "<no generated text>";
}

const Element* generated_part(const Element& e, const std::string& tag) {
    for (int i = 0; i < e.child_count(true); ++i) {
        if (e.child(i)->tag() == tag && !e.is_dom_child(e.child(i))) {
            return e.child(i);
        }
    }
    return nullptr;
}

TEST(TextInput, EachTypedCharacterSendsTheWholeValueAndCodeSetsSilently) {
    World w;
    uikit::Document* d = w.load("<input id=\"i\"/>");
    Element* input = d->element_by_id("i");
    w.listen(input, {"change"});
    ASSERT_TRUE(uikit::focus(*input));
    w.context->process_text_input("a");
    w.context->process_text_input("b");
    EXPECT_EQ(w.take(), (Lines{"change a", "change ab"}));
    EXPECT_EQ(value_of(*input), "ab");
    EXPECT_EQ(generated_text(*input), "ab");
    EXPECT_EQ(uikit::text_selection(*input).caret, 2u);

    input->set_attribute("value", "x");
    EXPECT_TRUE(w.take().empty());
    EXPECT_EQ(generated_text(*input), "x");
    EXPECT_EQ(uikit::text_selection(*input).caret, 1u); // clamped to the shorter value
    w.context->process_text_input("y\n");
    EXPECT_EQ(w.take(), (Lines{"change xy"}));
}

TEST(TextInput, PasswordShowsOneStarPerCharacter) {
    World w;
    uikit::Document* d = w.load("<input id=\"p\" type=\"password\"/>");
    Element* input = d->element_by_id("p");
    ASSERT_TRUE(uikit::focus(*input));
    w.context->process_text_input("a\xC3\xA9"); // two characters, three bytes
    EXPECT_EQ(value_of(*input), "a\xC3\xA9");
    EXPECT_EQ(uikit::shown_text(*input), "**");
    EXPECT_EQ(generated_text(*input), "**");
    // Copying a password hands nothing out.
    w.system.clipboard = "before";
    w.key(letter('a'), uikit::modifier_ctrl);
    w.key(letter('c'), uikit::modifier_ctrl);
    EXPECT_EQ(w.system.clipboard, "before");
}

TEST(TextInput, CaretKeysAreKeptFromTheDocumentAndVerticalOnesPassOn) {
    World w;
    uikit::Document* d = w.load("<input id=\"i\" value=\"h\xC3\xA9llo\"/>");
    Element* input = d->element_by_id("i");
    w.listen(d, {"keydown"});
    ASSERT_TRUE(uikit::focus(*input));
    uikit::set_caret(*input, 100);
    EXPECT_EQ(uikit::text_selection(*input).caret, 6u);

    struct Step {
        uikit::KeyIdentifier key;
        int modifiers;
        std::size_t caret, start, end;
        std::string value;
    };
    const Step steps[] = {
        {uikit::key_left, 0, 5, 5, 5, "h\xC3\xA9llo"},
        {uikit::key_home, 0, 0, 0, 0, "h\xC3\xA9llo"},
        {uikit::key_right, 0, 1, 1, 1, "h\xC3\xA9llo"},
        {uikit::key_right, 0, 3, 3, 3, "h\xC3\xA9llo"}, // over both bytes of one character
        {uikit::key_right, uikit::modifier_shift, 4, 3, 4, "h\xC3\xA9llo"},
        {uikit::key_delete, 0, 3, 3, 3, "h\xC3\xA9lo"},
        {uikit::key_backspace, 0, 1, 1, 1, "hlo"},
        {uikit::key_end, uikit::modifier_shift, 3, 1, 3, "hlo"},
        {uikit::key_backspace, 0, 1, 1, 1, "h"},
        {uikit::key_backspace, 0, 0, 0, 0, ""},
        {uikit::key_backspace, 0, 0, 0, 0, ""}, // nothing left to remove
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "key " << int(s.key) << " -> " << s.value);
        w.key(s.key, s.modifiers);
        const uikit::TextSelection sel = uikit::text_selection(*input);
        EXPECT_EQ(sel.caret, s.caret);
        EXPECT_EQ(sel.selection_start, s.start);
        EXPECT_EQ(sel.selection_end, s.end);
        EXPECT_EQ(value_of(*input), s.value);
    }
    EXPECT_TRUE(w.take().empty()) << "the document heard a caret key";
    w.key(uikit::key_up);
    w.key(uikit::key_down);
    EXPECT_EQ(w.take(), (Lines{"keydown 91", "keydown 93"}));
}

TEST(TextInput, ClipboardCopiesCutsAndPastesWholeLargeText) {
    World w;
    uikit::Document* d = w.load("<input id=\"i\" value=\"abc\"/>");
    Element* input = d->element_by_id("i");
    w.listen(input, {"change"});
    ASSERT_TRUE(uikit::focus(*input));
    uikit::set_caret(*input, 1);
    w.key(uikit::key_end, uikit::modifier_shift);
    w.key(letter('c'), uikit::modifier_ctrl);
    EXPECT_EQ(w.system.clipboard, "bc");
    w.key(letter('x'), uikit::modifier_ctrl);
    EXPECT_EQ(value_of(*input), "a");
    w.system.clipboard = "XY";
    w.key(uikit::key_home);
    w.key(letter('v'), uikit::modifier_ctrl);
    EXPECT_EQ(value_of(*input), "XYa");
    EXPECT_EQ(w.take(), (Lines{"change a", "change XYa"}));

    const std::string big(1 << 20, 'q');
    w.system.clipboard = big;
    w.key(letter('a'), uikit::modifier_ctrl);
    w.key(letter('v'), uikit::modifier_ctrl);
    EXPECT_EQ(value_of(*input), big);
    EXPECT_EQ(uikit::text_selection(*input).caret, big.size());
}

TEST(TextInput, CaretAndSelectionAreBoxesAtTheTextAndAPressPlacesTheCaret) {
    World w;
    uikit::Document* d = w.load("<input id=\"i\" value=\"abcd\"/>");
    Element* input = d->element_by_id("i");
    const Element* caret = generated_part(*input, "caret");
    const Element* selection = generated_part(*input, "selection");
    ASSERT_NE(caret, nullptr);
    ASSERT_NE(selection, nullptr);
    const float content = uikit::absolute_offset(*input, uikit::BoxArea::content).x;
    const auto width_of = [&](std::string_view text) {
        return uikit::shape_text(uikit::font_engine(w.engine), text, uikit::text_style_of(*input)).width;
    };
    ASSERT_GT(width_of("ab"), width_of("a"));

    // A press between "b" and "c" puts the caret there.
    w.click_at(static_cast<int>(content + width_of("ab") + 0.5f), 10);
    ASSERT_EQ(w.context->focus_element(), input);
    EXPECT_EQ(uikit::text_selection(*input).caret, 2u);
    w.context->update();
    EXPECT_NEAR(uikit::absolute_left(*caret) - content, width_of("ab"), 0.01f);
    EXPECT_EQ(uikit::computed_property(*selection, uikit::PropertyId::display).keyword, 0); // none

    w.key(uikit::key_end, uikit::modifier_shift);
    w.context->update();
    EXPECT_NEAR(uikit::absolute_left(*caret) - content, width_of("abcd"), 0.01f);
    EXPECT_NEAR(uikit::absolute_left(*selection) - content, width_of("ab"), 0.01f);
    EXPECT_NEAR(uikit::box_size(*selection, uikit::BoxArea::border).x, width_of("abcd") - width_of("ab"), 0.01f);
}

// The input's content box in context pixels: left and width.
std::pair<float, float> content_span(const Element& input) {
    return {uikit::absolute_offset(input, uikit::BoxArea::content).x, uikit::box_size(input, uikit::BoxArea::content).x};
}

TEST(TextInput, TypingPastTheEndScrollsSoThatTheCaretStaysInTheBox) {
    World w;
    // Padding and a margin: the caret counts from the content box wherever the input is.
    uikit::Document* d = w.load("<input id=\"i\"/>", "input { padding: 2px 7px; margin-left: 40px; border-width: 3px; }"
                                                   "caret { width: 2px; height: 20px; }");
    Element* input = d->element_by_id("i");
    const Element* caret = generated_part(*input, "caret");
    ASSERT_NE(caret, nullptr);
    ASSERT_TRUE(uikit::focus(*input));
    const auto [left, width] = content_span(*input);
    ASSERT_NEAR(width, 200.0f, 0.01f);
    for (int typed = 1; typed <= 40; ++typed) { // 10 px a character: twice the box
        SCOPED_TRACE(typed);
        w.context->process_text_input(std::string(1, static_cast<char>('a' + typed % 26)));
        w.context->update();
        const float at = uikit::absolute_left(*caret);
        EXPECT_GE(at, left - 0.01f);
        EXPECT_LE(at + 2.0f, left + width + 0.01f);
        // The caret sits right after the last character, which shows whole.
        EXPECT_NEAR(at, left + 10.0f * static_cast<float>(typed) - uikit::scroll_left(*input), 0.01f);
    }
    EXPECT_NEAR(uikit::scroll_left(*input), 400.0f + 2.0f - width, 0.01f);
    // The text outside the box is clipped.
    uikit::Rectangle clip;
    ASSERT_TRUE(uikit::clip_region(*caret, clip));
    EXPECT_NEAR(clip.left, left - 7.0f, 0.01f);
    EXPECT_NEAR(clip.width, width + 14.0f, 0.01f);
    // Home goes back to the start, and a press there finds the first characters.
    w.key(uikit::key_home);
    w.context->update();
    EXPECT_NEAR(uikit::scroll_left(*input), 0.0f, 0.01f);
    EXPECT_NEAR(uikit::absolute_left(*caret), left, 0.01f);
    w.key(uikit::key_end);
    w.context->update();
    w.click_at(static_cast<int>(left + 31.0f), static_cast<int>(uikit::absolute_top(*input)) + 5);
    EXPECT_EQ(uikit::text_selection(*input).caret, static_cast<std::size_t>(std::lround((uikit::scroll_left(*input) + 31.0f) / 10.0f)));
}

TEST(TextInput, DraggingAPressSelectsAlsoPastTheBox) {
    World w;
    uikit::Document* d = w.load("<input id=\"i\" value=\"abcdefghij\"/>", "input { margin-left: 50px; }");
    Element* input = d->element_by_id("i");
    const float left = content_span(*input).first;
    const int y = static_cast<int>(uikit::absolute_top(*input)) + 5;
    w.context->process_mouse_move(static_cast<int>(left + 21.0f), y, 0); // between b and c
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_move(static_cast<int>(left + 44.0f), y, 0);
    w.context->process_mouse_move(static_cast<int>(left + 59.0f), y, 0); // between f and g
    uikit::TextSelection s = uikit::text_selection(*input);
    EXPECT_EQ(s.caret, 6u);
    EXPECT_EQ(s.selection_start, 2u);
    EXPECT_EQ(s.selection_end, 6u);
    // Out of the box to the left: the selection runs to the start.
    w.context->process_mouse_move(5, y + 100, 0);
    w.context->process_mouse_button_up(0, 0);
    s = uikit::text_selection(*input);
    EXPECT_EQ(s.caret, 0u);
    EXPECT_EQ(s.selection_start, 0u);
    EXPECT_EQ(s.selection_end, 2u);
    // Released, moving selects nothing more.
    w.context->process_mouse_move(static_cast<int>(left + 81.0f), y, 0);
    EXPECT_EQ(uikit::text_selection(*input).caret, 0u);
    w.context->update();
    const Element* selection = generated_part(*input, "selection");
    EXPECT_NEAR(uikit::absolute_left(*selection), left, 0.01f);
    EXPECT_NEAR(uikit::box_size(*selection, uikit::BoxArea::border).x, 20.0f, 0.01f);
}

TEST(TextInput, TheCaretFollowsAFontChangeWithoutAKey) {
    World w;
    uikit::Document* d = w.load("<input id=\"i\" value=\"abcd\"/>", ".big { font-size: 40px; }");
    Element* input = d->element_by_id("i");
    const Element* caret = generated_part(*input, "caret");
    uikit::set_caret(*input, 2);
    w.context->update();
    const float left = content_span(*input).first;
    EXPECT_NEAR(uikit::absolute_left(*caret) - left, 20.0f, 0.01f);
    uikit::set_class(*input, "big", true);
    w.context->update();
    EXPECT_NEAR(uikit::absolute_left(*caret) - left, 40.0f, 0.01f);
}

TEST(TextInput, AKeyPressInALongFieldReshapesAndRedrawsOnlyItsPiece) {
    uikit::testing::RecordingRenderInterface recorder;
    World w(&recorder);
    std::string value;
    while (value.size() < 10000) {
        value += "abcdefghi ";
    }
    uikit::Document* d = w.load("<input id=\"i\" value=\"" + value + "\"/>", "caret { width: 2px; height: 20px; }");
    Element* input = d->element_by_id("i");
    ASSERT_TRUE(uikit::focus(*input));
    uikit::set_caret(*input, 5000);
    w.context->update();
    uikit::render(*w.context);
    const Element* caret = generated_part(*input, "caret");
    const auto [left, width] = content_span(*input);
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        const uint64_t shaped = uikit::font_engine(w.engine).shaped_bytes();
        const uint64_t drawn = uikit::render_stats(w.engine).regenerated;
        w.context->process_text_input("x");
        w.context->update();
        uikit::render(*w.context);
        EXPECT_LE(uikit::font_engine(w.engine).shaped_bytes() - shaped, 300u); // one piece, not 10,000 bytes
        EXPECT_LE(uikit::render_stats(w.engine).regenerated - drawn, 2u);    // that piece and the selection at most
        const float at = uikit::absolute_left(*caret);
        EXPECT_GE(at, left - 0.01f);
        EXPECT_LE(at + 2.0f, left + width + 0.01f);
    }
    value.insert(5000, "xxx");
    EXPECT_EQ(value_of(*input), value);
    EXPECT_EQ(generated_text(*input), value);
    EXPECT_EQ(uikit::text_selection(*input).caret, 5003u);
}

TEST(TextInput, InvalidUtf8IsDroppedWithADiagnostic) {
    World w;
    uikit::Document* d = w.load("<input id=\"i\" value=\"ok\"/>");
    Element* input = d->element_by_id("i");
    w.listen(input, {"change"});
    ASSERT_TRUE(uikit::focus(*input));
    const char* bad[] = {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (const char* text : bad) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        w.system.diagnostics.clear();
        w.context->process_text_input(text);
        EXPECT_EQ(value_of(*input), "ok");
        ASSERT_EQ(w.system.diagnostics.size(), 1u);
        EXPECT_NE(w.system.diagnostics[0].message.find("UTF-8"), std::string::npos);
    }
    EXPECT_TRUE(w.take().empty());
}

TEST(CheckInput, ClicksToggleCheckboxesAndChooseOneRadioOfAName) {
    World w;
    uikit::Document* d = w.load("<input id=\"c\" type=\"checkbox\" value=\"yes\"/>"
                                "<input id=\"r1\" type=\"radio\" name=\"g\" value=\"1\" checked=\"\"/>"
                                "<input id=\"r2\" type=\"radio\" name=\"g\" value=\"2\"/>");
    Element* c = d->element_by_id("c");
    Element* r1 = d->element_by_id("r1");
    Element* r2 = d->element_by_id("r2");
    w.listen(d, {"change"});
    EXPECT_TRUE(uikit::is_pseudo_class_set(*r1, uikit::PseudoClass::checked));
    w.click_at(10, 10);
    EXPECT_TRUE(c->has_attribute("checked"));
    EXPECT_TRUE(uikit::is_pseudo_class_set(*c, uikit::PseudoClass::checked));
    w.click_at(10, 10);
    EXPECT_FALSE(c->has_attribute("checked"));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*c, uikit::PseudoClass::checked));
    w.click_at(10, 70); // the second radio
    EXPECT_TRUE(r2->has_attribute("checked"));
    EXPECT_FALSE(r1->has_attribute("checked"));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*r1, uikit::PseudoClass::checked));
    w.click_at(10, 70); // already chosen: stays
    EXPECT_TRUE(r2->has_attribute("checked"));
    EXPECT_EQ(w.take(), (Lines{"change yes", "change yes", "change 2"}));
}

TEST(Textarea, LaysOutAsABlockShowingItsTextAndTakesNoEdits) {
    World w;
    uikit::Document* d = w.load("<span id=\"before\">x</span><textarea id=\"t\">Some notes</textarea>");
    Element* t = d->element_by_id("t");
    EXPECT_EQ(uikit::computed_property(*t, uikit::PropertyId::display).keyword, 1); // block
    // A block: a line of its own below the span, as wide as the body.
    EXPECT_GE(uikit::absolute_top(*t), uikit::absolute_top(*d->element_by_id("before")) + 1.0f);
    EXPECT_FLOAT_EQ(uikit::box_size(*t, uikit::BoxArea::border).x, 640.0f);
    EXPECT_GT(uikit::box_size(*t, uikit::BoxArea::content).y, 0.0f);
    uikit::dispatch_event(*t, "textinput", {{"text", std::string("more")}});
    EXPECT_EQ(t->inner_markup(), "Some notes");
}

TEST(DisabledControl, RefusesFocusClicksAndEdits) {
    World w;
    uikit::Document* d = w.load("<input id=\"c\" type=\"checkbox\" disabled=\"\"/><input id=\"t\" value=\"v\" disabled=\"\"/>");
    Element* c = d->element_by_id("c");
    Element* t = d->element_by_id("t");
    w.listen(d, {"change"});
    EXPECT_TRUE(uikit::is_pseudo_class_set(*t, uikit::PseudoClass::disabled));
    EXPECT_FALSE(uikit::focus(*t));
    w.click_at(10, 10);
    EXPECT_FALSE(c->has_attribute("checked"));
    w.click_at(10, 40);
    EXPECT_NE(w.context->focus_element(), t);
    // Even input aimed at it straight away changes nothing.
    uikit::dispatch_event(*t, "textinput", {{"text", std::string("x")}});
    uikit::dispatch_event(*t, "keydown", {{"key_identifier", static_cast<int>(uikit::key_backspace)}});
    EXPECT_EQ(value_of(*t), "v");
    EXPECT_TRUE(w.take().empty());
}

TEST(TextInput, ControlMadeFromCodeWorksAndSurvivesAListenerRemovingIt) {
    World w;
    uikit::Document* d = w.load("");
    uikit::ElementPtr made = w.engine.instance_element(nullptr, "input", {{"type", "text"}});
    Element* input = d->append_child(std::move(made));
    ASSERT_NE(input, nullptr);
    w.context->update();
    ASSERT_TRUE(uikit::focus(*input));
    // Whoever hears the change takes the input out of the document.
    struct Remover final : uikit::EventListener {
        void ProcessEvent(Event& event) override {
            Element* e = event.target_element();
            removed = e->parent_node()->remove_child(e);
        }
        uikit::ElementPtr removed;
    } remover;
    input->add_event_listener("change", &remover);
    w.context->process_text_input("z");
    ASSERT_NE(remover.removed, nullptr);
    EXPECT_EQ(value_of(*remover.removed), "z");
    EXPECT_EQ(generated_text(*remover.removed), "z");
    remover.removed.reset();
}

const char* two_options = "<select id=\"s\"><option value=\"0\">Default</option><option value=\"1\">USB</option></select>"
                          "<div id=\"after\"/>";

Element* generated(const Element& select, const std::string& tag) {
    for (int i = 0; i < select.child_count(true); ++i) {
        if (select.child(i)->tag() == tag && !select.is_dom_child(select.child(i))) {
            return select.child(i);
        }
    }
    return nullptr;
}

std::string shown_choice(const Element& select) {
    const Element* value = generated(select, "selectvalue");
    if (value == nullptr || value->child_count() != 1 || !value->child(0)->is_text()) {
        return "<no selectvalue text>";
    }
    return static_cast<const uikit::TextElement*>(value->child(0))->text();
}

void click_on(World& w, const Element& e) {
    w.click_at(static_cast<int>(uikit::absolute_left(e)) + 2, static_cast<int>(uikit::absolute_top(e)) + 2);
}

TEST(Select, ValueFromCodeShowsItsOptionAndTellsAtTheNextUpdateOnly) {
    World w;
    uikit::Document* d = w.load(two_options);
    Element* s = d->element_by_id("s");
    w.listen(s, {"change"});
    ASSERT_NE(generated(*s, "selectarrow"), nullptr);
    Element* box = generated(*s, "selectbox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->child_count(), 2); // the options moved into the list
    EXPECT_EQ(s->child_count(), 0);
    EXPECT_EQ(shown_choice(*s), "Default");

    s->set_attribute("value", "1");
    EXPECT_EQ(shown_choice(*s), "USB");
    EXPECT_TRUE(w.take().empty()) << "a change inside the call";
    w.context->update();
    EXPECT_EQ(w.take(), (Lines{"change 1"}));
    w.context->update();
    EXPECT_TRUE(w.take().empty());

    // The same value again, then an unknown one: nothing changes or is told.
    s->set_attribute("value", "1");
    s->set_attribute("value", "7");
    EXPECT_EQ(value_of(*s), "1");
    EXPECT_EQ(shown_choice(*s), "USB");
    w.context->update();
    EXPECT_TRUE(w.take().empty());
}

TEST(Select, OptionAddedEmptyThenFilledShowsAndChoosesRight) {
    World w;
    uikit::Document* d = w.load("<select id=\"s\"><option value=\"0\">Default</option></select>");
    Element* s = d->element_by_id("s");
    Element* option = s->append_child(w.engine.instance_element(s, "option"));
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->parent_node(), generated(*s, "selectbox")); // kept its identity
    option->append_child(w.engine.instance_text("USB"));
    option->set_attribute("value", "1");
    s->set_attribute("value", "1");
    EXPECT_EQ(shown_choice(*s), "USB");
    // Its text changes later: the shown text follows.
    static_cast<uikit::TextElement*>(option->child(0))->set_text("USB 2");
    EXPECT_EQ(shown_choice(*s), "USB 2");
    // Removed through its parent: the choice falls back to the first option.
    uikit::ElementPtr removed = option->parent_node()->remove_child(option);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(shown_choice(*s), "Default");
    EXPECT_EQ(value_of(*s), "0");
}

TEST(Select, TwoOptionsWithOneValueChooseTheFirst) {
    World w;
    uikit::Document* d = w.load("<select id=\"s\"><option value=\"x\">A</option><option value=\"y\">B</option>"
                                "<option value=\"y\">C</option></select>");
    Element* s = d->element_by_id("s");
    s->set_attribute("value", "y");
    EXPECT_EQ(shown_choice(*s), "B");
}

TEST(Select, ClicksOpenChooseAndCloseTheList) {
    World w;
    uikit::Document* d = w.load(two_options);
    Element* s = d->element_by_id("s");
    Element* value = generated(*s, "selectvalue");
    Element* box = generated(*s, "selectbox");
    w.listen(s, {"change"});
    s->set_attribute("value", "1");
    w.context->update();
    w.take();

    w.click_at(10, 10);
    EXPECT_TRUE(uikit::is_select_open(*s));
    EXPECT_TRUE(uikit::is_pseudo_class_set(*value, uikit::PseudoClass::checked));
    w.context->update();
    click_on(w, *box->child(0));
    EXPECT_FALSE(uikit::is_select_open(*s));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*value, uikit::PseudoClass::checked));
    EXPECT_EQ(w.take(), (Lines{"change 0"}));
    EXPECT_EQ(value_of(*s), "0");
    EXPECT_EQ(shown_choice(*s), "Default");

    // Elsewhere closes without choosing; so does Escape.
    w.click_at(10, 10);
    w.context->update();
    EXPECT_TRUE(uikit::is_select_open(*s));
    w.click_at(10, 400);
    EXPECT_FALSE(uikit::is_select_open(*s));
    w.click_at(10, 10);
    ASSERT_TRUE(uikit::is_select_open(*s));
    w.key(uikit::key_escape);
    EXPECT_FALSE(uikit::is_select_open(*s));
    EXPECT_TRUE(w.take().empty());
}

TEST(Select, ArrowsMoveThroughTheOpenListAndTheDocumentHearsNothing) {
    World w;
    uikit::Document* d = w.load(two_options);
    Element* s = d->element_by_id("s");
    Element* box = generated(*s, "selectbox");
    w.listen(d, {"keydown"});
    w.click_at(10, 10);
    w.context->update();
    ASSERT_TRUE(uikit::is_select_open(*s));
    w.take();
    w.key(uikit::key_down);
    EXPECT_EQ(w.context->focus_element(), box->child(1));
    w.key(uikit::key_down); // stays on the last
    EXPECT_EQ(w.context->focus_element(), box->child(1));
    w.key(uikit::key_up);
    EXPECT_EQ(w.context->focus_element(), box->child(0));
    w.key(uikit::key_down);
    EXPECT_TRUE(w.take().empty()) << "the document heard an arrow";
    w.listen(s, {"change"});
    w.context->process_key_down(uikit::key_return, 0);
    EXPECT_EQ(w.take(), (Lines{"change 1"}));
    EXPECT_FALSE(uikit::is_select_open(*s));
    // Closed, the arrows pass on.
    uikit::focus(*s);
    w.key(uikit::key_down);
    EXPECT_EQ(w.take(), (Lines{"keydown 93"}));
}

TEST(Select, AnOpenListPaintsAndHitTestsAboveLaterContent) {
    uikit::testing::RecordingRenderInterface recorder;
    World w(&recorder);
    uikit::Document* d = w.load(two_options, "option { background-color: #ff0000; } #after { position: relative; background-color: #0000ff; }");
    Element* s = d->element_by_id("s");
    w.click_at(10, 10);
    w.context->update();
    ASSERT_TRUE(uikit::is_select_open(*s));
    const Element* first = generated(*s, "selectbox")->child(0);
    const int x = static_cast<int>(uikit::absolute_left(*first)) + 2;
    const int y = static_cast<int>(uikit::absolute_top(*first)) + 2;
    EXPECT_EQ(uikit::element_at_point(*w.context, {static_cast<float>(x), static_cast<float>(y)}), first);
    uikit::render(*w.context);
    const std::vector<uint8_t> pixels = uikit::testing::rasterise(recorder, {640, 480});
    const std::size_t at = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4;
    EXPECT_EQ((std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2]}), (std::vector<int>{255, 0, 0}));
}

TEST(Select, AnOpenListLeavesTheClipOfItsAncestorsInPaintingAndHitTesting) {
    uikit::testing::RecordingRenderInterface recorder;
    World w(&recorder);
    // The select fills its clipping box, so its whole list lies past the box's bottom edge.
    uikit::Document* d = w.load("<div id=\"clip\">" + std::string(two_options) + "</div>",
                                "#clip { display: block; overflow: hidden; height: 30px; }"
                                "option { background-color: #ff0000; }");
    Element* s = d->element_by_id("s");
    w.click_at(10, 10);
    w.context->update();
    ASSERT_TRUE(uikit::is_select_open(*s));
    const Element* box = generated(*s, "selectbox");
    uikit::render(*w.context);
    const std::vector<uint8_t> pixels = uikit::testing::rasterise(recorder, {640, 480});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Element* option = box->child(i);
        const int x = static_cast<int>(uikit::absolute_left(*option)) + 2;
        const int y = static_cast<int>(uikit::absolute_top(*option)) + 2;
        ASSERT_GE(y, 30);
        EXPECT_EQ(uikit::element_at_point(*w.context, {static_cast<float>(x), static_cast<float>(y)}), option);
        const std::size_t at = (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 4;
        EXPECT_EQ((std::vector<int>{pixels[at], pixels[at + 1], pixels[at + 2]}), (std::vector<int>{255, 0, 0}));
    }
    // Chosen there; closed, the list is gone and the clip holds again.
    w.listen(s, {"change"});
    click_on(w, *box->child(0));
    EXPECT_EQ(w.take(), (Lines{"change 0"}));
    EXPECT_FALSE(uikit::is_select_open(*s));
    EXPECT_NE(uikit::element_at_point(*w.context, {10.0f, 45.0f}), box->child(0));
}

TEST(Select, TextSetInsideAnOptionsChildShows) {
    World w;
    uikit::Document* d = w.load("<select id=\"s\"><option value=\"0\">Default</option>"
                                "<option value=\"1\"><span id=\"inner\"></span></option></select>");
    Element* s = d->element_by_id("s");
    s->set_attribute("value", "1");
    EXPECT_EQ(shown_choice(*s), "");
    d->element_by_id("inner")->set_inner_markup("USB");
    EXPECT_EQ(shown_choice(*s), "USB");
}

TEST(Select, DisabledStaysClosedAndARemovedOpenListLeavesNothingOnTop) {
    World w;
    uikit::Document* d = w.load(std::string("<select id=\"off\" disabled=\"\"><option value=\"a\">A</option></select>") +
                                two_options);
    Element* off = d->element_by_id("off");
    w.click_at(10, 10);
    EXPECT_FALSE(uikit::is_select_open(*off));
    EXPECT_NE(w.context->focus_element(), off);

    Element* s = d->element_by_id("s");
    w.click_at(10, 40);
    w.context->update();
    ASSERT_TRUE(uikit::is_select_open(*s));
    const Element* first = generated(*s, "selectbox")->child(0);
    const int x = static_cast<int>(uikit::absolute_left(*first)) + 2;
    const int y = static_cast<int>(uikit::absolute_top(*first)) + 2;
    uikit::ElementPtr removed = d->remove_child(s);
    w.context->update();
    Element* hit = uikit::element_at_point(*w.context, {static_cast<float>(x), static_cast<float>(y)});
    EXPECT_TRUE(hit == nullptr || hit->owner_document() == d) << "hit a removed list";
    removed.reset();
    w.click_at(x, y); // the document's listener is gone with the select
}

} // namespace controls_test

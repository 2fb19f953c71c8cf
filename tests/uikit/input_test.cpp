// Input through a context on real layouts: hover chains, clicks, focus and the tab order, keys,
// drags, the wheel and the scroll bars, hit testing, and handlers that pull the tree away under
// the dispatch.

#include "recording_system.hpp"

#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

// A namespace of its own: the fixture's names would clash with its neighbours' in a unity batch.
namespace input_test {

using uikit::Element;
using uikit::Event;
using uikit::EventPhase;

class CursorSystem final : public uikit::SystemInterface {
public:
    void log(const uikit::Diagnostic& d) override { diagnostics.push_back(d); }
    void set_mouse_cursor(std::string_view name) override { cursors.emplace_back(name); }
    std::vector<uikit::Diagnostic> diagnostics;
    std::vector<std::string> cursors;
};

const char* phase_name(EventPhase phase) {
    switch (phase) {
    case EventPhase::capture: return "capture";
    case EventPhase::target: return "target";
    case EventPhase::bubble: return "bubble";
    default: return "none";
    }
}

std::string id_of(const Element* e) {
    if (e == nullptr) {
        return "null";
    }
    return e->id().empty() ? e->tag() : std::string(e->id());
}

// Writes "event current target phase" lines, then runs an optional action.
class Recorder final : public uikit::EventListener {
public:
    explicit Recorder(std::vector<std::string>& log) : log_(log) {}
    void ProcessEvent(Event& event) override {
        log_.push_back(event.name() + " " + id_of(event.current_element()) + " " + id_of(event.target_element()) + " " +
                       phase_name(event.phase()));
        last_x = event.parameter_float("mouse_x", last_x);
        last_button = event.parameter_int("button", last_button);
        last_key = event.parameter_int("key_identifier", last_key);
        if (action) {
            action(event);
        }
    }
    std::function<void(Event&)> action;
    float last_x = -1.0f;
    int last_button = -1;
    int last_key = -1;

private:
    std::vector<std::string>& log_;
};

constexpr const char* sheet =
    "body { font-family: UikitTest; font-size: 20px; width: 640px; height: 480px; } div { display: block; }"
    "button { display: block; tab-index: auto; width: 200px; height: 40px; }"
    "#parent { width: 200px; height: 200px; } #child { width: 50px; height: 50px; }"
    "#list { overflow-y: auto; height: 100px; width: 200px; line-height: 20px; } .row { height: 30px; }"
    "scrollbarvertical { width: 12px; } slidertrack { height: 100px; } sliderbar { height: 20px; }"
    "sliderarrowdec, sliderarrowinc { height: 10px; width: 10px; }";

struct World {
    World() {
        engine.set_system_interface(&system);
        engine.initialise();
        EXPECT_TRUE(uikit::font_engine(engine).load_font_face(DWG_UIKIT_TEST_FONT, false));
        context = engine.create_context("main", {640, 480});
    }
    // `id="x" style="..."` in the body becomes the rule `#x { ... }`: the engine reads no style
    // attributes.
    uikit::Document* load(std::string body) {
        std::string rules;
        const std::regex styled("id=\"([^\"]+)\" style=\"([^\"]*)\"");
        for (std::smatch m; std::regex_search(body, m, styled);) {
            rules += "#" + m[1].str() + " { " + m[2].str() + " }";
            body.replace(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)),
                         "id=\"" + m[1].str() + "\"");
        }
        uikit::Document* d = context->load_document_from_memory(
            "<rml><head><style>" + std::string(sheet) + rules + "</style></head><body>" + body + "</body></rml>",
            "page.rml");
        EXPECT_NE(d, nullptr);
        d->show();
        context->update();
        return d;
    }
    // Listens for each event on each element, bubbling and capturing.
    Recorder& listen(Element* e, std::initializer_list<const char*> events, bool capture = false) {
        recorders.push_back(std::make_unique<Recorder>(log));
        for (const char* name : events) {
            e->add_event_listener(name, recorders.back().get(), capture);
        }
        return *recorders.back();
    }
    void click_at(int x, int y) {
        context->process_mouse_move(x, y, 0);
        context->process_mouse_button_down(0, 0);
        context->process_mouse_button_up(0, 0);
    }
    std::vector<std::string> take() { return std::exchange(log, {}); }

    // Listeners outlive the elements, which go with the engine.
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Recorder>> recorders;
    CursorSystem system;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
};

using Lines = std::vector<std::string>;

TEST(Input, ClickOnALabelInAButtonBubblesToTheButtonAndFocusesIt) {
    World w;
    uikit::Document* d = w.load("<button id=\"b\"><div id=\"label\" style=\"width: 50px; height: 20px;\"/></button>");
    Element* b = d->element_by_id("b");
    Element* label = d->element_by_id("label");
    Recorder& on_button = w.listen(b, {"mousedown", "mouseup", "click", "focus"});
    w.listen(d, {"click"}, true);
    w.click_at(10, 10);
    EXPECT_EQ(w.take(), (Lines{"mousedown b label bubble", "focus b b target", "mouseup b label bubble",
                               "click body label capture", "click b label bubble"}));
    EXPECT_EQ(w.context->focus_element(), b);
    EXPECT_TRUE(uikit::is_pseudo_class_set(*b, uikit::PseudoClass::focus));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*label, uikit::PseudoClass::focus));
    EXPECT_FLOAT_EQ(on_button.last_x, 10.0f);
    EXPECT_EQ(on_button.last_button, 0);

    // Pressed on the label, released on the button's own area: the click goes to the button.
    w.context->process_mouse_move(10, 10, 0);
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_move(100, 30, 0);
    w.context->process_mouse_button_up(0, 0);
    EXPECT_EQ(w.take().back(), "click b b target");

    // The right button sends no click; a button index beyond middle changes nothing.
    w.context->process_mouse_button_down(1, 0);
    EXPECT_EQ(on_button.last_button, 1);
    w.context->process_mouse_button_up(1, 0);
    w.context->process_mouse_button_down(3, 0);
    EXPECT_EQ(w.take(), (Lines{"mousedown b b target", "mouseup b b target"}));
}

TEST(Input, EnteringAChildSendsItsParentNoTargetedMouseover) {
    World w;
    uikit::Document* d = w.load("<div id=\"parent\" style=\"cursor: move;\"><div id=\"child\" style=\"cursor: pointer;\"/></div>");
    Element* parent = d->element_by_id("parent");
    Element* child = d->element_by_id("child");
    w.listen(parent, {"mouseover", "mouseout"});
    w.context->process_mouse_move(100, 100, 0);
    EXPECT_EQ(w.take(), (Lines{"mouseover parent parent target"}));
    w.context->process_mouse_move(10, 10, 0);
    EXPECT_EQ(w.take(), (Lines{"mouseover parent child bubble"}));
    EXPECT_EQ(w.context->hover_element(), child);
    for (Element* e : {static_cast<Element*>(d), parent, child}) {
        EXPECT_TRUE(uikit::is_pseudo_class_set(*e, uikit::PseudoClass::hover)) << id_of(e);
    }
    EXPECT_EQ(w.system.cursors.back(), "pointer");

    // Outside the context: nothing changes.
    w.context->process_mouse_move(-5, 10, 0);
    w.context->process_mouse_move(10, 4000, 0);
    EXPECT_TRUE(w.take().empty());
    EXPECT_EQ(w.context->hover_element(), child);

    // A layout that moves the child away from the still pointer leaves it.
    uikit::set_property(*child, uikit::PropertyId::margin_left, uikit::Property::px(100.0f));
    w.context->update();
    EXPECT_EQ(w.take(), (Lines{"mouseout parent child bubble"}));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*child, uikit::PseudoClass::hover));
    EXPECT_EQ(w.system.cursors.back(), "move");

    w.context->process_mouse_leave();
    EXPECT_EQ(w.take(), (Lines{"mouseout parent parent target"}));
    EXPECT_EQ(w.context->hover_element(), nullptr);
    EXPECT_FALSE(uikit::is_pseudo_class_set(*parent, uikit::PseudoClass::hover));
    EXPECT_EQ(w.system.cursors.back(), "");
}

TEST(Input, ActiveHoldsOnThePressedChainUntilRelease) {
    World w;
    uikit::Document* d = w.load("<div id=\"parent\"><div id=\"child\"/></div>");
    Element* parent = d->element_by_id("parent");
    w.context->process_mouse_move(10, 10, 0);
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_move(150, 150, 0);
    EXPECT_TRUE(uikit::is_pseudo_class_set(*d->element_by_id("child"), uikit::PseudoClass::active));
    EXPECT_TRUE(uikit::is_pseudo_class_set(*parent, uikit::PseudoClass::active));
    w.context->process_mouse_button_up(0, 0);
    EXPECT_FALSE(uikit::is_pseudo_class_set(*d->element_by_id("child"), uikit::PseudoClass::active));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*parent, uikit::PseudoClass::active));
    // Nothing there takes focus: the document does.
    EXPECT_EQ(w.context->focus_element(), d);
}

TEST(Input, APressFocusesTheNearestAncestorThatAcceptsFocus) {
    World w;
    uikit::Document* d = w.load("<div id=\"box\" style=\"tab-index: auto;\"><button id=\"off\" disabled=\"\"/></div>");
    w.click_at(10, 10);
    EXPECT_EQ(id_of(w.context->hover_element()), "off");
    EXPECT_EQ(w.context->focus_element(), d->element_by_id("box"));
}

TEST(Input, FocusAndBlurComeInOrderAndANestedRequestWins) {
    World w;
    uikit::Document* d = w.load("<button id=\"a\"/><button id=\"b\"/><button id=\"c\"/>"
                                "<button id=\"gone\" style=\"display: none;\"/><button id=\"nofocus\" style=\"focus: none;\"/>"
                                "<button id=\"off\" disabled=\"\"/><div id=\"hidden\" style=\"visibility: hidden;\"><button id=\"in\"/></div>");
    Element* a = d->element_by_id("a");
    Element* b = d->element_by_id("b");
    Element* c = d->element_by_id("c");
    w.listen(d, {"focus", "blur"}, true);
    w.listen(a, {"focus", "blur"});
    Recorder& on_b = w.listen(b, {"focus", "blur"});
    ASSERT_TRUE(uikit::focus(*a));
    w.take();
    ASSERT_TRUE(uikit::focus(*b));
    EXPECT_EQ(w.take(), (Lines{"blur body a capture", "blur a a target", "focus body b capture", "focus b b target"}));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*a, uikit::PseudoClass::focus));

    for (const char* id : {"gone", "nofocus", "off", "in"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(uikit::focus(*d->element_by_id(id)));
        EXPECT_EQ(w.context->focus_element(), b);
    }
    EXPECT_TRUE(w.take().empty());

    // b's blur handler asks for c while focus moves to a: c wins, a hears nothing.
    on_b.action = [&](Event& e) {
        if (e.name() == "blur") {
            uikit::focus(*c);
        }
    };
    EXPECT_FALSE(uikit::focus(*a));
    EXPECT_EQ(w.context->focus_element(), c);
    EXPECT_TRUE(uikit::is_pseudo_class_set(*c, uikit::PseudoClass::focus));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*a, uikit::PseudoClass::focus));
    EXPECT_EQ(w.take(), (Lines{"blur body b capture", "blur b b target", "focus body c capture"}));

    uikit::blur(*c);
    EXPECT_EQ(w.context->focus_element(), d);
}

TEST(Input, ShowFocusesTheDocumentAndHideHandsFocusToTheTopmostShownOne) {
    World w;
    uikit::Document* under = w.load("<button id=\"u\"/>");
    uikit::Document* over = w.load("<button id=\"o\"/>");
    EXPECT_EQ(w.context->focus_element(), over);
    ASSERT_TRUE(uikit::focus(*over->element_by_id("o")));
    over->hide();
    EXPECT_EQ(w.context->focus_element(), under);
    EXPECT_FALSE(uikit::focus(*over->element_by_id("o")));
    // Keys go to the topmost shown document when nothing inside holds focus.
    w.listen(under, {"keydown"});
    w.context->process_key_down(uikit::key_a, 0);
    EXPECT_EQ(w.take(), (Lines{"keydown body body target"}));
}

TEST(Input, TabOrder) {
    World w;
    uikit::Document* d = w.load(
        "<div id=\"x\" style=\"tab-index: auto;\"><button id=\"x1\"/></div>"
        "<div id=\"mid\"><button id=\"m1\"/><div id=\"skip\" style=\"focus: none;\"><button id=\"s1\"/></div>"
        "<button id=\"m2\" style=\"display: none;\"/><button id=\"m3\"/></div><button id=\"last\"/>");
    const auto next = [&](const char* from, bool forward) {
        return id_of(uikit::FindNextTabElement(*d->element_by_id(from), forward));
    };
    struct Case {
        const char* from;
        bool forward;
        const char* expected;
    } cases[] = {
        {"x", true, "x1"},     // its own child first
        {"x", false, "last"},  // backwards: earlier siblings, then it wraps to the end
        {"x1", true, "m1"},    {"m1", true, "m3"}, // skips a focus:none subtree and a hidden button
        {"m3", false, "m1"},   {"last", true, "x"}, // wraps to the start
        {"m3", true, "last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.forward ? " forward" : " backward"));
        EXPECT_EQ(next(c.from, c.forward), c.expected);
    }
    EXPECT_EQ(id_of(uikit::SearchFocusSubtree(*d->element_by_id("mid"), false)), "m3");
    EXPECT_EQ(uikit::CanFocusElement(*d->element_by_id("skip")), uikit::FocusAbility::none);

    // Keys: Tab and Shift+Tab walk the same order.
    ASSERT_TRUE(uikit::focus(*d->element_by_id("m1")));
    w.context->process_key_down(uikit::key_tab, 0);
    EXPECT_EQ(id_of(w.context->focus_element()), "m3");
    w.context->process_key_down(uikit::key_tab, uikit::modifier_shift);
    EXPECT_EQ(id_of(w.context->focus_element()), "m1");
    // A stopped Tab moves nothing.
    w.listen(d, {"keydown"}).action = [](Event& e) { e.stop_propagation(); };
    EXPECT_FALSE(w.context->process_key_down(uikit::key_tab, 0));
    EXPECT_EQ(id_of(w.context->focus_element()), "m1");
}

TEST(Input, TabFindsNothingInADocumentWithoutFocusableElements) {
    World w;
    uikit::Document* d = w.load("<div id=\"a\"/><div id=\"b\"/>");
    EXPECT_EQ(uikit::FindNextTabElement(*d->element_by_id("a"), true), nullptr);
    EXPECT_EQ(uikit::FindNextTabElement(*d->element_by_id("b"), false), nullptr);
}

TEST(Input, ReturnClicksTheFocusedButtonAndArrowsDoNothing) {
    World w;
    uikit::Document* d = w.load("<button id=\"a\"/><button id=\"b\"/>");
    Element* a = d->element_by_id("a");
    Recorder& on_a = w.listen(a, {"keydown", "click"});
    ASSERT_TRUE(uikit::focus(*a));
    w.context->process_key_down(uikit::key_return, 0);
    EXPECT_EQ(w.take(), (Lines{"keydown a a target", "click a a target"}));
    EXPECT_EQ(on_a.last_key, 72);
    EXPECT_TRUE(w.context->process_key_down(uikit::key_down, 0));
    EXPECT_EQ(w.context->focus_element(), a);
    // Unknown keys and empty text change nothing.
    w.take();
    w.context->process_key_down(uikit::key_unknown, 0);
    w.context->process_key_down(static_cast<uikit::KeyIdentifier>(200), 0);
    w.context->process_text_input("");
    EXPECT_TRUE(w.take().empty());
}

TEST(Input, ARowHiddenMidDragStillGetsDragendAndNoClick) {
    World w;
    uikit::Document* d = w.load("<div id=\"parent\" style=\"drag: drag;\"><div id=\"child\"/></div>"
                                "<div id=\"blocked\" style=\"drag: drag; width: 100px; height: 40px;\">"
                                "<div id=\"stop\" style=\"drag: block; height: 20px;\"/></div>");
    Element* parent = d->element_by_id("parent");
    Recorder& on_parent = w.listen(parent, {"dragstart", "drag", "dragend", "click"});
    on_parent.action = [&](Event& e) {
        if (e.name() == "dragstart") {
            uikit::set_property(*parent, uikit::PropertyId::display, uikit::Property::make_keyword(0));
        }
    };
    w.context->process_mouse_move(10, 10, 0);
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_move(12, 10, 0);
    EXPECT_TRUE(w.take().empty()); // under 3 px
    w.context->process_mouse_move(14, 10, 0);
    w.context->update();
    w.context->process_mouse_move(20, 10, 0);
    w.context->process_mouse_button_up(0, 0);
    EXPECT_EQ(w.take(), (Lines{"dragstart parent parent target", "drag parent parent target",
                               "drag parent parent target", "dragend parent parent target"}));

    // `block` below a draggable element stops the search: a click, no drag.
    Element* blocked = d->element_by_id("blocked");
    w.listen(blocked, {"dragstart", "click"});
    const float top = uikit::absolute_top(*blocked);
    w.context->process_mouse_move(5, static_cast<int>(top) + 5, 0);
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_move(50, static_cast<int>(top) + 5, 0);
    w.context->process_mouse_button_up(0, 0);
    EXPECT_EQ(w.take(), (Lines{"click blocked stop bubble"}));
}

TEST(Input, WheelScrollsThreeLinesOfTheNearestScrollContainer) {
    World w;
    std::string rows;
    for (int i = 0; i < 20; ++i) {
        rows += "<div class=\"row\" id=\"r" + std::to_string(i) + "\"/>";
    }
    uikit::Document* d = w.load("<div id=\"list\">" + rows + "</div>");
    Element* list = d->element_by_id("list");
    w.context->process_mouse_move(20, 20, 0);
    struct Step {
        float delta;
        float expected;
    } steps[] = {{1.0f, 60.0f}, {2.0f, 180.0f}, {-0.5f, 150.0f}, {100.0f, 500.0f}, {-100.0f, 0.0f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.delta);
        EXPECT_FALSE(w.context->process_mouse_wheel({0.0f, s.delta}, 0));
        EXPECT_FLOAT_EQ(uikit::scroll_top(*list), s.expected);
    }
    // Non-finite amounts change nothing; a stopped wheel event scrolls nothing.
    w.context->process_mouse_wheel({0.0f, std::numeric_limits<float>::quiet_NaN()}, 0);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
    w.listen(list, {"mousescroll"}).action = [](Event& e) { e.stop_propagation(); };
    w.context->process_mouse_wheel({0.0f, 1.0f}, 0);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
}

TEST(Input, HitTestsHonourVisibilityPointerEventsClipsOrderAndTransforms) {
    World w;
    uikit::Document* d = w.load(
        "<div id=\"ghost\" style=\"height: 40px; visibility: hidden;\"><div id=\"seen\" style=\"visibility: visible; height: 20px; width: 20px;\"/></div>"
        "<div id=\"through\" style=\"height: 40px; pointer-events: none;\"/>"
        "<div id=\"clip\" style=\"height: 40px; width: 100px; overflow: hidden;\"><div id=\"wide\" style=\"width: 300px; height: 40px;\"/></div>"
        "<div id=\"under\" style=\"height: 40px;\"/><div id=\"over\" style=\"position: relative; top: -40px; height: 40px; width: 50px;\"/>"
        "<div id=\"moved\" style=\"height: 40px; width: 40px; transform: translateX(300px);\"/>"
        "<div id=\"turned\" style=\"height: 20px; width: 100px; margin-top: 60px; transform: rotate(90deg);\"/>");
    struct Probe {
        float x, y;
        const char* expected;
    } probes[] = {
        {10, 10, "seen"},  {30, 10, "body"},  {30, 50, "body"},  {50, 90, "wide"}, {150, 90, "body"},
        {10, 130, "over"}, {60, 130, "under"}, {10, 170, "body"}, {10, 210, "body"}, {310, 210, "moved"},
        {50, 270, "turned"}, {90, 310, "body"}, {50, 355, "turned"},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(id_of(uikit::element_at_point(*w.context, {p.x, p.y})), p.expected);
    }
    d->hide();
    EXPECT_EQ(uikit::element_at_point(*w.context, {10, 10}), nullptr);
}

TEST(Input, ScrollBarPartsScrollTheirContainer) {
    World w;
    std::string rows;
    for (int i = 0; i < 20; ++i) {
        rows += "<div class=\"row\"/>";
    }
    uikit::Document* d = w.load("<div id=\"list\">" + rows + "</div>");
    Element* list = d->element_by_id("list");
    Element* bar = nullptr;
    for (int i = list->child_count(false); i < list->child_count(true); ++i) {
        bar = list->child(i)->tag() == "scrollbarvertical" ? list->child(i) : bar;
    }
    ASSERT_NE(bar, nullptr);
    w.context->process_mouse_move(194, 95, 0); // the increment arrow at the bottom
    EXPECT_EQ(id_of(w.context->hover_element()), "sliderarrowinc");
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_button_up(0, 0);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 20.0f); // one line

    // A press on the track below the bar pages down by the client height.
    w.context->process_mouse_move(194, 80, 0);
    EXPECT_EQ(id_of(w.context->hover_element()), "slidertrack");
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_button_up(0, 0);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 120.0f);

    // Dragging the bar: the track's length stands for the whole extent (600 px over 100).
    w.context->update();
    uikit::Element* slider = nullptr;
    for (int i = 0; i < bar->child_count(true); ++i) {
        slider = bar->child(i)->tag() == "sliderbar" ? bar->child(i) : slider;
    }
    ASSERT_NE(slider, nullptr);
    const int grab = static_cast<int>(uikit::absolute_top(*slider)) + 2;
    w.context->process_mouse_move(194, grab, 0);
    EXPECT_EQ(w.context->hover_element(), slider);
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_move(194, grab + 5, 0);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 150.0f);
    w.context->process_mouse_move(194, grab + 400, 0);
    w.context->process_mouse_button_up(0, 0);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 500.0f); // clamped at the end
}

TEST(Input, HandlersMayDestroyTheirElementHideTheDocumentOrRemoveTheContext) {
    World w;
    uikit::Document* d = w.load("<div id=\"parent\"><div id=\"child\"/></div>");
    Element* parent = d->element_by_id("parent");
    Element* child = d->element_by_id("child");
    w.listen(d, {"mousedown", "click"});
    w.listen(child, {"mousedown"}).action = [&](Event&) {
        parent->remove_child(child); // the element and its listener go
        d->hide();
    };
    w.context->process_mouse_move(10, 10, 0);
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_button_up(0, 0);
    EXPECT_EQ(w.take(), (Lines{"mousedown child child target", "mousedown body null bubble"}));
    EXPECT_EQ(w.context->focus_element(), nullptr);

    d->show();
    w.context->update();
    w.context->process_mouse_move(10, 10, 0);
    EXPECT_EQ(w.context->hover_element(), parent);
    w.listen(parent, {"mousedown"}).action = [&](Event&) { w.engine.remove_context("main"); };
    Recorder& late = w.listen(d, {"mousedown"});
    EXPECT_TRUE(w.context->process_mouse_button_down(0, 0));
    EXPECT_EQ(w.engine.context_count(), 0);
    EXPECT_EQ(late.last_button, -1); // never heard: the document went with the context
}

TEST(Input, AListenerExceptionReachesTheCallerAndLeavesTheStateSound) {
    World w;
    uikit::Document* d = w.load("<button id=\"a\"/>");
    Element* a = d->element_by_id("a");
    w.listen(a, {"mouseup"}).action = [](Event&) { throw std::runtime_error("handler"); };
    w.context->process_mouse_move(10, 10, 0);
    w.context->process_mouse_button_down(0, 0);
    EXPECT_TRUE(uikit::is_pseudo_class_set(*a, uikit::PseudoClass::active));
    EXPECT_THROW(w.context->process_mouse_button_up(0, 0), std::runtime_error);
    EXPECT_EQ(w.take(), (Lines{"mouseup a a target"}));
    // The press is still pending: the next release ends it.
    a->remove_event_listener("mouseup", w.recorders.back().get());
    w.listen(a, {"click"});
    w.context->process_mouse_button_up(0, 0);
    EXPECT_EQ(w.take(), (Lines{"click a a target"}));
    EXPECT_FALSE(uikit::is_pseudo_class_set(*a, uikit::PseudoClass::active));
}

TEST(Input, DocumentsRebuiltAtOneAddressInheritNoState) {
    World w;
    uikit::Document* d = w.load("<button id=\"a\"/>");
    w.context->process_mouse_move(10, 10, 0);
    ASSERT_TRUE(uikit::focus(*d->element_by_id("a")));
    ASSERT_NE(w.context->hover_element(), nullptr);
    const void* address = d;
    int reused = 0;
    for (int i = 0; i < 32; ++i) {
        w.context->unload_document(d);
        EXPECT_EQ(w.context->focus_element(), nullptr);
        EXPECT_EQ(w.context->hover_element(), nullptr);
        d = w.context->load_document_from_memory("<rml><body><button id=\"a\"/></body></rml>", "again.rml");
        ASSERT_NE(d, nullptr);
        reused += static_cast<const void*>(d) == address ? 1 : 0;
        EXPECT_EQ(w.context->focus_element(), nullptr);
        EXPECT_EQ(w.context->hover_element(), nullptr);
    }
    RecordProperty("address_reused", reused);
}

TEST(Input, InlineHandlerAttributesBecomeListeners) {
    struct Instancer final : uikit::EventListenerInstancer {
        struct Script final : uikit::EventListener {
            Script(std::string text, std::vector<std::string>& log) : text(std::move(text)), log(log) {}
            void ProcessEvent(Event& e) override { log.push_back(text + " " + e.name()); }
            void OnDetach(Element*) override { delete this; }
            std::string text;
            std::vector<std::string>& log;
        };
        uikit::EventListener* InstanceEventListener(const std::string& value, Element*) override {
            return value.empty() ? nullptr : new Script(value, log);
        }
        std::vector<std::string> log;
    } instancer;
    World w;
    w.engine.register_event_listener_instancer(&instancer);
    uikit::Document* d = w.load("<button id=\"a\" onclick=\"first\"/>");
    Element* a = d->element_by_id("a");
    w.click_at(10, 10);
    a->set_attribute("onclick", "second");
    w.click_at(10, 10);
    a->remove_attribute("onclick");
    w.click_at(10, 10);
    EXPECT_EQ(instancer.log, (Lines{"first click", "second click"}));
    w.context->unload_document(d);
}

TEST(Events, CaptureListenersHearFirstAndMayStopTheRest) {
    World w;
    uikit::Document* d = w.load("<div id=\"parent\"><div id=\"child\"/></div>");
    Element* parent = d->element_by_id("parent");
    Element* child = d->element_by_id("child");
    // One listener on two elements, in both phases.
    Recorder& shared = *w.recorders.emplace_back(std::make_unique<Recorder>(w.log));
    for (Element* e : {static_cast<Element*>(d), parent, child}) {
        e->add_event_listener("ping", &shared, true);
        e->add_event_listener("ping", &shared, false);
    }
    uikit::dispatch_event(*child, "ping");
    EXPECT_EQ(w.take(), (Lines{"ping body child capture", "ping parent child capture", "ping child child target",
                               "ping child child target", "ping parent child bubble", "ping body child bubble"}));
    // Focus and blur do not bubble.
    uikit::dispatch_event(*child, "focus");
    EXPECT_TRUE(w.take().empty());

    shared.action = [&](Event& e) {
        if (e.current_element() == parent) {
            e.stop_propagation();
        }
    };
    EXPECT_FALSE(uikit::dispatch_event(*child, "ping"));
    EXPECT_EQ(w.take(), (Lines{"ping body child capture", "ping parent child capture"}));

    // Listeners go with their element: a destroyed child leaves the rest of the path intact.
    shared.action = [&](Event& e) {
        if (e.current_element() == child) {
            parent->remove_child(child);
        }
    };
    EXPECT_TRUE(uikit::dispatch_event(*child, "ping"));
    EXPECT_EQ(w.take(), (Lines{"ping body child capture", "ping parent child capture", "ping child child target",
                               "ping parent null bubble", "ping body null bubble"}));
    EXPECT_EQ(parent->child_count(), 0);
}

TEST(Input, ADragTargetDestroyedMidDragEndsTheDragQuietly) {
    World w;
    uikit::Document* d = w.load("<div id=\"parent\" style=\"drag: drag;\"><div id=\"child\"/></div>");
    Element* parent = d->element_by_id("parent");
    w.listen(d, {"dragstart", "drag", "dragend", "click"});
    w.context->process_mouse_move(10, 10, 0);
    w.context->process_mouse_button_down(0, 0);
    w.context->process_mouse_move(20, 10, 0);
    d->remove_child(parent);
    w.context->update();
    w.context->process_mouse_move(30, 10, 0);
    w.context->process_mouse_button_up(0, 0);
    EXPECT_EQ(w.take(), (Lines{"dragstart body parent bubble", "drag body parent bubble"}));
    EXPECT_EQ(w.context->hover_element(), d);
}

TEST(Input, DebuggerVisibilityIsStored) {
    World w;
    EXPECT_FALSE(uikit::is_debugger_visible(*w.context));
    uikit::set_debugger_visible(*w.context, true);
    EXPECT_TRUE(uikit::is_debugger_visible(*w.context));
}

TEST(Events, ImmediateStopAndTypedParameters) {
    World w;
    uikit::Document* d = w.load("<div id=\"parent\"><div id=\"child\"/></div>");
    Element* child = d->element_by_id("child");
    w.listen(child, {"custom"}).action = [](Event& e) { e.stop_immediate_propagation(); };
    w.listen(child, {"custom"});
    w.listen(d->element_by_id("parent"), {"custom"});
    EXPECT_FALSE(uikit::dispatch_event(*child, "custom", {{"n", std::string("12.5")}, {"b", true}}));
    EXPECT_EQ(w.take(), (Lines{"custom child child target"}));

    Event e("custom", child, {{"n", std::string("12.5")}, {"b", true}, {"bad", std::string("x")}}, true);
    EXPECT_FLOAT_EQ(e.parameter_float("n", 0.0f), 12.5f);
    EXPECT_EQ(e.parameter_int("b", 0), 1);
    EXPECT_EQ(e.parameter_int("bad", -3), -3);
    EXPECT_EQ(e.parameter_string("missing", "fb"), "fb");
    EXPECT_FALSE(uikit::event_bubbles("focus"));
    EXPECT_TRUE(uikit::event_bubbles("click"));
}

} // namespace input_test

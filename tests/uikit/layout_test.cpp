// Layout beyond the Chromium corpus: when layout runs (queries never lay out, incremental updates
// match a whole layout and touch only the changed formatting context, paint-only changes skip
// layout), replaced sizes, transforms, the queries' box areas, and bad input.

#include "recording_system.hpp"

#include "uikit/recording_render.hpp"
#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using uikit::BoxArea;
using uikit::Element;

constexpr const char* sheet =
    "body { font-family: UikitTest; font-size: 20px; } div, p { display: block; }"
    ".row { padding: 4px; margin-bottom: 2px; border-width: 1px; } .label { width: 200px; }"
    ".option { display: inline-block; padding: 2px 6px; margin-right: 4px; } .wide { margin-top: 12px; }"
    ".hidden { display: none; } .tinted { color: red; } .narrow { width: 30px; }"
    ".floating { position: absolute; left: 10px; top: 10px; width: 100px; height: 20px; } .moved { left: 55%; top: 30px; }"
    ".knob { position: relative; left: 0%; width: 16px; height: 16px; } .half { left: 50%; }"
    ".bar { display: flex; width: 300px; height: 20px; } .item { flex-grow: 1; } .greedy { flex-grow: 3; }"
    "#options2 { display: flex; column-gap: 3px; align-items: baseline; } #row5 { overflow-y: auto; height: 40px; }"
    "scrollbarvertical { width: 9px; }";

struct World {
    World() {
        engine.set_system_interface(&system);
        engine.initialise();
        EXPECT_TRUE(uikit::font_engine(engine).load_font_face(DWG_UIKIT_TEST_FONT, false)) << system.all();
        context = engine.create_context("main", {640, 480});
    }
    uikit::Document* load(const std::string& body, const std::string& extra_sheet = {}) {
        uikit::Document* d = context->load_document_from_memory(
            "<rml><head><style>" + std::string(sheet) + extra_sheet + "</style></head><body>" + body + "</body></rml>",
            "page.rml");
        EXPECT_NE(d, nullptr);
        d->show();
        return d;
    }
    uikit_test::RecordingSystem system;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
};

std::string settings_rows(int rows) {
    std::string body;
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        body += "<div class=\"row\" id=\"row" + n + "\"><div class=\"label\" id=\"label" + n + "\">Setting " + n +
                "</div><div id=\"options" + n + "\"><span class=\"option\">Off</span><span class=\"option\">On</span>"
                "<span class=\"option\">Auto mode</span></div></div>";
    }
    return body;
}

void for_each_element(Element& e, const std::function<void(Element&)>& visit) {
    visit(e);
    for (int i = 0; i < e.child_count(true); ++i) {
        for_each_element(*e.child(i), visit);
    }
}

// Every element's geometry in tree order.
std::vector<float> geometry(Element& root) {
    std::vector<float> out;
    for_each_element(root, [&](Element& e) {
        const uikit::Vector2f size = uikit::box_size(e, BoxArea::border);
        out.insert(out.end(), {uikit::absolute_left(e), uikit::absolute_top(e), size.x, size.y});
    });
    return out;
}

// The same markup laid out from scratch in a second context of the same size.
std::vector<float> fresh_geometry(World& w, uikit::Document& changed) {
    uikit::Context* other = w.engine.create_context("fresh", w.context->dimensions());
    uikit::Document* d = other->load_document_from_memory(
        "<rml><head><style>" + std::string(sheet) + "</style></head><body>" + changed.inner_markup() + "</body></rml>",
        "page.rml");
    d->show();
    other->update();
    std::vector<float> out = geometry(*d);
    w.engine.remove_context("fresh");
    return out;
}

uikit::TextElement& text_of(Element& e) {
    return static_cast<uikit::TextElement&>(*e.child(0));
}

TEST(Layout, QueriesReadTheLastUpdateAndNeverLayOut) {
    World w;
    uikit::Document* d = w.load("<div id=\"a\"></div>", "#a { height: 10px; margin-top: 5px }");
    Element* a = d->element_by_id("a");
    EXPECT_EQ(uikit::absolute_top(*a), 0.0f);
    EXPECT_EQ(uikit::box_size(*a, BoxArea::border).x, 0.0f);
    EXPECT_EQ(uikit::client_height(*a), 0.0f);
    w.context->update();
    EXPECT_EQ(uikit::absolute_top(*a), 5.0f);
    EXPECT_EQ(uikit::box_size(*a, BoxArea::border).x, 640.0f);
    uikit::set_property(*a, uikit::PropertyId::height, uikit::Property::px(50.0f));
    EXPECT_EQ(uikit::box_size(*a, BoxArea::border).y, 10.0f) << "a query laid out";
    w.context->update();
    EXPECT_EQ(uikit::box_size(*a, BoxArea::border).y, 50.0f);
    // A hidden document is not laid out.
    d->hide();
    uikit::set_property(*a, uikit::PropertyId::height, uikit::Property::px(70.0f));
    w.context->update();
    EXPECT_EQ(uikit::box_size(*a, BoxArea::border).y, 50.0f);
}

TEST(Layout, TextChangeLaysOutOnlyItsLabel) {
    World w;
    uikit::Document* d = w.load(settings_rows(40));
    w.context->update();
    const std::size_t full = uikit::laid_out_boxes(*d);
    EXPECT_GT(full, 40u * 8u);
    Element* label = d->element_by_id("label7");
    text_of(*label).set_text("Setting X");
    w.context->update();
    // The label and its text node.
    EXPECT_EQ(uikit::laid_out_boxes(*d), 2u);
    EXPECT_EQ(geometry(*d), fresh_geometry(w, *d));
    // Nothing dirty: no layout at all.
    w.context->update();
    EXPECT_EQ(uikit::laid_out_boxes(*d), 0u);
    // A longer text wraps: the label grows and what follows moves, as a whole layout would have it.
    const float below = uikit::absolute_top(*d->element_by_id("row30"));
    text_of(*label).set_text("Setting with a much longer name");
    w.context->update();
    EXPECT_LT(uikit::laid_out_boxes(*d), full);
    EXPECT_GT(uikit::absolute_top(*d->element_by_id("row30")), below);
    EXPECT_EQ(geometry(*d), fresh_geometry(w, *d));
}

TEST(Layout, PaintOnlyChangesSkipLayout) {
    World w;
    uikit::Document* d = w.load(settings_rows(5));
    w.context->update();
    uikit::set_class(*d->element_by_id("label2"), "tinted", true);
    w.context->update();
    EXPECT_EQ(uikit::laid_out_boxes(*d), 0u);
}

TEST(Layout, IncrementalUpdatesMatchAWholeLayout) {
    World w;
    uikit::Document* d = w.load(settings_rows(6));
    w.context->update();
    struct Step {
        const char* name;
        std::function<void(uikit::Document&)> change;
    };
    const std::vector<Step> steps = {
        {"a class adds a margin", [](uikit::Document& doc) { uikit::set_class(*doc.element_by_id("row2"), "wide", true); }},
        {"a row is hidden", [](uikit::Document& doc) { uikit::set_class(*doc.element_by_id("row3"), "hidden", true); }},
        {"it shows again", [](uikit::Document& doc) { uikit::set_class(*doc.element_by_id("row3"), "hidden", false); }},
        {"an option's text grows",
         [](uikit::Document& doc) { text_of(*doc.element_by_id("options1")->child(0)).set_text("Very much off"); }},
        {"a row is added",
         [](uikit::Document& doc) {
             doc.element_by_id("row4")->set_inner_markup("<div class=\"label\">New</div><p>two words</p>");
         }},
        {"text in a flex item grows",
         [](uikit::Document& doc) { text_of(*doc.element_by_id("options2")->child(1)).set_text("On and on and on"); }},
        {"a scrolled row's content grows",
         [](uikit::Document& doc) { text_of(*doc.element_by_id("label5")).set_text("A label long enough to wrap twice"); }},
        {"a row is removed", [](uikit::Document& doc) { doc.remove_child(doc.element_by_id("row0")); }},
        {"a class narrows a label",
         [](uikit::Document& doc) { uikit::set_class(*doc.element_by_id("label5"), "narrow", true); }},
        // Styled again before the frame, as focusing what a display change showed does: the
        // frame's own update then restyles nothing, and the layout still takes the change.
        {"a row is hidden and styled before the frame",
         [](uikit::Document& doc) {
             uikit::set_class(*doc.element_by_id("row2"), "hidden", true);
             uikit::update_style(doc);
         }},
        {"it shows again, styled before the frame",
         [](uikit::Document& doc) {
             uikit::set_class(*doc.element_by_id("row2"), "hidden", false);
             uikit::update_style(doc);
         }},
        {"an item of a flex row is hidden",
         [](uikit::Document& doc) { uikit::set_class(*doc.element_by_id("options2")->child(0), "hidden", true); }},
        {"a floating box with a child is added",
         [](uikit::Document& doc) {
             doc.element_by_id("row1")->set_inner_markup(
                 "<div class=\"floating\" id=\"float\"><p>inside</p></div><div class=\"label\">Setting 1</div>");
         }},
        {"the floating box is hidden",
         [](uikit::Document& doc) { uikit::set_class(*doc.element_by_id("float"), "hidden", true); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*d);
        w.context->update();
        EXPECT_EQ(geometry(*d), fresh_geometry(w, *d));
    }
}

TEST(Layout, DraggingAPositionedBoxPlacesOnlyIt) {
    World w;
    uikit::Document* d = w.load(settings_rows(10) + "<div id=\"float\" class=\"floating\"><span>x</span></div>"
                                                   "<div id=\"bar\"><div id=\"knob\" class=\"knob\"></div></div>");
    w.context->update();
    Element* floating = d->element_by_id("float");
    uikit::set_class(*floating, "moved", true);
    w.context->update();
    EXPECT_EQ(uikit::laid_out_boxes(*d), 3u); // the box, its span and the span's text
    EXPECT_FLOAT_EQ(uikit::absolute_left(*floating), 352.0f);
    EXPECT_EQ(geometry(*d), fresh_geometry(w, *d));
    // A relative offset (a slider's knob) lays out the knob's container only.
    uikit::set_class(*d->element_by_id("knob"), "half", true);
    w.context->update();
    EXPECT_EQ(uikit::laid_out_boxes(*d), 2u);
    EXPECT_FLOAT_EQ(uikit::absolute_left(*d->element_by_id("knob")), 320.0f);
    EXPECT_EQ(geometry(*d), fresh_geometry(w, *d));
}

TEST(Layout, ChangingOneGrowFactorLaysOutOnlyItsContainer) {
    World w;
    uikit::Document* d = w.load(settings_rows(10) + "<div class=\"bar\" id=\"bar\"><div class=\"item\" id=\"i1\"></div>"
                                                   "<div class=\"item\" id=\"i2\"></div><div class=\"item\"></div></div>");
    w.context->update();
    uikit::set_class(*d->element_by_id("i2"), "greedy", true);
    w.context->update();
    EXPECT_EQ(uikit::laid_out_boxes(*d), 4u); // the container and its three items
    EXPECT_FLOAT_EQ(uikit::box_size(*d->element_by_id("i2"), BoxArea::border).x, 180.0f);
    EXPECT_FLOAT_EQ(uikit::absolute_left(*d->element_by_id("i2")), 60.0f);
    EXPECT_EQ(geometry(*d), fresh_geometry(w, *d));
}

TEST(Layout, TheTableFamilyIsLaidOutAsBlocks) {
    World w;
    uikit::Document* d = w.load("<div id=\"t\"><div id=\"r\"><div id=\"c1\">ab</div><div id=\"c2\">cd</div></div></div>",
                                "#t { display: table; width: 300px; margin-top: 10px } #r { display: table-row; }"
                                "#c1, #c2 { display: table-cell; padding: 2px; margin-top: 5px }");
    w.context->update();
    // No columns: each cell takes the row's width, one below the other; each box keeps its children's
    // margins inside, as a table does.
    EXPECT_EQ(uikit::absolute_offset(*d->element_by_id("c1"), BoxArea::border), (uikit::Vector2f{0, 15}));
    EXPECT_EQ(uikit::box_size(*d->element_by_id("c1"), BoxArea::border), (uikit::Vector2f{300, 24}));
    EXPECT_EQ(uikit::absolute_offset(*d->element_by_id("c2"), BoxArea::border), (uikit::Vector2f{0, 44}));
    EXPECT_EQ(uikit::box_size(*d->element_by_id("t"), BoxArea::border), (uikit::Vector2f{300, 58}));
}

TEST(Layout, ReplacedElementsKeepTheirAspectRatio) {
    World w;
    uikit::layout_module(w.engine).set_intrinsic_size_hook([](const Element& e, uikit::Vector2f& size) {
        if (e.attribute_or("src", "") != "wide.png") {
            return false;
        }
        size = {40.0f, 20.0f};
        return true;
    });
    uikit::Document* d = w.load("<img id=\"plain\" src=\"wide.png\"/><img id=\"w\" src=\"wide.png\"/>"
                                "<img id=\"h\" src=\"wide.png\"/><img id=\"none\" src=\"missing.png\"/>",
                                "#w { width: 80px } #h { height: 10px; display: block }");
    w.context->update();
    struct Want {
        const char* id;
        float width, height;
    };
    for (const Want& want : {Want{"plain", 40, 20}, Want{"w", 80, 40}, Want{"h", 20, 10}, Want{"none", 0, 0}}) {
        SCOPED_TRACE(want.id);
        const uikit::Vector2f size = uikit::box_size(*d->element_by_id(want.id), BoxArea::border);
        EXPECT_FLOAT_EQ(size.x, want.width);
        EXPECT_FLOAT_EQ(size.y, want.height);
    }
    // Side by side on one line, bottoms on the baseline.
    EXPECT_FLOAT_EQ(uikit::absolute_left(*d->element_by_id("w")), 40.0f);
    EXPECT_FLOAT_EQ(uikit::absolute_top(*d->element_by_id("plain")) + 20.0f,
                    uikit::absolute_top(*d->element_by_id("w")) + 40.0f);
}

TEST(Layout, TransformsTurnAboutTheBorderBoxCentre) {
    World w;
    uikit::Document* d = w.load("<div id=\"r\"><div id=\"c\"></div></div><div id=\"t\"></div>",
                                "#r { width: 100px; height: 50px; margin-left: 20px; transform: rotate(90deg) }"
                                "#c { width: 10px; height: 10px }"
                                "#t { width: 40px; height: 20px; transform: translate(-50%, 10px) scale(2) }");
    w.context->update();
    Element* r = d->element_by_id("r");
    // Layout ignores the transform.
    EXPECT_FLOAT_EQ(uikit::absolute_left(*r), 20.0f);
    EXPECT_FLOAT_EQ(uikit::box_size(*r, BoxArea::border).x, 100.0f);
    const uikit::Vector2f centre = uikit::local_transform(*r).apply({50.0f, 25.0f});
    EXPECT_NEAR(centre.x, 50.0f, 1e-4);
    EXPECT_NEAR(centre.y, 25.0f, 1e-4);
    const uikit::Rectangle turned = uikit::transformed_bounds(*r);
    EXPECT_NEAR(turned.left, 45.0f, 1e-3);
    EXPECT_NEAR(turned.top, -25.0f, 1e-3);
    EXPECT_NEAR(turned.width, 50.0f, 1e-3);
    EXPECT_NEAR(turned.height, 100.0f, 1e-3);
    // A child turns with its parent: its top-left corner goes to the parent's top-right.
    const uikit::Rectangle child = uikit::transformed_bounds(*d->element_by_id("c"));
    EXPECT_NEAR(child.left, 85.0f, 1e-3);
    EXPECT_NEAR(child.top, -25.0f, 1e-3);
    // Scale by 2 about the centre (20, 60), then translate by half the own width and 10px.
    const uikit::Rectangle t = uikit::transformed_bounds(*d->element_by_id("t"));
    EXPECT_NEAR(t.left, -40.0f, 1e-3);
    EXPECT_NEAR(t.top, 50.0f, 1e-3); // the translation is not scaled
    EXPECT_NEAR(t.width, 80.0f, 1e-3);
    EXPECT_NEAR(t.height, 40.0f, 1e-3);
}

TEST(Layout, BoxAreasOffsetsAndVisibility) {
    World w;
    w.context->set_density_independent_pixel_ratio(2.0f);
    uikit::Document* d = w.load(
        "<div id=\"p\"><div id=\"c\"></div></div><div id=\"h\"></div><div id=\"n\"><p id=\"deep\">x</p></div>",
        "#p { position: relative; margin: 3px; border-width: 2px; padding: 5px }"
        "#c { margin: 1dp 4px; border-width: 3px; padding: 6px; height: 10px }"
        "#h { visibility: hidden } #n { display: none }");
    w.context->update();
    const Element& c = *d->element_by_id("c");
    // Margin 2px (1dp at ratio 2) top; parent content box at (3+2+5, 3+2+5).
    EXPECT_EQ(uikit::absolute_offset(c, BoxArea::margin), (uikit::Vector2f{10, 10}));
    EXPECT_EQ(uikit::absolute_offset(c, BoxArea::border), (uikit::Vector2f{14, 12}));
    EXPECT_EQ(uikit::absolute_offset(c, BoxArea::padding), (uikit::Vector2f{17, 15}));
    EXPECT_EQ(uikit::absolute_offset(c, BoxArea::content), (uikit::Vector2f{23, 21}));
    const float content_width = 640 - 2 * (3 + 2 + 5) - 2 * (4 + 3 + 6);
    EXPECT_EQ(uikit::box_size(c, BoxArea::content), (uikit::Vector2f{content_width, 10}));
    EXPECT_EQ(uikit::box_size(c, BoxArea::padding), (uikit::Vector2f{content_width + 12, 22}));
    EXPECT_EQ(uikit::box_size(c, BoxArea::margin), (uikit::Vector2f{content_width + 26, 28 + 4}));
    EXPECT_EQ(uikit::offset_parent(c), d->element_by_id("p"));
    EXPECT_EQ(uikit::offset_left(c), 9.0f);
    EXPECT_EQ(uikit::offset_top(c), 7.0f);
    EXPECT_EQ(uikit::client_left(c), 3.0f);
    EXPECT_EQ(uikit::client_width(c), content_width + 12);
    EXPECT_EQ(uikit::dp_ratio(c), 2.0f);
    EXPECT_TRUE(uikit::is_visible(c, true));
    EXPECT_FALSE(uikit::is_visible(*d->element_by_id("h")));
    EXPECT_FALSE(uikit::is_visible(*d->element_by_id("n")));
    const Element& deep = *d->element_by_id("deep");
    EXPECT_TRUE(uikit::is_visible(deep)) << "its own display and visibility";
    EXPECT_FALSE(uikit::is_visible(deep, true)) << "an ancestor is not displayed";
    EXPECT_EQ(uikit::box_size(deep, BoxArea::border).x, 0.0f);
}

TEST(Layout, BadLengthsAndShapesGiveFiniteBoxes) {
    World w;
    uikit::Document* d = w.load("<div id=\"a\"><p id=\"t\">some text</p></div><div id=\"b\">x</div>"
                                "<div id=\"f\"><div id=\"g\">x</div><div>y z</div></div>",
                                "#b { position: absolute } #f { display: flex; flex-wrap: wrap; overflow: auto }");
    Element* a = d->element_by_id("a");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<uikit::PropertyId, uikit::Property>> values = {
        {uikit::PropertyId::width, uikit::Property::px(nan)},
        {uikit::PropertyId::width, uikit::Property::px(inf)},
        {uikit::PropertyId::height, uikit::Property::px(-inf)},
        {uikit::PropertyId::margin_left, uikit::Property::px(1e38f)},
        {uikit::PropertyId::padding_top, uikit::Property::px(-50.0f)},
        {uikit::PropertyId::width, uikit::Property::px(-50.0f)},
        {uikit::PropertyId::left, uikit::Property::percent(nan)},
        {uikit::PropertyId::max_width, uikit::Property::px(-1e30f)},
    };
    auto all_finite = [&] {
        for (float v : geometry(*d)) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
        for (Element* e : {a, d->element_by_id("t"), d->element_by_id("b"), d->element_by_id("f"), d->element_by_id("g")}) {
            const uikit::Rectangle r = uikit::transformed_bounds(*e);
            if (!std::isfinite(r.left) || !std::isfinite(r.width) || r.width < 0 || r.height < 0) {
                return false;
            }
        }
        return true;
    };
    for (const auto& [id, value] : values) {
        uikit::set_property(*a, id, value);
        uikit::set_property(*d->element_by_id("b"), id, value);
        uikit::set_property(*d->element_by_id("f"), id, value);
        uikit::set_property(*d->element_by_id("g"), id, value);
        uikit::set_property(*d->element_by_id("g"), uikit::PropertyId::flex_basis, value);
        w.context->update();
        EXPECT_TRUE(all_finite());
    }
    for (uikit::Vector2i size : {uikit::Vector2i{0, 0}, uikit::Vector2i{1, 1}, uikit::Vector2i{1 << 30, 1 << 30}}) {
        w.context->set_dimensions(size);
        w.context->update();
        EXPECT_TRUE(all_finite());
    }
}

TEST(Layout, VeryDeepTreesLayOutWithoutExhaustingTheStack) {
    World w;
    uikit::Document* d = w.load("");
    Element* at = d;
    for (int i = 0; i < 600; ++i) { // past the layout's depth limit
        at = at->append_child(w.engine.instance_element(at, i % 2 == 0 ? "div" : "span"));
    }
    at->append_child(w.engine.instance_text("leaf"));
    w.context->update();
    EXPECT_TRUE(std::isfinite(uikit::absolute_top(*at)));
    EXPECT_GT(uikit::laid_out_boxes(*d), 100u);
    // Deep pieces of text still change incrementally without recursion trouble.
    text_of(*at).set_text("other leaf");
    w.context->update();
    EXPECT_TRUE(std::isfinite(uikit::absolute_left(*at)));
}

// A tree built by code can be far deeper than markup nests: every walk of the engine (restyle,
// layout, drawing, hit tests, focus, events, tear-down) holds on the deepest tree it accepts, and
// it refuses a deeper one with an error.
TEST(Layout, TheDeepestTreesRestyleLayOutDrawTakeInputAndGoAway) {
    uikit_test::RecordingSystem system;
    uikit::testing::RecordingRenderInterface recorder;
    uikit::Engine engine;
    engine.set_system_interface(&system);
    uikit::set_render_interface(engine, &recorder);
    engine.initialise();
    ASSERT_TRUE(uikit::font_engine(engine).load_font_face(DWG_UIKIT_TEST_FONT, false)) << system.all();
    uikit::Context* context = engine.create_context("main", {640, 480});
    uikit::Document* d = context->load_document_from_memory(
        "<rml><head><style>body { font-family: UikitTest; font-size: 20px; } div { display: block; "
        "border-left-width: 1px; border-color: blue; } .lit { color: red; }</style></head><body></body></rml>",
        "deep.rml");
    ASSERT_NE(d, nullptr);
    d->show();
    ASSERT_GE(uikit::max_tree_depth, 5000);
    Element* at = d; // depth 1
    for (int depth = 2; depth < uikit::max_tree_depth; ++depth) {
        at = at->append_child(engine.instance_element(at, depth % 2 == 0 ? "div" : "span"));
        ASSERT_NE(at, nullptr) << depth;
    }
    uikit::set_property(*at, uikit::PropertyId::tab_index, uikit::Property::make_keyword(1)); // auto
    ASSERT_NE(at->append_child(engine.instance_text("leaf")), nullptr);
    EXPECT_TRUE(system.diagnostics.empty()) << system.all();

    // One level more is refused, and the caller keeps the element.
    uikit::ElementPtr two_levels = engine.instance_element(nullptr, "div");
    two_levels->append_child(engine.instance_element(two_levels.get(), "div"));
    EXPECT_EQ(at->append_child(std::move(two_levels)), nullptr);
    ASSERT_NE(two_levels, nullptr);
    EXPECT_EQ(two_levels->child_count(), 1);
    ASSERT_EQ(system.diagnostics.size(), 1u);
    EXPECT_EQ(system.diagnostics[0].level, uikit::LogLevel::error);
    EXPECT_NE(system.diagnostics[0].message.find("deeper than " + std::to_string(uikit::max_tree_depth)),
              std::string::npos)
        << system.all();

    context->update();
    EXPECT_TRUE(std::isfinite(uikit::absolute_top(*at)));
    uikit::render(*context);
    EXPECT_FALSE(recorder.of_kind(uikit::testing::RecordedCall::Kind::geometry).empty());
    // A change at the root reaches the deepest element.
    uikit::set_class(*d, "lit", true);
    context->update();
    EXPECT_EQ(uikit::computed_property(*at, uikit::PropertyId::color).colour, (uikit::Colour{255, 0, 0, 255}));
    context->process_mouse_move(5, 5, 0);
    context->process_mouse_button_down(0, 0);
    context->process_mouse_button_up(0, 0);
    context->process_key_down(uikit::key_tab, 0);
    EXPECT_TRUE(uikit::focus(*at));
    uikit::render(*context);
    // Hidden, shown again, then taken out and dropped on its own.
    Element* top = d->first_child();
    uikit::set_property(*top, uikit::PropertyId::display, uikit::Property::make_keyword(0)); // none
    context->update();
    uikit::render(*context);
    uikit::set_property(*top, uikit::PropertyId::display, uikit::Property::make_keyword(1)); // block
    context->update();
    uikit::ElementPtr chain = d->remove_child(top);
    ASSERT_NE(chain, nullptr);
    context->update();
    chain.reset();
    EXPECT_TRUE(context->unload_document(d));
}

} // namespace

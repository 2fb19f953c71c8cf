// Scrolling beyond the Chromium corpus: offsets move queried positions without a layout and stay
// in range, smooth scrolls on an injected clock, the generated bars, the visibility rule for
// focused rows in scrolled columns, and bad requests.

#include "recording_system.hpp"

#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using uikit::BoxArea;
using uikit::Element;

// A clock the test moves by hand.
class ManualClock final : public uikit::SystemInterface {
public:
    double elapsed_time() override { return now; }
    void log(const uikit::Diagnostic& d) override { diagnostics.push_back(d); }
    double now = 10.0;
    std::vector<uikit::Diagnostic> diagnostics;
};

constexpr const char* sheet =
    "body { font-family: UikitTest; font-size: 20px; } div { display: block; }"
    "scrollbarvertical { width: 12dp; } scrollbarhorizontal { height: 12dp; }"
    "sliderarrowdec, sliderarrowinc { height: 10px; width: 10px; }"
    "#list { overflow-y: auto; height: 100px; width: 200px; } .row { height: 30px; }"
    "#col { display: flex; flex-direction: column; overflow: auto; height: 100%; padding: 8px; row-gap: 6px; }"
    "#col .row { flex-shrink: 0; height: 48px; } #col .box { overflow: hidden; height: 140px; flex-shrink: 0; }"
    "#flexcol { display: flex; flex-direction: column; height: 240px; } #head { height: 40px; flex-shrink: 0; }"
    "#grow { display: flex; flex-direction: row; flex-grow: 1; flex-shrink: 1; min-height: 0px; } #pane { height: 100%; width: 200px; }"
    "#flist { overflow-y: auto; min-height: 100%; max-height: 100%; }";

struct World {
    explicit World(uikit::Vector2i size = {640, 480}) {
        engine.set_system_interface(&clock);
        engine.initialise();
        EXPECT_TRUE(uikit::font_engine(engine).load_font_face(DWG_UIKIT_TEST_FONT, false));
        context = engine.create_context("main", size);
    }
    uikit::Document* load(const std::string& body) {
        uikit::Document* d = context->load_document_from_memory(
            "<rml><head><style>" + std::string(sheet) + "</style></head><body>" + body + "</body></rml>", "page.rml");
        EXPECT_NE(d, nullptr);
        d->show();
        context->update();
        return d;
    }
    ManualClock clock;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
};

std::string rows(int count) {
    std::string out = "<div id=\"list\">";
    for (int i = 0; i < count; ++i) {
        out += "<div class=\"row\" id=\"r" + std::to_string(i) + "\">row</div>";
    }
    return out + "</div>";
}

Element* bar_of(Element& container, const char* tag) {
    for (int i = container.child_count(false); i < container.child_count(true); ++i) {
        if (container.child(i)->tag() == tag) {
            return container.child(i);
        }
    }
    return nullptr;
}

TEST(Scroll, OffsetsMovePositionsWithoutLayoutAndStayInRange) {
    World w;
    uikit::Document* d = w.load(rows(10));
    Element* list = d->element_by_id("list");
    Element* r5 = d->element_by_id("r5");
    EXPECT_FLOAT_EQ(uikit::scroll_height(*list), 300.0f);
    EXPECT_FLOAT_EQ(uikit::client_width(*list), 188.0f);
    uikit::set_scroll_top(*list, 70.0f);
    EXPECT_FLOAT_EQ(uikit::absolute_top(*r5), 150.0f - 70.0f);
    EXPECT_FLOAT_EQ(uikit::transformed_bounds(*r5).top, 80.0f);
    uikit::Rectangle clip;
    ASSERT_TRUE(uikit::clip_region(*r5, clip));
    EXPECT_FLOAT_EQ(clip.height, 100.0f);
    w.context->update();
    EXPECT_EQ(uikit::laid_out_boxes(*d), 0u) << "scrolling laid out";
    // Out of range, and not a number.
    uikit::set_scroll_top(*list, 1e9f);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 200.0f);
    uikit::set_scroll_top(*list, -5.0f);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
    uikit::set_scroll_top(*list, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
    // Content that shrinks pulls the offset back into range; the bar goes when nothing overflows.
    uikit::set_scroll_top(*list, 200.0f);
    for (int i = 9; i >= 4; --i) {
        list->remove_child(d->element_by_id("r" + std::to_string(i)));
    }
    w.context->update();
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 20.0f);
    list->remove_child(d->element_by_id("r3"));
    w.context->update();
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
    EXPECT_FLOAT_EQ(uikit::client_width(*list), 200.0f);
    EXPECT_EQ(uikit::box_size(*bar_of(*list, "scrollbarvertical"), BoxArea::border).x, 0.0f);
}

TEST(Scroll, GeneratedBarsTakeTheirSizeFromTheSheet) {
    World w;
    w.context->set_density_independent_pixel_ratio(1.5f);
    uikit::Document* d = w.load(rows(10));
    Element* list = d->element_by_id("list");
    Element* bar = bar_of(*list, "scrollbarvertical");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(uikit::box_size(*bar, BoxArea::border), (uikit::Vector2f{18.0f, 100.0f}));
    EXPECT_FLOAT_EQ(uikit::absolute_left(*bar), 182.0f);
    EXPECT_FLOAT_EQ(uikit::client_width(*list), 182.0f);
    EXPECT_EQ(list->child_count(false), 10) << "bars are not DOM children";
    // The slider: a third of the track (100 of 300), at its start, then at its end.
    Element* slider = bar_of(*bar, "sliderbar");
    ASSERT_NE(slider, nullptr);
    EXPECT_NEAR(uikit::box_size(*slider, BoxArea::border).y, 80.0f / 3.0f, 1e-3);
    EXPECT_FLOAT_EQ(uikit::absolute_top(*slider), 10.0f);
    uikit::set_scroll_top(*list, 200.0f);
    EXPECT_NEAR(uikit::absolute_top(*slider) + uikit::box_size(*slider, BoxArea::border).y, 90.0f, 1e-3);
    EXPECT_FLOAT_EQ(uikit::absolute_top(*bar), 0.0f) << "the bar scrolled with the content";
}

TEST(Scroll, SmoothScrollsEaseOutOnTheSystemClock) {
    World w;
    uikit::Document* d = w.load(rows(20));
    Element* list = d->element_by_id("list");
    uikit::scroll_into_view(*d->element_by_id("r10"), uikit::ScrollBehaviour::smooth);
    // Target: row 10's bottom (330) at the client bottom (100).
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
    w.context->update();
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
    w.clock.now += 0.1;
    w.context->update();
    EXPECT_NEAR(uikit::scroll_top(*list), 230.0f * 0.875f, 1e-3); // 1 - (1 - 0.5)^3
    // A new request retargets from where it is now.
    uikit::scroll_into_view(*d->element_by_id("r2"), uikit::ScrollBehaviour::smooth);
    const float from = 230.0f * 0.875f;
    w.clock.now += 0.1;
    w.context->update();
    EXPECT_NEAR(uikit::scroll_top(*list), from + (60.0f - from) * 0.875f, 1e-3);
    w.clock.now += 0.1;
    w.context->update();
    EXPECT_NEAR(uikit::scroll_top(*list), 60.0f, 1e-3);
    // An instant request during a smooth one wins and ends it.
    uikit::scroll_into_view(*d->element_by_id("r15"), uikit::ScrollBehaviour::smooth);
    w.clock.now += 0.05;
    w.context->update();
    uikit::scroll_into_view(*d->element_by_id("r0"), uikit::ScrollBehaviour::instant);
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
    w.clock.now += 0.3;
    w.context->update();
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 0.0f);
}

TEST(Scroll, FocusedRowsOfScrolledColumnsLieInsideEveryClippingAncestor) {
    for (uikit::Vector2i size : {uikit::Vector2i{1280, 800}, uikit::Vector2i{960, 720}, uikit::Vector2i{1600, 450}}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        World w(size);
        std::string body = "<div id=\"col\">";
        for (int i = 0; i < 30; ++i) {
            body += i % 7 == 3 ? "<div class=\"box\"><div class=\"row\" id=\"r" + std::to_string(i) +
                                     "\">x</div><div class=\"row\"></div><div class=\"row\" id=\"deep" +
                                     std::to_string(i) + "\"></div></div>"
                               : "<div class=\"row\" id=\"r" + std::to_string(i) + "\">row</div>";
        }
        body += "</div>";
        uikit::Document* d = w.load(body);
        for (const char* id : {"r29", "r0", "deep24", "r17", "deep3", "r28"}) {
            SCOPED_TRACE(id);
            Element* target = d->element_by_id(id);
            ASSERT_NE(target, nullptr);
            uikit::scroll_into_view(*target);
            const uikit::Vector2f at = uikit::absolute_offset(*target, BoxArea::border);
            const uikit::Vector2f extent = uikit::box_size(*target, BoxArea::border);
            for (Element* a = target->parent_node(); a != nullptr; a = a->parent_node()) {
                if (!uikit::clips_content(*a)) {
                    continue;
                }
                const uikit::Vector2f client = uikit::absolute_offset(*a, BoxArea::padding);
                EXPECT_GE(at.y, client.y - 1.0f);
                EXPECT_LE(at.y + extent.y, client.y + uikit::client_height(*a) + 1.0f);
            }
        }
    }
}

// A list in a growing flex item is laid out more than once in one update (measured for the column,
// then placed at its final height); the first pass sees it unconstrained, with nothing to scroll. The
// offset must come through to the final pass, so a relayout after a focus change keeps the row
// that was scrolled into view.
TEST(Scroll, AnOffsetSurvivesALayoutThatMeasuresTheListFirst) {
    World w;
    std::string list = rows(10);
    list.replace(0, std::string("<div id=\"list\">").size(), "<div id=\"flist\">");
    uikit::Document* d =
        w.load("<div id=\"flexcol\"><div id=\"head\"></div><div id=\"grow\"><div id=\"pane\">" + list + "</div></div></div>");
    Element* scroller = d->element_by_id("flist");
    ASSERT_FLOAT_EQ(uikit::client_height(*scroller), 200.0f);
    Element* row = d->element_by_id("r8");
    uikit::scroll_into_view(*row);
    ASSERT_FLOAT_EQ(uikit::scroll_top(*scroller), 70.0f);
    w.context->set_dimensions({800, 600}); // everything laid out again
    w.context->update();
    EXPECT_FLOAT_EQ(uikit::scroll_top(*scroller), 70.0f);
    // Content that really shrinks still clamps the offset.
    for (int i = 9; i >= 5; --i) scroller->remove_child(d->element_by_id("r" + std::to_string(i)));
    w.context->update();
    EXPECT_FLOAT_EQ(uikit::scroll_top(*scroller), 0.0f);
}

TEST(Scroll, BadRequestsChangeNothingAndStayFinite) {
    World w;
    uikit::Document* d = w.load(rows(3000) + "<div id=\"gone\"></div>");
    Element* list = d->element_by_id("list");
    EXPECT_FLOAT_EQ(uikit::scroll_height(*list), 90000.0f);
    uikit::scroll_into_view(*d->element_by_id("r2999"));
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 89900.0f);
    // A hidden element, an element outside any document, an element never laid out.
    uikit::set_class(*d->element_by_id("r10"), "hidden", true);
    uikit::set_property(*d->element_by_id("r10"), uikit::PropertyId::display, uikit::Property::make_keyword(0));
    w.context->update();
    uikit::scroll_into_view(*d->element_by_id("r10"));
    EXPECT_FLOAT_EQ(uikit::scroll_top(*list), 89900.0f - 30.0f);
    uikit::ElementPtr loose = w.engine.instance_element(nullptr, "div");
    uikit::scroll_into_view(*loose, uikit::ScrollBehaviour::smooth);
    uikit::set_scroll_top(*loose, 10.0f);
    EXPECT_EQ(uikit::scroll_top(*loose), 0.0f);
    // A context of no size.
    w.context->set_dimensions({0, 0});
    w.context->update();
    uikit::scroll_into_view(*d->element_by_id("r5"), uikit::ScrollBehaviour::smooth);
    w.clock.now += 1.0;
    w.context->update();
    EXPECT_TRUE(std::isfinite(uikit::scroll_top(*list)));
    EXPECT_GE(uikit::scroll_top(*list), 0.0f);
}

} // namespace

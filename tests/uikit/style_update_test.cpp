#include "recording_system.hpp"

#include "uikit/uikit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using uikit::PropertyId;
using uikit::StyleChange;

// 100 rows of a label and eight cells: 1,001 elements with the document.
const char* sheet =
    ".on { color: red }"
    ".row:hover .label { width: 5px }"
    ".label { margin-left: 1px }"
    ".wide { width: 9px }"
    "span[data-mark] { opacity: 0.5 }"
    "#picked { height: 3px }";

struct Page {
    uikit_test::EngineFixture f;
    uikit::Document* document = nullptr;
    std::vector<uikit::Element*> rows;

    Page() {
        std::string body;
        for (int r = 0; r < 100; ++r) {
            body += "<div class=\"row\"><p class=\"label\">Label</p>";
            for (int c = 0; c < 8; ++c) {
                body += "<span/>";
            }
            body += "</div>";
        }
        document = f.context->load_document_from_memory(
            std::string("<rml><head><style>") + sheet + "</style></head><body>" + body + "</body></rml>", "page.rml");
        for (int r = 0; r < document->child_count(); ++r) {
            rows.push_back(document->child(r));
        }
    }

    std::vector<std::vector<uikit::Property>> snapshot() const {
        std::vector<std::vector<uikit::Property>> out;
        std::function<void(const uikit::Element&)> visit = [&](const uikit::Element& e) {
            if (e.is_text()) {
                return;
            }
            std::vector<uikit::Property> values;
            for (std::size_t i = 1; i < uikit::property_count; ++i) {
                values.push_back(uikit::computed_property(e, static_cast<PropertyId>(i)));
            }
            out.push_back(std::move(values));
            for (int i = 0; i < e.child_count(true); ++i) {
                visit(*e.child(i));
            }
        };
        visit(*document);
        return out;
    }

    // An incremental update restyles `expected` elements and leaves the same values a full
    // restyle gives.
    void expect_update(std::size_t expected) {
        EXPECT_EQ(uikit::update_style(*document), expected);
        const auto incremental = snapshot();
        uikit::restyle(*document);
        EXPECT_TRUE(snapshot() == incremental) << "the incremental values differ from a full restyle";
    }
};

TEST(StyleUpdate, ChangesRestyleOnlyWhatTheyCanChange) {
    Page page;
    EXPECT_EQ(uikit::update_style(*page.document), 1001u);
    EXPECT_EQ(uikit::update_style(*page.document), 0u); // nothing marked
    uikit::Element* row = page.rows[42];
    uikit::Element* label = row->child(0);
    uikit::Element* cell = row->child(3);

    struct Step {
        const char* name;
        std::function<void()> change;
        std::size_t restyled;
    };
    const Step steps[] = {
        {"a class only a rightmost part names", [&] { uikit::set_class(*label, "on", true); }, 1},
        {"the same class again", [&] { uikit::set_class(*label, "on", true); }, 0},
        {"a class no rule names", [&] { uikit::set_class(*label, "unnamed", true); }, 0},
        {"a state an ancestor part names: the row and all below it",
         [&] { uikit::set_pseudo_class(*row, uikit::PseudoClass::hover, true); }, 10},
        {"a state no rule names", [&] { uikit::set_pseudo_class(*cell, uikit::PseudoClass::focus, true); }, 0},
        {"an attribute a rule names", [&] { cell->set_attribute("data-mark", ""); }, 1},
        {"an attribute no rule names", [&] { cell->set_attribute("data-other", "1"); }, 0},
        {"an id a rule names", [&] { cell->set_id("picked"); }, 1},
        {"the id taken away", [&] { cell->remove_attribute("id"); }, 1},
        {"an inline property", [&] { uikit::set_property(*cell, PropertyId::width, uikit::Property::px(4)); }, 1},
        {"a removed class", [&] { uikit::set_class(*label, "on", false); }, 1},
        {"a new element", [&] { row->append_child(page.f.engine.instance_element(row, "span")); }, 1},
        {"two changes in different rows", [&] {
             uikit::set_class(*page.rows[1]->child(0), "on", true);
             uikit::set_class(*page.rows[2]->child(0), "wide", true);
         }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        page.expect_update(step.restyled);
    }
    // A new ratio can change every dp value: everything again.
    page.f.context->set_density_independent_pixel_ratio(2.0f);
    EXPECT_EQ(uikit::update_style(*page.document), 1002u);
}

TEST(StyleUpdate, RestyledElementsSayWhetherLayoutOrOnlyPaintingChangedSinceTheLastLayout) {
    Page page;
    uikit::update_style(*page.document);
    uikit::Element* label = page.rows[7]->child(0);
    EXPECT_EQ(uikit::style_change(*label), StyleChange::layout); // first values
    uikit::mark_style_changes_laid_out(*page.document);
    EXPECT_EQ(uikit::style_change(*label), StyleChange::none);
    uikit::set_class(*label, "on", true); // colour only
    uikit::update_style(*page.document);
    EXPECT_EQ(uikit::style_change(*label), StyleChange::paint);
    EXPECT_EQ(uikit::style_change(*page.rows[8]->child(0)), StyleChange::none); // not restyled
    uikit::set_class(*label, "wide", true); // a width, before any layout took the colour
    uikit::update_style(*page.document);
    EXPECT_EQ(uikit::style_change(*label), StyleChange::layout);
    uikit::set_class(*label, "unnamed", true); // restyles nothing: the width still waits for a layout
    uikit::update_style(*page.document);
    EXPECT_EQ(uikit::style_change(*label), StyleChange::layout);
    EXPECT_EQ(uikit::restyled_since_layout(*page.document), 2u); // the colour's update and the width's
    uikit::mark_style_changes_laid_out(*page.document);
    EXPECT_EQ(uikit::style_change(*label), StyleChange::none);
    EXPECT_EQ(uikit::restyled_since_layout(*page.document), 0u);
    uikit::set_class(*label, "on", false); // colour only again, after the layout
    uikit::update_style(*page.document);
    EXPECT_EQ(uikit::style_change(*label), StyleChange::paint);
}

} // namespace

#include "ui_context_world.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/navigation.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::NavigationType;
using vorezadi::Unit;
using vorezadi_test::add_element;

// Documents of named boxes placed at absolute pixel positions, and the keys sent to them through the
// engine context.
class UiNavigation : public vorezadi_test::UiDocumentTest<UiNavigation> {
protected:

    // A focusable box at (x, y) in document pixels, 100 x 20 unless told otherwise.
    Element* box(Element* parent, const std::string& name, float x, float y, float w = 100, float h = 20,
                 const std::string& tag = "div", uint32_t events = 0) {
        Element* e = add_element<Element>(context, parent, events, tag, false);
        e->set_id(name);
        e->set_position(vorezadi::Position::Absolute);
        e->set_left(x, Unit::Px);
        e->set_top(y, Unit::Px);
        e->set_width(w, Unit::Px);
        e->set_height(h, Unit::Px);
        e->enable_focus();
        named[name] = e;
        return e;
    }
    Element* container(Element* parent, const std::string& name, NavigationType type) {
        Element* e = add_element<Element>(context, parent, 0u, "div", false);
        e->set_id(name);
        e->set_as_navigation_container(type);
        named[name] = e;
        return e;
    }
    // The name of the context's focused element; "none" without one.
    std::string focused_name() const {
        Element* focused = context.get_focused_element();
        return focused != nullptr ? focused->get_id() : "none";
    }
    // process_key_down's answer: false when a listener stopped the key.
    bool press(uikit::KeyIdentifier key, int modifiers = 0) {
        const bool unstopped = world->context->process_key_down(key, modifiers);
        world->context->process_key_up(key, modifiers);
        return unstopped;
    }

    // Builds one named scene of boxes under the root.
    void build(const std::string& scene);

    std::map<std::string, Element*> named;
};


void UiNavigation::build(const std::string& scene) {
    if (scene == "wrapping list") {
        Element* list = container(root, "list", NavigationType::VerticalList);
        list->set_nav_wrapping(true);
        box(list, "a", 0, 0);
        box(list, "b", 0, 30);
        box(list, "c", 0, 60);
    } else if (scene == "list without wrapping") {
        Element* list = container(root, "list", NavigationType::VerticalList);
        box(list, "a", 0, 0);
        box(list, "b", 0, 30);
        box(root, "after", 0, 100);
    } else if (scene == "three buttons") {
        box(root, "a", 0, 0, 100, 20, "button");
        box(root, "b", 0, 30, 100, 20, "button");
        box(root, "c", 0, 60, 100, 20, "button");
    } else if (scene == "grid") {
        // Rows of 5, 3 and 5 entries in a column, and a box below the grid.
        Element* grid = container(root, "grid", NavigationType::GridColumn);
        const int lengths[] = {5, 3, 5};
        for (int r = 0; r < 3; ++r) {
            Element* row = container(grid, "row" + std::to_string(r), NavigationType::GridRow);
            for (int c = 0; c < lengths[r]; ++c) {
                box(row, "r" + std::to_string(r) + "c" + std::to_string(c), c * 60.0f, r * 30.0f, 50);
            }
        }
        box(root, "below", 0, 200);
    } else if (scene == "spatial A E B" || scene == "spatial A B E") {
        // F at the left; A, E and B to its right at the same gap. A's facing edge across is 40 px
        // from F's, E's and B's 10 px.
        Element* area = container(root, "area", NavigationType::Spatial);
        box(area, "F", 0, 100, 50);
        box(area, "A", 100, 40, 50);
        if (scene == "spatial A E B") {
            box(area, "E", 100, 70, 50);
            box(area, "B", 100, 130, 50);
        } else {
            box(area, "B", 100, 130, 50);
            box(area, "E", 100, 70, 50);
        }
        // Overlapping F's columns: not to its right. Farther right: not the nearest.
        box(area, "overlap", 40, 0, 50);
        box(area, "far", 300, 100, 50);
    } else if (scene == "row with primary" || scene == "row without primary") {
        box(root, "top", 0, 0);
        Element* row = container(root, "row", NavigationType::HorizontalList);
        box(row, "h0", 0, 50);
        box(row, "h1", 110, 50);
        box(row, "h2", 220, 50)->set_as_primary_focus(scene == "row with primary");
    } else if (scene == "empty containers") {
        box(root, "a", 0, 0);
        Element* empty = container(root, "empty", NavigationType::VerticalList);
        add_element<Element>(context, empty, 0u, "div", false)->set_height(20, Unit::Px);
        Element* hidden = container(root, "hidden", NavigationType::VerticalList);
        box(hidden, "x", 0, 30);
        hidden->set_display(vorezadi::Display::None);
        Element* off = container(root, "off", NavigationType::VerticalList);
        box(off, "y", 0, 60);
        off->set_enabled(false);
        box(root, "b", 0, 90);
    } else if (scene == "refusing button") {
        box(root, "a", 0, 0);
        // Disabled in the engine only: navigation reaches it and the engine refuses it focus.
        box(root, "refuser", 0, 30, 100, 20, "button")->set_attribute("disabled", "");
    } else {
        FAIL() << "no scene " << scene;
    }
    settle();
}

TEST_F(UiNavigation, ArrowKeysMoveFocusThroughTheNavigationTree) {
    const struct {
        const char* scene;
        const char* start;
        uikit::KeyIdentifier key;
        const char* expected;
        bool consumed;
    } rows[] = {
        {"wrapping list", "c", uikit::key_down, "a", true},
        {"wrapping list", "a", uikit::key_up, "c", true},
        {"wrapping list", "a", uikit::key_down, "b", true},
        {"list without wrapping", "b", uikit::key_down, "after", true},
        {"list without wrapping", "after", uikit::key_up, "b", true},
        {"list without wrapping", "a", uikit::key_up, "a", true},
        {"three buttons", "b", uikit::key_right, "b", true},
        {"three buttons", "b", uikit::key_left, "b", true},
        {"three buttons", "b", uikit::key_down, "c", true},
        {"three buttons", "b", uikit::key_a, "b", false},
        {"three buttons", "b", uikit::key_escape, "b", false},
        {"grid", "r0c1", uikit::key_down, "r1c1", true},
        {"grid", "r1c1", uikit::key_down, "r2c1", true},
        {"grid", "r0c3", uikit::key_down, "r1c2", true},
        {"grid", "r1c2", uikit::key_up, "r0c2", true},
        {"grid", "r2c4", uikit::key_up, "r1c2", true},
        {"grid", "r2c3", uikit::key_down, "below", true},
        {"grid", "r0c3", uikit::key_up, "r0c3", true},
        {"grid", "r0c3", uikit::key_right, "r0c4", true},
        {"grid", "r0c4", uikit::key_right, "r0c4", true},
        // Entering the last row from below: its entry with the nearest edges, by either axis.
        {"grid", "below", uikit::key_up, "r2c2", true},
        {"spatial A E B", "F", uikit::key_right, "E", true},
        {"spatial A B E", "F", uikit::key_right, "B", true},
        {"spatial A E B", "E", uikit::key_left, "overlap", true},
        {"spatial A E B", "far", uikit::key_left, "E", true},
        {"spatial A B E", "far", uikit::key_left, "B", true},
        {"spatial A B E", "F", uikit::key_up, "E", true},
        {"row with primary", "top", uikit::key_down, "h2", true},
        {"row without primary", "top", uikit::key_down, "h1", true},
        {"row without primary", "h0", uikit::key_right, "h1", true},
        {"row without primary", "h1", uikit::key_up, "top", true},
        {"empty containers", "a", uikit::key_down, "b", true},
        {"empty containers", "b", uikit::key_up, "a", true},
        {"refusing button", "a", uikit::key_down, "a", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.scene) + ": " + row.start + " key " + std::to_string(int(row.key)));
        root->clear_children();
        named.clear();
        build(row.scene);
        ASSERT_TRUE(named.at(row.start)->focus());
        settle();
        const Element* recorded = context.get_last_focused_element();
        EXPECT_EQ(press(row.key), !row.consumed);
        EXPECT_EQ(focused_name(), row.expected);
        if (std::string(row.expected) == row.start) {
            // Focus that stays asks for no new record.
            context.process_updates();
            EXPECT_EQ(context.get_last_focused_element(), recorded);
        }
    }
}

TEST_F(UiNavigation, WithoutAFocusedElementArrowsGoUnhandled) {
    build("three buttons");
    // Focus on an element the context cannot name is no focused element: the key rises unhandled.
    Element* anonymous = box(root, "anonymous", 0, 100);
    anonymous->set_id("");
    settle();
    ASSERT_TRUE(anonymous->focus());
    ASSERT_EQ(focused_name(), "none");
    for (uikit::KeyIdentifier key : {uikit::key_up, uikit::key_right, uikit::key_down, uikit::key_left}) {
        SCOPED_TRACE(int(key));
        EXPECT_TRUE(press(key));
        EXPECT_EQ(uikit::focused_element(*world->context), anonymous->get_base());
    }
}

TEST_F(UiNavigation, AFocusedElementUnderAHiddenOrDisabledContainerStaysPut) {
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "disabled");
        root->clear_children();
        named.clear();
        box(root, "before", 0, 0);
        Element* list = container(root, "list", NavigationType::VerticalList);
        Element* inner = box(list, "inner", 0, 30);
        box(list, "second", 0, 60);
        box(root, "after", 0, 90);
        settle();
        ASSERT_TRUE(inner->focus());
        // One press builds the container's list with the focused element in it.
        EXPECT_FALSE(press(uikit::key_down));
        ASSERT_EQ(focused_name(), "second");
        ASSERT_TRUE(inner->focus());
        if (hide) {
            list->set_visibility(vorezadi::Visibility::Hidden);
        } else {
            list->set_enabled(false);
        }
        settle();
        ASSERT_EQ(focused_name(), "inner");
        testing::internal::CaptureStderr();
        for (uikit::KeyIdentifier key : {uikit::key_up, uikit::key_right, uikit::key_down, uikit::key_left}) {
            SCOPED_TRACE(int(key));
            EXPECT_FALSE(press(key));
            EXPECT_EQ(focused_name(), "inner");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(UiNavigation, AGridJumpIntoAnEmptyLineGoesOnToTheLineItself) {
    // Seeded lists only (no rebuild): the second row is a line with no entries.
    Element* grid = container(root, "grid", NavigationType::GridColumn);
    Element* row0 = container(grid, "row0", NavigationType::GridRow);
    Element* cell = container(row0, "cell", NavigationType::Spatial);
    Element* row1 = container(grid, "row1", NavigationType::GridRow);
    ASSERT_EQ(grid->get_nav_children(), (std::vector<Element*>{row0, row1}));
    ASSERT_EQ(row0->get_nav_children(), (std::vector<Element*>{cell}));
    EXPECT_EQ(cell->get_nav_parent(), row0);
    EXPECT_EQ(grid->get_nav_parent(), root);
    vorezadi::RecompNav down;
    ASSERT_TRUE(vorezadi::RecompNav::from_key(uikit::key_down, cell, down));
    EXPECT_EQ(down.unwind_nav_in_direction(cell, -1), row1);
    EXPECT_EQ(down.dive_nav_from_direction(row1), row1);
    // Moving up from the first row leaves the grid; the root's seeded list holds only the grid.
    vorezadi::RecompNav up;
    ASSERT_TRUE(vorezadi::RecompNav::from_key(uikit::key_up, cell, up));
    EXPECT_EQ(up.unwind_nav_in_direction(cell, -1), root);
    // An element its container does not list is an internal fault of the caller.
    Element* stray = add_element<Element>(context, row1, 0u, "div", false);
    EXPECT_THROW(down.unwind_nav_in_direction(stray, -1), std::runtime_error);
}

TEST_F(UiNavigation, ADiveWhoseOnlyCandidateIsTheFocusedElementKeepsFocus) {
    box(root, "top", 0, 0);
    Element* row = container(root, "row", NavigationType::HorizontalList);
    Element* only = box(row, "only", 0, 50);
    settle();
    ASSERT_TRUE(only->focus());
    vorezadi::RecompNav up;
    ASSERT_TRUE(vorezadi::RecompNav::from_key(uikit::key_up, only, up));
    root->build_navigation(root, only);
    EXPECT_EQ(up.dive_nav_from_direction(row), only);
    EXPECT_FALSE(press(uikit::key_up));
    EXPECT_EQ(focused_name(), "top");
}

TEST_F(UiNavigation, TabMovesFocusThroughTheEnginesOrder) {
    build("three buttons");
    ASSERT_TRUE(named.at("b")->focus());
    press(uikit::key_tab);
    EXPECT_EQ(focused_name(), "c");
    press(uikit::key_tab, uikit::modifier_shift);
    press(uikit::key_tab, uikit::modifier_shift);
    EXPECT_EQ(focused_name(), "a");
    root->clear_children();
    add_element<Element>(context, root, 0u, "div", false)->set_height(20, Unit::Px);
    settle();
    EXPECT_EQ(uikit::FindNextTabElement(*document, true), nullptr);
    EXPECT_EQ(uikit::FindNextTabElement(*document, false), nullptr);
}

TEST_F(UiNavigation, TheLastFocusedElementIsRecordedOncePerUpdateAfterFocusSettles) {
    build("three buttons");
    ASSERT_TRUE(named.at("a")->focus());
    settle();
    // Focus given outside navigation to an element that takes no Focus events is not reported.
    ASSERT_EQ(context.get_last_focused_element(), nullptr);
    EXPECT_FALSE(press(uikit::key_down));
    EXPECT_FALSE(press(uikit::key_down));
    EXPECT_EQ(focused_name(), "c");
    // Recorded only when the update comes, and then the focus it settled on.
    EXPECT_EQ(context.get_last_focused_element(), nullptr);
    context.process_updates();
    EXPECT_EQ(context.get_last_focused_element(), named.at("c"));
}

TEST_F(UiNavigation, OnlyAFocusableHoveredElementIsRemembered) {
    const uint32_t hover = vorezadi::event_mask(vorezadi::EventType::Hover);
    Element* plain = box(root, "plain", 0, 0, 100, 20, "div", hover);
    plain->set_tab_index_none();
    Element* focusable = box(root, "focusable", 0, 30, 100, 20, "div", hover);
    settle();
    auto* doc = context.get_root_element();
    world->context->process_mouse_move(10, 40, 0);
    EXPECT_EQ(doc->get_last_hovered_element(), focusable);
    world->context->process_mouse_move(10, 10, 0);
    EXPECT_EQ(doc->get_last_hovered_element(), focusable);
}

} // namespace

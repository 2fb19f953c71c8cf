#include "ui_context_world.hpp"

#include <vorezadi/element.hpp>
#include <vorezadi/style.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using uikit::Property;
using uikit::PropertyId;
using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::ElementValue;
using vorezadi::ResourceId;
using vorezadi::Style;
using vorezadi::Unit;
using vorezadi_test::add_element;

// Counts its Update events.
class UpdateCounter : public Element {
public:
    UpdateCounter(ResourceId id, Element* parent) : Element(id, parent, 0, "div", false) {}
    void process_event(const vorezadi::Event& event) override { updates += event.type == vorezadi::EventType::Update; }
    int updates = 0;
};

// An element that reports whatever value it is given.
class ValueElement : public Element {
public:
    ValueElement(ResourceId id, Element* parent) : Element(id, parent, 0, "div", false) {}
    ElementValue get_element_value() const override { return value; }
    void set_input_value(const ElementValue& v) override { value = v; }
    ElementValue value;
};

class UiElements : public vorezadi_test::UiDocumentTest<UiElements> {
protected:
    Element* add_div(Element* parent, bool text = false) {
        return add_element<Element>(context, parent, 0u, "div", text);
    }

};


const Property* local(const Element* element, PropertyId id) {
    return uikit::local_property(*element->get_base(), id);
}

std::string text_of(const uikit::Element* element) {
    EXPECT_TRUE(element->is_text());
    return static_cast<const uikit::TextElement*>(element)->text();
}

TEST(UiElementText, EscapingReplacesExactlyTheFiveMarkupBytes) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"empty", "", ""},
        {"the five", "<&\">\n", "&lt;&amp;&quot;&gt;<br/>"},
        {"between other bytes", "a<b>c", "a&lt;b&gt;c"},
        {"apostrophe and carriage return", "it's\r", "it's\r"},
        {"UTF-8", "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93", "\xC3\xA9t\xC3\xA9 \xE2\x9C\x93"},
        {"invalid UTF-8", std::string("\xFF\xC3<\x80", 4), std::string("\xFF\xC3&lt;\x80", 7)},
        {"a zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vorezadi::escape_rml(c.in), c.out);
    }
}

TEST_F(UiElements, TextReachesTheEngineUnchangedWithLineFeedsAsBreaks) {
    Element* label = add_div(root, true);
    label->set_text("a<b> & \"c\"\nd");
    // Queued: the engine sees nothing before the context processes its updates.
    EXPECT_EQ(label->get_base()->child_count(), 0);
    settle();
    const uikit::Element* shown = label->get_base();
    ASSERT_EQ(shown->child_count(), 3);
    EXPECT_EQ(text_of(shown->child(0)), "a<b> & \"c\"");
    EXPECT_EQ(shown->child(1)->tag(), "br");
    EXPECT_EQ(text_of(shown->child(2)), "d");

    label->set_text_unsafe("<span>raw</span>");
    settle();
    ASSERT_EQ(shown->child_count(), 1);
    EXPECT_EQ(shown->child(0)->tag(), "span");
}

TEST_F(UiElements, TextAndSelectHelpersOnOtherElementsDoNothing) {
    Element* plain = add_div(root);
    plain->set_text("ignored");
    plain->set_text_unsafe("<p>ignored</p>");
    EXPECT_EQ(plain->select_add_option("text", "value"), nullptr);
    plain->select_set_selection("value");
    settle();
    EXPECT_EQ(plain->get_base()->child_count(true), 0);
    EXPECT_FALSE(plain->get_base()->has_attribute("value"));
    EXPECT_EQ(plain->get_children().size(), 0u);
}

TEST_F(UiElements, EnablingAStateTwiceAppliesItsStylesOnce) {
    Element* element = add_div(root);
    Style* hover = context.create_style();
    hover->set_background_color(vorezadi::Color{200, 0, 0, 255});
    element->add_style(hover, vorezadi::hover_state);
    EXPECT_EQ(local(element, PropertyId::background_color), nullptr);

    element->set_style_enabled(vorezadi::hover_state, true);
    EXPECT_TRUE(element->is_style_enabled(vorezadi::hover_state));
    ASSERT_NE(local(element, PropertyId::background_color), nullptr);
    EXPECT_EQ(*local(element, PropertyId::background_color), Property::make_colour({200, 0, 0, 255}));

    // Changed behind the element's back: a second enable, or disabling a state that is not
    // enabled, would put the style's colour back if it re-applied anything.
    const Property elsewhere = Property::make_colour({0, 0, 90, 255});
    uikit::set_property(*element->get_base(), PropertyId::background_color, elsewhere);
    element->set_style_enabled(vorezadi::hover_state, true);
    element->set_style_enabled(vorezadi::focus_state, false);
    EXPECT_FALSE(element->is_style_enabled(vorezadi::focus_state));
    EXPECT_EQ(*local(element, PropertyId::background_color), elsewhere);
}

TEST_F(UiElements, AStyleOfTwoStatesIsActiveOnlyWhileBothAre) {
    Element* element = add_div(root);
    element->set_width(5, Unit::Px);
    Style* both = context.create_style();
    both->set_width(10, Unit::Px);
    element->add_style(both, {vorezadi::hover_state, vorezadi::disabled_state});
    const Property own = Property::px(5);
    const Property styled = Property::px(10);

    const struct {
        std::string_view state;
        bool enable;
        Property width;
    } steps[] = {
        {vorezadi::hover_state, true, own},      {vorezadi::disabled_state, true, styled},
        {vorezadi::hover_state, false, own},     {vorezadi::hover_state, true, styled},
        {vorezadi::disabled_state, false, own},  {vorezadi::hover_state, false, own},
    };
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(step++);
        element->set_style_enabled(s.state, s.enable);
        EXPECT_EQ(*local(element, PropertyId::width), s.width);
    }
}

TEST_F(UiElements, LaterActiveStylesWinAndNothingIsRemovedWhenAStateEnds) {
    Element* element = add_div(root);
    Style* first = context.create_style();
    first->set_height(20, Unit::Px);
    first->set_background_color(vorezadi::Color{10, 20, 30, 255});
    Style* second = context.create_style();
    second->set_height(40, Unit::Px);
    element->add_style(first, vorezadi::hover_state);
    element->add_style(second, vorezadi::hover_state);

    element->set_style_enabled(vorezadi::hover_state, true);
    EXPECT_EQ(*local(element, PropertyId::height), Property::px(40));
    element->set_style_enabled(vorezadi::hover_state, false);
    // The element's own map has neither, so both keep the last applied values.
    ASSERT_NE(local(element, PropertyId::background_color), nullptr);
    EXPECT_EQ(*local(element, PropertyId::background_color), Property::make_colour({10, 20, 30, 255}));
    EXPECT_EQ(*local(element, PropertyId::height), Property::px(40));
}

TEST_F(UiElements, InputValuesConvertTheElementsValue) {
    auto* element = add_element<ValueElement>(context, root);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        ElementValue value;
        uint32_t u32;
        float f;
        double d;
    } cases[] = {
        {"float 3.7", 3.7f, 3, 3.7f, static_cast<double>(3.7f)},
        {"double -2.9", -2.9, 0xFFFFFFFEu, -2.9f, -2.9},
        {"double beyond 32 bits", 4294967297.5, 1, 4294967297.5f, 4294967297.5},
        {"unsigned", uint32_t{4000000000u}, 4000000000u, 4000000000.0f, 4000000000.0},
        {"none", std::monostate{}, 0, 0.0f, 0.0},
        {"double beyond 64 bits", 1e30, 0xFFFFFFFFu, 1e30f, 1e30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        element->set_input_value(c.value);
        EXPECT_EQ(element->get_input_value_u32(), c.u32);
        EXPECT_EQ(element->get_input_value_float(), c.f);
        EXPECT_EQ(element->get_input_value_double(), c.d);
    }
    element->set_input_value(nan);
    EXPECT_EQ(element->get_input_value_u32(), 0u);
    EXPECT_TRUE(std::isnan(element->get_input_value_double()));

    Element* plain = add_div(root);
    plain->set_input_value(2.5f);
    EXPECT_EQ(plain->get_input_value_u32(), 0u);
    EXPECT_EQ(plain->get_input_value_float(), 0.0f);
    EXPECT_EQ(plain->get_input_value_double(), 0.0);
}

TEST_F(UiElements, AttributesReachTheEngineElement) {
    Element* element = add_div(root);
    EXPECT_EQ(element->get_input_text(), "");
    element->set_attribute("data-kind", "tile");
    element->set_src("icons/Cont.svg");
    element->set_input_text("typed <text>");
    const uikit::Element* base = element->get_base();
    EXPECT_EQ(base->attribute_or("data-kind", ""), "tile");
    EXPECT_EQ(base->attribute_or("src", ""), "icons/Cont.svg");
    EXPECT_EQ(base->attribute_or("value", ""), "typed <text>");
    EXPECT_EQ(element->get_input_text(), "typed <text>");
}

TEST_F(UiElements, OptionsAddedToASelectShowAndChooseByTheirLaterTextAndValue) {
    Element* select = add_element<Element>(context, root, 0u, "select", false);
    Element* first = select->select_add_option("First", "1");
    Element* second = select->select_add_option("Second", "2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(select->get_children(), (std::vector<Element*>{first, second}));
    EXPECT_EQ(second->get_input_text(), "2");
    settle();
    second->set_text("Second & last");
    second->set_input_text("two");
    settle();
    select->select_set_selection("two");
    settle();

    EXPECT_EQ(select->get_base()->attribute_or("value", ""), "two");
    const Element shown = select->get_element_with_tag_name("selectvalue");
    EXPECT_EQ(shown.get_resource_id(), ResourceId{0});
    EXPECT_TRUE(shown.is_shim());
    EXPECT_EQ(shown.get_base()->parent_node(), select->get_base());
    ASSERT_EQ(shown.get_base()->child_count(), 1);
    EXPECT_EQ(text_of(shown.get_base()->child(0)), "Second & last");
    // The engine moved the options into its generated list.
    const Element list = select->get_element_with_tag_name("selectbox");
    EXPECT_EQ(second->get_base()->parent_node(), list.get_base());

    Element* plain = add_div(root);
    try {
        plain->get_element_with_tag_name("selectvalue");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Select element has no child with the specified tag name");
    }
}

TEST_F(UiElements, GeometryQueriesAreTheEnginesInsideAScrolledContainer) {
    world->context->set_density_independent_pixel_ratio(1.5f);
    Element* container = add_div(root);
    container->set_width(200, Unit::Px);
    container->set_height(100, Unit::Px);
    container->set_border_width(2, Unit::Px);
    container->set_overflow(vorezadi::Overflow::Hidden);
    container->set_position(vorezadi::Position::Relative);
    container->set_margin_left(12, Unit::Px);
    Element* filler = add_div(container);
    filler->set_height(150, Unit::Px);
    Element* box = add_div(container);
    box->set_width(50, Unit::Dp);
    box->set_height(20, Unit::Px);
    box->set_margin_left(10, Unit::Dp);
    box->set_padding(4, Unit::Px);
    box->set_border_width(1, Unit::Px);
    settle();
    uikit::set_scroll_top(*container->get_base(), 30);

    EXPECT_EQ(container->get_scroll_top(), 30.0f);
    EXPECT_EQ(box->get_offset_left(), 15.0f);
    EXPECT_EQ(box->get_absolute_top(), container->get_absolute_top() + 2 + 150 - 30);
    // Border-box sizing: 50dp less the two 1px borders.
    EXPECT_EQ(box->get_client_width(), 73.0f);
    EXPECT_EQ(box->get_dp_to_pixel_ratio(), 1.5f);
    for (const Element* e : {container, box}) {
        SCOPED_TRACE(e == box ? "box" : "container");
        const uikit::Element& b = *e->get_base();
        EXPECT_EQ(e->get_absolute_left(), uikit::absolute_left(b));
        EXPECT_EQ(e->get_absolute_top(), uikit::absolute_top(b));
        EXPECT_EQ(e->get_offset_left(), uikit::offset_left(b));
        EXPECT_EQ(e->get_offset_top(), uikit::offset_top(b));
        EXPECT_EQ(e->get_scroll_left(), uikit::scroll_left(b));
        EXPECT_EQ(e->get_scroll_top(), uikit::scroll_top(b));
        EXPECT_EQ(e->get_client_left(), uikit::client_left(b));
        EXPECT_EQ(e->get_client_top(), uikit::client_top(b));
        EXPECT_EQ(e->get_client_width(), uikit::client_width(b));
        EXPECT_EQ(e->get_client_height(), uikit::client_height(b));
        EXPECT_EQ(e->get_dp_to_pixel_ratio(), uikit::dp_ratio(b));
    }
    world->context->set_density_independent_pixel_ratio(1.0f);
}

TEST_F(UiElements, PseudoClassesAndUpdatesGoThroughTheEngineAndTheContext) {
    Element* element = add_div(root);
    EXPECT_FALSE(element->is_pseudo_class_set("disabled"));
    element->set_attribute("disabled", "");
    EXPECT_TRUE(element->is_pseudo_class_set("disabled"));
    EXPECT_FALSE(element->is_pseudo_class_set("no such state"));
    uikit::set_pseudo_class(*element->get_base(), uikit::PseudoClass::hover, true);
    EXPECT_TRUE(element->is_pseudo_class_set("hover"));

    auto* counter = add_element<UpdateCounter>(context, root);
    settle(); // the update every added element gets
    const int before = counter->updates;
    counter->queue_update();
    counter->queue_update();
    EXPECT_EQ(counter->updates, before);
    settle();
    EXPECT_EQ(counter->updates, before + 1);
}

TEST_F(UiElements, AChildWhoseEngineElementATextReplacedIsLeftAlone) {
    Element* label = add_div(root, true);
    Element* child = add_div(label);
    ASSERT_NE(child->get_base(), nullptr);
    EXPECT_EQ(child->get_base()->parent_node(), label->get_base());
    EXPECT_TRUE(label->get_children().empty());

    label->set_text("replaced");
    settle();
    // The text's content took the child's engine element with it.
    EXPECT_EQ(child->get_base(), nullptr);
    child->set_background_color(vorezadi::Color{1, 2, 3, 255});
    child->set_style_enabled(vorezadi::hover_state, true);
    child->set_attribute("data-x", "y");
    child->set_input_text("v");
    EXPECT_EQ(child->get_input_text(), "");
    EXPECT_EQ(child->get_absolute_left(), 0.0f);
    Element* grandchild = add_div(child);
    EXPECT_EQ(grandchild->get_base()->parent_node(), nullptr);
    context.destroy_resource(child);
    settle();
    ASSERT_EQ(label->get_base()->child_count(), 1);
    EXPECT_EQ(text_of(label->get_base()->child(0)), "replaced");
}

} // namespace

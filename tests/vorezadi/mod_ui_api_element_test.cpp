// The UI exports that change existing styles and elements, called as a mod calls them: the style
// setters, values, texts, navigation and destruction, with their fatal misuse texts.

#include "mod_ui_api_world.hpp"

#include <vorezadi/label.hpp>
#include <vorezadi/radio.hpp>
#include <vorezadi/slider.hpp>
#include <vorezadi/style.hpp>
#include <vorezadi/text_input.hpp>

#include <recomp/heap.hpp>

#include <uikit/element.hpp>
#include <uikit/property_registry.hpp>
#include <uikit/style.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using uikit::Property;
using uikit::PropertyId;
using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::ResourceId;

// A small guest heap at the end of guest memory, so that a test can fill it.
constexpr uint32_t heap_start = 0x9FF00000u;

class ModUiElements : public vorezadi_test::ModUiApiTest<ModUiElements> {
protected:
    static void SetUpTestSuite() {
        ModUiApiTest::SetUpTestSuite();
        recomp::init_heap(rdram, heap_start);
    }
    Element* element(uint32_t handle) { return ResourceId{handle}.as_element(); }
    uint32_t create(const char* export_name, uint32_t parent = vorezadi_test::guest_root) {
        args({context.slot_id, parent, guest_string("text"), 0});
        call(export_name);
        return result();
    }
    uint32_t create_slider(float minimum, float maximum, float step, float value) {
        args({context.slot_id, vorezadi_test::guest_root, 0, bits(minimum)});
        stack_arg(4, bits(maximum));
        stack_arg(5, bits(step));
        stack_arg(6, bits(value));
        call("vorezadi_create_slider");
        return result();
    }
    uint32_t create_radio(int options) {
        const uint32_t array = next_data;
        next_data += 4u * static_cast<uint32_t>(options) + 4u;
        for (int i = 0; i < options; ++i) {
            write_word(array + 4u * i, guest_string("option"));
        }
        args({context.slot_id, vorezadi_test::guest_root, array, static_cast<uint32_t>(options)});
        call("vorezadi_create_labelradio");
        return result();
    }
    const Property* property(uint32_t handle, PropertyId id) {
        const auto& properties = (*ResourceId{handle}).get_properties();
        const auto found = properties.find(id);
        return found == properties.end() ? nullptr : &found->second;
    }
    std::string label_text(Element* label) {
        settle();
        std::string shown;
        for (int i = 0; i < label->get_base()->child_count(); ++i) {
            if (label->get_base()->child(i)->is_text()) {
                shown += static_cast<uikit::TextElement*>(label->get_base()->child(i))->text();
            }
        }
        return shown;
    }
};

TEST_F(ModUiElements, FloatsComeFromTheIntegerRegisterOfTheirPosition) {
    const uint32_t target = create("vorezadi_create_element");
    ctx.f12.u64 = std::bit_cast<uint32_t>(0.75f);
    ctx.f14.u64 = std::bit_cast<uint32_t>(0.5f);
    args({target, bits(0.25f)});
    call("vorezadi_set_opacity");
    ASSERT_NE(property(target, PropertyId::opacity), nullptr);
    EXPECT_EQ(property(target, PropertyId::opacity)->number, 0.25f);

    const uint32_t slider = create_slider(2.0f, 9.0f, 1.0f, 3.0f);
    EXPECT_EQ(static_cast<vorezadi::Slider*>(element(slider))->get_min_value(), 2.0);

    // A float result fills f0's low half only.
    ctx.f0.u32h = 0xDEADBEEFu;
    args({slider});
    call("vorezadi_get_input_value_float");
    EXPECT_EQ(ctx.f0.u32l, bits(3.0f));
    EXPECT_EQ(ctx.f0.u32h, 0xDEADBEEFu);
}

TEST_F(ModUiElements, SettersTakeTheirArgumentGroups) {
    const uint32_t target = create("vorezadi_create_element");
    // Length: 50.0 with unit 2 is 50 %.
    args({target, bits(50.0f), 2});
    call("vorezadi_set_width");
    ASSERT_NE(property(target, PropertyId::width), nullptr);
    EXPECT_EQ(property(target, PropertyId::width)->unit, uikit::Unit::percent);
    EXPECT_EQ(property(target, PropertyId::width)->number, 50.0f);
    args({target, bits(12.0f), 1});
    call("vorezadi_set_font_size");
    EXPECT_EQ(property(target, PropertyId::font_size)->unit, uikit::Unit::dp);
    EXPECT_EQ(property(target, PropertyId::font_size)->number, 12.0f);
    // The "auto" keyword.
    args({target});
    call("vorezadi_set_height_auto");
    ASSERT_NE(property(target, PropertyId::height), nullptr);
    EXPECT_EQ(property(target, PropertyId::height)->unit, uikit::Unit::keyword);
    // An enumeration: flex direction 1 is column.
    args({target, 1});
    call("vorezadi_set_flex_direction");
    vorezadi::Style column{vorezadi::no_resource};
    column.set_flex_direction(vorezadi::FlexDirection::Column);
    ASSERT_NE(property(target, PropertyId::flex_direction), nullptr);
    EXPECT_EQ(*property(target, PropertyId::flex_direction), column.get_properties().at(PropertyId::flex_direction));
    // Font weight keeps the low 16 bits.
    args({target, 0x10000u | 700u});
    call("vorezadi_set_font_weight");
    ASSERT_NE(property(target, PropertyId::font_weight), nullptr);
    EXPECT_EQ(property(target, PropertyId::font_weight)->number, 700.0f);

    // Colour: guest bytes FF 00 00 80 are half-transparent red, though the host word holds them
    // reversed.
    const uint32_t colour = next_data;
    next_data += 4;
    write_byte(colour, 0xFF);
    write_byte(colour + 1, 0x00);
    write_byte(colour + 2, 0x00);
    write_byte(colour + 3, 0x80);
    args({target, colour});
    call("vorezadi_set_color");
    Property parsed;
    ASSERT_TRUE(uikit::ColourParser().ParseValue(parsed, "#FF000080", {}));
    ASSERT_NE(property(target, PropertyId::color), nullptr);
    EXPECT_EQ(property(target, PropertyId::color)->colour, parsed.colour);
    // The element shows it, not only the style record.
    const Property* shown = uikit::local_property(*element(target)->get_base(), PropertyId::color);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->colour, parsed.colour);
}

TEST_F(ModUiElements, EverySetterActsOnABareStyleAndMinusOneIsIgnored) {
    const uint32_t colour = guest_string("\x10\x20\x30");
    const auto root_before = root->get_properties();
    std::size_t setters = 0;
    for (const std::string_view name : vorezadi::ui_export_names) {
        if (!name.starts_with("vorezadi_set_") || name == "vorezadi_set_text" || name.starts_with("vorezadi_set_nav") ||
            name.starts_with("vorezadi_set_input") || name.starts_with("vorezadi_set_context")) {
            continue;
        }
        ++setters;
        const std::string export_name(name);
        // One argument word that every group takes: a colour's address, or 1 (a valid value of
        // every enumeration, and a tiny length or number in unit dp).
        const uint32_t argument = name.ends_with("color") ? colour : 1u;
        args({vorezadi_test::no_parent, argument, 1});
        call(export_name.c_str());
        args({context.slot_id});
        call("vorezadi_create_style");
        const uint32_t style = result();
        args({style, argument, 1});
        call(export_name.c_str());
        EXPECT_FALSE((*ResourceId{style}).get_properties().empty()) << name;
    }
    EXPECT_EQ(setters, 70u);
    // -1 reached no style: the root is untouched.
    EXPECT_EQ(root->get_properties(), root_before);
}

TEST_F(ModUiElements, MinusTwoSetsTheRootOfTheOpenContextOnly) {
    vorezadi::try_close_current_context();
    const auto root_before = root->get_properties();
    const ContextId other = vorezadi::create_context(world->context->create_document());
    other.open();
    args({vorezadi_test::guest_root, bits(30.0f), 0});
    call("vorezadi_set_height");
    other.close();
    context.open();
    EXPECT_EQ(root->get_properties(), root_before);
    const auto& others = other.get_root_element()->get_properties();
    ASSERT_EQ(others.count(PropertyId::height), 1u);
    EXPECT_EQ(others.at(PropertyId::height).number, 30.0f);
}

TEST_F(ModUiElements, ValuesOfSlidersAndRadios) {
    // A slider with step 0.5 at 7.5 reads 7 as an integer and 7.5 as a float.
    const uint32_t slider = create_slider(0.0f, 10.0f, 0.5f, 7.5f);
    args({slider});
    call("vorezadi_get_input_value_u32");
    EXPECT_EQ(ctx.r2, 7u);
    call("vorezadi_get_input_value_float");
    EXPECT_EQ(ctx.f0.u32l, bits(7.5f));
    args({slider, bits(2.5f)});
    call("vorezadi_set_input_value_float");
    EXPECT_EQ(static_cast<vorezadi::Slider*>(element(slider))->get_value(), 2.5);

    // A radio on its second option gives 1.0.
    const uint32_t radio = create_radio(3);
    args({radio, 1});
    call("vorezadi_set_input_value_u32");
    args({radio});
    call("vorezadi_get_input_value_float");
    EXPECT_EQ(ctx.f0.u32l, bits(1.0f));
    call("vorezadi_get_input_value_u32");
    EXPECT_EQ(ctx.r2, 1u);

    // A kind without a value reads 0 and ignores a value.
    const uint32_t plain = create("vorezadi_create_element");
    args({plain, 9});
    call("vorezadi_set_input_value_u32");
    args({plain});
    ctx.r2 = 0x1234;
    call("vorezadi_get_input_value_u32");
    EXPECT_EQ(ctx.r2, 0u);
}

TEST_F(ModUiElements, TextsOfLabelsInputsAndPlainElements) {
    const uint32_t label = create("vorezadi_create_label");
    args({label, guest_string("Changed")});
    call("vorezadi_set_text");
    EXPECT_EQ(label_text(element(label)), "Changed");

    // A plain element holds no text: nothing changes, and it is no error.
    const uint32_t plain = create("vorezadi_create_element");
    settle();
    const std::string before = element(plain)->get_base()->inner_markup();
    args({plain, guest_string("Ignored")});
    call("vorezadi_set_text");
    settle();
    EXPECT_EQ(element(plain)->get_base()->inner_markup(), before);

    // A text input's value attribute, read back as a guest-heap copy through the byte rule.
    const uint32_t input = create("vorezadi_create_textinput");
    args({input, guest_string("Player one")});
    call("vorezadi_set_input_text");
    args({input});
    call("vorezadi_get_input_text");
    const uint32_t copy = result();
    ASSERT_EQ(ctx.r2 >> 32, 0xFFFFFFFFu); // a KSEG0 address, sign-extended
    std::string read;
    for (uint32_t i = 0;; ++i) {
        const char c = static_cast<char>(rdram[((copy + i) & 0x1FFFFFFFu) ^ 3u]);
        if (c == '\0') break;
        read += c;
    }
    EXPECT_EQ(read, "Player one");
    recomp::free(rdram, host(copy));
}

TEST_F(ModUiElements, InputTextWithAFullHeapIsZeroAndWritesNothing) {
    const uint32_t input = create("vorezadi_create_textinput");
    args({input, guest_string("Player one")});
    call("vorezadi_set_input_text");
    std::vector<void*> blocks;
    for (std::size_t size = 1u << 20; size >= 16; size /= 2) {
        while (void* block = recomp::alloc(rdram, size)) {
            blocks.push_back(block);
        }
    }
    ASSERT_FALSE(blocks.empty());
    args({input});
    call("vorezadi_get_input_text");
    EXPECT_EQ(ctx.r2, 0u);
    for (void* block : blocks) {
        recomp::free(rdram, block);
    }
    // With room again, the copy is made.
    call("vorezadi_get_input_text");
    EXPECT_NE(ctx.r2, 0u);
    recomp::free(rdram, host(result()));
}

TEST_F(ModUiElements, NavigationAndDestruction) {
    const uint32_t a = create("vorezadi_create_button");
    const uint32_t b = create("vorezadi_create_button");
    args({a, 2, b}); // down to b
    call("vorezadi_set_nav");
    ASSERT_NE(property(a, PropertyId::nav_down), nullptr);
    EXPECT_EQ(property(a, PropertyId::nav_down)->text, "#" + element(b)->get_id());
    args({a, 0});
    call("vorezadi_set_nav_none");
    EXPECT_EQ(property(a, PropertyId::nav_up)->keyword, 0);
    call("vorezadi_set_nav_auto");
    EXPECT_EQ(property(a, PropertyId::nav_up)->keyword, 1);

    // The parent loses its direct child, which names nothing any more.
    const uint32_t parent = create("vorezadi_create_element");
    const uint32_t child = create("vorezadi_create_label", parent);
    const uint32_t sibling = create("vorezadi_create_label", parent);
    args({parent, child});
    call("vorezadi_destroy_element");
    const std::vector<Element*>& children = element(parent)->get_children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], element(sibling));
    EXPECT_EQ(element(parent)->get_base()->child_count(), 1);
}

TEST_F(ModUiElements, EachMisuseShowsItsMessageAndEndsWithStatusOne) {
    const Misuse cases[] = {
        {"attempted to get value of non-element or element not found in context", "vorezadi_get_input_value_u32",
         [&] {
             args({vorezadi_test::no_parent});
             call("vorezadi_get_input_value_u32");
         }},
        {"attempted to get value of non-element or element not found in context", "vorezadi_get_input_value_float",
         [&] {
             args({context.slot_id});
             call("vorezadi_create_style");
             args({result()});
             call("vorezadi_get_input_value_float");
         }},
        {"attempted to set value of non-element or element not found in context", "vorezadi_set_input_value_u32",
         [&] {
             args({vorezadi_test::no_parent, 1});
             call("vorezadi_set_input_value_u32");
         }},
        {"attempted to set value of non-element or element not found in context", "vorezadi_set_input_value_float",
         [&] {
             args({vorezadi_test::no_parent, 1});
             call("vorezadi_set_input_value_float");
         }},
        {"attempted to get input text of non-element or element not found in context", "vorezadi_get_input_text",
         [&] {
             args({vorezadi_test::no_parent});
             call("vorezadi_get_input_text");
         }},
        {"attempted to set text of non-element or element not found in context", "vorezadi_set_text",
         [&] {
             args({context.slot_id});
             call("vorezadi_create_style");
             args({result(), guest_string("x")});
             call("vorezadi_set_text");
         }},
        {"attempted to set input text of non-element or element not found in context", "vorezadi_set_input_text",
         [&] {
             args({vorezadi_test::no_parent, guest_string("x")});
             call("vorezadi_set_input_text");
         }},
        {"attempted to set navigation on non-element or element not found in context", "vorezadi_set_nav_auto",
         [&] {
             args({vorezadi_test::no_parent, 0});
             call("vorezadi_set_nav_auto");
         }},
        {"attempted to set navigation on non-element or element not found in context", "vorezadi_set_nav_none",
         [&] {
             args({vorezadi_test::no_parent, 0});
             call("vorezadi_set_nav_none");
         }},
        {"attempted to set navigation on non-element or element not found in context", "vorezadi_set_nav",
         [&] {
             args({vorezadi_test::no_parent, 0, vorezadi_test::guest_root});
             call("vorezadi_set_nav");
         }},
        {"attempted to set element navigation to non-element or target element not found in context",
         "vorezadi_set_nav",
         [&] {
             args({vorezadi_test::guest_root, 0, vorezadi_test::no_parent});
             call("vorezadi_set_nav");
         }},
        {"Attempted to get the current UI context with no UI context open.", nullptr,
         [&] {
             vorezadi::try_close_current_context();
             args({vorezadi_test::no_parent, 0});
             call("vorezadi_set_nav_auto");
         }},
        {"attempted to remove child from non-element or element not found in context", "vorezadi_destroy_element",
         [&] {
             args({vorezadi_test::no_parent, vorezadi_test::no_parent});
             call("vorezadi_destroy_element");
         }},
        {"attempted to remove child from wrong parent", "vorezadi_destroy_element",
         [&] {
             const uint32_t parent = create("vorezadi_create_element");
             const uint32_t child = create("vorezadi_create_label", parent);
             args({vorezadi_test::guest_root, child}); // the grandparent
             call("vorezadi_destroy_element");
         }},
        {"Failed to get a UI resource from the current open UI context.", nullptr,
         [&] {
             const uint32_t gone = create("vorezadi_create_element");
             args({vorezadi_test::guest_root, gone});
             call("vorezadi_destroy_element");
             args({gone, 1});
             call("vorezadi_set_display");
         }},
    };
    expect_each_misuse_fatal(cases);
}

} // namespace

// The UI exports offered to mods, called as a mod calls them: their registration, the guest-call
// frame, the context and creation calls, and the fatal misuse path with its texts.

#include "mod_ui_api_world.hpp"

#include <vorezadi/button.hpp>
#include <vorezadi/label.hpp>
#include <vorezadi/radio.hpp>
#include <vorezadi/slider.hpp>
#include <vorezadi/text_input.hpp>

#include <vorezadi/theme.hpp>

#include <uikit/element.hpp>
#include <uikit/style.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::ResourceId;

class ModUiApi : public vorezadi_test::ModUiApiTest<ModUiApi> {
protected:
    Element* element(uint32_t handle) { return ResourceId{handle}.as_element(); }
    // The markup inside an element after the context's queued texts are applied.
    std::string shown_text(Element* e) {
        settle();
        return e->get_base()->inner_markup();
    }
};

void decoy(uint8_t*, recomp_context*) {}

TEST_F(ModUiApi, RegistersItsNamesInOrderAndKeepsTheFirstBindings) {
    std::vector<std::string> order;
    vorezadi::register_ui_exports([&](const std::string& name, recomp_func_t*) { order.push_back(name); });
    const std::vector<std::string> expected = {
        "vorezadi_create_context", "vorezadi_open_context", "vorezadi_close_context", "vorezadi_context_root",
        "vorezadi_show_context", "vorezadi_hide_context", "vorezadi_set_context_captures_input",
        "vorezadi_set_context_captures_mouse", "vorezadi_create_style", "vorezadi_create_element",
        "vorezadi_destroy_element", "vorezadi_create_button", "vorezadi_create_label", "vorezadi_create_textinput",
        "vorezadi_create_passwordinput", "vorezadi_create_labelradio", "vorezadi_create_slider",
        "vorezadi_set_visibility", "vorezadi_set_position", "vorezadi_set_left", "vorezadi_set_top",
        "vorezadi_set_right", "vorezadi_set_bottom", "vorezadi_set_width", "vorezadi_set_width_auto",
        "vorezadi_set_height", "vorezadi_set_height_auto", "vorezadi_set_min_width", "vorezadi_set_min_height",
        "vorezadi_set_max_width", "vorezadi_set_max_height", "vorezadi_set_padding", "vorezadi_set_padding_left",
        "vorezadi_set_padding_top", "vorezadi_set_padding_right", "vorezadi_set_padding_bottom",
        "vorezadi_set_margin", "vorezadi_set_margin_left", "vorezadi_set_margin_top", "vorezadi_set_margin_right",
        "vorezadi_set_margin_bottom", "vorezadi_set_margin_auto", "vorezadi_set_margin_left_auto",
        "vorezadi_set_margin_top_auto", "vorezadi_set_margin_right_auto", "vorezadi_set_margin_bottom_auto",
        "vorezadi_set_border_width", "vorezadi_set_border_left_width", "vorezadi_set_border_top_width",
        "vorezadi_set_border_right_width", "vorezadi_set_border_bottom_width", "vorezadi_set_border_radius",
        "vorezadi_set_border_top_left_radius", "vorezadi_set_border_top_right_radius",
        "vorezadi_set_border_bottom_left_radius", "vorezadi_set_border_bottom_right_radius",
        "vorezadi_set_background_color", "vorezadi_set_border_color", "vorezadi_set_border_left_color",
        "vorezadi_set_border_top_color", "vorezadi_set_border_right_color", "vorezadi_set_border_bottom_color",
        "vorezadi_set_color", "vorezadi_set_cursor", "vorezadi_set_opacity", "vorezadi_set_display",
        "vorezadi_set_justify_content", "vorezadi_set_flex_grow", "vorezadi_set_flex_shrink",
        "vorezadi_set_flex_basis_auto", "vorezadi_set_flex_basis", "vorezadi_set_flex_direction",
        "vorezadi_set_align_items", "vorezadi_set_overflow", "vorezadi_set_overflow_x", "vorezadi_set_overflow_y",
        "vorezadi_set_text", "vorezadi_set_font_size", "vorezadi_set_letter_spacing", "vorezadi_set_line_height",
        "vorezadi_set_font_style", "vorezadi_set_font_weight", "vorezadi_set_text_align", "vorezadi_set_gap",
        "vorezadi_set_row_gap", "vorezadi_set_column_gap", "vorezadi_set_drag", "vorezadi_set_tab_index",
        "vorezadi_get_input_value_u32", "vorezadi_get_input_value_float", "vorezadi_get_input_text",
        "vorezadi_set_input_value_u32", "vorezadi_set_input_value_float", "vorezadi_set_input_text",
        "vorezadi_set_nav_auto", "vorezadi_set_nav_none", "vorezadi_set_nav", "vorezadi_register_callback",
        // The image exports follow.
        "vorezadi_create_texture_rgba32", "vorezadi_create_texture_image_bytes", "vorezadi_destroy_texture",
        "vorezadi_create_imageview", "vorezadi_set_imageview_texture"};
    EXPECT_EQ(order, expected);

    // The suite registered them: each name is bound, the built calls to themselves, the span to none.
    std::vector<recomp_func_t*> first;
    for (const std::string& name : expected) {
        first.push_back(recomp::overlays::get_base_export(name));
        EXPECT_NE(first.back(), nullptr) << name;
    }
    EXPECT_EQ(recomp::overlays::get_base_export("vorezadi_create_label"), &vorezadi_create_label);
    EXPECT_EQ(recomp::overlays::get_base_export("vorezadi_create_slider"), &vorezadi_create_slider);
    EXPECT_EQ(recomp::overlays::get_base_export("vorezadi_create_span"), nullptr);

    // Registering again, or another function under the names, changes no binding.
    vorezadi::register_ui_exports();
    for (const std::string& name : expected) {
        recomp::overlays::register_base_export(name, decoy);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recomp::overlays::get_base_export(expected[i]), first[i]) << expected[i];
    }
}

TEST_F(ModUiApi, ReadsOnlyTheLowHalvesOfItsArguments) {
    const uint32_t text = guest_string("Garbage above");
    ctx.r4 = 0xDEADBEEF00000000ull | context.slot_id;
    ctx.r5 = 0x12345678FFFFFFFEull; // -2 with garbage above
    ctx.r6 = 0xCAFEF00D00000000ull | text;
    ctx.r7 = 0x0BADC0DE00000002ull; // label style 2
    call("vorezadi_create_label");
    // The handle is sign-extended: bit 30 set, bit 31 clear.
    EXPECT_EQ(ctx.r2 >> 32, 0u);
    auto* label = dynamic_cast<vorezadi::Label*>(element(result()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get_base()->parent_node(), root->get_base());
    EXPECT_EQ(shown_text(label), "Garbage above");
}

TEST_F(ModUiApi, ContextRootIsMinusTwoWithNoContextAtAll) {
    vorezadi::try_close_current_context();
    vorezadi::destroy_all_contexts();
    ctx.r2 = 0;
    call("vorezadi_context_root");
    EXPECT_EQ(ctx.r2, 0xFFFFFFFFFFFFFFFEull);
}

TEST_F(ModUiApi, StringsAreReadWholeThroughTheByteRule) {
    std::string long_text;
    for (int i = 0; i < 1000; ++i) {
        long_text += static_cast<char>('a' + i % 26);
    }
    const struct {
        std::string text;
    } cases[] = {{""}, {long_text}, {"Abc"}};
    for (const auto& c : cases) {
        args({context.slot_id, vorezadi_test::guest_root, guest_string(c.text), 1});
        call("vorezadi_create_label");
        Element* label = element(result());
        settle();
        std::string shown;
        for (int i = 0; i < label->get_base()->child_count(); ++i) {
            if (label->get_base()->child(i)->is_text()) {
                shown += static_cast<uikit::TextElement*>(label->get_base()->child(i))->text();
            }
        }
        EXPECT_EQ(shown, c.text);
    }
}

TEST_F(ModUiApi, CreationCallsBuildTheirWidgets) {
    // A success-coloured button, large whatever the mod wants.
    args({context.slot_id, vorezadi_test::guest_root, guest_string("Go"), 3});
    call("vorezadi_create_button");
    auto* button = dynamic_cast<vorezadi::Button*>(element(result()));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->get_button_style(), vorezadi::ButtonStyle::Success);
    // 72 dp high: the height inside the border.
    const uikit::Property* height = uikit::local_property(*button->get_base(), uikit::PropertyId::height);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->unit, uikit::Unit::dp);
    EXPECT_FLOAT_EQ(height->number, 72.0f - 2 * vorezadi::theme::border::width);

    // Integer slider 0..10, step 2, asked for 5: the step already counts, so 6.
    args({context.slot_id, vorezadi_test::guest_root, 2, bits(0.0f)});
    stack_arg(4, bits(10.0f));
    stack_arg(5, bits(2.0f));
    stack_arg(6, bits(5.0f));
    call("vorezadi_create_slider");
    auto* slider = dynamic_cast<vorezadi::Slider*>(element(result()));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->get_min_value(), 0.0);
    EXPECT_EQ(slider->get_max_value(), 10.0);
    EXPECT_EQ(slider->get_step_value(), 2.0);
    EXPECT_EQ(slider->get_value(), 6.0);

    // Three options in array order, the last empty.
    const uint32_t strings[] = {guest_string("A"), guest_string("B"), guest_string("")};
    const uint32_t array = next_data;
    for (int i = 0; i < 3; ++i) {
        write_word(array + 4u * i, strings[i]);
    }
    next_data += 16;
    args({context.slot_id, vorezadi_test::guest_root, array, 3});
    call("vorezadi_create_labelradio");
    auto* radio = dynamic_cast<vorezadi::Radio*>(element(result()));
    ASSERT_NE(radio, nullptr);
    settle();
    std::vector<std::string> options;
    for (vorezadi::RadioOption* option : radio->get_options()) {
        options.push_back(option->get_base()->inner_markup());
    }
    EXPECT_EQ(options, (std::vector<std::string>{"A", "B", ""}));

    // Text inputs, the password one hiding its text; a plain element; a bare style without bit 30.
    args({context.slot_id, vorezadi_test::guest_root});
    call("vorezadi_create_textinput");
    EXPECT_NE(dynamic_cast<vorezadi::TextInput*>(element(result())), nullptr);
    call("vorezadi_create_passwordinput");
    EXPECT_NE(dynamic_cast<vorezadi::TextInput*>(element(result())), nullptr);
    call("vorezadi_create_element");
    Element* plain = element(result());
    EXPECT_EQ(plain->get_type_name(), "Element");
    EXPECT_EQ(plain->get_base()->tag(), "div");
    call("vorezadi_create_style");
    EXPECT_EQ(result() & vorezadi::element_resource_tag, 0u);
    EXPECT_FALSE((*ResourceId{result()}).is_element());

    // A span, offered to no mod, and an element without a parent, attached nowhere.
    args({context.slot_id, plain->get_resource_id().id, guest_string("inline")});
    call(vorezadi_create_span, "vorezadi_create_span");
    Element* span = element(result());
    EXPECT_EQ(span->get_base()->tag(), "span");
    EXPECT_EQ(span->get_base()->parent_node(), plain->get_base());
    args({context.slot_id, vorezadi_test::no_parent});
    call("vorezadi_create_element");
    EXPECT_EQ(element(result())->get_base()->parent_node(), nullptr);
}

TEST_F(ModUiApi, MinusTwoIsTheRootOfTheOpenContextOnly) {
    vorezadi::try_close_current_context();
    const ContextId other = vorezadi::create_context(world->context->create_document());
    context.open();
    const int root_children = root->get_base()->child_count();
    const int other_children = other.get_root_element()->get_base()->child_count();
    args({context.slot_id, vorezadi_test::guest_root});
    call("vorezadi_create_element");
    EXPECT_EQ(root->get_base()->child_count(), root_children + 1);
    EXPECT_EQ(other.get_root_element()->get_base()->child_count(), other_children);
}

TEST_F(ModUiApi, ContextCallsOpenCloseAndFlagTheirContext) {
    vorezadi::try_close_current_context();
    call("vorezadi_create_context");
    const ContextId made{result()};
    EXPECT_FALSE(vorezadi::has_open_context());
    args({made.slot_id, 1});
    call("vorezadi_set_context_captures_input");
    call("vorezadi_set_context_captures_mouse");
    EXPECT_TRUE(made.captures_input());
    EXPECT_TRUE(made.captures_mouse());
    args({made.slot_id, 0});
    call("vorezadi_set_context_captures_mouse");
    EXPECT_FALSE(made.captures_mouse());
    call("vorezadi_open_context");
    EXPECT_EQ(vorezadi::get_current_context(), made);
    call("vorezadi_close_context");
    EXPECT_FALSE(vorezadi::has_open_context());
}

TEST_F(ModUiApi, EachMisuseShowsItsMessageAndEndsWithStatusOne) {
    const uint32_t nowhere = vorezadi::element_resource_tag | (1u << 20) | 4000;
    const uint32_t stale = (5u << 20) | 7;
    const Misuse cases[] = {
        {"Attempted to open a UI context without closing another UI context.", nullptr,
         [&] { call("vorezadi_create_context"); }},
        {"Attempted to open a UI context without closing another UI context.", nullptr,
         [&] {
             args({context.slot_id});
             call("vorezadi_open_context");
         }},
        {"Attempted to open an invalid UI context.", nullptr,
         [&] {
             vorezadi::try_close_current_context();
             args({stale});
             call("vorezadi_open_context");
         }},
        {"Attempted to close a UI context without one being open.", nullptr,
         [&] {
             vorezadi::try_close_current_context();
             args({context.slot_id});
             call("vorezadi_close_context");
         }},
        {"Attempted to close a different UI context than the one that's open.", nullptr,
         [&] {
             args({vorezadi::create_context(world->context->create_document()).slot_id});
             call("vorezadi_close_context");
         }},
        {"Attempted to create a UI resource with no open UI context.", nullptr,
         [&] {
             vorezadi::try_close_current_context();
             args({context.slot_id, vorezadi_test::no_parent, guest_string("x"), 0});
             call("vorezadi_create_label");
         }},
        {"Attempted to create a UI resource with no open UI context.", nullptr,
         [&] {
             vorezadi::try_close_current_context();
             args({context.slot_id});
             call("vorezadi_create_style");
         }},
        {"Attempted to create a UI resource in a different UI context than the one that's open.", nullptr,
         [&] {
             args({vorezadi::create_context(world->context->create_document()).slot_id, vorezadi_test::no_parent});
             call("vorezadi_create_element");
         }},
        {"Attempted to get a UI resource with no open UI context.", nullptr,
         [&] {
             vorezadi::try_close_current_context();
             args({context.slot_id, nowhere});
             call("vorezadi_create_textinput");
         }},
        {"Failed to get a UI resource from the current open UI context.", nullptr,
         [&] {
             args({context.slot_id, nowhere});
             call("vorezadi_create_passwordinput");
         }},
        {"Attempted to get the document of an invalid UI context.", nullptr,
         [&] {
             args({stale, vorezadi_test::guest_root, 0, 0});
             call("vorezadi_create_slider");
         }},
        {"failed to create a UI context: No UI state: there is no engine context to create a UI document in",
         "vorezadi_create_context",
         [&] {
             vorezadi::try_close_current_context();
             vorezadi::install_ui_state_calls({});
             call("vorezadi_create_context");
         }},
        {"attempted to create an element under a non-element parent", "vorezadi_create_button",
         [&] {
             args({context.slot_id});
             call("vorezadi_create_style");
             args({context.slot_id, result(), guest_string("x"), 0});
             call("vorezadi_create_button");
         }},
        {"attempted to read a string that runs past the end of guest memory", "vorezadi_create_label",
         [&] {
             const uint32_t last = 0x9FFFFFFCu;
             for (uint32_t i = 0; i < 4; ++i) {
                 write_byte(last + i, 'x');
             }
             args({context.slot_id, vorezadi_test::guest_root, last, 0});
             call("vorezadi_create_label");
         }},
        {"attempted to pass a misaligned word address", "vorezadi_create_labelradio",
         [&] {
             args({context.slot_id, vorezadi_test::guest_root, vorezadi_test::guest_data + 2, 1});
             call("vorezadi_create_labelradio");
         }},
        {"attempted to register callback on non-element or element not found in context", "vorezadi_register_callback",
         [&] {
             args({vorezadi_test::no_parent, 0x80300000u, 1});
             call("vorezadi_register_callback");
         }},
    };
    expect_each_misuse_fatal(cases);
}

} // namespace

// The creation calls. Each resolves its parent, reads its other arguments, reserves an element slot
// in the context named by a0 (which must be the one open on the calling thread), builds the widget
// under the parent and returns its handle.

#include "guest_call.hpp"

#include <vorezadi/button.hpp>
#include <vorezadi/label.hpp>
#include <vorezadi/radio.hpp>
#include <vorezadi/slider.hpp>
#include <vorezadi/style.hpp>
#include <vorezadi/text_input.hpp>
#include <vorezadi/ui_api.hpp>

#include <memory>
#include <string>
#include <utility>

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::ResourceId;
using vorezadi::mod_api::GuestCall;

namespace {

// Reserves the slot in `context`, builds the widget in it and returns it; the handle goes to r2.
template <class T, class... Args>
T* create_in(const GuestCall& call, ContextId context, Element* parent, Args&&... args) {
    const ResourceId id = context.create_resource_impl(true);
    auto* element = static_cast<T*>(
        context.add_resource_impl(id, std::make_unique<T>(id, parent, std::forward<Args>(args)...)));
    call.return_u32(id.id);
    return element;
}

} // namespace

void vorezadi_create_style(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_style");
    call.return_u32(call.arg_context(0).create_style()->get_resource_id().id);
}

void vorezadi_create_element(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_element");
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    create_in<Element>(call, context, parent, 0u, "div", false);
}

void vorezadi_create_button(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_button");
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    const std::string text = call.arg_string(2);
    // Mod buttons are always the large size.
    create_in<vorezadi::Button>(call, context, parent, text, static_cast<vorezadi::ButtonStyle>(call.arg_u32(3)),
                                vorezadi::ButtonSize::Large);
}

void vorezadi_create_label(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_label");
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    const std::string text = call.arg_string(2);
    create_in<vorezadi::Label>(call, context, parent, text, static_cast<vorezadi::LabelStyle>(call.arg_u32(3)));
}

void vorezadi_create_span(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_span");
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    const std::string text = call.arg_string(2);
    create_in<vorezadi::Span>(call, context, parent, text);
}

void vorezadi_create_textinput(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_textinput");
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    create_in<vorezadi::TextInput>(call, context, parent, true);
}

void vorezadi_create_passwordinput(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_passwordinput");
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    create_in<vorezadi::TextInput>(call, context, parent, false);
}

void vorezadi_create_labelradio(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_labelradio");
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    auto* radio = create_in<vorezadi::Radio>(call, context, parent);
    const uint32_t strings = call.arg_u32(2);
    const uint32_t count = call.arg_u32(3);
    for (uint32_t i = 0; i < count; ++i) {
        radio->add_option(call.read_string(call.read_word(strings + 4u * i)));
    }
}

void vorezadi_create_slider(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_slider");
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    const auto type = static_cast<vorezadi::SliderType>(call.arg_u32(2));
    const float minimum = call.arg_float(3);
    const float maximum = call.stack_float(4);
    const float step = call.stack_float(5);
    const float initial = call.stack_float(6);
    auto* slider = create_in<vorezadi::Slider>(call, context, parent, type);
    // The value last: it snaps to the step already set.
    slider->set_min_value(minimum);
    slider->set_max_value(maximum);
    slider->set_step_value(step);
    slider->set_value(initial);
}

// The calls on an existing element: values, texts, navigation and destruction. Each requires its
// target to be an element of the open context (-2 its root) and ends with its own text otherwise,
// before any other argument is used.

#include "guest_call.hpp"

#include <vorezadi/style_values.hpp>
#include <vorezadi/ui_api.hpp>

#include <recomp/heap.hpp>

#include <cstring>
#include <string>

using vorezadi::Element;
using vorezadi::mod_api::GuestCall;

namespace {

constexpr const char* get_value_misuse = "attempted to get value of non-element or element not found in context";
constexpr const char* set_value_misuse = "attempted to set value of non-element or element not found in context";
constexpr const char* nav_misuse =
    "attempted to set navigation on non-element or element not found in context";

vorezadi::NavDirection direction_arg(const GuestCall& call) {
    return static_cast<vorezadi::NavDirection>(call.arg_u32(1));
}

// The navigation calls need an open context before they look at any argument.
Element* nav_source(const GuestCall& call) {
    vorezadi::get_current_context();
    return call.require_element(call.arg_u32(0), nav_misuse);
}

} // namespace

void vorezadi_get_input_value_u32(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_get_input_value_u32");
    call.return_u32(call.require_element(call.arg_u32(0), get_value_misuse)->get_input_value_u32());
}

void vorezadi_get_input_value_float(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_get_input_value_float");
    call.return_float(call.require_element(call.arg_u32(0), get_value_misuse)->get_input_value_float());
}

void vorezadi_set_input_value_u32(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_input_value_u32");
    Element* element = call.require_element(call.arg_u32(0), set_value_misuse);
    element->set_input_value(vorezadi::ElementValue{call.arg_u32(1)});
}

void vorezadi_set_input_value_float(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_input_value_float");
    Element* element = call.require_element(call.arg_u32(0), set_value_misuse);
    element->set_input_value(vorezadi::ElementValue{call.arg_float(1)});
}

void vorezadi_get_input_text(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_get_input_text");
    Element* element = call.require_element(
        call.arg_u32(0), "attempted to get input text of non-element or element not found in context");
    const std::string text = element->get_input_text();
    // The mod owns the copy and frees it with recomp_free.
    auto* copy = static_cast<uint8_t*>(recomp::alloc(rdram, text.size() + 1));
    if (copy == nullptr) {
        // The heap is full: no text, and nothing written.
        call.return_u32(0);
        return;
    }
    const uint32_t address = static_cast<uint32_t>(copy - rdram) + RECOMP_RDRAM_BASE;
    for (std::size_t i = 0; i < text.size(); ++i) {
        call.write_byte(address + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    }
    call.write_byte(address + static_cast<uint32_t>(text.size()), 0);
    call.return_u32(address);
}

void vorezadi_set_input_text(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_input_text");
    Element* element = call.require_element(
        call.arg_u32(0), "attempted to set input text of non-element or element not found in context");
    element->set_input_text(call.arg_string(1));
}

void vorezadi_set_text(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_text");
    Element* element =
        call.require_element(call.arg_u32(0), "attempted to set text of non-element or element not found in context");
    element->set_text(call.arg_string(1));
}

void vorezadi_set_nav_auto(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_nav_auto");
    nav_source(call)->set_nav_auto(direction_arg(call));
}

void vorezadi_set_nav_none(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_nav_none");
    nav_source(call)->set_nav_none(direction_arg(call));
}

void vorezadi_set_nav(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_nav");
    Element* source = nav_source(call);
    Element* target = call.require_element(
        call.arg_u32(2), "attempted to set element navigation to non-element or target element not found in context");
    source->set_nav(direction_arg(call), target);
}

void vorezadi_destroy_element(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_destroy_element");
    Element* parent = call.require_element(
        call.arg_u32(0), "attempted to remove child from non-element or element not found in context");
    if (!parent->remove_child(vorezadi::ResourceId{call.arg_u32(1)}, true)) {
        call.misuse("attempted to remove child from wrong parent");
    }
}

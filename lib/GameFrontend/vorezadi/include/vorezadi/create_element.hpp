#pragma once

// Widgets build their children as resources of the context open on the calling thread: reserve an
// element id, construct the element under it, hand it to the context. Without an open context the
// context layer's fatal error ends the program.

#include "vorezadi/element.hpp"
#include "vorezadi/ui_context.hpp"

#include <memory>
#include <utility>

namespace vorezadi {

template <class T, class... Args>
T* create_element(Args&&... args) {
    const ContextId context = get_current_context();
    const ResourceId id = context.create_resource_impl(true);
    return static_cast<T*>(context.add_resource_impl(id, std::make_unique<T>(id, std::forward<Args>(args)...)));
}

// A plain "div" under `parent`: no events, no text of its own.
inline Element* create_div(Element* parent) { return create_element<Element>(parent, 0u, "div", false); }

} // namespace vorezadi

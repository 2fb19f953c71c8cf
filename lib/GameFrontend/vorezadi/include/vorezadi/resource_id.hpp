#pragma once

// The name of a resource (a style or an element) in the resource table of its UI context: a key
// with the slot-map layout. Element ids carry tag bit 30; lookups ignore the tag bits.

#include <slotmap/key.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vorezadi {

class Element;
class Style;

struct ResourceId {
    uint32_t id = slotmap::no_key;

    friend bool operator==(ResourceId, ResourceId) = default;

    // The resource in the context open on the calling thread; fatal context errors with no context
    // open or when the id does not resolve there. `as_element` is for element ids only.
    Style& operator*();
    const Style& operator*() const;
    Element* as_element();
    const Element* as_element() const;
};

inline constexpr ResourceId no_resource{slotmap::no_key};
// Tag bit 30 marks elements (bit 31 stays clear).
inline constexpr uint32_t element_resource_tag = 1u << 30;

// The shared lookup of the operators above.
Style* get_resource_from_current_context(ResourceId id);

} // namespace vorezadi

template <>
struct std::hash<vorezadi::ResourceId> {
    std::size_t operator()(vorezadi::ResourceId r) const noexcept { return std::hash<uint32_t>{}(r.id); }
};

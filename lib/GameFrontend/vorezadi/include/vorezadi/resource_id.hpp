#pragma once

// The name of a resource (a style or an element) in the resource table of its UI context: a key
// with the slot-map layout. Element ids carry tag bit 30; lookups ignore the tag bits.

#include <slotmap/key.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vorezadi {

struct ResourceId {
    uint32_t id = slotmap::no_key;

    friend bool operator==(ResourceId, ResourceId) = default;
};

inline constexpr ResourceId no_resource{slotmap::no_key};
// Tag bit 30 marks elements (bit 31 stays clear).
inline constexpr uint32_t element_resource_tag = 1u << 30;

} // namespace vorezadi

template <>
struct std::hash<vorezadi::ResourceId> {
    std::size_t operator()(vorezadi::ResourceId r) const noexcept { return std::hash<uint32_t>{}(r.id); }
};

#pragma once

// Copies of the arrays a caller lends for one call, as the records keep them.

#include <cstdint>
#include <vector>

namespace rhi {

// The `count` items at `items`; none for a null pointer.
template <typename T>
std::vector<T> copiedArray(const T* items, uint32_t count) {
    return items != nullptr ? std::vector<T>(items, items + count) : std::vector<T>();
}

} // namespace rhi

#include "re64/hle/draw_data.hpp"

#include <stdexcept>

namespace RE64 {

namespace {
constexpr uint32_t NoOverride = 0xFFFFFFFFu;
// The last record must still be addressable by a u32 word index with its three words after it.
constexpr size_t OverrideWordLimit = 0xFFFFFFFBu;
} // namespace

uint32_t DrawData::setPositionOverride(uint32_t i, uint32_t kind, uint32_t value) {
    if (i >= worldIndices.size() || (kind != 1 && kind != 2)) {
        throw std::runtime_error("Invalid RSP position override");
    }
    if (positionOverrideIndices.size() < size_t(i) + 1) {
        positionOverrideIndices.resize(size_t(i) + 1, NoOverride);
    }
    if (positionOverrideIndices[i] == NoOverride) {
        if (positionOverrides.size() > OverrideWordLimit) {
            throw std::runtime_error("RSP position override capacity exceeded");
        }
        positionOverrideIndices[i] = uint32_t(positionOverrides.size());
        positionOverrides.insert(positionOverrides.end(), {i, 0u, 0u, 0u});
    }
    const uint32_t r = positionOverrideIndices[i];
    positionOverrides[r + 1] |= kind;
    positionOverrides[size_t(r) + (kind == 1 ? 2 : 3)] = value;
    return r;
}

} // namespace RE64

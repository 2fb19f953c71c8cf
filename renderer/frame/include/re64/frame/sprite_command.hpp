#pragma once

// A sprite command that drew: where its first draw call went and how many calls it made.

#include <cstdint>

namespace RE64 {

struct SpriteCommand {
    uint32_t fbPairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t gameCallIndex = 0; // within the projection
    uint32_t callCount = 0;
    uint64_t address = 0; // 0 = no sprite command in progress

    bool operator==(const SpriteCommand&) const = default;
};

} // namespace RE64

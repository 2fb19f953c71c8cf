#pragma once

// The versioned 64-bit identity of a TMEM load: the key of the texture cache, the name textures are
// dumped under and the key texture packs name their replacements by. Each version keeps its own rules
// for which bytes count, so a pack made with an older version keeps matching the same loads; the
// renderer keys its uploads by `CurrentVersion`.
//
// Pure: reads the image and the arguments, keeps no state, allocates nothing; any thread may call it.
// The image must not change during the call. Arguments outside their ranges never make it read
// outside the 4096 bytes: `siz` and `palette` count by their descriptor field widths (2 and 4 bits),
// versions above 6 hash as 6, and texel spans stay inside their TMEM region. A height of 0 with rows
// shorter than their stride takes no texel bytes in versions 0 and 1, as in the later versions.

#include "re64/load_tile.hpp"

#include <cstdint>

namespace RE64 {

class TMEMHasher {
public:
    static constexpr uint32_t CurrentVersion = 6;

    // `tmem` points at the 4096-byte image: low half at 0..2047, high half (palettes, the second 16
    // bits of RGBA 32-bit texels) at 2048..4095. `tlut` 0: no palette.
    static uint64_t hash(const uint8_t* tmem, const LoadTile& tile, uint16_t width, uint16_t height, uint32_t tlut,
                         uint32_t version);
};

} // namespace RE64

#pragma once

// The full sync's check of the tiles the workload's draw calls sample, once the vertices have
// widened their texture-coordinate bounds: a framebuffer copy too small for what is sampled falls
// back to TMEM, and a tile whose mask or clamp made it look too big for TMEM is measured again by
// what it really samples. In developer mode the suspicious tiles are reported as command warnings.

#include "re64/common/command_warning.hpp"
#include "re64/hle/draw_call_tile.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

// Texels sampled on one axis of a tile (0 = S, 1 = T), from its bounds, shift, mask and clamp.
int32_t sampledExtent(const DrawCallTile& tile, uint32_t axis);

// Checks every valid tile in place; warnings go to `warnings` only when `developerMode` is on.
void checkDrawCallTiles(std::vector<DrawCallTile>& tiles, bool developerMode, std::vector<CommandWarning>& warnings);

} // namespace RE64

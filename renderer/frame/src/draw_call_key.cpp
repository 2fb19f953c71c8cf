#include "re64/draw_call_key.hpp"

#include "re64/state.hpp"

#include <algorithm>

namespace RE64 {

DrawCallKey DrawCallKey::fromDrawCall(const DrawCall& call, const DrawData& drawData) {
    DrawCallKey key;
    // The call holds the command's first word in H.
    key.ccL = call.colorCombiner.H;
    key.ccH = call.colorCombiner.L;
    key.omL = call.otherMode.L;
    key.omH = call.otherMode.H;
    key.geometryMode = call.geometryMode;
    const size_t first = std::min<size_t>(call.tileIndex, drawData.callTiles.size());
    const size_t last = std::min<size_t>(first + call.tileCount, drawData.callTiles.size());
    for (size_t t = first; t < last && key.textureCount < MaxTextures; ++t) {
        const DrawCallTile& tile = drawData.callTiles[t];
        if (!tile.fromFramebuffer) {
            key.textureHashes[key.textureCount++] = tile.textureHash;
        }
    }
    return key;
}

} // namespace RE64

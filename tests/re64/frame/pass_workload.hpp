#pragma once

// A workload built by hand for the full sync's walks: framebuffer pairs appended one by one, and
// tiles appended to the draw data's lists for a call to sample.

#include "re64/frame/workload.hpp"

#include <cstdint>
#include <vector>

namespace re64_test {

// A valid 16-bit tile of width x height texels, eight TMEM words a row, its rectangle from (0, 0).
inline RE64::DrawCallTile checkedTile(uint16_t width, uint16_t height) {
    RE64::DrawCallTile t;
    t.valid = true;
    t.tile.siz = 2;
    t.tile.line = 8;
    t.tile.lrs = static_cast<uint16_t>((width - 1) * 4);
    t.tile.lrt = static_cast<uint16_t>((height - 1) * 4);
    t.width = width;
    t.height = height;
    return t;
}

struct PassWorkload {
    RE64::Workload workload;

    // Room for the pairs a test adds, so references to earlier pairs stay valid.
    PassWorkload() { workload.fbPairs.reserve(MaxPairs); }
    static constexpr uint32_t MaxPairs = 16;

    RE64::FramebufferPair& addPair() {
        RE64::FramebufferPair& pair = RE64::growLiveList(workload.fbPairs, workload.fbPairCount);
        pair.reset();
        return pair;
    }
    RE64::DrawData& data() { return workload.drawData; }
    // Appends the tiles and points the call at them.
    void addTiles(RE64::DrawCall& call, const std::vector<RE64::interop::RDPTile>& rdp,
                  const std::vector<RE64::DrawCallTile>& calls) {
        call.tileIndex = static_cast<uint32_t>(data().rdpTiles.size());
        call.tileCount = static_cast<uint32_t>(rdp.size());
        data().rdpTiles.insert(data().rdpTiles.end(), rdp.begin(), rdp.end());
        data().callTiles.insert(data().callTiles.end(), calls.begin(), calls.end());
    }
};

} // namespace re64_test

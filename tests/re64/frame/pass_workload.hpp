#pragma once

// A workload built by hand for the full sync's walks: framebuffer pairs appended one by one, and
// tiles appended to the draw data's lists for a call to sample.

#include "re64/workload.hpp"

#include <cstdint>
#include <vector>

namespace re64_test {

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

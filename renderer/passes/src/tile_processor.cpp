#include "re64/passes/tile_processor.hpp"

#include "re64/frame/draw_data_lists.hpp"

#include <algorithm>

namespace RE64 {

namespace {

float lerp(float previous, float current, float weight) { return previous + (current - previous) * weight; }

} // namespace

void TileProcessor::process(const ProcessParams& params) {
    forEachMatchedWorkload(params, [&](Workload& workload, const GameFrameMap::WorkloadMatch& entry) {
        DrawData& d = workload.drawData;
        d.drawnRdpTiles.assign(d.rdpTiles.begin(), d.rdpTiles.end());
        const size_t count = std::min(d.drawnRdpTiles.size(), entry.tiles.size());
        for (size_t i = 0; i < count; i++) {
            const GameFrameMap::TileMatch& m = entry.tiles[i];
            if (!m.matched) {
                continue;
            }
            interop::RDPTile& tile = d.drawnRdpTiles[i];
            tile.uls = lerp(m.uls, tile.uls, params.curFrameWeight);
            tile.ult = lerp(m.ult, tile.ult, params.curFrameWeight);
            tile.lrs = lerp(m.lrs, tile.lrs, params.curFrameWeight);
            tile.lrt = lerp(m.lrt, tile.lrt, params.curFrameWeight);
        }
    });
}

void TileProcessor::upload(const ProcessParams& params) {
    uploadMatchedLists<&DrawData::drawnRdpTiles>(params, uploads, DrawBufferPair::RDPTiles);
}

} // namespace RE64

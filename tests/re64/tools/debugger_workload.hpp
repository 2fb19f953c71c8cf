#pragma once

// Workloads built by hand for the render debugger's tests: pairs with projections of every type,
// game calls with triangles, tiles and matrix indices, transform groups, warnings, sprite commands
// and the RSP tables.

#include "pass_workload.hpp"

#include "re64/frame/workload.hpp"

#include <cstdint>
#include <vector>

namespace re64_test {

struct DebuggerWorkload : PassWorkload {
    // A pair with its images and display-list address; the flush reason and formats stay default.
    RE64::FramebufferPair& pair(uint32_t colorAddress, uint32_t depthAddress) {
        RE64::FramebufferPair& p = addPair();
        p.colorAddress = colorAddress;
        p.depthAddress = depthAddress;
        p.displayListAddress = 0x80000000u | colorAddress;
        return p;
    }

    // A projection of the last pair.
    void projection(RE64::Projection::Type type, uint32_t transformIndex = 0) {
        workload.fbPairs[workload.fbPairCount - 1].changeProjection(transformIndex, type);
    }

    // A call of the last projection with `triangles` triangles, its minimum matrix index and tiles
    // whose native samplers are the given values.
    RE64::GameCall& call(uint32_t triangles, uint16_t minWorldIndex = RE64::DrawCall::NoMinWorldIndex,
                         const std::vector<uint32_t>& nativeSamplers = {}) {
        RE64::GameCall added;
        added.callDesc.triangleCount = triangles;
        added.callDesc.minWorldIndex = minWorldIndex;
        std::vector<RE64::interop::RDPTile> tiles(nativeSamplers.size());
        for (size_t t = 0; t < tiles.size(); ++t) {
            tiles[t].nativeSampler = nativeSamplers[t];
        }
        addTiles(added.callDesc, tiles, std::vector<RE64::DrawCallTile>(tiles.size()));
        RE64::FramebufferPair& p = workload.fbPairs[workload.fbPairCount - 1];
        p.addGameCall(added);
        ++workload.drawCallCount;
        return p.projections[p.projectionCount - 1].gameCalls[p.projections[p.projectionCount - 1].gameCallCount - 1];
    }

    RE64::GameCall& at(uint32_t pair, uint32_t projection, uint32_t call) {
        return workload.fbPairs[pair].projections[projection].gameCalls[call];
    }

    // Every live call's highlight colour, in tree order.
    std::vector<uint32_t> colors() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < workload.fbPairCount; ++i) {
            const RE64::FramebufferPair& p = workload.fbPairs[i];
            for (uint32_t j = 0; j < p.projectionCount; ++j) {
                for (uint32_t k = 0; k < p.projections[j].gameCallCount; ++k) {
                    out.push_back(p.projections[j].gameCalls[k].highlightColor);
                }
            }
        }
        return out;
    }
};

} // namespace re64_test

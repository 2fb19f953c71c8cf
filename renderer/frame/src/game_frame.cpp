#include "re64/frame/game_frame.hpp"

#include "re64/common/matrix_transform.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

// A projection that moved less than this in total is taken as unchanged.
constexpr float ProjectionChangeEpsilon = 0.000001f;

const TransformGroup* groupAt(const DrawData& drawData, const std::vector<uint32_t>& groupIndices, uint32_t index) {
    if (index >= groupIndices.size() || groupIndices[index] >= drawData.transformGroups.size()) {
        return nullptr;
    }
    return &drawData.transformGroups[groupIndices[index]];
}

float rowsDifference(const float4x4& a, const float4x4& b, int firstRow) {
    float sum = 0.0f;
    for (int row = firstRow; row < firstRow + 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            sum += std::fabs(a[row][col] - b[row][col]);
        }
    }
    return sum;
}

// Each tagged (id, tag) of `current` that occurs once there and once in `previous`.
bool matchTransforms(const Workload& current, const Workload& previous,
                     std::vector<GameFrameMap::TransformMatch>& matches) {
    matches.assign(current.drawData.worldTransforms.size(), {});
    bool any = false;
    const auto& map = current.transformIdMap;
    const auto& before = previous.transformIdMap;
    // The map is ordered, so a key's entries are neighbours: one walk finds the keys seen once.
    for (auto it = map.begin(); it != map.end();) {
        const auto first = it;
        while (++it != map.end() && it->first == first->first) {
        }
        if (std::next(first) != it) {
            continue;
        }
        const auto found = before.lower_bound(first->first);
        if (found == before.end() || found->first != first->first ||
            (std::next(found) != before.end() && std::next(found)->first == first->first)) {
            continue;
        }
        const uint32_t index = first->second;
        const uint32_t previousIndex = found->second;
        if (index < matches.size() && previousIndex < previous.drawData.worldTransforms.size()) {
            matches[index] = {true, previousIndex};
            any = true;
        }
    }
    return any;
}

bool matchViewProjections(const DrawData& current, const DrawData& previous,
                          std::vector<GameFrameMap::ViewProjectionMatch>& matches) {
    const size_t count = current.viewProjTransforms.size();
    matches.assign(count, {});
    // Interpolation needs the view and the projection of both ends.
    if (count == 0 || previous.viewProjTransforms.size() != count || current.viewTransforms.size() < count ||
        current.projTransforms.size() < count || previous.viewTransforms.size() < count ||
        previous.projTransforms.size() < count) {
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        const float4x4 a = fromInterop(previous.projTransforms[i]);
        const float4x4 b = fromInterop(current.projTransforms[i]);
        GameFrameMap::ViewProjectionMatch& m = matches[i];
        m.matched = true;
        m.previousIndex = i;
        m.interpolateScale = rowsDifference(a, b, 0) > ProjectionChangeEpsilon;
        m.interpolateOffset = rowsDifference(a, b, 2) > ProjectionChangeEpsilon;
    }
    return true;
}

// Pairs a list by index when both workloads hold as many elements; `make` gives the match of one.
template <typename T, typename Match, typename Make>
bool matchByIndex(const std::vector<T>& current, const std::vector<T>& previous, std::vector<Match>& matches,
                  Make make) {
    matches.assign(current.size(), {});
    if (current.empty() || previous.size() != current.size()) {
        return false;
    }
    for (size_t i = 0; i < current.size(); i++) {
        matches[i] = make(current[i], previous[i]);
    }
    return true;
}

bool matchTiles(const DrawData& current, const DrawData& previous, std::vector<GameFrameMap::TileMatch>& matches) {
    return matchByIndex(current.rdpTiles, previous.rdpTiles, matches,
                        [](const interop::RDPTile&, const interop::RDPTile& p) {
                            return GameFrameMap::TileMatch{p.uls, p.ult, p.lrs, p.lrt, true};
                        });
}

bool matchLookAts(const DrawData& current, const DrawData& previous, std::vector<GameFrameMap::LookAtMatch>& matches) {
    return matchByIndex(current.rspLookAts, previous.rspLookAts, matches,
                        [](const interop::RSPLookAt& c, const interop::RSPLookAt& p) {
                            return GameFrameMap::LookAtMatch{c.x - p.x, c.y - p.y, true};
                        });
}

} // namespace

Workload& workloadAt(WorkloadRecords workloads, uint32_t index) {
    if (index >= workloads.size() || workloads[index] == nullptr) {
        throw std::out_of_range("No workload record at index " + std::to_string(index));
    }
    return *workloads[index];
}

const TransformGroup* worldTransformGroup(const DrawData& drawData, uint32_t transformIndex) {
    return groupAt(drawData, drawData.transformGroupIndices, transformIndex);
}

const TransformGroup* projectionTransformGroup(const DrawData& drawData, uint32_t viewProjIndex) {
    return groupAt(drawData, drawData.projectionGroupIndices, viewProjIndex);
}

const GameFrameMap::WorkloadMatch* GameFrameMap::find(uint32_t workloadIndex) const {
    const auto it = workloads.find(workloadIndex);
    return it != workloads.end() && it->second.valid ? &it->second : nullptr;
}

void GameFrame::set(WorkloadRecords workloads, const uint32_t* indices, uint32_t count) {
    // Check every index first, so a bad one leaves the frame as it was.
    for (uint32_t i = 0; i < count; i++) {
        workloadAt(workloads, indices[i]);
    }
    workloadIndices.assign(indices, indices + count);
    for (std::vector<GameScene>& list : sceneLists) {
        list.clear();
    }
    for (auto& [index, entry] : frameMap.workloads) {
        entry.valid = false;
    }
    matched = false;
    for (uint32_t index : workloadIndices) {
        Workload& workload = *workloads[index];
        buildTransformIdMap(workload);
        const uint32_t pairCount = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
        for (uint32_t p = 0; p < pairCount; p++) {
            const FramebufferPair& pair = workload.fbPairs[p];
            if (pair.projectionCount == 0) {
                continue;
            }
            GameScene& scene = sceneLists[0].emplace_back();
            for (uint32_t j = 0; j < pair.projectionCount; j++) {
                scene.push_back({index, p, j});
            }
        }
    }
}

bool GameFrame::match(WorkloadRecords workloads, const GameFrame& previous, MatchFlags& flags) {
    flags = {};
    matched = false;
    for (auto& [index, entry] : frameMap.workloads) {
        entry.valid = false;
    }
    if (workloadIndices.empty() || previous.workloadIndices.size() != workloadIndices.size()) {
        return false;
    }
    for (size_t i = 0; i < workloadIndices.size(); i++) {
        const Workload& current = workloadAt(workloads, workloadIndices[i]);
        const Workload& before = workloadAt(workloads, previous.workloadIndices[i]);
        GameFrameMap::WorkloadMatch& entry = frameMap.workloads[workloadIndices[i]];
        entry.valid = true;
        entry.previousWorkloadIndex = previous.workloadIndices[i];
        flags.transforms |= matchTransforms(current, before, entry.transforms);
        flags.viewProjections |= matchViewProjections(current.drawData, before.drawData, entry.viewProjections);
        const bool tiles = matchTiles(current.drawData, before.drawData, entry.tiles);
        const bool lookAts = matchLookAts(current.drawData, before.drawData, entry.lookAts);
        flags.textures |= tiles || lookAts;
    }
    matched = true;
    return true;
}

void GameFrame::remapWorkloadIndex(uint32_t oldIndex, uint32_t newIndex) {
    if (oldIndex == newIndex) {
        return;
    }
    for (uint32_t& index : workloadIndices) {
        if (index == oldIndex) {
            index = newIndex;
        }
    }
    for (std::vector<GameScene>& list : sceneLists) {
        for (GameScene& scene : list) {
            for (ProjectionReference& reference : scene) {
                if (reference.workloadIndex == oldIndex) {
                    reference.workloadIndex = newIndex;
                }
            }
        }
    }
    auto node = frameMap.workloads.extract(oldIndex);
    frameMap.workloads.erase(newIndex);
    if (!node.empty()) {
        node.key() = newIndex;
        frameMap.workloads.insert(std::move(node));
    }
}

bool GameFrame::isDebuggerCameraEnabled(WorkloadRecords workloads) const {
    for (uint32_t index : workloadIndices) {
        if (workloadAt(workloads, index).debuggerCamera.enabled) {
            return true;
        }
    }
    return false;
}

void GameFrame::buildTransformIdMap(Workload& workload) {
    const DrawData& drawData = workload.drawData;
    const uint32_t count = uint32_t(drawData.worldTransforms.size());
    workload.transformIdMap.clear();
    workload.transformIds.assign(count, TransformGroup::NoGroup);
    for (uint32_t t = 0; t < count; t++) {
        const TransformGroup* group = worldTransformGroup(drawData, t);
        if (group == nullptr) {
            continue;
        }
        workload.transformIds[t] = group->matrixId;
        if (isTaggedId(group->matrixId)) {
            workload.transformIdMap.emplace(std::make_pair(group->matrixId, group->tag), t);
        }
    }
}

} // namespace RE64

#include "re64/state/generated_frame_traces.hpp"

#include "re64/common/matrix_transform.hpp"
#include "re64/state/state.hpp"
#include "re64/hle/transform_group.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace RE64 {

namespace {

constexpr uint32_t NotFound = 0xFFFFFFFFu;
constexpr uint32_t LastPreviousSlot = 5; // ring slots and retained sources; later indices are not previous workloads

const Workload* recordAt(WorkloadRecords workloads, uint32_t index) {
    return index < workloads.size() ? workloads[index] : nullptr;
}

// What every trace reads of the frame's last workload and its link to the previous one.
struct LastWorkload {
    const Workload* workload = nullptr;
    const GameFrameMap::WorkloadMatch* match = nullptr;
    const Workload* previous = nullptr;
};

// Null workload when the call has no output target or the frame no (readable) workload.
LastWorkload lastWorkload(WorkloadRecords workloads, const FrameRenderRequest& request) {
    LastWorkload last;
    const GameFrame* frame = request.currentFrame;
    if (request.outputTarget == nullptr || frame == nullptr || frame->workloadIndices.empty()) {
        return last;
    }
    const uint32_t index = frame->workloadIndices.back();
    last.workload = recordAt(workloads, index);
    last.match = frame->frameMap.find(index);
    if (last.match != nullptr && last.match->previousWorkloadIndex <= LastPreviousSlot) {
        last.previous = recordAt(workloads, last.match->previousWorkloadIndex);
    }
    return last;
}

// The last workload when a trace that is on and under its limit may write, else a null workload.
LastWorkload openTrace(bool on, uint32_t lines, WorkloadRecords workloads, const FrameRenderRequest& request) {
    if (!on || lines >= GeneratedFrameTraceCounters::LineLimit) {
        return {};
    }
    return lastWorkload(workloads, request);
}

uint32_t groupId(const Workload& workload, uint32_t transformIndex) {
    const TransformGroup* group = worldTransformGroup(workload.drawData, transformIndex);
    return group != nullptr ? group->matrixId : TransformGroup::NoGroup;
}

const GameFrameMap::TransformMatch* transformMatch(const GameFrameMap::WorkloadMatch* match, uint32_t index) {
    return match != nullptr && index < match->transforms.size() ? &match->transforms[index] : nullptr;
}

// The previous index of a matched transform whose previous world transform exists, else NotFound.
uint32_t mappedPrevious(const LastWorkload& last, uint32_t index) {
    const GameFrameMap::TransformMatch* record = transformMatch(last.match, index);
    if (record == nullptr || !record->matched || last.previous == nullptr ||
        record->previousIndex >= last.previous->drawData.worldTransforms.size()) {
        return NotFound;
    }
    return record->previousIndex;
}

float4x4 matrixAt(const std::vector<interop::float4x4>& list, uint32_t index) { return fromInterop(list[index]); }

bool modelValid(const DrawData& data, uint32_t index) {
    return index < data.modelTransforms.size() && index < data.modelTransformFlags.size() &&
           data.modelTransformFlags[index] != 0;
}

// Entries of the id index whose key another entry shares.
uint32_t duplicateIds(const Workload* workload) {
    if (workload == nullptr) {
        return 0;
    }
    uint32_t duplicates = 0;
    const auto& map = workload->transformIdMap;
    for (auto it = map.begin(); it != map.end();) {
        const auto next = map.upper_bound(it->first);
        const auto count = static_cast<uint32_t>(std::distance(it, next));
        duplicates += count > 1 ? count : 0;
        it = next;
    }
    return duplicates;
}

unsigned long workloadIdOf(const Workload* workload) {
    return workload != nullptr ? static_cast<unsigned long>(workload->workloadId) : 0ul;
}

} // namespace

namespace {

GeneratedFrameTraceSwitches switchesFromEnvironment() {
    GeneratedFrameTraceSwitches s;
    s.generatedPose = std::getenv("DWG_GENERATED_POSE_TRACE") != nullptr;
    s.entityTransforms = std::getenv("DWG_ENTITY_TRANSFORM_TRACE") != nullptr;
    s.cameraOwnership = std::getenv("DWG_CAMERA_OWNERSHIP_TRACE") != nullptr;
    s.untaggedCamera = std::getenv("DWG_UNTAGGED_CAMERA_TRACE") != nullptr;
    s.ownedSprite = std::getenv("DWG_SPRITE_TRACE") != nullptr;
    return s;
}

GeneratedFrameTraceSwitches& processSwitches() {
    static GeneratedFrameTraceSwitches switches = switchesFromEnvironment();
    return switches;
}

} // namespace

const GeneratedFrameTraceSwitches& GeneratedFrameTraceSwitches::process() { return processSwitches(); }

void GeneratedFrameTraceSwitches::rereadInForkedChild() { processSwitches() = switchesFromEnvironment(); }

GeneratedFrameTraceCounters& GeneratedFrameTraceCounters::process() {
    static GeneratedFrameTraceCounters counters;
    return counters;
}

void traceGeneratedPose(WorkloadRecords workloads, const FrameRenderRequest& request, FILE* out) {
    uint32_t& lines = GeneratedFrameTraceCounters::process().generatedPose;
    const LastWorkload last = openTrace(GeneratedFrameTraceSwitches::process().generatedPose, lines, workloads, request);
    if (last.workload == nullptr) {
        return;
    }
    const Workload& workload = *last.workload;
    const DrawData& data = workload.drawData;
    const bool pairValid = request.outputPairIndex >= 0 && uint32_t(request.outputPairIndex) < workload.fbPairCount &&
                           uint32_t(request.outputPairIndex) < workload.fbPairs.size();
    uint32_t projections = 0;
    uint32_t mapped = 0;
    uint32_t lerpTranslation = 0;
    uint32_t lerpRotation = 0;
    double previousDelta = 0.0;
    double currentDelta = 0.0;
    if (pairValid) {
        const FramebufferPair& pair = workload.fbPairs[uint32_t(request.outputPairIndex)];
        projections = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t p = 0; p < projections; ++p) {
            const uint32_t viewProj = pair.projections[p].transformIndex;
            if (last.match == nullptr || viewProj >= last.match->viewProjections.size() ||
                !last.match->viewProjections[viewProj].matched) {
                continue;
            }
            const GameFrameMap::ViewProjectionMatch& record = last.match->viewProjections[viewProj];
            ++mapped;
            lerpTranslation += record.interpolateScale ? 1 : 0;
            lerpRotation += record.interpolateOffset ? 1 : 0;
            if (viewProj >= data.drawnViewTransforms.size()) {
                continue;
            }
            const float4x4 drawn = matrixAt(data.drawnViewTransforms, viewProj);
            if (viewProj < data.viewTransforms.size()) {
                currentDelta += matrixDifference(drawn, matrixAt(data.viewTransforms, viewProj));
            }
            if (last.previous != nullptr && record.previousIndex < last.previous->drawData.viewTransforms.size()) {
                previousDelta += matrixDifference(drawn, matrixAt(last.previous->drawData.viewTransforms, record.previousIndex));
            }
        }
    }
    const bool previousMatched = request.previousFrame != nullptr && request.previousFrame->matched;
    std::fprintf(out,
                 "DWG_GENERATED_POSE workload=%lu target_modifier=%u worker=%u prev_weight=%.9f cur_weight=%.9f "
                 "prev_frame_matched=%u cur_frame_matched=%u workload_mapped=%u target_pair_valid=%u projections=%u "
                 "mapped_view_projections=%u lerp_translation=%u lerp_rotation=%u previous_delta=%.9f "
                 "current_delta=%.9f target=%p\n",
                 workloadIdOf(&workload), request.targetModifier, request.workerIndex, double(request.previousWeight),
                 double(request.currentWeight), previousMatched ? 1u : 0u, request.currentFrame->matched ? 1u : 0u,
                 last.match != nullptr ? 1u : 0u, pairValid ? 1u : 0u, projections, mapped, lerpTranslation,
                 lerpRotation, previousDelta, currentDelta, static_cast<const void*>(request.outputTarget));
    ++lines;
}

void traceEntityTransforms(WorkloadRecords workloads, const FrameRenderRequest& request, FILE* out) {
    uint32_t& lines = GeneratedFrameTraceCounters::process().entityTransforms;
    const LastWorkload last = openTrace(GeneratedFrameTraceSwitches::process().entityTransforms, lines, workloads, request);
    if (last.workload == nullptr) {
        return;
    }
    const DrawData& data = last.workload->drawData;
    struct Kept {
        uint32_t id = 0;
        uint32_t currentIndex = NotFound;
        uint32_t previousIndex = NotFound;
        double previousDelta = -1.0;
        double currentDelta = -1.0;
    } camera, entity;
    uint32_t mapped = 0, mappedTagged = 0, unmappedTagged = 0, changed = 0, idMismatches = 0, nonFinite = 0;
    const auto count = uint32_t(data.worldTransforms.size());
    for (uint32_t t = 0; t < count; ++t) {
        const uint32_t id = groupId(*last.workload, t);
        const bool tagged = GameFrame::isTaggedId(id);
        const uint32_t previousIndex = mappedPrevious(last, t);
        if (previousIndex == NotFound) {
            unmappedTagged += tagged ? 1 : 0;
            continue;
        }
        ++mapped;
        mappedTagged += tagged ? 1 : 0;
        idMismatches += tagged && groupId(*last.previous, previousIndex) != id ? 1 : 0;
        const float4x4 current = matrixAt(data.worldTransforms, t);
        const float4x4 previous = matrixAt(last.previous->drawData.worldTransforms, previousIndex);
        changed += matrixDifference(current, previous) > 0.000001f ? 1 : 0;
        if (t >= data.drawnWorldTransforms.size()) {
            ++nonFinite;
            continue;
        }
        const interop::float4x4& drawnValues = data.drawnWorldTransforms[t];
        bool finite = true;
        for (float v : drawnValues.m) {
            finite = finite && std::isfinite(v);
        }
        nonFinite += finite ? 0 : 1;
        const float4x4 drawn = fromInterop(drawnValues);
        const Kept kept{id, t, previousIndex, matrixDifference(drawn, previous), matrixDifference(drawn, current)};
        if (id == CameraTransformId) {
            if (camera.currentIndex == NotFound) {
                camera = kept;
            }
        } else if (id >= 1 && id <= 0x80000000u && (entity.currentIndex == NotFound || id < entity.id)) {
            entity = kept;
        }
    }
    std::fprintf(out,
                 "DWG_ENTITY_TRANSFORM workload=%lu previous_workload=%lu target_modifier=%u worker=%u "
                 "cur_weight=%.9f transforms=%zu mapped_transforms=%u mapped_tagged=%u unmapped_tagged=%u changed=%u "
                 "id_mismatches=%u duplicate_current_ids=%u duplicate_previous_ids=%u non_finite_outputs=%u "
                 "camera_id=%u camera_cur_index=%u camera_prev_index=%u camera_prev_delta=%.9f "
                 "camera_cur_delta=%.9f entity_id=%u entity_cur_index=%u entity_prev_index=%u "
                 "entity_prev_delta=%.9f entity_cur_delta=%.9f target=%p\n",
                 workloadIdOf(last.workload), workloadIdOf(last.previous), request.targetModifier, request.workerIndex,
                 double(request.currentWeight), data.worldTransforms.size(), mapped, mappedTagged, unmappedTagged,
                 changed, idMismatches, duplicateIds(last.workload), duplicateIds(last.previous), nonFinite, camera.id,
                 camera.currentIndex, camera.previousIndex, camera.previousDelta, camera.currentDelta, entity.id,
                 entity.currentIndex, entity.previousIndex, entity.previousDelta, entity.currentDelta,
                 static_cast<const void*>(request.outputTarget));
    ++lines;
}

void traceCameraOwnership(WorkloadRecords workloads, const FrameRenderRequest& request, FILE* out) {
    uint32_t& lines = GeneratedFrameTraceCounters::process().cameraOwnership;
    const LastWorkload last = openTrace(GeneratedFrameTraceSwitches::process().cameraOwnership, lines, workloads, request);
    if (last.workload == nullptr) {
        return;
    }
    const DrawData& data = last.workload->drawData;
    const auto count = uint32_t(data.worldTransforms.size());
    uint32_t cameraIndex = NotFound;
    uint32_t cameraPrevious = NotFound;
    for (uint32_t t = 0; t < count && cameraIndex == NotFound; ++t) {
        const uint32_t previousIndex = mappedPrevious(last, t);
        if (groupId(*last.workload, t) == CameraTransformId && previousIndex != NotFound) {
            cameraIndex = t;
            cameraPrevious = previousIndex;
        }
    }
    bool projectionIdentity = true;
    for (const interop::float4x4& m : data.viewProjTransforms) {
        projectionIdentity = projectionIdentity && isMatrixIdentity(fromInterop(m));
    }
    float4x4 cameraNow, cameraBefore, cameraBetween;
    if (cameraIndex != NotFound) {
        cameraNow = matrixAt(data.worldTransforms, cameraIndex);
        cameraBefore = matrixAt(last.previous->drawData.worldTransforms, cameraPrevious);
        cameraBetween = lerpMatrix(cameraBefore, cameraNow, request.currentWeight);
    }
    uint32_t eligible = 0, invalidPairs = 0;
    float modelCamera = 0.0f, cameraModel = 0.0f, modelCameraPrevious = 0.0f, splitMatrix = 0.0f, splitNdc = 0.0f;
    for (uint32_t t = 0; t < count; ++t) {
        const uint32_t id = groupId(*last.workload, t);
        if (!GameFrame::isTaggedId(id) || id == CameraTransformId) {
            continue;
        }
        const uint32_t previousIndex = mappedPrevious(last, t);
        if (previousIndex == NotFound || !modelValid(data, t) || !modelValid(last.previous->drawData, previousIndex)) {
            ++invalidPairs;
            continue;
        }
        ++eligible;
        if (cameraIndex == NotFound) {
            continue; // nothing to compare the entity with
        }
        const DrawData& before = last.previous->drawData;
        const float4x4 world = matrixAt(data.worldTransforms, t);
        const float4x4 model = matrixAt(data.modelTransforms, t);
        const float4x4 worldBefore = matrixAt(before.worldTransforms, previousIndex);
        const float4x4 modelBefore = matrixAt(before.modelTransforms, previousIndex);
        modelCamera = std::max(modelCamera, matrixDifference(world, mul(model, cameraNow)));
        cameraModel = std::max(cameraModel, matrixDifference(world, mul(cameraNow, model)));
        modelCameraPrevious = std::max(modelCameraPrevious, matrixDifference(worldBefore, mul(modelBefore, cameraBefore)));
        if (t >= data.drawnWorldTransforms.size()) {
            continue;
        }
        const float4x4 drawn = matrixAt(data.drawnWorldTransforms, t);
        const float4x4 split = mul(lerpMatrix(modelBefore, model, request.currentWeight), cameraBetween);
        splitMatrix = std::max(splitMatrix, matrixDifference(drawn, split));
        const float4 a = drawn[3];
        const float4 b = split[3];
        const auto usable = [](float w) { return std::isfinite(w) && std::fabs(w) >= 0.000000001f; };
        if (usable(a.w) && usable(b.w)) {
            const float dx = a.x / a.w - b.x / b.w;
            const float dy = a.y / a.w - b.y / b.w;
            const float dz = a.z / a.w - b.z / b.w;
            splitNdc = std::max(splitNdc, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    std::fprintf(out,
                 "DWG_CAMERA_OWNERSHIP workload=%lu previous_workload=%lu target_modifier=%u worker=%u cur_weight=%.9f "
                 "camera_cur_index=%u camera_prev_index=%u eligible_entities=%u invalid_model_pairs=%u "
                 "model_camera_current_error=%.9f camera_model_current_error=%.9f model_camera_previous_error=%.9f "
                 "direct_split_matrix_delta=%.9f direct_split_ndc_delta=%.9f projection_identity=%u target=%p\n",
                 workloadIdOf(last.workload), workloadIdOf(last.previous), request.targetModifier, request.workerIndex,
                 double(request.currentWeight), cameraIndex, cameraPrevious, eligible, invalidPairs,
                 double(modelCamera), double(cameraModel), double(modelCameraPrevious), double(splitMatrix),
                 double(splitNdc), projectionIdentity ? 1u : 0u, static_cast<const void*>(request.outputTarget));
    ++lines;
}

void traceUntaggedCamera(WorkloadRecords workloads, const FrameRenderRequest& request, FILE* out) {
    static thread_local std::vector<uint32_t> references;
    static thread_local std::vector<uint32_t> firstVertices;
    const GeneratedFrameTraceSwitches& switches = GeneratedFrameTraceSwitches::process();
    uint32_t& lines = GeneratedFrameTraceCounters::process().untaggedCamera;
    if (!switches.untaggedCamera || lines >= GeneratedFrameTraceCounters::UntaggedLineLimit ||
        lastWorkload(workloads, request).workload == nullptr) {
        return;
    }
    const GameFrame& frame = *request.currentFrame;
    for (const uint32_t index : frame.workloadIndices) {
        const Workload* workload = recordAt(workloads, index);
        if (workload == nullptr || workload->workloadId <= 2079 || (!switches.ownedSprite && workload->workloadId >= 2151)) {
            continue;
        }
        const DrawData& data = workload->drawData;
        const auto count = uint32_t(data.worldTransforms.size());
        references.assign(count, 0);
        firstVertices.assign(count, NotFound);
        for (const uint32_t vertex : data.faceIndices) {
            if (vertex >= data.worldIndices.size() || data.worldIndices[vertex] >= count) {
                continue;
            }
            const uint16_t t = data.worldIndices[vertex];
            ++references[t];
            if (firstVertices[t] == NotFound) {
                firstVertices[t] = vertex;
            }
        }
        const GameFrameMap::WorkloadMatch* match = frame.frameMap.find(index);
        uint32_t cameraIndex = NotFound;
        for (uint32_t t = 0; t < count && lines < GeneratedFrameTraceCounters::UntaggedLineLimit; ++t) {
            const uint32_t id = groupId(*workload, t);
            bool print;
            if (id == CameraTransformId) {
                cameraIndex = t;
                print = !switches.ownedSprite;
            } else {
                print = !switches.ownedSprite || isSpriteOwnedTransformId(id);
            }
            const size_t drawn = data.drawnWorldTransforms.size();
            if (!print || references[t] == 0 || cameraIndex == NotFound || t >= drawn || cameraIndex >= drawn) {
                continue;
            }
            const uint32_t vertex = firstVertices[t];
            float3 local{0.0f, 0.0f, 0.0f};
            if (size_t(vertex) * 3 + 2 < data.positions.size()) {
                local = {data.positions[vertex * 3], data.positions[vertex * 3 + 1], data.positions[vertex * 3 + 2]};
            }
            const float4 point{local.x, local.y, local.z, 1.0f};
            const float4x4 world = matrixAt(data.worldTransforms, t);
            const float4 raw = mul(point, world);
            const float4 presented = mul(point, matrixAt(data.drawnWorldTransforms, t));
            const float4 cameraOnly = mul(mul(raw, inverse(matrixAt(data.worldTransforms, cameraIndex))),
                                          matrixAt(data.drawnWorldTransforms, cameraIndex));
            const GameFrameMap::TransformMatch* record = transformMatch(match, t);
            std::fprintf(out,
                         "DWG_A186_VERTEX workload=%lu weight=%.9f transform=%u id=%u mapped=%u camera=%u "
                         "references=%u vertex=%u address=%u model_valid=%u local=%.6f,%.6f,%.6f "
                         "raw=%.6f,%.6f,%.6f,%.6f presented=%.6f,%.6f,%.6f,%.6f camera_only=%.6f,%.6f,%.6f,%.6f\n",
                         workloadIdOf(workload), double(request.currentWeight), t, id,
                         record != nullptr && record->matched ? 1u : 0u, cameraIndex, references[t], vertex,
                         t < data.transformAddresses.size() ? data.transformAddresses[t] : 0u,
                         modelValid(data, t) ? 1u : 0u, double(local.x), double(local.y), double(local.z),
                         double(raw.x), double(raw.y), double(raw.z), double(raw.w), double(presented.x),
                         double(presented.y), double(presented.z), double(presented.w), double(cameraOnly.x),
                         double(cameraOnly.y), double(cameraOnly.z), double(cameraOnly.w));
            ++lines;
        }
    }
}

} // namespace RE64

#include "re64/workload.hpp"

namespace RE64 {

void nextDrawDataRange(DrawDataElementRange& range) { range.first = range.last; }

Workload::Workload() { reset(); }

void Workload::begin(uint64_t counter) {
    reset();
    submissionCounter = counter;
}

void Workload::reset() {
    submissionCounter = 0;
    // Spare pairs stay, so that a slot's later workloads reuse their storage; each is reset.
    if (fbPairs.empty()) {
        fbPairs.emplace_back();
    }
    for (FramebufferPair& pair : fbPairs) {
        pair.reset();
    }
    commandWarnings.clear();
    spriteCommands.clear();
    pointLights.clear();
    fbPairCount = 0;
    fbPairSubmitted = 0;
    drawCallCount = 0;
    fbChangePool.reset();
    fbStorage.reset();
    logicalRefreshRate = 0;
    isFrame = true;
    cpuFramebufferFrame = false;
    taskFramebufferAddress = NoFramebufferAddress;
    fbSize = {};
    transformIdMap.clear();
    workloadId = 0;
    presentId = 0;
    diagnostics = {};
    paused = false;
    modernLightingScene = false;
    testZIndexCount = 0;
    ditherNoiseStrength = 1.0f;
    texcoordWrapPoint[0] = 0.0f;
    texcoordWrapPoint[1] = 0.0f;
    resetDrawData();
    resetRSPOutputBuffers();
    resetWorldOutputBuffers();
    resetDrawDataRanges();
}

void Workload::resetDrawData() {
    DrawData& d = drawData;
    const auto clearAll = [](auto&... lists) { (lists.clear(), ...); };
    clearAll(d.positions, d.velocities, d.texcoords, d.texcoordVelocities, d.colors, d.viewProjIndices,
             d.worldIndices, d.fogIndices, d.lightIndices, d.lightCounts, d.lookAtIndices, d.faceIndices,
             d.positionOverrides, d.cameraAcquisitions, d.positionOverrideIndices, d.clipPositions,
             d.screenPositions, d.rdpParams, d.extraParams, d.renderParams, d.viewTransforms, d.projTransforms,
             d.viewProjTransforms, d.drawnViewTransforms, d.drawnProjTransforms, d.drawnViewProjTransforms,
             d.projectionScales, d.prevDrawnViewTransforms, d.prevDrawnProjTransforms,
             d.prevDrawnViewProjTransforms, d.worldTransforms, d.transformCameraIndices, d.billboardAnchors,
             d.modelTransforms, d.tracerTransforms, d.textureScrollTriangles, d.modelTransformFlags, d.rdpTiles,
             d.gpuTiles, d.callTiles, d.viewports, d.clipRatios, d.viewportOrigins, d.rspFogs, d.rspLights,
             d.rspLookAts, d.loadOperations, d.rdpPositions, d.rdpTexcoords, d.rdpColors, d.transformGroups,
             d.transformGroupIndices, d.projectionGroupIndices, d.transformAddresses,
             d.transformPhysicalAddresses, d.transformVertexStarts, d.transformAddressMap);

    // Index 0 of every projection and transform list is a neutral entry, so that an index list may
    // point there before anything was loaded.
    const interop::float4x4 identity = toInterop(float4x4::identity());
    d.clipRatios.push_back({1, 1, -1, -1});
    d.viewports.push_back({float3(1.0f), float3(0.0f)});
    d.viewTransforms.push_back(identity);
    d.projTransforms.push_back(identity);
    d.viewProjTransforms.push_back(identity);
    d.worldTransforms.push_back(identity);
    d.transformCameraIndices.push_back(DrawData::NoCamera);
    d.billboardAnchors.push_back(F3DQRNBillboardAnchor());
    d.modelTransforms.push_back(identity);
    d.modelTransformFlags.push_back(0);
    d.transformGroups.push_back(TransformGroup());
    d.transformGroupIndices.push_back(0);
    d.projectionGroupIndices.push_back(0);
    d.transformAddresses.push_back(0);
    d.transformPhysicalAddresses.push_back(0);
    d.transformVertexStarts.push_back(0);
    d.viewportOrigins.push_back(0);
}

void Workload::resetDrawDataRanges() { drawDataRanges.fill({}); }

void Workload::resetRSPOutputBuffers() {
    for (uint32_t i : {OutputBuffers::ScreenPositions, OutputBuffers::Texcoords, OutputBuffers::Colors}) {
        outputBuffers[i].usedSize = 0;
    }
}

void Workload::resetWorldOutputBuffers() {
    for (uint32_t i : {OutputBuffers::WorldPositions, OutputBuffers::WorldNormals, OutputBuffers::WorldVelocities}) {
        outputBuffers[i].usedSize = 0;
    }
}

void Workload::updateDrawDataRanges() {
    for (uint32_t i = 0; i < DrawDataRangeCount; i++) {
        drawDataRanges[i].last = DrawDataRangeLists[i].view(drawData).count;
    }
}

void Workload::nextDrawDataRanges() {
    for (DrawDataElementRange& range : drawDataRanges) {
        nextDrawDataRange(range);
    }
}

bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    bool added = false;
    if (fbPairCount == 0 || !fbPairs[fbPairCount - 1].isEmpty()) {
        fbPairCount++;
        if (fbPairs.capacity() < fbPairCount) {
            fbPairs.reserve(size_t(fbPairCount) * 2);
        }
        if (fbPairs.size() < fbPairCount) {
            fbPairs.resize(fbPairCount);
        }
        added = true;
    }
    FramebufferPair& pair = fbPairs[fbPairCount - 1];
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFmt = colorFmt;
    pair.colorSiz = colorSiz;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
    return added;
}

int32_t Workload::currentFramebufferPairIndex() const {
    return fbPairCount == 0 ? 0 : static_cast<int32_t>(fbPairCount - 1);
}

} // namespace RE64

#include "re64/frame/workload.hpp"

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
    loadOperationCursor = 0;
    fbChangePool.reset();
    fbStorage.reset();
    logicalRefreshRate = 0;
    isFrame = true;
    cpuFramebufferFrame = false;
    taskFramebufferAddress = NoFramebufferAddress;
    fbSize = {};
    debuggerRenderer = {};
    debuggerInterpolationWeight = 1.0f;
    debuggerCamera = {};
    transformIdMap.clear();
    transformIds.clear();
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
    for (const DrawDataPosition& list : DrawDataPositions) {
        list.clear(d);
    }
    d.transformAddressMap.clear();
    transformVertexStarts.clear();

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
    transformVertexStarts.push_back(0);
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
        adjustVector(fbPairs, fbPairCount);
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

} // namespace RE64

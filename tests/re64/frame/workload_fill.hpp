#pragma once

// Fills a workload the way the display lists of one frame would: every list grows by appending, with
// values that differ from element to element, and a few framebuffer pairs get projections and game
// calls. Used by the workload tests and its benchmark.

#include "re64/frame/workload.hpp"

#include <cstdint>

namespace workload_test {

// How much one fill adds.
struct FillCounts {
    uint32_t vertices = 0;
    uint32_t triangles = 0;
    uint32_t calls = 0;
    uint32_t projections = 0;
    uint32_t transforms = 0;
    uint32_t pairs = 0;
};

inline FillCounts countsFor(uint32_t vertices) {
    FillCounts counts;
    counts.vertices = vertices;
    counts.triangles = vertices / 2 + 1;
    counts.calls = vertices / 16 + 1;
    counts.projections = vertices / 64 + 1;
    counts.transforms = vertices / 8 + 1;
    counts.pairs = 3;
    return counts;
}

// Appends `counts` worth of elements to every list; values start from `seed`.
inline void fillWorkload(RE64::Workload& workload, const FillCounts& counts, uint32_t seed) {
    using namespace RE64;
    DrawData& d = workload.drawData;
    uint32_t next = seed;
    const auto value = [&next]() { return next++; };
    const auto real = [&next]() { return float(next++) * 0.25f; };
    const auto matrix = [&]() {
        interop::float4x4 m;
        for (float& element : m.m) {
            element = real();
        }
        return m;
    };

    for (uint32_t v = 0; v < counts.vertices; v++) {
        for (int i = 0; i < 3; i++) {
            d.positions.push_back(real());
            d.velocities.push_back(real());
        }
        for (int i = 0; i < 2; i++) {
            d.texcoords.push_back(real());
            d.texcoordVelocities.push_back(real());
        }
        for (int i = 0; i < 4; i++) {
            d.colors.push_back(uint8_t(value()));
            d.rdpPositions.push_back(real());
            d.rdpColors.push_back(real());
        }
        d.rdpTexcoords.push_back(real());
        d.rdpTexcoords.push_back(real());
        d.viewProjIndices.push_back(uint16_t(value()));
        d.worldIndices.push_back(uint16_t(value()));
        d.fogIndices.push_back(uint16_t(value()));
        d.lightIndices.push_back(uint16_t(value()));
        d.lightCounts.push_back(uint8_t(value()));
        d.lookAtIndices.push_back(uint16_t(value()));
        d.positionOverrideIndices.push_back(value());
        d.clipPositions.push_back(float4(real(), real(), real(), real()));
        d.screenPositions.push_back(float3(real(), real(), real()));
        if (v % 8 == 0) {
            for (int i = 0; i < 4; i++) {
                d.positionOverrides.push_back(value());
            }
        }
    }
    for (uint32_t t = 0; t < counts.triangles; t++) {
        for (int i = 0; i < 3; i++) {
            d.faceIndices.push_back(value());
        }
    }
    for (uint32_t c = 0; c < counts.calls; c++) {
        interop::RDPParams rdp;
        rdp.primColor = float4(real(), real(), real(), real());
        rdp.convertK[5] = int32_t(value());
        d.rdpParams.push_back(rdp);
        interop::ExtraParams extra;
        extra.roughnessFactor = real();
        d.extraParams.push_back(extra);
        d.renderParams.push_back({value(), value(), value(), value(), value(), value() & 1});
        interop::RDPTile tile;
        tile.address = value();
        tile.lrs = real();
        d.rdpTiles.push_back(tile);
        interop::GPUTile gpuTile;
        gpuTile.textureIndex = value();
        d.gpuTiles.push_back(gpuTile);
        DrawCallTile callTile;
        callTile.textureHash = value();
        callTile.valid = true;
        d.callTiles.push_back(callTile);
        LoadOperation load;
        load.uls = uint16_t(value());
        d.loadOperations.push_back(load);
        d.rspFogs.push_back({real(), real()});
        d.rspLights.push_back({float3(real(), real(), real()), float3(real()), float3(real()), value(), value(), 0});
        d.rspLookAts.push_back({float3(real()), float3(real(), real(), real())});
    }
    for (uint32_t p = 0; p < counts.projections; p++) {
        d.viewTransforms.push_back(matrix());
        d.projTransforms.push_back(matrix());
        d.viewProjTransforms.push_back(matrix());
        d.viewports.push_back({float3(real()), float3(real())});
        d.clipRatios.push_back({2, 2, -2, -2});
        d.viewportOrigins.push_back(uint16_t(value()));
        d.projectionGroupIndices.push_back(value());
    }
    for (uint32_t t = 0; t < counts.transforms; t++) {
        d.worldTransforms.push_back(matrix());
        d.transformCameraIndices.push_back(DrawData::NoCamera);
        d.billboardAnchors.push_back({value(), float3(real())});
        d.modelTransforms.push_back(matrix());
        d.modelTransformFlags.push_back(uint8_t(value() & 1));
        TransformGroup group;
        group.matrixId = value();
        d.transformGroups.push_back(group);
        d.transformGroupIndices.push_back(value());
        d.transformAddresses.push_back(value());
        d.transformPhysicalAddresses.push_back(value());
        workload.transformVertexStarts.push_back(value());
    }
    CameraAcquisition acquisition;
    acquisition.transformIndex = value();
    d.cameraAcquisitions.push_back(acquisition);
    d.tracerTransforms.push_back(F3DQRNTracerTransform());
    d.textureScrollTriangles.push_back(TextureScrollTriangle());
    d.projectionScales.push_back(real());

    for (uint32_t p = 0; p < counts.pairs; p++) {
        workload.addFramebufferPair(0x100000 + p * 0x40000, 0, 2, 320, 0x300000);
        FramebufferPair& pair = workload.fbPairs[workload.fbPairCount - 1];
        pair.changeProjection(p, Projection::Type::Perspective);
        for (uint32_t c = 0; c < counts.calls; c++) {
            GameCall call;
            call.callDesc.otherMode.L = value();
            pair.addGameCall(call);
            workload.drawCallCount++;
        }
    }
    workload.spriteCommands.push_back({0, 0, 0, 1, value()});
    workload.pointLights.push_back(interop::PointLight());
    workload.testZIndexCount += counts.triangles * 3;
}

} // namespace workload_test

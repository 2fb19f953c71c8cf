// The geometry profiler's entry: sampling, the capture's group and refusals, and the
// capture of one workload's CPU record file.
#include "re64/frame/geometry_profile.hpp"

#include "geometry_capture.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace RE64 {

namespace {

// Its own lock: the settings have theirs.
std::mutex geometryFormatMetadataMutex;
bool geometryFormatMetadataSet = false; // guarded by geometryFormatMetadataMutex

void setGeometryFormatMetadataOnce() {
    {
        std::lock_guard lock(geometryFormatMetadataMutex);
        if (geometryFormatMetadataSet) {
            return;
        }
        geometryFormatMetadataSet = true;
    }
    PerformanceProfiler::setMetadata("geometry_contract", "n64-geometry-v1");
    PerformanceProfiler::setMetadata("geometry_numeric_encoding", "re64-binary-records-v1");
    PerformanceProfiler::setMetadata("geometry_position_stage", "CPU_INPUT_WITH_OPTIONAL_FENCE_RETIRED_GPU_READBACK");
}

thread_local GeometryRasterContext geometryRaster;
// Created zero-filled at the thread's first capture, freed with the thread.
thread_local std::unique_ptr<GeometryScratch> geometryScratch;

GeometryScratch* threadGeometryScratch() {
    if (!geometryScratch) {
        try {
            geometryScratch = std::make_unique<GeometryScratch>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return geometryScratch.get();
}

uint64_t geometryConfigBits(bool worldInterpolated, bool viewProjectionInterpolated, const GeometrySettings& settings,
                            float currentWeight) {
    uint64_t bits = (worldInterpolated ? 1u : 0u) | (viewProjectionInterpolated ? 2u : 0u);
    bits |= settings.gpu ? 4u : 0u;
    bits |= settings.gpu && settings.coverage ? 8u : 0u;
    bits |= 16u;
    bits |= settings.gpu ? 32u : 0u;
    return bits | uint64_t(std::bit_cast<uint32_t>(currentWeight)) << 32;
}

} // namespace

const GeometryRasterContext& geometryRasterContext() { return geometryRaster; }

bool profileGeometry(const Workload& workload, const GameFrameMap& frameMap, uint32_t workloadIndex,
                     uint64_t outputNumber, float currentWeight, bool worldInterpolated,
                     bool viewProjectionInterpolated, GeometryReadback& readback) {
    geometryRaster.capture = false;
    const GeometrySettings settings = geometrySettings();
    if (!settings.enabled || !PerformanceProfiler::captureEnabled()) {
        return false;
    }
    if (workload.workloadId % settings.interval != 0) {
        return false;
    }
    const uint64_t group = PerformanceProfiler::beginAttachmentGroup(workload.workloadId, outputNumber);
    readback.clear();
    readback.attachmentGroup = group;
    if (group == 0) {
        return false;
    }

    const DrawData& d = workload.drawData;
    const uint64_t vertexCount = d.worldIndices.size();
    const uint64_t indexCount = d.faceIndices.size();
    const uint64_t indexBytes = indexCount * sizeof(uint32_t);
    const uint64_t sizes = vertexCount << 32 | (indexCount & 0xFFFFFFFFu);
    GeometryRecords records(workload.workloadId, outputNumber, group, false);
    // Ten records per vertex, half an index each, and room for the draws: one allocation per capture.
    records.reserve(std::min(indexBytes, GeometryMaxIndexBytes) / 8 +
                    (vertexCount > GeometryMaxVertices ? 328'704 : 10 * vertexCount + 1'024));
    if (outputNumber > 0xFFFFFFFFu || vertexCount > GeometryMaxVertices || indexBytes > GeometryMaxIndexBytes) {
        // The group stays in the read-back, which seals it as failed.
        records.event("Geometry.Rejected", outputNumber, sizes);
        return false;
    }
    GeometryScratch* scratch = threadGeometryScratch();
    if (scratch == nullptr) {
        records.event("Geometry.Rejected", outputNumber, sizes);
        return false;
    }

    geometryRaster = {settings.gpu, readback.attachmentGroup, workload.workloadId, outputNumber};
    PerformanceScope scope(PerformanceCategory::Cpu, "Geometry.Capture", workload.workloadId, 0, 0);
    setGeometryFormatMetadataOnce();
    records.event("Geometry.Begin", outputNumber, sizes);
    records.event("Geometry.SourceAddressUnavailable", outputNumber, vertexCount);
    records.event("Geometry.Config", outputNumber,
                  geometryConfigBits(worldInterpolated, viewProjectionInterpolated, settings, currentWeight));
    std::fill_n(scratch->flags, vertexCount, uint8_t(0));

    GeometryCapture capture{workload,
                            frameMap,
                            workloadIndex,
                            outputNumber,
                            currentWeight,
                            worldInterpolated,
                            viewProjectionInterpolated,
                            *scratch,
                            records};
    captureModifications(capture);
    captureVertices(capture);
    captureIndices(capture);
    const uint32_t depthDraws = captureDraws(capture);

    const bool ok = records.finish();
    if (!ok) {
        geometryRaster.capture = false;
        return false;
    }
    records.event("Geometry.End", outputNumber, vertexCount << 32 | depthDraws);
    if (!settings.gpu) {
        // No GPU stage follows: the CPU file is the whole capture.
        PerformanceProfiler::sealAttachmentGroup(readback.takeGroup(), true);
    }
    return true;
}

namespace GeometryProfileTesting {

void forgetSettingsInChild() {
    GeometrySettingsTesting::forget();
    std::lock_guard lock(geometryFormatMetadataMutex);
    geometryFormatMetadataSet = false;
}

} // namespace GeometryProfileTesting

} // namespace RE64

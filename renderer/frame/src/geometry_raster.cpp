// The raster state of the draws of the workload captured last on this thread, as the framebuffer
// renderer sets them up and submits them.
#include "re64/frame/geometry_profile.hpp"

#include "re64/performance_profiler.hpp"

#include "rhi/render_types.hpp"

#include <bit>
#include <cstring>

namespace RE64 {

namespace {

uint64_t rasterFloats(float high, float low) {
    return uint64_t(std::bit_cast<uint32_t>(high)) << 32 | std::bit_cast<uint32_t>(low);
}

uint64_t rasterInts(int32_t high, int32_t low) { return uint64_t(uint32_t(high)) << 32 | uint32_t(low); }

} // namespace

void profileGeometryRasterState(uint32_t instanceIndex, uint32_t nativeWidth, uint32_t nativeHeight,
                                const rhi::RenderViewport& viewport, const rhi::RenderRect& scissor, float scaleX,
                                float scaleY, float offsetX, float offsetY, uint32_t descriptionFlags,
                                float primitiveDepthZ, float primitiveDepthDeltaZ,
                                const rhi::RenderMultisampling& multisampling) {
    const GeometryRasterContext& raster = geometryRasterContext();
    if (!raster.capture) {
        return;
    }
    const uint64_t key = raster.output << 32 | instanceIndex;
    const auto event = [&](const char* name, uint64_t value) {
        PerformanceProfiler::recordAttachmentInstant(raster.group, name, raster.workload, key, value);
    };
    event("Geometry.RasterResolution", rasterFloats(float(nativeWidth), float(nativeHeight)));
    event("Geometry.RasterViewportXY", rasterFloats(viewport.x, viewport.y));
    event("Geometry.RasterViewportWH", rasterFloats(viewport.width, viewport.height));
    event("Geometry.RasterScale", rasterFloats(scaleX, scaleY));
    event("Geometry.RasterOffset", rasterFloats(offsetX, offsetY));
    event("Geometry.RasterScissorLT", rasterInts(scissor.left, scissor.top));
    event("Geometry.RasterScissorRB", rasterInts(scissor.right, scissor.bottom));
    event("Geometry.RasterFlags", descriptionFlags);
    event("Geometry.RasterPrimDepth", rasterFloats(primitiveDepthZ, primitiveDepthDeltaZ));
    event("Geometry.RasterSamples",
          uint64_t(multisampling.sampleCount) << 32 | uint8_t(multisampling.sampleLocationsEnabled ? 1 : 0));
    // The 32-byte location table as four little-endian words.
    static_assert(sizeof(multisampling.sampleLocations) == 32);
    static const char* const patternNames[4] = {"Geometry.RasterSamplePattern0", "Geometry.RasterSamplePattern1",
                                                "Geometry.RasterSamplePattern2", "Geometry.RasterSamplePattern3"};
    for (int i = 0; i < 4; i++) {
        uint64_t word = 0;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(multisampling.sampleLocations) + 8 * i, 8);
        event(patternNames[i], word);
    }
}

void profileGeometryRasterSubmitted(uint32_t instanceIndex) {
    const GeometryRasterContext& raster = geometryRasterContext();
    if (!raster.capture) {
        return;
    }
    PerformanceProfiler::recordAttachmentInstant(raster.group, "Geometry.RasterSubmitted", raster.workload,
                                                 raster.output << 32 | instanceIndex, 1);
}

} // namespace RE64

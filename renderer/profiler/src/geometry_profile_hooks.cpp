#include "re64/geometry_profile.hpp"

#include <cstdlib>
#include <cstring>

namespace RE64 {

bool geometryGPUEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("RE64_PROFILE_GEOMETRY_GPU");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

bool profileGeometry(const Workload&, const GameFrameMap&, uint32_t, uint64_t, float, bool, bool,
                     GeometryReadback& readback) {
    readback.clear();
    return false;
}

rhi::RenderBuffer* recordGeometryReadback(RenderWorker*, const Workload&, GeometryReadback&) { return nullptr; }

void recordGeometryDepth(RenderWorker*, RenderTarget&, const ShaderLibrary&, uint32_t, GeometryReadback&, uint32_t,
                         GeometryDepthPool*) {}

void finishGeometryReadback(GeometryReadback&) {}

} // namespace RE64

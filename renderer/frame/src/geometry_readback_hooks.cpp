// The read-back record's group ownership, and the GPU stage's hooks, which read nothing back yet.
#include "re64/geometry_profile.hpp"

#include "re64/performance_profiler.hpp"

#include <utility>

namespace RE64 {

GeometryReadback::GeometryReadback(GeometryReadback&& other) noexcept
    : recorded(other.recorded), attachmentGroup(other.takeGroup()) {
    other.recorded = false;
}

GeometryReadback& GeometryReadback::operator=(GeometryReadback&& other) noexcept {
    if (this != &other) {
        clear();
        recorded = std::exchange(other.recorded, false);
        attachmentGroup = other.takeGroup();
    }
    return *this;
}

GeometryReadback::~GeometryReadback() { clear(); }

void GeometryReadback::clear() {
    // A group nobody sealed would keep every later capture out.
    if (const uint64_t group = takeGroup(); group != 0) {
        PerformanceProfiler::sealAttachmentGroup(group, false);
    }
    recorded = false;
}

uint64_t GeometryReadback::takeGroup() { return std::exchange(attachmentGroup, 0); }

rhi::RenderBuffer* recordGeometryReadback(RenderWorker*, const Workload&, GeometryReadback&) { return nullptr; }

void recordGeometryDepth(RenderWorker*, RenderTarget&, const ShaderLibrary&, uint32_t, GeometryReadback&, uint32_t,
                         GeometryDepthPool*) {}

void finishGeometryReadback(GeometryReadback&) {}

} // namespace RE64

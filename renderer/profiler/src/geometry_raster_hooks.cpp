#include "re64/performance_draw_queries.hpp"

namespace RE64 {

// Geometry profiling has no recorder of its own yet: the hooks are where it will listen.
void profileGeometryRasterState(uint32_t, uint32_t, uint32_t, const rhi::RenderViewport&, const rhi::RenderRect&, float,
                                float, float, float, uint32_t, float, float, const rhi::RenderMultisampling&) {}

void profileGeometryRasterSubmitted(uint32_t) {}

} // namespace RE64

#include "re64/hle/rsp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"

namespace RE64 {

void RSP::addCurrentProjection(ProjectionType type) {
    DrawData& data = state->drawData();
    if (projectionGroupChanged != 0) {
        projectionGroupIndex = uint32_t(data.transformGroups.size());
        data.transformGroups.push_back(projectionGroupStack[projectionGroupStackSize - 1]);
        projectionGroupChanged = 0;
    }
    if (projectionChanged != 0 || viewportChanged != 0) {
        const int32_t top = projectionStackSize - 1;
        viewProjIndex = uint16_t(data.viewTransforms.size());
        data.transformAddressMap.emplace(projectionPhysicalAddressStack[top],
                                         uint32_t(data.projectionGroupIndices.size()));
        data.viewTransforms.push_back(toInterop(mul(invExtendedViewMatrix, viewMatrixStack[top])));
        data.projTransforms.push_back(toInterop(mul(invExtendedProjMatrix, projMatrixStack[top])));
        data.viewProjTransforms.push_back(toInterop(mul(invExtendedViewProjMatrix, viewProjMatrixStack[top])));
        data.projectionGroupIndices.push_back(projectionGroupIndex);
        data.viewports.push_back(viewportStack[viewportStackSize - 1]);
        data.viewportOrigins.push_back(viewportOriginStack[viewportStackSize - 1]);
        data.clipRatios.push_back(clipRatios);
        projectionChanged = 0;
        viewportChanged = 0;
    }
    currentProjectionIndex = int32_t(state->changePairProjection(viewProjIndex, type));
}

} // namespace RE64

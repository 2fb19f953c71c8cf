#include "re64/gbi/gbi_extended.hpp"

#include <stdexcept>

namespace RE64 {

std::array<GBIFunction, GBI_EXTENDED::CommandCount> GBI_EXTENDED::Map{};
uint8_t GBI_EXTENDED::MapInitialized = 0;

namespace {

GBIFunction checkedCommand(uint32_t subOpcode) {
    if (GBI_EXTENDED::MapInitialized != 1 || subOpcode >= GBI_EXTENDED::CommandCount ||
        GBI_EXTENDED::Map[subOpcode] == nullptr) {
        throw std::runtime_error("Unsupported extended display-list opcode");
    }
    return GBI_EXTENDED::Map[subOpcode];
}

} // namespace

void GBI_EXTENDED::initialize() {
    Map = {&noOp,
           &print,
           &texrectV1,
           &fillrectV1,
           &setViewportV1,
           &setScissorV1,
           &setRectAlignV1,
           &setViewportAlignV1,
           &setScissorAlignV1,
           &setRefreshRateV1,
           &vertexZTestV1,
           &endVertexZTestV1,
           &matrixGroupV1,
           &popMatrixGroupV1,
           &forceUpscale2DV1,
           &forceTrueBilerpV1,
           &forceScaleLODV1,
           &forceBranchV1,
           &setRenderToRAMV1,
           &editGroupByAddressV1,
           &vertexV1,
           &pushViewportV1,
           &popViewportV1,
           &pushScissorV1,
           &popScissorV1,
           &pushOtherModeV1,
           &popOtherModeV1,
           &pushCombineV1,
           &popCombineV1,
           &pushProjectionMatrixV1,
           &popProjectionMatrixV1,
           &pushEnvColorV1,
           &popEnvColorV1,
           &pushBlendColorV1,
           &popBlendColorV1,
           &pushFogColorV1,
           &popFogColorV1,
           &pushFillColorV1,
           &popFillColorV1,
           &pushPrimColorV1,
           &popPrimColorV1,
           &pushGeometryModeV1,
           &popGeometryModeV1,
           &setDitherNoiseStrengthV1,
           &setRDRAMExtendedV1,
           &setProjectionMatrixFloatV1,
           &setViewMatrixFloatV1,
           &setNearClippingV1,
           &matrixFloatV1,
           &setVertexSegmentV1,
           &setTexcoordWrapPointV1,
           &setRectAspectV1,
           &setRectBatchV1,
           &setDrawScaleV1,
           &setDrawSuppressedV1,
           &setModernLightingSceneV1,
           &uiAlphaScopeV1};
    MapInitialized = 1;
}

void GBI_EXTENDED::extendedOp(DisplayListSink* sink, DisplayList** dl) {
    checkedCommand((*dl)->w0 & 0xFFFFFFu)(sink, dl);
}

uint32_t GBI_EXTENDED::commandWords(uint32_t subOpcode) {
    checkedCommand(subOpcode);
    switch (subOpcode) {
    case 2:
    case 8:
        return 3;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 12:
    case 19:
    case 20:
    case 48:
    case 49:
        return 2;
    default:
        return 1;
    }
}

void GBI_EXTENDED::noOp(DisplayListSink*, DisplayList**) {}

void GBI_EXTENDED::print(DisplayListSink*, DisplayList**) {}

} // namespace RE64

#pragma once

// Which draw-data lists a workload uploads, and how. Each of the 29 ranges of a workload names one
// list and counts it in the list's own unit (floats, bytes, 16-bit entries, words or records); 23 of
// them are uploaded by the workload itself into a buffer pair of its DrawBuffers, the others by the
// passes that fill them. The render side reads the same tables.

#include "re64/state.hpp"

#include "rhi/render_types.hpp"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace RE64 {

// The ranges, by index.
enum DrawDataRangeIndex : uint32_t {
    PositionsRange = 0,
    VelocitiesRange,
    TexcoordsRange,
    TexcoordVelocitiesRange,
    ColorsRange,
    ViewProjIndicesRange,
    WorldIndicesRange,
    FogIndicesRange,
    LightIndicesRange,
    LightCountsRange,
    LookAtIndicesRange,
    FaceIndicesRange,
    PositionOverridesRange,
    RDPParamsRange,
    ExtraParamsRange,
    RenderParamsRange,
    ViewProjTransformsRange,
    WorldTransformsRange,
    RDPTilesRange,
    GPUTilesRange,
    CallTilesRange,
    ViewportsRange,
    RSPFogsRange,
    RSPLightsRange,
    RSPLookAtsRange,
    LoadOperationsRange,
    RDPPositionsRange,
    RDPTexcoordsRange,
    RDPColorsRange,
    DrawDataRangeCount,
};

// A list's storage in its own unit: element i starts at data + i × unitBytes.
struct DrawDataListView {
    const void* data = nullptr;
    uint64_t count = 0;
};

struct DrawDataRangeList {
    const char* name = nullptr;
    uint32_t unitBytes = 0;
    DrawDataListView (*view)(const DrawData&) = nullptr;
};

// One upload of uploadDrawData: the range it sends, the pair of DrawBuffers it fills and what that
// pair's GPU buffer is made with. The face indices also gain acceleration-structure input on a
// device with ray tracing.
struct DrawDataUpload {
    uint32_t range = 0;
    uint32_t pair = 0;
    uint32_t elementBytes = 0;
    rhi::RenderBufferFlags bufferFlags = rhi::RenderBufferFlag::NONE;
    std::array<rhi::RenderFormat, 2> formats{};
    uint32_t formatCount = 0;
};

// Pairs in a workload's DrawBuffers; the ones the workload does not upload belong to the passes.
inline constexpr uint32_t DrawBufferCount = 33;
inline constexpr uint32_t DrawDataUploadCount = 23;

namespace drawdata {

template <auto Member>
using ListElement = typename std::remove_cvref_t<decltype(std::declval<const DrawData&>().*Member)>::value_type;

template <auto Member>
DrawDataListView listView(const DrawData& drawData) {
    const auto& list = drawData.*Member;
    return {list.data(), list.size()};
}

template <auto Member>
constexpr DrawDataRangeList rangeList(const char* name) {
    return {name, uint32_t(sizeof(ListElement<Member>)), &listView<Member>};
}

constexpr DrawDataUpload upload(uint32_t range, uint32_t pair, uint32_t elementBytes, rhi::RenderBufferFlags flags,
                                std::array<rhi::RenderFormat, 2> formats = {}, uint32_t formatCount = 0) {
    return {range, pair, elementBytes, flags, formats, formatCount};
}

} // namespace drawdata

inline constexpr std::array<DrawDataRangeList, DrawDataRangeCount> DrawDataRangeLists = {
    drawdata::rangeList<&DrawData::positions>("positions"),
    drawdata::rangeList<&DrawData::velocities>("velocities"),
    drawdata::rangeList<&DrawData::texcoords>("texcoords"),
    drawdata::rangeList<&DrawData::texcoordVelocities>("texcoordVelocities"),
    drawdata::rangeList<&DrawData::colors>("colors"),
    drawdata::rangeList<&DrawData::viewProjIndices>("viewProjIndices"),
    drawdata::rangeList<&DrawData::worldIndices>("worldIndices"),
    drawdata::rangeList<&DrawData::fogIndices>("fogIndices"),
    drawdata::rangeList<&DrawData::lightIndices>("lightIndices"),
    drawdata::rangeList<&DrawData::lightCounts>("lightCounts"),
    drawdata::rangeList<&DrawData::lookAtIndices>("lookAtIndices"),
    drawdata::rangeList<&DrawData::faceIndices>("faceIndices"),
    drawdata::rangeList<&DrawData::positionOverrides>("positionOverrides"),
    drawdata::rangeList<&DrawData::rdpParams>("rdpParams"),
    drawdata::rangeList<&DrawData::extraParams>("extraParams"),
    drawdata::rangeList<&DrawData::renderParams>("renderParams"),
    drawdata::rangeList<&DrawData::viewProjTransforms>("viewProjTransforms"),
    drawdata::rangeList<&DrawData::worldTransforms>("worldTransforms"),
    drawdata::rangeList<&DrawData::rdpTiles>("rdpTiles"),
    drawdata::rangeList<&DrawData::gpuTiles>("gpuTiles"),
    drawdata::rangeList<&DrawData::callTiles>("callTiles"),
    drawdata::rangeList<&DrawData::viewports>("viewports"),
    drawdata::rangeList<&DrawData::rspFogs>("rspFogs"),
    drawdata::rangeList<&DrawData::rspLights>("rspLights"),
    drawdata::rangeList<&DrawData::rspLookAts>("rspLookAts"),
    drawdata::rangeList<&DrawData::loadOperations>("loadOperations"),
    drawdata::rangeList<&DrawData::rdpPositions>("rdpPositions"),
    drawdata::rangeList<&DrawData::rdpTexcoords>("rdpTexcoords"),
    drawdata::rangeList<&DrawData::rdpColors>("rdpColors"),
};

namespace drawdata {
using namespace rhi::RenderBufferFlag;
using rhi::RenderFormat;
inline constexpr std::array<RenderFormat, 2> Float = {RenderFormat::R32_FLOAT};
inline constexpr std::array<RenderFormat, 2> Bytes = {RenderFormat::R8_UINT, RenderFormat::R8_SINT};
inline constexpr std::array<RenderFormat, 2> Byte = {RenderFormat::R8_UINT};
inline constexpr std::array<RenderFormat, 2> Half = {RenderFormat::R16_UINT};
inline constexpr std::array<RenderFormat, 2> Word = {RenderFormat::R32_UINT};
} // namespace drawdata

// In list order, which is the order of one batch.
inline constexpr std::array<DrawDataUpload, DrawDataUploadCount> DrawDataUploads = {
    drawdata::upload(PositionsRange, 0, 4, drawdata::FORMATTED, drawdata::Float, 1),
    drawdata::upload(VelocitiesRange, 1, 4, drawdata::FORMATTED, drawdata::Float, 1),
    drawdata::upload(TexcoordsRange, 2, 4, drawdata::FORMATTED, drawdata::Float, 1),
    drawdata::upload(TexcoordVelocitiesRange, 3, 4, drawdata::FORMATTED, drawdata::Float, 1),
    drawdata::upload(ColorsRange, 4, 1, drawdata::FORMATTED | drawdata::STORAGE, drawdata::Bytes, 2),
    drawdata::upload(ViewProjIndicesRange, 5, 2, drawdata::FORMATTED | drawdata::STORAGE, drawdata::Half, 1),
    drawdata::upload(WorldIndicesRange, 6, 2, drawdata::FORMATTED | drawdata::STORAGE, drawdata::Half, 1),
    drawdata::upload(FogIndicesRange, 7, 2, drawdata::FORMATTED | drawdata::STORAGE, drawdata::Half, 1),
    drawdata::upload(LightIndicesRange, 8, 2, drawdata::FORMATTED | drawdata::STORAGE, drawdata::Half, 1),
    drawdata::upload(LightCountsRange, 9, 1, drawdata::FORMATTED | drawdata::STORAGE, drawdata::Byte, 1),
    drawdata::upload(LookAtIndicesRange, 10, 2, drawdata::FORMATTED | drawdata::STORAGE, drawdata::Half, 1),
    drawdata::upload(FaceIndicesRange, 11, 4, drawdata::INDEX | drawdata::STORAGE),
    drawdata::upload(PositionOverridesRange, 12, 4, drawdata::FORMATTED, drawdata::Word, 1),
    drawdata::upload(RDPParamsRange, 13, 128, drawdata::STORAGE),
    drawdata::upload(RenderParamsRange, 16, 24, drawdata::STORAGE),
    drawdata::upload(RDPTilesRange, 17, 64, drawdata::STORAGE),
    drawdata::upload(ViewportsRange, 19, 24, drawdata::STORAGE),
    drawdata::upload(RSPFogsRange, 20, 8, drawdata::STORAGE),
    drawdata::upload(RSPLightsRange, 21, 48, drawdata::STORAGE),
    drawdata::upload(RSPLookAtsRange, 22, 24, drawdata::STORAGE),
    drawdata::upload(RDPPositionsRange, 30, 4, drawdata::VERTEX),
    drawdata::upload(RDPTexcoordsRange, 31, 4, drawdata::VERTEX),
    drawdata::upload(RDPColorsRange, 32, 4, drawdata::VERTEX),
};

namespace drawdata {

// Every upload sends its list in the unit the range counts, into a pair of its own, in list order.
constexpr bool uploadsMatchLists() {
    uint32_t previousRange = 0;
    for (size_t i = 0; i < DrawDataUploads.size(); i++) {
        const DrawDataUpload& entry = DrawDataUploads[i];
        if (entry.range >= DrawDataRangeCount || entry.pair >= DrawBufferCount ||
            entry.elementBytes != DrawDataRangeLists[entry.range].unitBytes || (i > 0 && entry.range <= previousRange) ||
            entry.formatCount > entry.formats.size()) {
            return false;
        }
        for (size_t j = 0; j < i; j++) {
            if (DrawDataUploads[j].pair == entry.pair) {
                return false;
            }
        }
        previousRange = entry.range;
    }
    return true;
}

static_assert(uploadsMatchLists());

} // namespace drawdata

} // namespace RE64

#pragma once

// The draw data's tables, read by the frame state and the render side alike: the 64 lists of
// DrawData by position, the 29 ranges of a workload (each names one list and counts it in the
// list's own unit: floats, bytes, 16-bit entries, words or records), the 33 buffer pairs of
// DrawBuffers with the uploads that fill 23 of them, and the seven output buffers. The ranges and
// uploads are derived from the positions and pairs, so each fact is written once.

#include "re64/hle/draw_data.hpp"

#include "rhi/render_types.hpp"

#include <array>
#include <cstddef>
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

// Who fills a list, a buffer pair or an output buffer.
enum class DrawDataWriter : uint8_t {
    RendererState,       // the graphics thread, while the display lists run and at the full sync
    WorkloadUpload,      // Workload::uploadDrawData, from the list of the pair's range
    TransformProcessor,  // frame interpolation's world transforms
    ProjectionProcessor, // the drawn projections
    TileProcessor,       // the drawn RDP tiles
    LookAtProcessor,     // the drawn look-ats
    FrameRendering,      // the GPU tiles and their upload
    RSPProcess,          // the RSP compute pass
    VertexProcessor,     // the world compute pass
    VertexTest,          // the vertex depth-test pass
    Nobody,              // a pair the render side neither writes nor reads
};

inline constexpr uint32_t DrawDataPositionCount = 64;
inline constexpr uint32_t DrawBufferCount = 33;
inline constexpr uint32_t DrawDataUploadCount = 23;
inline constexpr uint32_t DrawDataRetainedCount = 23;
inline constexpr uint32_t NoDrawDataRange = 0xFFFFFFFFu;
inline constexpr uint32_t NoDrawBufferPair = 0xFFFFFFFFu;
inline constexpr uint32_t NoDrawDataPosition = 0xFFFFFFFFu;

// One of the 64 lists of DrawData. `elementBytes` is the element size the tables promise (0 where
// the record belongs to the renderer state alone); `memberBytes` is the member's own element size,
// and the two must agree.
struct DrawDataPosition {
    const char* name = nullptr;
    uint32_t elementBytes = 0;
    uint32_t memberBytes = 0;
    DrawDataWriter writer = DrawDataWriter::RendererState;
    uint32_t range = NoDrawDataRange; // its drawDataRanges entry
    uint32_t pair = NoDrawBufferPair; // the DrawBuffers pair it feeds
    bool retained = false;            // a retained interpolation source copies it
    DrawDataListView (*view)(const DrawData&) = nullptr;
    void (*clear)(DrawData&) = nullptr;
    // Replaces the list with the source's, reusing the list's storage.
    void (*copy)(DrawData&, const DrawData&) = nullptr;
    void (*resize)(DrawData&, size_t) = nullptr;
    // The list object inside DrawData, which places the position in the record.
    const void* (*member)(const DrawData&) = nullptr;
};

struct DrawDataRangeList {
    const char* name = nullptr;
    uint32_t unitBytes = 0;
    DrawDataListView (*view)(const DrawData&) = nullptr;
};

// One pair of a workload's DrawBuffers: the name the passes read it by, its element size, the
// buffer flags of the upload that writes it and its formatted views, in view order. `position` is
// the list it is written from (by the workload's upload when `range` is set, else by `writer`).
struct DrawBufferPairEntry {
    const char* readAs = nullptr;
    uint32_t elementBytes = 0;
    rhi::RenderBufferFlags bufferFlags = rhi::RenderBufferFlag::NONE;
    std::array<rhi::RenderFormat, 2> formats{};
    uint32_t formatCount = 0;
    uint32_t position = NoDrawDataPosition;
    uint32_t range = NoDrawDataRange;
    DrawDataWriter writer = DrawDataWriter::Nobody;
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

// One of the seven output buffers: bytes per vertex (per drawn index for the last), the flags it is
// made with besides storage and unordered access, and its writer. The world positions also gain
// acceleration-structure input on a device with ray tracing.
struct OutputBufferEntry {
    const char* name = nullptr;
    uint32_t elementBytes = 0;
    rhi::RenderBufferFlags bufferFlags = rhi::RenderBufferFlag::NONE;
    DrawDataWriter writer = DrawDataWriter::Nobody;
};

namespace drawdata {

template <auto Member>
using ListElement = typename std::remove_cvref_t<decltype(std::declval<const DrawData&>().*Member)>::value_type;

template <auto Member>
DrawDataListView listView(const DrawData& drawData) {
    const auto& list = drawData.*Member;
    return {list.data(), list.size()};
}

template <auto Member>
void clearList(DrawData& drawData) {
    (drawData.*Member).clear();
}

template <auto Member>
void copyList(DrawData& target, const DrawData& source) {
    (target.*Member).assign((source.*Member).begin(), (source.*Member).end());
}

template <auto Member>
void resizeList(DrawData& drawData, size_t count) {
    (drawData.*Member).resize(count);
}

template <auto Member>
const void* listMember(const DrawData& drawData) {
    return &(drawData.*Member);
}

using W = DrawDataWriter;
inline constexpr bool Retained = true;
inline constexpr uint32_t None = 0xFFFFFFFFu;

template <auto Member>
constexpr DrawDataPosition position(const char* name, uint32_t elementBytes, DrawDataWriter writer,
                                    uint32_t range = None, uint32_t pair = None, bool retained = false) {
    return {name,  elementBytes, uint32_t(sizeof(ListElement<Member>)), writer, range, pair, retained,
            &listView<Member>, &clearList<Member>, &copyList<Member>, &resizeList<Member>, &listMember<Member>};
}

using namespace rhi::RenderBufferFlag;
using rhi::RenderFormat;
inline constexpr std::array<RenderFormat, 2> Float = {RenderFormat::R32_FLOAT};
inline constexpr std::array<RenderFormat, 2> Bytes = {RenderFormat::R8_UINT, RenderFormat::R8_SINT};
inline constexpr std::array<RenderFormat, 2> Byte = {RenderFormat::R8_UINT};
inline constexpr std::array<RenderFormat, 2> Half = {RenderFormat::R16_UINT};
inline constexpr std::array<RenderFormat, 2> Word = {RenderFormat::R32_UINT};
inline constexpr std::array<RenderFormat, 2> NoViews = {};

constexpr DrawBufferPairEntry pair(const char* readAs, uint32_t elementBytes, rhi::RenderBufferFlags flags,
                                   std::array<RenderFormat, 2> formats, uint32_t formatCount, uint32_t position,
                                   uint32_t range, DrawDataWriter writer) {
    return {readAs, elementBytes, flags, formats, formatCount, position, range, writer};
}

constexpr DrawBufferPairEntry uploaded(const char* readAs, uint32_t elementBytes, rhi::RenderBufferFlags flags,
                                       uint32_t position, uint32_t range, std::array<RenderFormat, 2> formats = NoViews,
                                       uint32_t formatCount = 0) {
    return pair(readAs, elementBytes, flags, formats, formatCount, position, range, W::WorkloadUpload);
}

constexpr DrawBufferPairEntry computed(const char* readAs, uint32_t position, DrawDataWriter writer) {
    return pair(readAs, 64, STORAGE, NoViews, 0, position, None, writer);
}

} // namespace drawdata

// The 64 lists, by position; the members of DrawData follow this order.
inline constexpr std::array<DrawDataPosition, DrawDataPositionCount> DrawDataPositions = [] {
    using namespace drawdata;
    using D = DrawData;
    return std::array<DrawDataPosition, DrawDataPositionCount>{
        position<&D::positions>("positions", 4, W::RendererState, 0, 0, Retained),
        position<&D::velocities>("velocities", 4, W::RendererState, 1, 1),
        position<&D::texcoords>("texcoords", 4, W::RendererState, 2, 2, Retained),
        position<&D::texcoordVelocities>("texcoordVelocities", 4, W::RendererState, 3, 3),
        position<&D::colors>("colors", 1, W::RendererState, 4, 4),
        position<&D::viewProjIndices>("viewProjIndices", 2, W::RendererState, 5, 5),
        position<&D::worldIndices>("worldIndices", 2, W::RendererState, 6, 6, Retained),
        position<&D::fogIndices>("fogIndices", 2, W::RendererState, 7, 7),
        position<&D::lightIndices>("lightIndices", 2, W::RendererState, 8, 8),
        position<&D::lightCounts>("lightCounts", 1, W::RendererState, 9, 9),
        position<&D::lookAtIndices>("lookAtIndices", 2, W::RendererState, 10, 10, Retained),
        position<&D::faceIndices>("faceIndices", 4, W::RendererState, 11, 11, Retained),
        position<&D::positionOverrides>("positionOverrides", 4, W::RendererState, 12, 12),
        position<&D::cameraAcquisitions>("cameraAcquisitions", 0, W::RendererState, None, None, Retained),
        position<&D::positionOverrideIndices>("positionOverrideIndices", 4, W::RendererState),
        position<&D::clipPositions>("clipPositions", 16, W::RendererState),
        position<&D::screenPositions>("screenPositions", 12, W::RendererState),
        position<&D::rdpParams>("rdpParams", 128, W::RendererState, 13, 13),
        position<&D::extraParams>("extraParams", 108, W::RendererState, 14),
        position<&D::renderParams>("renderParams", 24, W::RendererState, 15, 16),
        position<&D::viewTransforms>("viewTransforms", 64, W::RendererState, None, None, Retained),
        position<&D::projTransforms>("projTransforms", 64, W::RendererState, None, None, Retained),
        position<&D::viewProjTransforms>("viewProjTransforms", 64, W::RendererState, 16, None, Retained),
        position<&D::drawnViewTransforms>("drawnViewTransforms", 64, W::ProjectionProcessor),
        position<&D::drawnProjTransforms>("drawnProjTransforms", 64, W::ProjectionProcessor),
        position<&D::drawnViewProjTransforms>("drawnViewProjTransforms", 64, W::ProjectionProcessor, None, 24),
        position<&D::projectionScales>("projectionScales", 4, W::ProjectionProcessor),
        position<&D::prevDrawnViewTransforms>("prevDrawnViewTransforms", 64, W::ProjectionProcessor),
        position<&D::prevDrawnProjTransforms>("prevDrawnProjTransforms", 64, W::ProjectionProcessor),
        position<&D::prevDrawnViewProjTransforms>("prevDrawnViewProjTransforms", 64, W::ProjectionProcessor),
        position<&D::worldTransforms>("worldTransforms", 64, W::RendererState, 17, None, Retained),
        position<&D::transformCameraIndices>("transformCameraIndices", 4, W::RendererState, None, None, Retained),
        position<&D::billboardAnchors>("billboardAnchors", 16, W::RendererState, None, None, Retained),
        position<&D::tracerTransforms>("tracerTransforms", 0, W::RendererState, None, None, Retained),
        position<&D::modelTransforms>("modelTransforms", 64, W::RendererState, None, None, Retained),
        position<&D::modernWorldTransforms>("modernWorldTransforms", 64, W::TransformProcessor, None, None, Retained),
        position<&D::drawnModernWorldTransforms>("drawnModernWorldTransforms", 64, W::TransformProcessor, None, 27),
        position<&D::drawnModernPrevWorldTransforms>("drawnModernPrevWorldTransforms", 64, W::TransformProcessor, None, 28),
        position<&D::drawnModernInvTWorldTransforms>("drawnModernInvTWorldTransforms", 64, W::TransformProcessor, None, 29),
        position<&D::modelTransformFlags>("modelTransformFlags", 1, W::RendererState, None, None, Retained),
        position<&D::drawnPrevWorldTransforms>("drawnPrevWorldTransforms", 64, W::TransformProcessor, None, 25),
        position<&D::drawnInvTWorldTransforms>("drawnInvTWorldTransforms", 64, W::TransformProcessor, None, 26),
        position<&D::drawnWorldTransforms>("drawnWorldTransforms", 64, W::TransformProcessor, None, 23),
        position<&D::rdpTiles>("rdpTiles", 64, W::RendererState, 18, 17, Retained),
        position<&D::drawnRdpTiles>("drawnRdpTiles", 64, W::TileProcessor, None, 17),
        position<&D::gpuTiles>("gpuTiles", 56, W::FrameRendering, 19, 18),
        position<&D::callTiles>("callTiles", 72, W::RendererState, 20, None, Retained),
        position<&D::viewports>("viewports", 24, W::RendererState, 21, 19),
        position<&D::clipRatios>("clipRatios", 8, W::RendererState),
        position<&D::viewportOrigins>("viewportOrigins", 2, W::RendererState),
        position<&D::rspFogs>("rspFogs", 8, W::RendererState, 22, 20),
        position<&D::rspLights>("rspLights", 48, W::RendererState, 23, 21),
        position<&D::rspLookAts>("rspLookAts", 24, W::RendererState, 24, 22, Retained),
        position<&D::drawnRspLookAts>("drawnRspLookAts", 24, W::LookAtProcessor, None, 22),
        position<&D::loadOperations>("loadOperations", 0, W::RendererState, 25),
        position<&D::rdpPositions>("rdpPositions", 4, W::RendererState, 26, 30),
        position<&D::rdpTexcoords>("rdpTexcoords", 4, W::RendererState, 27, 31),
        position<&D::rdpColors>("rdpColors", 4, W::RendererState, 28, 32),
        position<&D::transformGroups>("transformGroups", 0, W::RendererState, None, None, Retained),
        position<&D::transformGroupIndices>("transformGroupIndices", 4, W::RendererState, None, None, Retained),
        position<&D::projectionGroupIndices>("projectionGroupIndices", 4, W::RendererState, None, None, Retained),
        position<&D::transformAddresses>("transformAddresses", 4, W::RendererState),
        position<&D::transformPhysicalAddresses>("transformPhysicalAddresses", 4, W::RendererState),
        position<&D::textureScrollTriangles>("textureScrollTriangles", 0, W::RendererState, None, None, Retained),
    };
}();

// The ranges, by index: the positions table's range column turned round.
inline constexpr std::array<DrawDataRangeList, DrawDataRangeCount> DrawDataRangeLists = [] {
    std::array<DrawDataRangeList, DrawDataRangeCount> lists{};
    for (const DrawDataPosition& p : DrawDataPositions) {
        if (p.range != NoDrawDataRange) {
            lists[p.range] = {p.name, p.memberBytes, p.view};
        }
    }
    return lists;
}();

// The pairs of DrawBuffers, by index. Pairs 17 and 22 are also overwritten by the tile and look-at
// processors from their drawn lists.
inline constexpr std::array<DrawBufferPairEntry, DrawBufferCount> DrawBufferPairs = [] {
    using namespace drawdata;
    const rhi::RenderBufferFlags formatted = FORMATTED | STORAGE;
    return std::array<DrawBufferPairEntry, DrawBufferCount>{
        uploaded("srcPos", 4, FORMATTED, 0, PositionsRange, Float, 1),
        uploaded("srcVel", 4, FORMATTED, 1, VelocitiesRange, Float, 1),
        uploaded("srcTc", 4, FORMATTED, 2, TexcoordsRange, Float, 1),
        uploaded("srcTcVel", 4, FORMATTED, 3, TexcoordVelocitiesRange, Float, 1),
        uploaded("srcCol", 1, formatted, 4, ColorsRange, Bytes, 2),
        uploaded("srcViewProjIndices", 2, formatted, 5, ViewProjIndicesRange, Half, 1),
        uploaded("srcWorldIndices", 2, formatted, 6, WorldIndicesRange, Half, 1),
        uploaded("srcFogIndices", 2, formatted, 7, FogIndicesRange, Half, 1),
        uploaded("srcLightIndices", 2, formatted, 8, LightIndicesRange, Half, 1),
        uploaded("srcLightCounts", 1, formatted, 9, LightCountsRange, Byte, 1),
        uploaded("srcLookAtIndices", 2, formatted, 10, LookAtIndicesRange, Half, 1),
        uploaded("srcFaceIndices", 4, INDEX | STORAGE, 11, FaceIndicesRange),
        uploaded("srcModifyPos", 4, FORMATTED, 12, PositionOverridesRange, Word, 1),
        uploaded("instanceRDPParams", 128, STORAGE, 17, RDPParamsRange),
        pair("", 0, NONE, NoViews, 0, None, None, W::Nobody),
        pair("", 0, NONE, NoViews, 0, None, None, W::Nobody),
        uploaded("DynamicRenderParams", 24, STORAGE, 19, RenderParamsRange),
        uploaded("RDPTiles", 64, STORAGE, 43, RDPTilesRange),
        pair("GPUTiles", 56, STORAGE, NoViews, 0, 45, None, W::FrameRendering),
        uploaded("rspViewportVector", 24, STORAGE, 47, ViewportsRange),
        uploaded("rspFogVector", 8, STORAGE, 50, RSPFogsRange),
        uploaded("rspLightVector", 48, STORAGE, 51, RSPLightsRange),
        uploaded("rspLookAtVector", 24, STORAGE, 52, RSPLookAtsRange),
        computed("worldTransforms", 42, W::TransformProcessor),
        computed("viewProjTransforms", 25, W::ProjectionProcessor),
        computed("prevWorldMats", 40, W::TransformProcessor),
        computed("invTWorldMats", 41, W::TransformProcessor),
        computed("modernWorldMats", 36, W::TransformProcessor),
        computed("modernPrevWorldMats", 37, W::TransformProcessor),
        computed("modernInvTWorldMats", 38, W::TransformProcessor),
        uploaded("rasterPositions", 4, VERTEX, 55, RDPPositionsRange),
        uploaded("rasterTexcoords", 4, VERTEX, 56, RDPTexcoordsRange),
        uploaded("rasterColors", 4, VERTEX, 57, RDPColorsRange),
    };
}();

// Pairs by role, for the passes that bind them. The two source pairs hold the view-projection and
// world transforms as the game drew them (the full sync uploads them); pairs 23 and 24 hold them as
// the transform and projection processors drew them, and only on frames those processors ran.
namespace DrawBufferPair {
inline constexpr uint32_t Positions = 0, Velocities = 1, Texcoords = 2, TexcoordVelocities = 3, Colors = 4,
                          ViewProjIndices = 5, WorldIndices = 6, FogIndices = 7, LightIndices = 8, LightCounts = 9,
                          LookAtIndices = 10, FaceIndices = 11, PositionOverrides = 12, RDPParams = 13,
                          ViewProjTransformsSource = 14, WorldTransformsSource = 15, RenderParams = 16, RDPTiles = 17, GPUTiles = 18, Viewports = 19, RSPFogs = 20,
                          RSPLights = 21, RSPLookAts = 22, WorldTransforms = 23, ViewProjTransforms = 24,
                          PrevWorldTransforms = 25, InvTWorldTransforms = 26, ModernWorldTransforms = 27,
                          ModernPrevWorldTransforms = 28, ModernInvTWorldTransforms = 29, RasterPositions = 30,
                          RasterTexcoords = 31, RasterColors = 32;
} // namespace DrawBufferPair

// The workload's own uploads, in list order, which is the order of one batch: every pair the
// workload writes, taken from the pairs table.
inline constexpr std::array<DrawDataUpload, DrawDataUploadCount> DrawDataUploads = [] {
    std::array<DrawDataUpload, DrawDataUploadCount> uploads{};
    uint32_t count = 0;
    for (uint32_t i = 0; i < DrawBufferCount; i++) {
        const DrawBufferPairEntry& p = DrawBufferPairs[i];
        if (p.writer == DrawDataWriter::WorkloadUpload && count < DrawDataUploadCount) {
            uploads[count++] = {p.range, i, p.elementBytes, p.bufferFlags, p.formats, p.formatCount};
        }
    }
    return uploads;
}();

inline constexpr std::array<OutputBufferEntry, 7> OutputBufferEntries = {{
    {"dstPos", 16, rhi::RenderBufferFlag::VERTEX, DrawDataWriter::RSPProcess},
    {"dstTc", 8, rhi::RenderBufferFlag::VERTEX, DrawDataWriter::RSPProcess},
    {"dstCol", 16, rhi::RenderBufferFlag::VERTEX, DrawDataWriter::RSPProcess},
    {"worldPositions", 16, rhi::RenderBufferFlag::NONE, DrawDataWriter::VertexProcessor},
    {"worldNormals", 16, rhi::RenderBufferFlag::NONE, DrawDataWriter::VertexProcessor},
    {"worldVelocities", 16, rhi::RenderBufferFlag::NONE, DrawDataWriter::VertexProcessor},
    {"testZIndices", 4, rhi::RenderBufferFlag::INDEX | rhi::RenderBufferFlag::STORAGE, DrawDataWriter::VertexTest},
}};

namespace drawdata {

constexpr uint32_t formatBytes(rhi::RenderFormat format) {
    switch (format) {
    case rhi::RenderFormat::R8_UINT:
    case rhi::RenderFormat::R8_SINT:
        return 1;
    case rhi::RenderFormat::R16_UINT:
        return 2;
    case rhi::RenderFormat::R32_FLOAT:
    case rhi::RenderFormat::R32_UINT:
        return 4;
    default:
        return 0;
    }
}

// Every promised element size is the member's; each range and each uploaded pair appears once; the
// retained lists are the 23 that frame matching and the processors read back.
constexpr bool positionsMatchMembers() {
    uint32_t retained = 0;
    std::array<uint32_t, DrawDataRangeCount> ranges{};
    for (const DrawDataPosition& p : DrawDataPositions) {
        if (p.elementBytes != 0 && p.elementBytes != p.memberBytes) {
            return false;
        }
        if (p.range != NoDrawDataRange) {
            if (p.range >= DrawDataRangeCount) {
                return false;
            }
            ranges[p.range]++;
        }
        if (p.pair != NoDrawBufferPair && p.pair >= DrawBufferCount) {
            return false;
        }
        retained += p.retained ? 1 : 0;
    }
    for (uint32_t count : ranges) {
        if (count != 1) {
            return false;
        }
    }
    return retained == DrawDataRetainedCount;
}

// Every pair's element size is its list's, each view's format has that size, an uploaded pair's
// range is its list's range and the list names the pair.
constexpr bool pairsMatchPositions() {
    uint32_t uploads = 0;
    for (uint32_t i = 0; i < DrawBufferCount; i++) {
        const DrawBufferPairEntry& p = DrawBufferPairs[i];
        if (p.position == NoDrawDataPosition) {
            if (p.writer != DrawDataWriter::Nobody) {
                return false;
            }
            continue;
        }
        const DrawDataPosition& list = DrawDataPositions[p.position];
        if (p.elementBytes != list.memberBytes || list.pair != i || p.formatCount > p.formats.size()) {
            return false;
        }
        for (uint32_t f = 0; f < p.formatCount; f++) {
            if (formatBytes(p.formats[f]) != p.elementBytes) {
                return false;
            }
        }
        if (p.writer == DrawDataWriter::WorkloadUpload) {
            uploads++;
            if (p.range != list.range) {
                return false;
            }
        } else if (p.range != NoDrawDataRange) {
            return false;
        }
    }
    return uploads == DrawDataUploadCount;
}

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

static_assert(positionsMatchMembers());
static_assert(pairsMatchPositions());
static_assert(uploadsMatchLists());

// The element types the passes rely on, beyond their sizes.
static_assert(std::is_same_v<ListElement<&DrawData::positions>, float>);
static_assert(std::is_same_v<ListElement<&DrawData::colors>, uint8_t>);
static_assert(std::is_same_v<ListElement<&DrawData::worldIndices>, uint16_t>);
static_assert(std::is_same_v<ListElement<&DrawData::lightCounts>, uint8_t>);
static_assert(std::is_same_v<ListElement<&DrawData::faceIndices>, uint32_t>);
static_assert(std::is_same_v<ListElement<&DrawData::positionOverrides>, uint32_t>);
static_assert(std::is_same_v<ListElement<&DrawData::worldTransforms>, interop::float4x4>);
static_assert(std::is_same_v<ListElement<&DrawData::modernWorldTransforms>, interop::float4x4>);
static_assert(std::is_same_v<ListElement<&DrawData::drawnRdpTiles>, interop::RDPTile>);
static_assert(std::is_same_v<ListElement<&DrawData::drawnRspLookAts>, interop::RSPLookAt>);
static_assert(std::is_same_v<ListElement<&DrawData::transformGroups>, TransformGroup>);
static_assert(std::is_same_v<ListElement<&DrawData::callTiles>, DrawCallTile>);
static_assert(sizeof(float4) == 16 && sizeof(float3) == 12);

} // namespace drawdata

} // namespace RE64

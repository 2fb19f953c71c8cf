// RSP triangles: the projection they are drawn under, the pending draw call's state, the three
// indices and the framebuffer pair's areas.

#include "re64/hle/rsp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/native_triangle_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace RE64 {

namespace {

constexpr uint32_t OtherModeDepthUpdate = 0x20;
constexpr uint32_t NoOverride = 0xFFFFFFFFu;
// Override kind 1: the display list set the vertex's screen x and y.
constexpr uint32_t OverrideScreenXY = 1;

bool qrnTable(const DisplayListSink& state) {
    const Interpreter* interpreter = state.interpreter();
    return interpreter != nullptr && interpreter->currentGBI != nullptr &&
           interpreter->currentGBI->family == uint32_t(GBIFamily::F3DQRN);
}

// Quarter pixels, halves away from zero, kept to 32 bits.
int32_t quarterPixels(float pixels) {
    const double q = std::round(double(pixels) * 4.0);
    if (!(q > double(std::numeric_limits<int32_t>::min()))) {
        return std::numeric_limits<int32_t>::min();
    }
    return q < double(std::numeric_limits<int32_t>::max()) ? int32_t(q) : std::numeric_limits<int32_t>::max();
}

// The viewport's extent between its clip ratios.
FixedRect viewportRect(const interop::RSPViewport& viewport, const std::array<int16_t, 4>& ratios) {
    const float sx = viewport.scale.x;
    const float sy = viewport.scale.y;
    const float tx = viewport.translate.x;
    const float ty = viewport.translate.y;
    const int32_t x0 = quarterPixels(tx - float(ratios[0]) * sx);
    const int32_t y0 = quarterPixels(ty - float(ratios[1]) * sy);
    const int32_t x1 = quarterPixels(tx - float(ratios[2]) * sx);
    const int32_t y1 = quarterPixels(ty - float(ratios[3]) * sy);
    return FixedRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

// Byte for byte, so that a float differing in any bit (a zero's sign, a NaN's payload) differs.
template <typename T> bool sameBytes(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
// Nothing but the values: no padding bytes to compare.
static_assert(sizeof(interop::RSPViewport) == 6 * sizeof(float));
static_assert(sizeof(FixedRect) == 4 * sizeof(int32_t));

} // namespace

// Small enough to inline into every triangle; the work is done apart.
inline FixedRect RSP::ViewportArea::of(const interop::RSPViewport& viewport, const std::array<int16_t, 4>& ratios,
                                       const FixedRect& scissor) {
    const bool same = valid && sameBytes(viewport, lastViewport) && sameBytes(ratios, lastRatios) &&
                      sameBytes(scissor, lastScissor);
    return same ? area : workedOut(viewport, ratios, scissor);
}

FixedRect RSP::ViewportArea::workedOut(const interop::RSPViewport& viewport, const std::array<int16_t, 4>& ratios,
                                       const FixedRect& scissor) {
    area = viewportRect(viewport, ratios).intersection(scissor);
    lastViewport = viewport;
    lastRatios = ratios;
    lastScissor = scissor;
    valid = true;
    return area;
}

// The triangle path's steps are inline: each runs once for every drawn triangle.
inline bool RSP::triangleTagged(const DrawData& data, const std::array<uint32_t, 3>& vertices) const {
    if (!qrnTable(*state)) {
        return false;
    }
    for (uint32_t v : vertices) {
        const uint32_t world = data.worldIndices[v];
        if (world >= data.transformGroupIndices.size()) {
            continue;
        }
        const uint32_t group = data.transformGroupIndices[world];
        if (group >= data.transformGroups.size()) {
            continue;
        }
        const uint32_t id = data.transformGroups[group].matrixId;
        if (id != TransformGroup::NoGroup && (id >> 28) != 0) {
            return true;
        }
    }
    return false;
}

inline FixedRect RSP::triangleBounds(const DrawData& data, const std::array<uint32_t, 3>& vertices) const {
    float4 clip[3];
    float2 screen[3];
    uint8_t overrideMask = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t v = vertices[k];
        clip[k] = data.clipPositions[v];
        const uint32_t record = v < data.positionOverrideIndices.size() ? data.positionOverrideIndices[v] : NoOverride;
        if (record != NoOverride && size_t(record) + 1 < data.positionOverrides.size() &&
            (data.positionOverrides[record + 1] & OverrideScreenXY) != 0) {
            screen[k] = float2(data.screenPositions[v].x, data.screenPositions[v].y);
            overrideMask |= uint8_t(1u << k);
        }
    }
    const bool cull = (geometryMode() & cullBothMask) != 0;
    return nativeTriangleBounds(clip, viewportStack[viewportStackSize - 1], state->rdp->scissor(), cull, screen,
                                overrideMask);
}

inline void RSP::addTriangleAreas(const FixedRect& bounds) {
    const FixedRect& scissor = state->rdp->scissor();
    if (scissor.isNull()) {
        return;
    }
    DisplayListSink::DrawnArea area;
    area.scissor = scissor;
    area.viewport = viewportArea.of(viewportStack[viewportStackSize - 1], clipRatios, scissor);
    area.drawn = bounds;
    area.depth = (otherMode().L & OtherModeDepthUpdate) != 0;
    state->mergeDrawnArea(area);
}

void RSP::drawIndexedTri(uint32_t a, uint32_t b, uint32_t c, bool raw) {
    if (state->rdp->drawSuppressed) {
        return;
    }
    const uint32_t geometry = geometryMode();
    // Masks of 0 mean no microcode set them yet: nothing is culled then.
    if (cullBothMask != 0 && (geometry & cullBothMask) == cullBothMask) {
        return;
    }
    // Slots may name vertices of an earlier workload, and raw numbers anything at all.
    std::array<uint32_t, 3> slots{a, b, c};
    std::array<uint32_t, 3> vertices{a, b, c};
    if (!raw) {
        for (uint32_t k = 0; k < 3; ++k) {
            if (slots[k] >= VertexSlots || vertexSlotWorkloads[slots[k]] != state->workloadCounter) {
                return;
            }
            vertices[k] = vertexIndices[slots[k]];
        }
    }
    // A list holding a vertex holds every lower one: the highest of the three answers for all.
    DrawData& loaded = state->drawData();
    if (!loaded.holdsVertex(std::max({vertices[0], vertices[1], vertices[2]}))) {
        return;
    }

    const bool frontCulled = cullFrontMask != 0 && (geometry & cullBothMask) == cullFrontMask;
    if (frontCulled) {
        std::swap(slots[0], slots[2]);
        std::swap(vertices[0], vertices[2]);
    }
    // First, as it may throw: a triangle it refuses leaves nothing behind.
    const FixedRect bounds = triangleBounds(loaded, vertices);

    RDP& rdp = *state->rdp;
    const bool newPair = rdp.colorImageChanged || rdp.depthImageChanged;
    rdp.checkFramebufferPair();
    using PairProjection = DisplayListSink::PairProjection;
    const ProjectionType type = getCurrentProjectionType();
    const PairProjection current = state->currentPairProjection(viewProjIndex, type);
    if (current == PairProjection::NoPair) {
        return; // no colour image was named yet: there is nothing to draw into
    }
    if (current == PairProjection::Other) {
        state->flush();
        addCurrentProjection(type);
    }

    // The call is closed before it takes the new texture settings, so that it keeps the ones its
    // triangles were drawn with.
    DrawCall& call = state->drawCall;
    const bool textureChanged =
        call.textureOn != texture.on || call.textureTile != texture.tile || call.textureLevels != texture.levels;
    if (textureChanged) {
        state->updateDrawStatusAttribute(DrawAttribute::Texture);
    }
    const bool changed = state->checkDrawState();
    if (textureChanged) {
        call.textureOn = texture.on;
        call.textureTile = texture.tile;
        call.textureLevels = texture.levels;
    }
    if (changed) {
        state->loadDrawState();
    }

    // Fetched again when anything ran since (a new pair, a new projection, a closed or reloaded
    // call), as that may have moved on to other lists.
    const bool sinkWorked = newPair || current == PairProjection::Other || changed;
    DrawData& data = sinkWorked ? state->drawData() : loaded;
    const bool tagged = triangleTagged(data, vertices);
    if (call.triangleCount != 0 && call.vertexFlag != uint8_t(tagged)) {
        state->flush();
    }
    if (call.triangleCount == 0) {
        call.vertexFlag = uint8_t(tagged);
        call.rspTriangles = 0;
        call.modernLightingEligible = 1;
    }

    if (!raw) {
        // In range: every slot was checked above.
        for (uint32_t slot : slots) {
            usedVertexSlots[slot] = true;
        }
    }

    for (uint32_t v : vertices) {
        // Only a call with tiles tracks the coordinates it samples.
        if (call.tileCount != 0) {
            state->rdp->updateCallTexcoords(data.texcoords[size_t(v) * 2], data.texcoords[size_t(v) * 2 + 1]);
        }
        data.faceIndices.push_back(v);
        const uint16_t world = data.worldIndices[v];
        call.minWorldIndex = std::min(call.minWorldIndex, world);
        call.maxWorldIndex = std::max(call.maxWorldIndex, world);
        call.rspTriangles = 1;
        const bool modelMatrix = world < data.modelTransformFlags.size() && data.modelTransformFlags[world] != 0;
        if (!modelMatrix || tagged) {
            call.modernLightingEligible = 0;
        }
    }
    addTriangleAreas(bounds);
    ++call.triangleCount;
}

} // namespace RE64

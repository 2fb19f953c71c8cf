// Triangles that reach the RDP already set up, the texture selection of RDP draws, and the
// texture-coordinate bounds of the pending call's tiles.

#include "rdp_draw_support.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/hle/rdp.hpp"

#include <algorithm>
#include <cmath>

namespace RE64 {

namespace {

constexpr uint32_t OtherModeDepthUpdate = 0x20;

template <typename T> void append(std::vector<T>& list, const T* values, size_t count) {
    list.insert(list.end(), values, values + count);
}

} // namespace

namespace RDPDraw {

int32_t truncToInt32(float value) {
    // Both limits are exact in float; NaN fails the comparison.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

bool enterPair(RDP& rdp, ProjectionType type, bool flushOnChange) {
    using PairProjection = DisplayListSink::PairProjection;
    const PairProjection current = rdp.state->currentPairProjection(0, type);
    if (current == PairProjection::NoPair) {
        return false;
    }
    if (current == PairProjection::Other) {
        if (flushOnChange) {
            rdp.state->flush();
        }
        rdp.state->changePairProjection(0, type);
    }
    return true;
}

void addDrawnArea(const RDP& rdp, const FixedRect& drawn) {
    const FixedRect& scissor = rdp.scissor();
    if (scissor.isNull()) {
        return;
    }
    DisplayListSink::DrawnArea area;
    area.scissor = scissor;
    area.drawn = scissor.intersection(drawn);
    area.depth = (rdp.otherMode.L & OtherModeDepthUpdate) != 0;
    rdp.state->mergeDrawnArea(area);
}

} // namespace RDPDraw

void RDP::selectTexture(uint8_t tile, uint8_t levels) {
    DrawCall& call = state->drawCall;
    if (call.textureOn == 0 || call.textureTile != tile || call.textureLevels != levels) {
        call.textureOn = 1;
        call.textureTile = tile;
        call.textureLevels = levels;
        mark(DrawAttribute::Texture);
    }
}

void RDP::drawTris(uint32_t count, const float* positions, const float* texcoords, const float* colors, uint8_t tile,
                   uint8_t levels) {
    if (drawSuppressed) {
        return;
    }
    selectTexture(tile, uint8_t(levels + 1));
    checkFramebufferPair();
    if (!RDPDraw::enterPair(*this, ProjectionType::Triangle, true)) {
        return;
    }
    DrawCall& call = state->drawCall;
    const bool changed = state->checkDrawState();
    call.minWorldIndex = 0;
    call.maxWorldIndex = 0;
    if (changed) {
        state->loadDrawState();
    }
    DrawData& data = state->drawData();
    const size_t vertices = size_t(count) * 3;
    append(data.rdpPositions, positions, vertices * 4);
    append(data.rdpTexcoords, texcoords, vertices * 2);
    append(data.rdpColors, colors, vertices * 4);
    call.triangleCount += count;

    if (scissor().isNull()) {
        return;
    }
    FixedRect bounds;
    for (size_t v = 0; v < vertices; ++v) {
        const float x = positions[v * 4];
        const float y = positions[v * 4 + 1];
        bounds.ulx = std::min(bounds.ulx, RDPDraw::truncToInt32(4.0f * x));
        bounds.uly = std::min(bounds.uly, RDPDraw::truncToInt32(4.0f * y));
        bounds.lrx = std::max(bounds.lrx, RDPDraw::truncToInt32(4.0f * std::ceil(x)));
        bounds.lry = std::max(bounds.lry, RDPDraw::truncToInt32(4.0f * std::ceil(y)));
    }
    RDPDraw::addDrawnArea(*this, bounds);
}

void RDP::updateCallTexcoords(float s, float t) {
    const DrawCall& call = state->drawCall;
    if (call.tileCount == 0) {
        return;
    }
    std::vector<DrawCallTile>& tiles_ = state->drawData().callTiles;
    const int32_t minS = RDPDraw::truncToInt32(s);
    const int32_t minT = RDPDraw::truncToInt32(t);
    const int32_t maxS = RDPDraw::truncToInt32(std::ceil(s));
    const int32_t maxT = RDPDraw::truncToInt32(std::ceil(t));
    const size_t end = std::min(tiles_.size(), size_t(call.tileIndex) + call.tileCount);
    for (size_t i = call.tileIndex; i < end; ++i) {
        DrawCallTile& tile = tiles_[i];
        tile.minTexcoord[0] = std::min(tile.minTexcoord[0], minS);
        tile.minTexcoord[1] = std::min(tile.minTexcoord[1], minT);
        tile.maxTexcoord[0] = std::max(tile.maxTexcoord[0], maxS);
        tile.maxTexcoord[1] = std::max(tile.maxTexcoord[1], maxT);
    }
}

} // namespace RE64

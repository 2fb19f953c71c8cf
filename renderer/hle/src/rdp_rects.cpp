// Fill and texture rectangles: placement by the alignment, the lower-right fix against the scissor,
// texture coordinates from the s10.5 origin and s5.10 steps, and the two ways a rectangle reaches
// the workload (a draw call of its own, or coloured triangles batched into the pending call).

#include "rdp_draw_support.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/hle/rdp.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace RE64 {

namespace {

constexpr uint32_t OtherModeCopyOrFill = 1u << 21;
constexpr uint32_t CycleTypeCopy = 2;
constexpr float TexelFraction = 1.0f / 32.0f;
constexpr uint32_t RectTraceLimit = 1024;

// Both cycles output the shade colour: batched rectangles carry their colour per vertex.
constexpr uint32_t BatchedCombineFirstWord = 0x00000000;
constexpr uint32_t BatchedCombineSecondWord = 0x00020904;

// The unit quad in clip space, upper-left, upper-right, lower-left, lower-right, upper-right,
// lower-left; the GPU passes place it by the call's rectangle.
constexpr float RectPositions[24] = {-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1};
constexpr float RectColors[24] = {};

int32_t saturate(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Texture coordinate `pixels` whole pixels from the rectangle's edge: the s10.5 origin plus
// pixels x the s5.10 step, in the console's 32-bit arithmetic.
float texcoordAt(int64_t pixels, int16_t step, int16_t origin) {
    const int32_t sum = int32_t(uint32_t(4 * pixels * step + int64_t(origin) * 128));
    return float(sum >> 7) * TexelFraction;
}

struct RectTexturing {
    int16_t uls;
    int16_t ult;
    int16_t dsdx;
    int16_t dtdy;
    bool flip;
    float tOffset;

    // The coordinates (s, t) at the pixel offset (dx, dy) into the rectangle; flipped, s runs down
    // and t across.
    float s(int64_t dx, int64_t dy) const { return texcoordAt(flip ? dy : dx, dsdx, uls); }
    float t(int64_t dx, int64_t dy) const { return texcoordAt(flip ? dx : dy, dtdy, ult) + tOffset; }
};

bool rectTraceOn() {
    static const bool on = std::getenv("DWG_HUD_RECT_TRACE") != nullptr;
    return on;
}

// Lines printed by this process; the graphics thread is the only writer.
uint32_t rectTraceLines = 0;

void traceRect(const RDP& rdp, const ExtendedAlignment& a, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
               const FixedRect& rect) {
    const FixedRect& scissor = rdp.scissor();
    if (!rectTraceOn() || rectTraceLines >= RectTraceLimit || y0 > 479 || y1 <= 0 || scissor.ulx <= 0) {
        return;
    }
    std::fprintf(stderr,
                 "DWG_HUD_RECT sample=%u raw=[%d,%d,%d,%d] draw=[%d,%d,%d,%d] scissor=[%d,%d,%d,%d] origin=[%u,%u] "
                 "offset=[%d,%d,%d,%d]\n",
                 rectTraceLines, saturate(x0 - a.leftOffset), saturate(y0 - a.topOffset), saturate(x1 - a.rightOffset),
                 saturate(y1 - a.bottomOffset), rect.ulx, rect.uly, rect.lrx, rect.lry, scissor.ulx, scissor.uly,
                 scissor.lrx, scissor.lry, unsigned(a.leftOrigin), unsigned(a.rightOrigin), a.leftOffset, a.topOffset,
                 a.rightOffset, a.bottomOffset);
    ++rectTraceLines;
}

// Batched: six coloured vertices in pixels, added to the pending call of triangles.
void drawBatchedRect(RDP& rdp, const FixedRect& rect) {
    DrawCall& call = rdp.state->drawCall;
    if (!RDPDraw::enterPair(rdp, ProjectionType::Triangle, true)) {
        return;
    }
    RDPDraw::addDrawnArea(rdp, rect);
    const bool changed = rdp.state->checkDrawState();
    call.minWorldIndex = 0;
    call.maxWorldIndex = 0;
    if (changed) {
        rdp.state->loadDrawState();
    }
    call.colorCombiner.H = BatchedCombineFirstWord;
    call.colorCombiner.L = BatchedCombineSecondWord;
    call.tileCount = 0;

    DrawData& data = rdp.state->drawData();
    const float X0 = float(rect.ulx) * 0.25f;
    const float Y0 = float(rect.uly) * 0.25f;
    const float X1 = float(rect.lrx) * 0.25f;
    const float Y1 = float(rect.lry) * 0.25f;
    const float positions[24] = {X0, Y0, 0, 1, X1, Y0, 0, 1, X0, Y1, 0, 1, X1, Y1, 0, 1, X1, Y0, 0, 1, X0, Y1, 0, 1};
    data.rdpPositions.insert(data.rdpPositions.end(), std::begin(positions), std::end(positions));
    data.rdpTexcoords.insert(data.rdpTexcoords.end(), 12, 0.0f);
    const float4& color = rdp.primColor();
    for (int v = 0; v < 6; ++v) {
        data.rdpColors.insert(data.rdpColors.end(), {color.x, color.y, color.z, color.w});
    }
    call.triangleCount += 2;
}

// A call of its own: the unit quad placed by the call's rectangle, with its texture coordinates.
void drawRectCall(RDP& rdp, const FixedRect& rect, const RectTexturing& tex, const ExtendedAlignment& a) {
    DrawCall& call = rdp.state->drawCall;
    rdp.state->flush();
    if (!RDPDraw::enterPair(rdp, ProjectionType::Rectangle, false)) {
        return;
    }
    RDPDraw::addDrawnArea(rdp, rect);
    const bool changed = rdp.state->checkDrawState();
    call.rectDsdx = tex.dsdx;
    call.rectDtdy = tex.dtdy;
    call.rectFlip = tex.flip;
    call.minWorldIndex = 0;
    call.maxWorldIndex = 0;
    call.rect = rect;
    call.rectOrigins = {a.leftOrigin, a.rightOrigin};
    // The call carries the aspect modes the GPU passes know, as the aspect setter hands them on.
    call.rectAspect = (rdp.rectAspect == 1 || rdp.rectAspect == 3) ? rdp.rectAspect : 0;
    if (changed) {
        rdp.state->loadDrawState();
    }
    DrawData& data = rdp.state->drawData();
    data.rdpPositions.insert(data.rdpPositions.end(), std::begin(RectPositions), std::end(RectPositions));
    data.rdpColors.insert(data.rdpColors.end(), std::begin(RectColors), std::end(RectColors));

    const int64_t w = rect.width(true, true);
    const int64_t h = rect.height(true, true);
    const float s0 = tex.s(0, 0);
    const float t0 = tex.t(0, 0);
    const float s1 = tex.s(w, h);
    const float t1 = tex.t(w, h);
    const float straight[12] = {s0, t0, s1, t0, s0, t1, s1, t1, s1, t0, s0, t1};
    const float flipped[12] = {s0, t0, s0, t1, s1, t0, s1, t1, s0, t1, s1, t0};
    const float* texcoords = tex.flip ? flipped : straight;
    data.rdpTexcoords.insert(data.rdpTexcoords.end(), texcoords, texcoords + 12);
    call.triangleCount += 2;

    // Bounds of what the scissor lets through: the corners of the visible part.
    const FixedRect& sc = rdp.scissor();
    if (sc.isNull() || sc.fullyInside(rect)) {
        rdp.updateCallTexcoords(s0, t0);
        rdp.updateCallTexcoords(s1, t1);
        return;
    }
    const FixedRect visible = sc.intersection(rect);
    if (visible.isNull()) {
        return;
    }
    const int64_t dl = int64_t(visible.left(true)) - rect.left(true);
    const int64_t dt = int64_t(visible.top(true)) - rect.top(true);
    const int64_t dr = int64_t(visible.right(true)) - rect.left(true);
    const int64_t db = int64_t(visible.bottom(true)) - rect.top(true);
    rdp.updateCallTexcoords(tex.s(dl, dt), tex.t(dl, dt));
    rdp.updateCallTexcoords(tex.s(dr, db), tex.t(dr, db));
}

} // namespace

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t uls, int16_t ult, int16_t dsdx,
                   int16_t dtdy, bool flip) {
    drawRect(ulx, uly, lrx, lry, uls, ult, dsdx, dtdy, flip, rectAlign);
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t uls, int16_t ult, int16_t dsdx,
                   int16_t dtdy, bool flip, const ExtendedAlignment& a) {
    if (drawSuppressed) {
        return;
    }
    if ((otherMode.H & OtherModeCopyOrFill) != 0) {
        ulx &= ~3;
        uly &= ~3;
    }
    const int32_t x0 = saturate(int64_t(ulx) + a.leftOffset);
    const int32_t y0 = saturate(int64_t(uly) + a.topOffset);
    int32_t x1 = saturate(int64_t(lrx) + a.rightOffset);
    int32_t y1 = saturate(int64_t(lry) + a.bottomOffset);

    // An edge that ends within a pixel of the scissor's is taken to mean the scissor's.
    const FixedRect& sc = scissor();
    const EnhancementConfiguration* enhancements = state->enhancementConfig();
    const bool fixRectLR = enhancements == nullptr || enhancements->fixRectLR;
    if (!sc.isNull() && fixRectLR) {
        if (uint32_t(int64_t(sc.lrx) - x1 + 4) <= 8 && sc.lrx > x0) {
            x1 = sc.lrx;
        }
        if (uint32_t(int64_t(sc.lry) - y1 + 4) <= 8 && sc.lry > y0) {
            y1 = sc.lry;
        }
    }
    const FixedRect rect(movedFromOrigin(x0, a.leftOrigin), y0, movedFromOrigin(x1, a.rightOrigin), y1);
    if (rect.isEmpty()) {
        return;
    }
    traceRect(*this, a, x0, y0, x1, y1, rect);

    checkFramebufferPair();
    if (rectBatch) {
        drawBatchedRect(*this, rect);
        return;
    }
    // A rectangle starting inside a pixel row starts its t half a step further on.
    const float tOffset = (y0 & 3) != 0 ? float(int32_t(dtdy) >> 5) * TexelFraction : 0.0f;
    drawRectCall(*this, rect, RectTexturing{uls, ult, dsdx, dtdy, flip, tOffset}, a);
}

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) { fillRect(ulx, uly, lrx, lry, rectAlign); }

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& alignment) {
    if (lrx < ulx || lry < uly) {
        return;
    }
    if ((otherMode.H & OtherModeCopyOrFill) != 0) {
        // Copy and fill cover the whole pixel of the lower-right corner.
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, alignment);
}

void RDP::drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t uls, int16_t ult,
                      int16_t dsdx, int16_t dtdy, bool flip) {
    drawTexRect(ulx, uly, lrx, lry, tile, uls, ult, dsdx, dtdy, flip, rectAlign);
}

void RDP::drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t uls, int16_t ult,
                      int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment& alignment) {
    selectTexture(tile, 1);
    if (((otherMode.H >> 20) & 3u) == CycleTypeCopy) {
        // Copy mode steps over four pixels at a time; per pixel that is a quarter of the step.
        lrx |= 3;
        lry |= 3;
        dsdx = int16_t(dsdx >> 2);
    }
    drawRect(ulx, uly, lrx, lry, uls, ult, dsdx, dtdy, flip, alignment);
}

} // namespace RE64

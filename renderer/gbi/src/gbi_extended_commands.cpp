// The extended commands: each decodes its records and hands the values to the RSP, the RDP or the
// frame state. A command of n records leaves the cursor on its last one.

#include "re64/gbi/gbi_extended.hpp"

#include "re64/hle/rdp.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/hle/display_list_sink.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

RSP& rspOf(DisplayListSink* sink) { return *sink->rsp; }
RDP& rdpOf(DisplayListSink* sink) { return *sink->rdp; }

int16_t high16(uint32_t word) { return static_cast<int16_t>(word >> 16); }
int16_t low16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }

// The records of a command of `count` records; the cursor moves to the last.
const DisplayList* take(DisplayList** dl, uint32_t count) {
    const DisplayList* records = *dl;
    *dl += count - 1;
    return records;
}

struct Corners {
    int32_t ulx, uly, lrx, lry;
};

Corners cornersOf(const DisplayList& r) { return {high16(r.w0), low16(r.w0), high16(r.w1), low16(r.w1)}; }

// Origins from two 12-bit fields of a word; everything else as a fresh alignment has it.
ExtendedAlignment originsAt(uint32_t word, uint8_t leftShift, uint8_t rightShift) {
    ExtendedAlignment alignment;
    alignment.leftOrigin = static_cast<uint16_t>((word >> leftShift) & 0xFFF);
    alignment.rightOrigin = static_cast<uint16_t>((word >> rightShift) & 0xFFF);
    return alignment;
}

void setOffsets(ExtendedAlignment& alignment, const DisplayList& r) {
    alignment.leftOffset = high16(r.w0);
    alignment.topOffset = low16(r.w0);
    alignment.rightOffset = high16(r.w1);
    alignment.bottomOffset = low16(r.w1);
}

bool bit0(const DisplayList& r) { return (r.w1 & 1) != 0; }

} // namespace

void GBI_EXTENDED::texrectV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 3);
    const uint32_t w1 = r[0].w1;
    const ExtendedAlignment alignment = originsAt(w1, 3, 15);
    // Bit 7 is also the left origin's bit 4: the wire format as lists carry it.
    const bool flip = ((w1 >> 7) & 1) != 0;
    const Corners c = cornersOf(r[1]);
    rdpOf(sink).drawTexRect(c.ulx, c.uly, c.lrx, c.lry, static_cast<uint8_t>(w1 & 7), high16(r[2].w0),
                             low16(r[2].w0), high16(r[2].w1), low16(r[2].w1), flip, alignment);
}

void GBI_EXTENDED::fillrectV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 2);
    const Corners c = cornersOf(r[1]);
    rdpOf(sink).fillRect(c.ulx, c.uly, c.lrx, c.lry, originsAt(r[0].w1, 0, 12));
}

void GBI_EXTENDED::setViewportV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 2);
    rspOf(sink).setViewport(r[1].w1, static_cast<uint16_t>(r[0].w1 & 0xFFF), 0, 0);
}

void GBI_EXTENDED::setScissorV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 2);
    const Corners c = cornersOf(r[1]);
    rdpOf(sink).setScissor(static_cast<uint8_t>(r[0].w1 & 3), c.ulx, c.uly, c.lrx, c.lry, originsAt(r[0].w1, 2, 14));
}

void GBI_EXTENDED::setRectAlignV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 2);
    ExtendedAlignment alignment = originsAt(r[0].w1, 0, 12);
    setOffsets(alignment, r[1]);
    rdpOf(sink).setRectAlign(alignment);
}

void GBI_EXTENDED::setViewportAlignV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 2);
    rspOf(sink).setViewportAlign(static_cast<uint16_t>(r[0].w1 & 0xFFF), high16(r[1].w0), low16(r[1].w0));
}

void GBI_EXTENDED::setScissorAlignV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 3);
    ExtendedAlignment alignment = originsAt(r[0].w1, 0, 12);
    setOffsets(alignment, r[1]);
    // Bounds are unsigned: 0xFFFF is 65535.
    alignment.leftBound = static_cast<int32_t>(r[2].w0 >> 16);
    alignment.topBound = static_cast<int32_t>(r[2].w0 & 0xFFFF);
    alignment.rightBound = static_cast<int32_t>(r[2].w1 >> 16);
    alignment.bottomBound = static_cast<int32_t>(r[2].w1 & 0xFFFF);
    rdpOf(sink).setScissorAlign(alignment);
}

void GBI_EXTENDED::setRefreshRateV1(DisplayListSink* sink, DisplayList** dl) {
    sink->setRefreshRate(static_cast<uint16_t>((*dl)->w1 & 0xFFFF));
}

void GBI_EXTENDED::vertexZTestV1(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).vertexTestZ((*dl)->w1 & 0xFF); }

void GBI_EXTENDED::endVertexZTestV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).endVertexTestZ(); }

void GBI_EXTENDED::matrixGroupCommand(DisplayListSink* sink, DisplayList** dl, bool edit, bool byAddress) {
    const DisplayList* r = take(dl, 2);
    const uint32_t s = r[1].w0;
    const auto two = [s](uint8_t shift) { return static_cast<uint8_t>((s >> shift) & 3); };
    const auto one = [s](uint8_t shift) { return static_cast<uint8_t>((s >> shift) & 1); };
    rspOf(sink).matrixId(r[0].w1, one(0) != 0, one(1) != 0, one(2), two(3), two(5), two(7), two(9), two(11), two(13),
                          two(22), two(15), two(24), two(17), two(20), one(19), edit, byAddress);
}

void GBI_EXTENDED::matrixGroupV1(DisplayListSink* sink, DisplayList** dl) { matrixGroupCommand(sink, dl, false, false); }

void GBI_EXTENDED::popMatrixGroupV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& r = **dl;
    // w0 bit 8 belongs to the sub-opcode: always 0 in a record that reaches this command.
    rspOf(sink).popMatrixId(r.w1 & 0xFF, ((r.w0 >> 8) & 1) != 0);
}

void GBI_EXTENDED::forceUpscale2DV1(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).forceUpscale2D(bit0(**dl)); }

void GBI_EXTENDED::forceTrueBilerpV1(DisplayListSink* sink, DisplayList** dl) {
    rdpOf(sink).forceTrueBilerp(static_cast<uint8_t>((*dl)->w1 & 3));
}

void GBI_EXTENDED::forceScaleLODV1(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).forceScaleLOD(bit0(**dl)); }

void GBI_EXTENDED::forceBranchV1(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).forceBranch(bit0(**dl)); }

void GBI_EXTENDED::setRenderToRAMV1(DisplayListSink* sink, DisplayList** dl) {
    sink->setRenderToRAM(static_cast<uint8_t>((*dl)->w1 & 1));
}

void GBI_EXTENDED::editGroupByAddressV1(DisplayListSink* sink, DisplayList** dl) { matrixGroupCommand(sink, dl, true, true); }

void GBI_EXTENDED::vertexV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 2);
    rspOf(sink).setVertexEXV1(r[1].w1, (r[0].w1 >> 8) & 0xFF, r[0].w1 & 0xFF);
}

void GBI_EXTENDED::pushViewportV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).pushViewport(); }
void GBI_EXTENDED::popViewportV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).popViewport(); }
void GBI_EXTENDED::pushScissorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).pushScissor(); }
void GBI_EXTENDED::popScissorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).popScissor(); }
void GBI_EXTENDED::pushOtherModeV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).pushOtherMode(); }
void GBI_EXTENDED::popOtherModeV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).popOtherMode(); }
void GBI_EXTENDED::pushCombineV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).pushCombine(); }
void GBI_EXTENDED::popCombineV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).popCombine(); }
void GBI_EXTENDED::pushProjectionMatrixV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).pushProjectionMatrix(); }
void GBI_EXTENDED::popProjectionMatrixV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).popProjectionMatrix(); }
void GBI_EXTENDED::pushEnvColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).pushEnvColor(); }
void GBI_EXTENDED::popEnvColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).popEnvColor(); }
void GBI_EXTENDED::pushBlendColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).pushBlendColor(); }
void GBI_EXTENDED::popBlendColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).popBlendColor(); }
void GBI_EXTENDED::pushFogColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).pushFogColor(); }
void GBI_EXTENDED::popFogColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).popFogColor(); }
void GBI_EXTENDED::pushFillColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).pushFillColor(); }
void GBI_EXTENDED::popFillColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).popFillColor(); }
void GBI_EXTENDED::pushPrimColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).pushPrimColor(); }
void GBI_EXTENDED::popPrimColorV1(DisplayListSink* sink, DisplayList**) { rdpOf(sink).popPrimColor(); }
void GBI_EXTENDED::pushGeometryModeV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).pushGeometryMode(); }
void GBI_EXTENDED::popGeometryModeV1(DisplayListSink* sink, DisplayList**) { rspOf(sink).popGeometryMode(); }

void GBI_EXTENDED::setDitherNoiseStrengthV1(DisplayListSink* sink, DisplayList** dl) {
    // 10 fractional bits: 1024 is full strength.
    sink->setDitherNoiseStrength(static_cast<float>((*dl)->w1 & 0xFFFF) / 1024.0f);
}

void GBI_EXTENDED::setRDRAMExtendedV1(DisplayListSink* sink, DisplayList** dl) { sink->setExtendedRDRAM(bit0(**dl)); }

void GBI_EXTENDED::setProjectionMatrixFloatV1(DisplayListSink* sink, DisplayList** dl) {
    rspOf(sink).setProjectionMatrixFloat((*dl)->w1);
}

void GBI_EXTENDED::setViewMatrixFloatV1(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).setViewMatrixFloat((*dl)->w1); }

void GBI_EXTENDED::setNearClippingV1(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).setNoN(!bit0(**dl)); }

void GBI_EXTENDED::matrixFloatV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 2);
    RSP& rsp = rspOf(sink);
    // The F3DEX2 sense of the push bit, whatever microcode is loaded.
    rsp.matrixFloat(r[1].w1, static_cast<uint8_t>((r[0].w1 ^ rsp.pushMask) & 0xFF));
}

void GBI_EXTENDED::setVertexSegmentV1(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList* r = take(dl, 2);
    rspOf(sink).setVertexSegmentV1(bit0(r[0]), (r[0].w1 >> 1) & 0xF, r[1].w0, r[1].w1);
}

void GBI_EXTENDED::setTexcoordWrapPointV1(DisplayListSink* sink, DisplayList** dl) {
    sink->setTexcoordWrapPoint(high16((*dl)->w1), low16((*dl)->w1));
}

void GBI_EXTENDED::setRectAspectV1(DisplayListSink* sink, DisplayList** dl) {
    // Rectangles already pending keep their aspect even when the mode does not change.
    sink->flush();
    rdpOf(sink).setRectAspect(static_cast<uint8_t>((*dl)->w1 & 3));
}

void GBI_EXTENDED::setRectBatchV1(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).setRectBatch(bit0(**dl)); }

void GBI_EXTENDED::setDrawScaleV1(DisplayListSink* sink, DisplayList** dl) {
    const uint32_t w1 = (*dl)->w1;
    rdpOf(sink).setDrawScale(static_cast<uint16_t>(w1 & 0x1FF), static_cast<uint16_t>((w1 >> 9) & 0xFFF),
                              static_cast<uint8_t>((w1 >> 21) & 3));
}

void GBI_EXTENDED::setDrawSuppressedV1(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).setDrawSuppressed(bit0(**dl)); }

void GBI_EXTENDED::setModernLightingSceneV1(DisplayListSink* sink, DisplayList** dl) {
    rdpOf(sink).setModernLightingScene(bit0(**dl));
}

void GBI_EXTENDED::uiAlphaScopeV1(DisplayListSink* sink, DisplayList** dl) {
    const uint32_t w1 = (*dl)->w1;
    if (w1 > 1) {
        throw std::runtime_error("Invalid UI replacement-alpha scope command");
    }
    rdpOf(sink).uiAlphaScope(w1 == 1);
}

} // namespace RE64

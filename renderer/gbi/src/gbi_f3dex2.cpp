#include "re64/gbi/gbi_f3dex2.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/gbi/gbi_extended.hpp"
#include "re64/gbi/gbi_f3d.hpp"
#include "re64/hle/interpreter.hpp"

namespace RE64 {

using f3d::rspOf;

namespace {

constexpr uint32_t VertexUnits = 2;

// F3DEX2's moveWord indices.
enum : uint32_t {
    MoveWordMatrix = 0,
    MoveWordNumLight = 2,
    MoveWordClip = 4,
    MoveWordSegment = 6,
    MoveWordFog = 8,
    MoveWordLightColor = 10,
    MoveWordForceMatrix = 12,
    MoveWordPerspNorm = 14,
};

// F3DEX2's moveMem indices, and the bytes of one look-at or light record in the light block.
constexpr uint32_t MoveMemViewport = 8;
constexpr uint32_t MoveMemLight = 10;
constexpr uint32_t MoveMemMatrix = 14;
constexpr uint32_t LightRecordBytes = 24;
// The two look-at records come first in the light block; light 0 starts at byte 48.
constexpr uint32_t LookAtBytes = 2 * LightRecordBytes;

// F3DEX2 states an other-mode field by its length - 1 and by 32 - shift - length; a sum past 32
// gives shift 0.
template <void (RSP::*Set)(uint32_t length, uint32_t shift, uint32_t data)>
void otherModeField(DisplayListSink* sink, const DisplayList& c) {
    const uint32_t length = c.p0(0, 8) + 1;
    const int64_t shift = 32 - int64_t(c.p0(8, 8)) - int64_t(length);
    (rspOf(sink).*Set)(length, shift < 0 ? 0 : uint32_t(shift), c.w1);
}

} // namespace

void GBI_F3DEX2::setup(GBI* gbi) {
    setF3DEX2Constants(*gbi);
    gbi->resetHook = &reset;
    gbi->loadHook = &reset;
    auto& m = gbi->map;
    m[0x01] = &vertex;
    m[0x02] = &GBI_F3DEX::modifyVertex;
    m[0x03] = &GBI_F3DEX::cullDl;
    m[0x04] = &GBI_F3DEX::branchZ;
    m[0x05] = &tri1;
    m[0x06] = &tri2;
    m[0x07] = &quad;
    m[0x08] = &line3D;
    m[0xD5] = &special1;
    m[0xD6] = &dmaIO;
    m[0xD7] = &texture;
    m[0xD8] = &popMatrix;
    m[0xD9] = &geometryMode;
    m[0xDA] = &matrix;
    m[0xDB] = &moveWord;
    m[0xDC] = &moveMem;
    m[0xDD] = &GBI_F3DEX::loadUCode;
    m[0xDE] = &GBI_F3D::runDl;
    m[0xDF] = &GBI_F3D::endDl;
    m[0xE0] = &GBI_EXTENDED::noOpHook;
    m[0xE1] = &GBI_F3D::rdpHalf1;
    m[0xE2] = &setOtherModeL;
    m[0xE3] = &setOtherModeH;
    m[0xEF] = &setOtherMode;
    m[0xF1] = &GBI_F3D::rdpHalf2;
    m[0xFD] = &GBI_F3D::setTextureImage;
    m[0xFE] = &GBI_F3D::setDepthImage;
    m[0xFF] = &GBI_F3D::setColorImage;
}

void GBI_F3DEX2::reset(DisplayListSink* sink) { rspOf(sink).setClipRatioAll(2); }

void GBI_F3DEX2::vertex(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    // The command names the slot behind the last vertex; a count past it gives a first slot far
    // outside the buffer, which the load ignores.
    const uint32_t count = c.p0(12, 8);
    rspOf(sink).setVertex(c.w1, count, c.p0(1, 7) - count);
}

void GBI_F3DEX2::tri1(DisplayListSink* sink, DisplayList** dl) { f3d::triangleOf(sink, (*dl)->w0, VertexUnits); }

void GBI_F3DEX2::tri2(DisplayListSink* sink, DisplayList** dl) {
    f3d::triangleOf(sink, (*dl)->w0, VertexUnits);
    f3d::triangleOf(sink, (*dl)->w1, VertexUnits);
}

// F3DEX2 sends a quad as its two triangles.
void GBI_F3DEX2::quad(DisplayListSink* sink, DisplayList** dl) { tri2(sink, dl); }

void GBI_F3DEX2::line3D(DisplayListSink*, DisplayList**) {}

void GBI_F3DEX2::special1(DisplayListSink* sink, DisplayList** dl) {
    const Interpreter* interpreter = sink->interpreter();
    const bool hVariant = interpreter != nullptr && interpreter->currentGBI != nullptr &&
                          interpreter->currentGBI->hVariant != 0;
    if (hVariant && (*dl)->p0(0, 8) == 1) {
        rspOf(sink).specialComputeModelViewProj();
    }
}

void GBI_F3DEX2::dmaIO(DisplayListSink*, DisplayList**) {}

void GBI_F3DEX2::texture(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setTexture(uint8_t(c.p0(8, 3)), uint8_t(c.p0(11, 3)), uint8_t(c.p0(1, 7)), uint16_t(c.p1(16, 16)),
                            uint16_t(c.p1(0, 16)));
}

void GBI_F3DEX2::popMatrix(DisplayListSink* sink, DisplayList** dl) {
    // The word counts bytes of 64-byte matrices.
    rspOf(sink).popMatrix((*dl)->w1 >> 6);
}

void GBI_F3DEX2::geometryMode(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).modifyGeometryMode(c.p0(0, 24), c.w1);
}

void GBI_F3DEX2::matrix(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    // The list stores the push bit inverted.
    RSP& rsp = rspOf(sink);
    rsp.matrix(c.w1, uint8_t(c.p0(0, 8) ^ rsp.pushMask));
}

void GBI_F3DEX2::moveWord(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    const uint32_t offset = c.p0(0, 16);
    RSP& rsp = rspOf(sink);
    switch (c.p0(16, 8)) {
    case MoveWordMatrix:
        rsp.insertMatrix(uint16_t(offset), c.w1);
        break;
    case MoveWordNumLight:
        rsp.setLightCount(c.w1 / LightRecordBytes);
        break;
    case MoveWordClip:
        rsp.setClipRatioEdge((offset - 4) >> 3, int16_t(c.p1(0, 16)));
        break;
    case MoveWordSegment:
        rsp.setSegment(c.p0(2, 4), c.w1);
        break;
    case MoveWordFog:
        rsp.setFog(int16_t(c.p1(16, 16)), int16_t(c.p1(0, 16)));
        break;
    case MoveWordLightColor:
        rsp.setLightColor(offset / LightRecordBytes, c.w1);
        break;
    case MoveWordForceMatrix:
        rsp.setModelViewProjChanged(c.w1 == 0);
        break;
    case MoveWordPerspNorm:
        rsp.setPerspNorm(c.w1);
        break;
    default:
        break;
    }
}

void GBI_F3DEX2::moveMem(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    RSP& rsp = rspOf(sink);
    switch (c.p0(0, 8)) {
    case MoveMemLight: {
        // The offset is stated in 8-byte units and wraps at a byte.
        const uint32_t offset = (c.p0(8, 8) * 8) & 0xFFu;
        if (offset < LookAtBytes) {
            rsp.setLookAt(offset / LightRecordBytes, c.w1);
        } else {
            rsp.setLight(offset / LightRecordBytes - 2, c.w1);
        }
        break;
    }
    case MoveMemMatrix:
        rsp.forceMatrix(c.w1);
        break;
    case MoveMemViewport:
        rsp.setViewport(c.w1);
        break;
    default:
        break;
    }
}

void GBI_F3DEX2::setOtherModeL(DisplayListSink* sink, DisplayList** dl) { otherModeField<&RSP::setOtherModeL>(sink, **dl); }

void GBI_F3DEX2::setOtherModeH(DisplayListSink* sink, DisplayList** dl) { otherModeField<&RSP::setOtherModeH>(sink, **dl); }

void GBI_F3DEX2::setOtherMode(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setOtherMode(c.p0(0, 24), c.w1);
}

void GBI_F3DZEX2::setup(GBI* gbi) {
    GBI_F3DEX2::setup(gbi);
    gbi->map[0x04] = &branchW;
}

void GBI_F3DZEX2::branchW(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).branchW(sink->rdpHalf1, c.p0(1, 7), c.w1, dl);
}

void GBI_L3DEX2::setup(GBI* gbi) {
    GBI_F3DEX2::setup(gbi);
    gbi->map[0x08] = &line3D;
}

void GBI_L3DEX2::line3D(DisplayListSink*, DisplayList**) {}

} // namespace RE64

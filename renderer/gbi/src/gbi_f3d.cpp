#include "re64/gbi/gbi_f3d.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/gbi/gbi_extended.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/hle/interpreter.hpp"

#include <stdexcept>

namespace RE64 {

namespace f3d {

Interpreter& interpreterOf(DisplayListSink* sink) {
    if (sink->interpreter() == nullptr) {
        throw std::runtime_error("Display-list command needs the interpreter, which the frame state lacks");
    }
    return *sink->interpreter();
}

} // namespace f3d

using f3d::rspOf;

namespace {

// F3D's moveMem indices.
constexpr uint32_t MoveMemViewport = 0x80;
constexpr uint32_t MoveMemLookAtY = 0x82;
constexpr uint32_t MoveMemLookAtX = 0x84;
constexpr uint32_t MoveMemLight0 = 0x86;
constexpr uint32_t MoveMemLight7 = 0x94;

// F3D's moveWord indices.
enum : uint32_t {
    MoveWordNumLight = 2,
    MoveWordClip = 4,
    MoveWordSegment = 6,
    MoveWordFog = 8,
    MoveWordLightColor = 10,
    MoveWordPoints = 12,
};

// Bytes per vertex in F3D's vertex buffer, and per vertex record of a modifyVertex offset.
constexpr uint32_t VertexBytes = 10;
constexpr uint32_t VertexRecordBytes = 40;

} // namespace

void GBI_F3D::setup(GBI* gbi) {
    setF3DConstants(*gbi);
    gbi->resetHook = &reset;
    gbi->loadHook = nullptr;
    auto& m = gbi->map;
    m[0x00] = &GBI_EXTENDED::noOpHook;
    m[0x01] = &matrix;
    m[0x03] = &moveMem;
    m[0x04] = &vertex;
    m[0x06] = &runDl;
    m[0x09] = &sprite2DBase;
    m[0xB3] = &rdpHalf2;
    m[0xB4] = &rdpHalf1;
    m[0xB5] = &quad;
    m[0xB6] = &clearGeometryMode;
    m[0xB7] = &setGeometryMode;
    m[0xB8] = &endDl;
    m[0xB9] = &setOtherModeL;
    m[0xBA] = &setOtherModeH;
    m[0xBB] = &texture;
    m[0xBC] = &moveWord;
    m[0xBD] = &popMatrix;
    m[0xBE] = &cullDl;
    m[0xBF] = &tri1;
    m[0xC0] = &GBI_RDP::noOp;
    m[0xFD] = &setTextureImage;
    m[0xFE] = &setDepthImage;
    m[0xFF] = &setColorImage;
}

void GBI_F3D::reset(DisplayListSink* sink) {
    rspOf(sink).setLookAtVectors({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    rspOf(sink).setFog(256, 0);
}

void GBI_F3D::matrix(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).matrix(c.w1, uint8_t(c.p0(16, 8)));
}

void GBI_F3D::moveMem(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    const uint32_t index = c.p0(16, 8);
    RSP& rsp = rspOf(sink);
    if (index == MoveMemViewport) {
        rsp.setViewport(c.w1);
    } else if (index == MoveMemLookAtY) {
        rsp.setLookAt(1, c.w1);
    } else if (index == MoveMemLookAtX) {
        rsp.setLookAt(0, c.w1);
    } else if (index >= MoveMemLight0 && index <= MoveMemLight7 && (index - MoveMemLight0) % 2 == 0) {
        rsp.setLight((index - MoveMemLight0) / 2, c.w1);
    } else if (index == ForceMatrixIndex) {
        rsp.forceMatrix(c.w1);
        // The other three records of the command carry the rest of the matrix, read above.
        *dl += ForceMatrixRecords - 1;
    }
}

void GBI_F3D::vertex(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setVertex(c.w1, c.p0(20, 4) + 1, c.p0(16, 4));
}

void GBI_F3D::runDl(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    // Resolved before anything is pushed, so a target outside RDRAM leaves the stack as it was.
    DisplayList* target = reinterpret_cast<DisplayList*>(sink->fromRDRAM(rspOf(sink).fromSegmentedMasked(c.w1)));
    if (c.p0(16, 1) == 0) {
        sink->pushReturnAddress(*dl);
    }
    // The walk steps one record after the command, onto the target.
    *dl = target - 1;
}

void GBI_F3D::sprite2DBase(DisplayListSink*, DisplayList**) {}

void GBI_F3D::rdpHalf1(DisplayListSink* sink, DisplayList** dl) { sink->rdpHalf1 = (*dl)->w1; }

void GBI_F3D::rdpHalf2(DisplayListSink* sink, DisplayList** dl) { sink->rdpHalf2 = (*dl)->w1; }

void GBI_F3D::quad(DisplayListSink* sink, DisplayList** dl) { f3d::quadOf(sink, (*dl)->w1, VertexBytes); }

void GBI_F3D::clearGeometryMode(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).clearGeometryMode((*dl)->w1); }

void GBI_F3D::setGeometryMode(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).setGeometryMode((*dl)->w1); }

void GBI_F3D::endDl(DisplayListSink* sink, DisplayList** dl) { *dl = sink->popReturnAddress(); }

void GBI_F3D::setOtherModeL(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setOtherModeL(c.p0(0, 8), c.p0(8, 8), c.w1);
}

void GBI_F3D::setOtherModeH(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setOtherModeH(c.p0(0, 8), c.p0(8, 8), c.w1);
}

void GBI_F3D::texture(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setTexture(uint8_t(c.p0(8, 3)), uint8_t(c.p0(11, 3)), uint8_t(c.p0(0, 8)), uint16_t(c.p1(16, 16)),
                            uint16_t(c.p1(0, 16)));
}

void GBI_F3D::moveWord(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    const uint32_t offset = c.p0(8, 16);
    RSP& rsp = rspOf(sink);
    switch (c.p0(0, 8)) {
    case MoveWordNumLight:
        // The word counts the light records' bytes (32 each) past a base of 0x80000000, the
        // ambient light included.
        rsp.setLightCount(uint8_t(((c.w1 - 0x80000000u) >> 5) - 1));
        break;
    case MoveWordClip:
        rsp.setClipRatioEdge(uint8_t((offset - 4) >> 3), int16_t(c.p1(0, 16)));
        break;
    case MoveWordSegment:
        rsp.setSegment(c.p0(10, 4), c.w1);
        break;
    case MoveWordFog:
        rsp.setFog(int16_t(c.p1(16, 16)), int16_t(c.p1(0, 16)));
        break;
    case MoveWordLightColor:
        rsp.setLightColor(uint8_t(offset >> 5), c.w1);
        break;
    case MoveWordPoints:
        rsp.modifyVertex(uint16_t(offset / VertexRecordBytes), uint16_t(offset % VertexRecordBytes), c.w1);
        break;
    default:
        break;
    }
}

void GBI_F3D::popMatrix(DisplayListSink* sink, DisplayList** dl) {
    // w1 names the stack: only the modelview's pops; a projection pop is ignored.
    if ((*dl)->w1 == 0) {
        rspOf(sink).popMatrix(1);
    }
}

void GBI_F3D::cullDl(DisplayListSink*, DisplayList**) {}

void GBI_F3D::tri1(DisplayListSink* sink, DisplayList** dl) { f3d::triangleOf(sink, (*dl)->w1, VertexBytes); }

void GBI_F3D::setTextureImage(DisplayListSink* sink, DisplayList** dl) {
    const f3d::ImageCommand i = f3d::imageCommand(**dl);
    rspOf(sink).setTextureImage(i.fmt, i.siz, i.width, i.address);
}

void GBI_F3D::setDepthImage(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).setDepthImage((*dl)->w1); }

void GBI_F3D::setColorImage(DisplayListSink* sink, DisplayList** dl) {
    const f3d::ImageCommand i = f3d::imageCommand(**dl);
    rspOf(sink).setColorImage(i.fmt, i.siz, i.width, i.address);
}

} // namespace RE64

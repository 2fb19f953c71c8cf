#include "re64/gbi/gbi_f3d.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/hle/interpreter.hpp"

namespace RE64 {

using f3d::rspOf;

namespace {

// F3DEX names a vertex by twice its index.
constexpr uint32_t VertexUnits = 2;

} // namespace

void GBI_F3DEX::setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    gbi->loadHook = &GBI_F3D::reset;
    auto& m = gbi->map;
    m[0x04] = &vertex;
    m[0xAF] = &loadUCode;
    m[0xB0] = &branchZ;
    m[0xB1] = &tri2;
    m[0xB2] = &modifyVertex;
    m[0xB5] = &quad;
    m[0xBE] = &cullDl;
    m[0xBF] = &tri1;
}

void GBI_F3DEX::vertex(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setVertex(c.w1, c.p0(10, 6), c.p0(17, 7));
}

void GBI_F3DEX::modifyVertex(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).modifyVertex(uint16_t(c.p0(1, 15)), uint16_t(c.p0(16, 8)), c.w1);
}

void GBI_F3DEX::tri1(DisplayListSink* sink, DisplayList** dl) { f3d::triangleOf(sink, (*dl)->w1, VertexUnits); }

void GBI_F3DEX::tri2(DisplayListSink* sink, DisplayList** dl) {
    f3d::triangleOf(sink, (*dl)->w0, VertexUnits);
    f3d::triangleOf(sink, (*dl)->w1, VertexUnits);
}

void GBI_F3DEX::quad(DisplayListSink* sink, DisplayList** dl) { f3d::quadOf(sink, (*dl)->w1, VertexUnits); }

void GBI_F3DEX::branchZ(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).branchZ(sink->rdpHalf1, c.p0(1, 11), c.w1, dl);
}

void GBI_F3DEX::loadUCode(DisplayListSink* sink, DisplayList** dl) {
    f3d::interpreterOf(sink).loadUCodeGBI((*dl)->w1, sink->rdpHalf1, false);
}

void GBI_F3DEX::cullDl(DisplayListSink*, DisplayList**) {}

} // namespace RE64

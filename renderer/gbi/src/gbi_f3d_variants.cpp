#include "re64/gbi/gbi_f3d_variants.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/gbi/gbi_f3d.hpp"

namespace RE64 {

using f3d::rspOf;

namespace {

// F3DWAVE's vertex buffer holds five bytes per vertex number.
constexpr uint32_t WaveVertexBytes = 5;

} // namespace

void GBI_F3DVOTMIR::setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    gbi->map[0xB1] = &triX;
    gbi->map[0xBD] = &GBI_F3D::moveWord;
}

void GBI_F3DVOTMIR::triX(DisplayListSink* sink, DisplayList** dl) {
    // Each byte of w1 holds two vertices of a triangle, each nibble of w0 its third; a zero byte
    // ends the run.
    uint32_t pairs = (*dl)->w1;
    uint32_t thirds = (*dl)->w0;
    while (pairs != 0) {
        rspOf(sink).drawIndexedTri(pairs & 0xFu, (pairs >> 4) & 0xFu, thirds & 0xFu);
        pairs >>= 8;
        thirds >>= 4;
    }
}

void GBI_F3DQZ::setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    gbi->map[0x04] = &vertex;
    gbi->map[0x07] = &vertexColor;
    gbi->map[0xB1] = &GBI_F3DVOTMIR::triX;
}

void GBI_F3DQZ::vertex(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setVertexQZ(c.w1, c.p0(20, 4) + 1, c.p0(16, 4));
}

void GBI_F3DQZ::vertexColor(DisplayListSink* sink, DisplayList** dl) { rspOf(sink).setVertexColorQZ((*dl)->w1); }

void GBI_F3DWAVE::setup(GBI* gbi) {
    GBI_F3D::setup(gbi);
    auto& m = gbi->map;
    m[0x04] = &vertex;
    m[0xB1] = &tri2;
    m[0xB2] = &GBI_F3D::rdpHalf2;
    m[0xB3] = &GBI_F3D::rdpHalf1;
    m[0xB4] = nullptr;
    m[0xB5] = &quad;
    m[0xBF] = &tri1;
}

void GBI_F3DWAVE::vertex(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(sink).setVertex(c.w1, c.p0(9, 7), c.p0(16, 8) / WaveVertexBytes);
}

void GBI_F3DWAVE::tri1(DisplayListSink* sink, DisplayList** dl) { f3d::triangleOf(sink, (*dl)->w1, WaveVertexBytes); }

void GBI_F3DWAVE::tri2(DisplayListSink* sink, DisplayList** dl) {
    f3d::triangleOf(sink, (*dl)->w0, WaveVertexBytes);
    f3d::triangleOf(sink, (*dl)->w1, WaveVertexBytes);
}

void GBI_F3DWAVE::quad(DisplayListSink* sink, DisplayList** dl) { f3d::quadOf(sink, (*dl)->w1, WaveVertexBytes); }

} // namespace RE64

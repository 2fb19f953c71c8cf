#include "re64/gbi_f3d.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/interpreter.hpp"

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

void GBI_F3DEX::vertex(State* state, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(state).setVertex(c.w1, c.p0(10, 6), c.p0(17, 7));
}

void GBI_F3DEX::modifyVertex(State* state, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(state).modifyVertex(uint16_t(c.p0(1, 15)), uint16_t(c.p0(16, 8)), c.w1);
}

void GBI_F3DEX::tri1(State* state, DisplayList** dl) { f3d::triangleOf(state, (*dl)->w1, VertexUnits); }

void GBI_F3DEX::tri2(State* state, DisplayList** dl) {
    f3d::triangleOf(state, (*dl)->w0, VertexUnits);
    f3d::triangleOf(state, (*dl)->w1, VertexUnits);
}

void GBI_F3DEX::quad(State* state, DisplayList** dl) { f3d::quadOf(state, (*dl)->w1, VertexUnits); }

void GBI_F3DEX::branchZ(State* state, DisplayList** dl) {
    const DisplayList& c = **dl;
    rspOf(state).branchZ(state->rdpHalf1, c.p0(1, 11), c.w1, dl);
}

void GBI_F3DEX::loadUCode(State* state, DisplayList** dl) {
    f3d::interpreterOf(state).loadUCodeGBI((*dl)->w1, state->rdpHalf1, false);
}

void GBI_F3DEX::cullDl(State*, DisplayList**) {}

} // namespace RE64

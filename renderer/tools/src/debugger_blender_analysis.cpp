// How the blender of a render mode will be emulated, as the render debugger reports it: which
// cycles are computed, which of them only pass the combiner's colour through, and whether the
// framebuffer colour they read can be had without programmable blending.
#include "re64/tools/debugger_call_details.hpp"

namespace RE64 {

namespace {

uint32_t blenderBits(uint32_t word, uint32_t shift) { return (word >> shift) & 3u; }

} // namespace

BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH) {
    BlenderAnalysis a;
    const bool enabled = (otherModeL >> 14) & 1u;
    switch (blenderBits(otherModeH, 20)) {
    case 0:
        a.cyclesUsed = 1;
        a.cyclesComputed = enabled ? 1 : 0;
        break;
    case 1:
        a.cyclesUsed = 2;
        a.cyclesComputed = enabled ? 2 : 1;
        break;
    default: // COPY and FILL bypass the blender
        break;
    }
    for (int c = 0; c < 2; ++c) {
        BlenderAnalysis::Cycle& cycle = a.cycles[c];
        const uint32_t shift = c == 0 ? 2u : 0u;
        cycle.P = blenderBits(otherModeL, 28 + shift);
        cycle.A = blenderBits(otherModeL, 24 + shift);
        cycle.M = blenderBits(otherModeL, 20 + shift);
        cycle.B = blenderBits(otherModeL, 16 + shift);
        if (c < a.cyclesComputed) {
            cycle.passthrough = cycle.A == 3 || cycle.B == 3 || (cycle.B == 0 && cycle.P == cycle.M);
            cycle.numeratorCanOverflow = !cycle.passthrough && cycle.B != 0;
            cycle.usesFramebufferColor = cycle.P == 1 || cycle.M == 1;
        }
    }
    const BlenderAnalysis::Cycle& c0 = a.cycles[0];
    const BlenderAnalysis::Cycle& c1 = a.cycles[1];
    if (a.cyclesComputed == 1) {
        a.simpleEmulation = !(c0.numeratorCanOverflow && c0.usesFramebufferColor);
    } else if (a.cyclesComputed == 2) {
        a.simpleEmulation = !((c0.usesFramebufferColor && !c0.passthrough) ||
                              (c1.numeratorCanOverflow && c1.usesFramebufferColor));
        if (!a.simpleEmulation) {
            if (c0.P == 0 && c0.M == 1 && c0.A == 0 && c0.B == 0 && c1.P == 0 && c1.M == 1 && c1.A == 0 &&
                c1.B == 0) {
                a.approximation = 1;
            } else if (c0.M == 1 && c0.P != 1 && c1.P == 0 && c0.B == 0 && c1.B == 0 && c1.M == 1) {
                a.approximation = 2;
            }
        }
    }
    return a;
}

} // namespace RE64

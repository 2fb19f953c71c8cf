#pragma once

// The RDP's colour combiner as the set-combine command carries it, and the formulas of its two
// cycles as the render debugger shows them: each operand by its input name followed by the raw
// field value, "(A - B) * C + D". Decoded as the raster shaders decode it.

#include "re64/hle/draw_call.hpp"

#include <cstdint>
#include <string>

namespace RE64::interop {

struct ColorCombiner {
    // The command's first word (the opcode byte on top is not read) and its second word. The frame
    // state's DrawCall::Combine keeps the first word in its H and the second in its L.
    uint32_t L = 0;
    uint32_t H = 0;

    // The words of a draw call's combine, which holds them the other way round.
    static ColorCombiner fromDrawCall(const DrawCall::Combine& combine) { return {combine.H, combine.L}; }

    enum class ColorInput : uint32_t {
        Combined = 0,
        Texel0,
        Texel1,
        Primitive,
        Shade,
        Environment,
        KeyCenter,
        KeyScale,
        CombinedAlpha,
        Texel0Alpha,
        Texel1Alpha,
        PrimitiveAlpha,
        ShadeAlpha,
        EnvAlpha,
        LODFraction,
        PrimLODFraction,
        Noise,
        K4,
        K5,
        One,
        Zero,
    };

    enum class AlphaInput : uint32_t {
        Combined = 0,
        Texel0,
        Texel1,
        Primitive,
        Shade,
        Environment,
        LODFraction,
        PrimLODFraction,
        One,
        Zero,
    };

    // "C_UNKNOWN" for a value outside the enumeration.
    static const char* colorInputText(ColorInput input);
    // "A_UNKNOWN" for a value outside the enumeration.
    static const char* alphaInputText(AlphaInput input);

    // Cycle 0 for 0, cycle 1 for any other value.
    std::string cycleColorText(uint8_t cycle) const;
    std::string cycleAlphaText(uint8_t cycle) const;
};

} // namespace RE64::interop

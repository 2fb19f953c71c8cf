#pragma once

// The effects packet as the GPU replay reads it: the base packet (CpuFramebufferEffects) followed
// by what the shader needs to find each native pixel's start value.
//
//   words 0 .. C-1   the base packet; C = O for kind 1, O + L for kind 2, with O = 6 + 5P + 2N the
//                    end of the pixel records and operation nodes and L the cursor span's length
//   C .. E-1         the conversion history, E = C + 2H: per native row its mode (0 to 4) and a
//                    seed, or for mode 4 the word offset of the row's packed pixels
//   E ..             packed rows: W words per row, each a 16-bit native pixel
//
// validateReplay checks the parts the base validation does not see and runs the base validation
// over the first C words. Every position is computed in 64 bits.

#include <cstdint>

namespace RE64 {

struct CpuFramebufferReplay {
    static constexpr uint32_t ConversionModes = 5; // 0 .. 4
    static constexpr uint32_t PackedMode = 4;
    static constexpr uint32_t MaxPackedPixel = 0xFFFF;

    // Throws std::invalid_argument naming the first broken rule.
    static void validateReplay(const uint32_t* words, uint64_t count);

    // O from the header words (6 or more words needed).
    static uint64_t operandsEnd(const uint32_t* words);
};

} // namespace RE64

#pragma once

// The command table of F3DQRN, the game's own relative of F3D: numbered matrix slots, 10-byte
// vertices loaded at a running base, triangle records read from RDRAM (16 bytes each, with their
// texture coordinates and a no-cull flag), a DMA'd block of RDP commands, and a table of offsets
// that animates the texture images of RGBA block loads. The renderer's hooks mark tracer vertices,
// a procedural sky and tagged matrices in the command words; their shapes are checked exactly.
//
// Every check throws std::runtime_error with a fixed message; what ran before it stays drawn.
// RDRAM records are read through the frame state's checked accessor and must also lie below 8 MiB,
// the microcode's own limit. Every command here is one record of the outer list.

#include "re64/gbi/display_list.hpp"
#include "re64/gbi/gbi.hpp"

#include <cstdint>

namespace RE64 {

struct LoadTile;

struct GBI_F3DQRN {
    // Where the microcode's DMA engine can reach.
    static constexpr uint32_t RDRAMLimit = 0x800000;
    static constexpr uint32_t TriangleRecordBytes = 16;
    static constexpr uint32_t MaxTriangleRecords = 16;
    // Triangle record flag: draw without culling.
    static constexpr uint8_t NoCullFlag = 0x40;
    // The vertex command words the renderer's hooks write, before the w1 bits 2..1 at bits 18..17.
    static constexpr uint32_t TracerWord = 0x04208030u;
    static constexpr uint32_t SkyWord = 0x04484062u;
    // Where vertex loads continue after a tracer quad (slots 0..3).
    static constexpr uint8_t TracerVertexBase = 4;
    // The group the sky's vertices are drawn in.
    static constexpr uint32_t SkyGroupId = 0x18000000u;
    // Texture-scroll sizes are kept in 1/32 texel units.
    static constexpr float ScrollSizeUnit = 0.03125f;

    // The F3D table and constants with the nine F3DQRN commands over them.
    static void setup(GBI* gbi);
    // Task-start hook: F3D's reset, then the F3DQRN fields of the RSP.
    static void reset(DisplayListSink* sink);

    static void matrix(DisplayListSink* sink, DisplayList** dl);
    static void textureOffset(DisplayListSink* sink, DisplayList** dl);
    static void vertex(DisplayListSink* sink, DisplayList** dl);
    static void triangles(DisplayListSink* sink, DisplayList** dl);
    static void dmaDisplayList(DisplayListSink* sink, DisplayList** dl);
    static void moveWord(DisplayListSink* sink, DisplayList** dl);
    static void dmaOffsets(DisplayListSink* sink, DisplayList** dl);
    static void loadBlock(DisplayListSink* sink, DisplayList** dl);
    static void setTextureImage(DisplayListSink* sink, DisplayList** dl);

    // The matrix command's slot, multiply flag and identity tag.
    struct MatrixWords {
        uint32_t slot;
        bool multiply;
        uint32_t tag;
    };
    static MatrixWords decodeMatrix(uint32_t w0, uint32_t w1);

    // The texture wrap periods of a tile in texels along S and T: 0 for a clamped or unmasked axis.
    static float wrapPeriodS(const LoadTile& tile);
    static float wrapPeriodT(const LoadTile& tile);
};

} // namespace RE64

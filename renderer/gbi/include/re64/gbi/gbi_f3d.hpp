#pragma once

// The command tables of the F3D microcode family and of F3DEX, which extends it. Each function
// decodes one command's words and calls one operation of the RSP, the frame state or the
// interpreter; none keeps state of its own.
//
// Vertex numbers: F3D lists name a vertex by its byte offset in the microcode's vertex buffer, ten
// bytes per vertex; F3DEX lists name it by twice its index. The decoders hand plain slot numbers on.
//
// Record counts: moveMem with index 0x9E (a forced matrix) spans four records and leaves the cursor
// on the fourth; every other command here is one record.

#include "re64/gbi/display_list.hpp"
#include "re64/gbi/gbi.hpp"

#include <cstdint>

namespace RE64 {

struct GBI_F3D {
    // The moveMem index of a forced matrix, the one command of the family longer than one record.
    static constexpr uint32_t ForceMatrixIndex = 0x9E;
    static constexpr uint32_t ForceMatrixRecords = 4;

    // Replaces the constants with the F3D-style values and fills the family's opcodes; the RDP
    // commands are expected at 0xC0 + id already.
    static void setup(GBI* gbi);
    // Task-start hook: the default look-at directions and fog.
    static void reset(DisplayListSink* sink);

    static void matrix(DisplayListSink* sink, DisplayList** dl);
    static void moveMem(DisplayListSink* sink, DisplayList** dl);
    static void vertex(DisplayListSink* sink, DisplayList** dl);
    // Calls (w0 bit 16 clear) or jumps to (set) the list at the segmented address in w1.
    static void runDl(DisplayListSink* sink, DisplayList** dl);
    static void sprite2DBase(DisplayListSink* sink, DisplayList** dl);
    static void rdpHalf1(DisplayListSink* sink, DisplayList** dl);
    static void rdpHalf2(DisplayListSink* sink, DisplayList** dl);
    static void quad(DisplayListSink* sink, DisplayList** dl);
    static void clearGeometryMode(DisplayListSink* sink, DisplayList** dl);
    static void setGeometryMode(DisplayListSink* sink, DisplayList** dl);
    // Returns to the caller of the current list, or ends the walk when there is none.
    static void endDl(DisplayListSink* sink, DisplayList** dl);
    static void setOtherModeL(DisplayListSink* sink, DisplayList** dl);
    static void setOtherModeH(DisplayListSink* sink, DisplayList** dl);
    static void texture(DisplayListSink* sink, DisplayList** dl);
    static void moveWord(DisplayListSink* sink, DisplayList** dl);
    static void popMatrix(DisplayListSink* sink, DisplayList** dl);
    static void cullDl(DisplayListSink* sink, DisplayList** dl);
    static void tri1(DisplayListSink* sink, DisplayList** dl);
    static void setTextureImage(DisplayListSink* sink, DisplayList** dl);
    static void setDepthImage(DisplayListSink* sink, DisplayList** dl);
    static void setColorImage(DisplayListSink* sink, DisplayList** dl);
};

struct GBI_F3DEX {
    // The F3D table with the F3DEX commands over it; a microcode load also runs GBI_F3D::reset.
    static void setup(GBI* gbi);

    static void vertex(DisplayListSink* sink, DisplayList** dl);
    static void modifyVertex(DisplayListSink* sink, DisplayList** dl);
    static void tri1(DisplayListSink* sink, DisplayList** dl);
    static void tri2(DisplayListSink* sink, DisplayList** dl);
    static void quad(DisplayListSink* sink, DisplayList** dl);
    // Jumps to the list in rdpHalf1 when the vertex is nearer than the depth in w1.
    static void branchZ(DisplayListSink* sink, DisplayList** dl);
    // Switches to the microcode whose text lies at w1 and data at rdpHalf1.
    static void loadUCode(DisplayListSink* sink, DisplayList** dl);
    static void cullDl(DisplayListSink* sink, DisplayList** dl);
};

} // namespace RE64

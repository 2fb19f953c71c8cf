#pragma once

// The command table of F3DEX2 and of the two builds that change a few of its opcodes, F3DZEX2 and
// L3DEX2. F3DEX2 renumbers the commands of the older families and shares some of their functions
// (the list calls, the half words, the images, modifyVertex, branchZ and loadUCode). Vertices are
// named by twice their index. Every command here is one record.

#include "re64/gbi/display_list.hpp"
#include "re64/gbi/gbi.hpp"

#include <cstdint>

namespace RE64 {

struct GBI_F3DEX2 {
    // Replaces the constants with the F3DEX2-style values and fills the family's opcodes over the
    // RDP commands at 0xC0 + id.
    static void setup(GBI* gbi);
    // Task-start and load hook: every clip ratio back to 2.
    static void reset(DisplayListSink* sink);

    static void vertex(DisplayListSink* sink, DisplayList** dl);
    static void tri1(DisplayListSink* sink, DisplayList** dl);
    static void tri2(DisplayListSink* sink, DisplayList** dl);
    static void quad(DisplayListSink* sink, DisplayList** dl);
    static void line3D(DisplayListSink* sink, DisplayList** dl);
    // Recomputes the modelview-projection on builds with the hVariant flag.
    static void special1(DisplayListSink* sink, DisplayList** dl);
    static void dmaIO(DisplayListSink* sink, DisplayList** dl);
    static void texture(DisplayListSink* sink, DisplayList** dl);
    static void popMatrix(DisplayListSink* sink, DisplayList** dl);
    static void geometryMode(DisplayListSink* sink, DisplayList** dl);
    static void matrix(DisplayListSink* sink, DisplayList** dl);
    static void moveWord(DisplayListSink* sink, DisplayList** dl);
    static void moveMem(DisplayListSink* sink, DisplayList** dl);
    static void setOtherModeL(DisplayListSink* sink, DisplayList** dl);
    static void setOtherModeH(DisplayListSink* sink, DisplayList** dl);
    static void setOtherMode(DisplayListSink* sink, DisplayList** dl);
};

struct GBI_F3DZEX2 {
    static void setup(GBI* gbi);
    // Jumps to the list in rdpHalf1 when the vertex's clip-space w is below the value in w1.
    static void branchW(DisplayListSink* sink, DisplayList** dl);
};

struct GBI_L3DEX2 {
    static void setup(GBI* gbi);
    static void line3D(DisplayListSink* sink, DisplayList** dl);
};

} // namespace RE64

#pragma once

// The RDP commands of the command tables: where they sit (at 0xC0 + id beside a microcode's own
// commands, at the bare id in the table for raw RDP lists), how each command's words decode into a
// call on the RDP state or the frame state, and how the RDP's edge-equation triangles become three
// vertices each.
//
// Record counts: a microcode texture rectangle spans 3 records and leaves the cursor on its third;
// the raw-list forms (texture rectangles of 2 records, triangles of 4 to 22) never move the cursor,
// since the raw-list walk steps by the RDP's own length table. Every other command is one record.

#include "re64/gbi/display_list.hpp"
#include "re64/gbi/gbi.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

struct GBI_RDP {
    // Opcode of id 0 in a microcode table.
    static constexpr uint32_t MicrocodeBase = 0xC0;
    // Raw triangle ids: bit 2 shade, bit 1 texture, bit 0 depth coefficients follow the edges.
    static constexpr uint32_t FirstTriangleId = 0x08;
    static constexpr uint32_t LastTriangleId = 0x0F;
    // Triangles a raw-list triangle command may decode at most in one call.
    static constexpr uint32_t TriangleLimit = 256;

    // Writes the no-op at 0x00 and the RDP commands at 0xC0 + id (microcode true) or at id (false,
    // with the raw texture rectangles and the triangles).
    static void setup(GBI* gbi, bool microcode);

    // Records in the triangle command at `command`: 4, plus 8 for shade, 8 for texture and 2 for
    // depth coefficients; 0 when it is no triangle.
    static uint32_t triangleRecords(const DisplayList& command);
    // Takes the one triangle at `first` from the n records available: appends its address to
    // `pointers` and sets `next` behind it. Too few records set `truncated` and leave `next` on
    // `first`; no triangle (n 0 or another id) leaves the list empty and `next` on `first`.
    static void getTrianglePointers(DisplayList* first, uint32_t n, DisplayList*& next,
                                    std::vector<DisplayList*>& pointers, bool& truncated);
    // Decodes the triangle at `first` into the RDP's scratch vertices, draws it and returns the
    // record behind it (`first` itself when nothing could be taken).
    static DisplayList* decodeTriangles(DisplayListSink* sink, DisplayList* first, uint32_t n);

    static void noOp(DisplayListSink* sink, DisplayList** dl);
    static void texrect(DisplayListSink* sink, DisplayList** dl);
    static void texrectFlip(DisplayListSink* sink, DisplayList** dl);
    static void texrectLLE(DisplayListSink* sink, DisplayList** dl);
    static void texrectFlipLLE(DisplayListSink* sink, DisplayList** dl);
    static void tri(DisplayListSink* sink, DisplayList** dl);
    static void loadSync(DisplayListSink* sink, DisplayList** dl);
    static void pipeSync(DisplayListSink* sink, DisplayList** dl);
    static void tileSync(DisplayListSink* sink, DisplayList** dl);
    static void fullSync(DisplayListSink* sink, DisplayList** dl);
    static void setKeyGB(DisplayListSink* sink, DisplayList** dl);
    static void setKeyR(DisplayListSink* sink, DisplayList** dl);
    static void setConvert(DisplayListSink* sink, DisplayList** dl);
    static void setScissor(DisplayListSink* sink, DisplayList** dl);
    static void setPrimDepth(DisplayListSink* sink, DisplayList** dl);
    static void setOtherMode(DisplayListSink* sink, DisplayList** dl);
    static void loadTLUT(DisplayListSink* sink, DisplayList** dl);
    static void setTileSize(DisplayListSink* sink, DisplayList** dl);
    static void loadBlock(DisplayListSink* sink, DisplayList** dl);
    static void loadTile(DisplayListSink* sink, DisplayList** dl);
    static void setTile(DisplayListSink* sink, DisplayList** dl);
    static void fillRect(DisplayListSink* sink, DisplayList** dl);
    static void setFillColor(DisplayListSink* sink, DisplayList** dl);
    static void setFogColor(DisplayListSink* sink, DisplayList** dl);
    static void setBlendColor(DisplayListSink* sink, DisplayList** dl);
    static void setPrimColor(DisplayListSink* sink, DisplayList** dl);
    static void setEnvColor(DisplayListSink* sink, DisplayList** dl);
    static void setCombine(DisplayListSink* sink, DisplayList** dl);
    static void setTextureImage(DisplayListSink* sink, DisplayList** dl);
    static void setDepthImage(DisplayListSink* sink, DisplayList** dl);
    static void setColorImage(DisplayListSink* sink, DisplayList** dl);
};

} // namespace RE64

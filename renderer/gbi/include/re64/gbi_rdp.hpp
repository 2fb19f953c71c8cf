#pragma once

// The RDP commands of the command tables: where they sit (at 0xC0 + id beside a microcode's own
// commands, at the bare id in the table for raw RDP lists), how each command's words decode into a
// call on the RDP state or the frame state, and how the RDP's edge-equation triangles become three
// vertices each.
//
// Record counts: a microcode texture rectangle spans 3 records and leaves the cursor on its third;
// the raw-list forms (texture rectangles of 2 records, triangles of 4 to 22) never move the cursor,
// since the raw-list walk steps by the RDP's own length table. Every other command is one record.

#include "re64/display_list.hpp"
#include "re64/gbi.hpp"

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
    static DisplayList* decodeTriangles(State* state, DisplayList* first, uint32_t n);

    static void noOp(State* state, DisplayList** dl);
    static void texrect(State* state, DisplayList** dl);
    static void texrectFlip(State* state, DisplayList** dl);
    static void texrectLLE(State* state, DisplayList** dl);
    static void texrectFlipLLE(State* state, DisplayList** dl);
    static void tri(State* state, DisplayList** dl);
    static void loadSync(State* state, DisplayList** dl);
    static void pipeSync(State* state, DisplayList** dl);
    static void tileSync(State* state, DisplayList** dl);
    static void fullSync(State* state, DisplayList** dl);
    static void setKeyGB(State* state, DisplayList** dl);
    static void setKeyR(State* state, DisplayList** dl);
    static void setConvert(State* state, DisplayList** dl);
    static void setScissor(State* state, DisplayList** dl);
    static void setPrimDepth(State* state, DisplayList** dl);
    static void setOtherMode(State* state, DisplayList** dl);
    static void loadTLUT(State* state, DisplayList** dl);
    static void setTileSize(State* state, DisplayList** dl);
    static void loadBlock(State* state, DisplayList** dl);
    static void loadTile(State* state, DisplayList** dl);
    static void setTile(State* state, DisplayList** dl);
    static void fillRect(State* state, DisplayList** dl);
    static void setFillColor(State* state, DisplayList** dl);
    static void setFogColor(State* state, DisplayList** dl);
    static void setBlendColor(State* state, DisplayList** dl);
    static void setPrimColor(State* state, DisplayList** dl);
    static void setEnvColor(State* state, DisplayList** dl);
    static void setCombine(State* state, DisplayList** dl);
    static void setTextureImage(State* state, DisplayList** dl);
    static void setDepthImage(State* state, DisplayList** dl);
    static void setColorImage(State* state, DisplayList** dl);
};

} // namespace RE64

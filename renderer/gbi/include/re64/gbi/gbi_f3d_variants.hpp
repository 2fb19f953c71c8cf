#pragma once

// Three builds on the F3D table that change a few opcodes: F3DVOTMIR (up to four triangles of
// four-bit vertex numbers in one command), F3DQZ (compressed vertices with a colour table) and
// F3DWAVE (five bytes per vertex number, and the half words moved down to 0xB3 and 0xB2, leaving
// 0xB4 unsupported). Every command here is one record.

#include "re64/gbi/display_list.hpp"
#include "re64/gbi/gbi.hpp"

namespace RE64 {

struct GBI_F3DVOTMIR {
    static void setup(GBI* gbi);
    static void triX(DisplayListSink* sink, DisplayList** dl);
};

struct GBI_F3DQZ {
    static void setup(GBI* gbi);
    static void vertex(DisplayListSink* sink, DisplayList** dl);
    static void vertexColor(DisplayListSink* sink, DisplayList** dl);
};

struct GBI_F3DWAVE {
    static void setup(GBI* gbi);
    static void vertex(DisplayListSink* sink, DisplayList** dl);
    static void tri1(DisplayListSink* sink, DisplayList** dl);
    static void tri2(DisplayListSink* sink, DisplayList** dl);
    static void quad(DisplayListSink* sink, DisplayList** dl);
};

} // namespace RE64

#pragma once

// Decoding shared by the F3D-family tables.
//
// Vertex numbers ride in the three low bytes of a word (triangles) or in all four (quads), each
// scaled by the family's bytes per vertex: 10 for F3D, 5 for F3DWAVE, 2 for F3DEX and F3DEX2 (whose
// bits n..n+1 fields are the same halved bytes).

#include "re64/gbi/display_list.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/hle/display_list_sink.hpp"

#include <cstdint>

namespace RE64::f3d {

inline RSP& rspOf(DisplayListSink* sink) { return *sink->rsp; }

inline uint32_t vertexByte(uint32_t word, uint32_t shift, uint32_t scale) { return ((word >> shift) & 0xFFu) / scale; }

// The triangle of bytes 2, 1 and 0 of the word.
inline void triangleOf(DisplayListSink* sink, uint32_t word, uint32_t scale) {
    rspOf(sink).drawIndexedTri(vertexByte(word, 16, scale), vertexByte(word, 8, scale), vertexByte(word, 0, scale));
}

// Bytes 3 to 0 are a, b, c and d: triangles (a, b, c) then (a, c, d).
inline void quadOf(DisplayListSink* sink, uint32_t word, uint32_t scale) {
    const uint32_t a = vertexByte(word, 24, scale);
    const uint32_t b = vertexByte(word, 16, scale);
    const uint32_t c = vertexByte(word, 8, scale);
    const uint32_t d = vertexByte(word, 0, scale);
    rspOf(sink).drawIndexedTri(a, b, c);
    rspOf(sink).drawIndexedTri(a, c, d);
}

// The image commands' fields: format, pixel size, width and the segmented address.
struct ImageCommand {
    uint8_t fmt;
    uint8_t siz;
    uint16_t width;
    uint32_t address;
};

inline ImageCommand imageCommand(const DisplayList& c) {
    return {uint8_t(c.p0(21, 3)), uint8_t(c.p0(19, 2)), uint16_t(c.p0(0, 12) + 1), c.w1};
}

// The interpreter the frame state was set up with; command functions that reach it cannot run
// without one.
Interpreter& interpreterOf(DisplayListSink* sink);

} // namespace RE64::f3d

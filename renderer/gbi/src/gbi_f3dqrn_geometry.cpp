// F3DQRN vertices and triangles: the running vertex base, tracer and sky loads, triangle records and
// the triangles whose texture scrolls.

#include "re64/gbi/gbi_f3dqrn.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/load_tile.hpp"
#include "re64/hle/draw_data.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace RE64 {

using f3d::rspOf;

namespace {

// modifyVertex's selector of the texture coordinate.
constexpr uint16_t VertexTexcoord = 0x14;

// The bits 2..1 of w1 that a hook's vertex command also carries at bits 18..17 of w0.
uint32_t hookBits(uint32_t w1) { return (w1 & 6u) << 16; }

float wrapPeriod(uint8_t cm, uint8_t mask, uint8_t shift) {
    // cm bit 1 clamps, bit 0 mirrors (which doubles the period).
    if (mask == 0 || (cm & 2) != 0) {
        return 0.0f;
    }
    const float period = std::ldexp(1.0f, int(mask) + (cm & 1));
    // Shifts 1..10 divide the coordinate before it wraps, 11..15 multiply it by 2^(16 - shift).
    return shift <= 10 ? std::ldexp(period, shift) : std::ldexp(period, -(16 - int(shift)));
}

// Loads the sky's vertices inside a group of its own, whose texture wraps as the current tile does.
void loadSky(DisplayListSink* sink, RSP& rsp, uint32_t address, uint32_t count) {
    const int32_t top = rsp.modelViewGroupStackSize - 1;
    const TransformGroup saved = rsp.modelViewGroupStack[top];
    const LoadTile& tile = sink->rdp->tiles[rsp.texture.tile & 7];
    TransformGroup& group = rsp.modelViewGroupStack[top];
    group.matrixId = GBI_F3DQRN::SkyGroupId;
    group.vertexInterpolation = 1;
    group.texcoordInterpolation = 1;
    group.ordering = 0;
    group.wrapPeriodS = GBI_F3DQRN::wrapPeriodS(tile);
    group.wrapPeriodT = GBI_F3DQRN::wrapPeriodT(tile);
    rsp.modelViewGroupChanged = 1;
    const auto restore = [&] {
        rsp.modelViewGroupStack[top] = saved;
        rsp.modelViewGroupChanged = 1;
    };
    try {
        rsp.setVertexQRN(address, count, 0);
    } catch (...) {
        // A refused load must not leave the sky's group on the stack for later geometry.
        restore();
        throw;
    }
    restore();
}

struct TriangleRecord {
    uint8_t flags;
    std::array<uint32_t, 3> slots;
    std::array<uint32_t, 3> texcoords;
};

TriangleRecord readTriangle(const RDRAM& rdram, uint32_t address) {
    const uint32_t head = rdram.readWord(address);
    TriangleRecord r{};
    r.flags = uint8_t(head >> 24);
    r.slots = {(head >> 16) & 0xFFu, (head >> 8) & 0xFFu, head & 0xFFu};
    for (uint32_t k = 0; k < 3; ++k) {
        r.texcoords[k] = rdram.readWord(address + 4 + 4 * k);
    }
    return r;
}

void checkSlots(const RSP& rsp, const TriangleRecord& r) {
    for (uint32_t slot : r.slots) {
        if (slot >= RSP::VertexSlotsQRN) {
            throw std::runtime_error("F3DQRN triangle references an invalid vertex slot");
        }
    }
    for (uint32_t slot : r.slots) {
        uint32_t vertex = 0;
        if (!rsp.slotVertex(slot, vertex)) {
            throw std::runtime_error("F3DQRN triangle references a vertex that was not loaded");
        }
    }
}

// Back faces are the ones to cull, unless a mirrored viewport turned them to the front.
uint32_t cullSelection(const RSP& rsp, uint8_t flags) {
    if ((flags & GBI_F3DQRN::NoCullFlag) != 0) {
        return 0;
    }
    const float scaleX = rsp.viewportStack[rsp.viewportStackSize - 1].scale.x;
    return scaleX > 0.0f ? (rsp.cullFrontMask ^ rsp.cullBothMask) : rsp.cullFrontMask;
}

// A record that lies whole, on the range's 16-byte grid, inside a scrolling-texture range is
// remembered, so that interpolation can move its texture between frames.
void recordScroll(DisplayListSink* sink, const RSP& rsp, uint32_t address, const TriangleRecord& r) {
    using Range = DisplayListSink::TextureScrollRange;
    const std::vector<Range>& ranges = sink->textureScrollRanges;
    auto after = std::upper_bound(ranges.begin(), ranges.end(), address,
                                  [](uint32_t a, const Range& range) { return a < range.begin; });
    if (after == ranges.begin()) {
        return;
    }
    const Range& range = *std::prev(after);
    if (uint64_t(range.end) < uint64_t(address) + GBI_F3DQRN::TriangleRecordBytes ||
        (address - range.begin) % GBI_F3DQRN::TriangleRecordBytes != 0 || rsp.billboard != 0) {
        return;
    }
    TextureScrollTriangle t;
    t.recordAddress = address;
    t.serial = range.serial;
    for (uint32_t k = 0; k < 3; ++k) {
        t.vertexIndex[k] = rsp.vertexIndices[r.slots[k]];
    }
    t.tileIndex = sink->drawCall.tileIndex;
    t.tileCount = sink->drawCall.tileCount;
    t.sizeS = float(range.wrap_s) * GBI_F3DQRN::ScrollSizeUnit;
    t.sizeT = float(range.wrap_t) * GBI_F3DQRN::ScrollSizeUnit;
    t.phaseS = range.phase_s;
    t.phaseT = range.phase_t;
    sink->drawData().textureScrollTriangles.push_back(t);
}

} // namespace

float GBI_F3DQRN::wrapPeriodS(const LoadTile& tile) { return wrapPeriod(tile.cms, tile.masks, tile.shifts); }

float GBI_F3DQRN::wrapPeriodT(const LoadTile& tile) { return wrapPeriod(tile.cmt, tile.maskt, tile.shiftt); }

void GBI_F3DQRN::vertex(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    RSP& rsp = rspOf(sink);
    if (c.p0(15, 1) != 0) {
        if (c.w0 != (TracerWord | hookBits(c.w1))) {
            throw std::runtime_error("F3DQRN tracer: invalid vertex command shape");
        }
        rsp.setTracerQRN(c.w1);
        rsp.vertexBase = TracerVertexBase;
        return;
    }
    // Appending loads continue behind the last one; a billboard's own vertices start at slot 1,
    // behind its anchor.
    if (c.p0(16, 1) == 0) {
        rsp.vertexBase = 0;
    } else if (rsp.billboard != 0) {
        rsp.vertexBase = 1;
    }
    const uint32_t count = c.p0(19, 5);
    if (count == 0) {
        throw std::runtime_error("F3DQRN vertex DMA has a zero vertex count");
    }
    const uint32_t destination = rsp.vertexBase + c.p0(9, 5);
    if (c.p0(14, 1) != 0) {
        if (c.w0 != (SkyWord | hookBits(c.w1)) || rsp.billboard != 0 || destination != 0) {
            throw std::runtime_error("F3DQRN procedural sky: invalid vertex ownership");
        }
        loadSky(sink, rsp, c.w1, count);
    } else {
        rsp.setVertexQRN(c.w1, count, destination);
    }
    rsp.vertexBase = uint8_t(rsp.vertexBase + count);
}

void GBI_F3DQRN::triangles(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    RSP& rsp = rspOf(sink);
    const uint32_t address = rsp.fromSegmentedMasked(c.w1);
    const uint32_t count = c.p0(20, 4) + 1;
    if (uint64_t(address) + uint64_t(TriangleRecordBytes) * count > RDRAMLimit) {
        throw std::runtime_error("F3DQRN triangle DMA is outside RDRAM");
    }
    rsp.texture.on = uint8_t(c.p0(16, 4));
    const RDRAM rdram = sink->checkedRDRAM();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = address + TriangleRecordBytes * i;
        const TriangleRecord r = readTriangle(rdram, at);
        checkSlots(rsp, r);
        rsp.modifyGeometryMode(~rsp.cullBothMask, cullSelection(rsp, r.flags));
        for (uint32_t k = 0; k < 3; ++k) {
            rsp.modifyVertex(uint16_t(r.slots[k]), VertexTexcoord, r.texcoords[k]);
        }
        rsp.drawIndexedTri(r.slots[0], r.slots[1], r.slots[2]);
        recordScroll(sink, rsp, at, r);
    }
    rsp.vertexBase = 0;
}

} // namespace RE64

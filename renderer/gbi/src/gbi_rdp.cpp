#include "re64/gbi/gbi_rdp.hpp"

#include "re64/hle/rdp.hpp"
#include "re64/hle/display_list_sink.hpp"

namespace RE64 {

namespace {

RDP& rdpOf(DisplayListSink* sink) { return *sink->rdp; }

// The fields of a texture rectangle's first record, shared by both record layouts.
struct TexRectCorners {
    int32_t ulx;
    int32_t uly;
    int32_t lrx;
    int32_t lry;
    uint8_t tile;
};

TexRectCorners texRectCorners(const DisplayList& command) {
    return {int32_t(command.p1(12, 12)), int32_t(command.p1(0, 12)), int32_t(command.p0(12, 12)),
            int32_t(command.p0(0, 12)), uint8_t(command.p1(24, 3))};
}

int16_t upperHalf(uint32_t word) { return int16_t(uint16_t(word >> 16)); }
int16_t lowerHalf(uint32_t word) { return int16_t(uint16_t(word)); }

// The microcode form: the parameters ride in the second words of the two records that follow, and
// the cursor is left on the last of them.
void microcodeTexRect(DisplayListSink* sink, DisplayList** dl, bool flip) {
    const TexRectCorners c = texRectCorners(**dl);
    ++*dl;
    const uint32_t st = (*dl)->w1;
    ++*dl;
    const uint32_t steps = (*dl)->w1;
    rdpOf(sink).drawTexRect(c.ulx, c.uly, c.lrx, c.lry, c.tile, upperHalf(st), lowerHalf(st), upperHalf(steps),
                             lowerHalf(steps), flip);
}

// The raw-list form: both words of the second record carry the parameters; the walk moves on by
// the RDP's length table.
void rawTexRect(DisplayListSink* sink, DisplayList** dl, bool flip) {
    const TexRectCorners c = texRectCorners(**dl);
    const DisplayList& parameters = (*dl)[1];
    rdpOf(sink).drawTexRect(c.ulx, c.uly, c.lrx, c.lry, c.tile, upperHalf(parameters.w0),
                             lowerHalf(parameters.w0), upperHalf(parameters.w1), lowerHalf(parameters.w1), flip);
}

// The tile size and the three loads share one layout: tile, uls, ult, lrs and lrt (dxt for a
// block load).
template <void (RDP::*Call)(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t)>
void tileCommand(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    (rdpOf(sink).*Call)(uint8_t(c.p1(24, 3)), uint16_t(c.p0(12, 12)), uint16_t(c.p0(0, 12)),
                         uint16_t(c.p1(12, 12)), uint16_t(c.p1(0, 12)));
}

struct ImageFields {
    uint8_t fmt;
    uint8_t siz;
    uint16_t width;
    uint32_t address;
};

ImageFields imageFields(const DisplayList& command) {
    return {uint8_t(command.p0(21, 3)), uint8_t(command.p0(19, 2)), uint16_t(command.p0(0, 12) + 1), command.w1};
}

} // namespace

void GBI_RDP::setup(GBI* gbi, bool microcode) {
    gbi->map[0x00] = &noOp;
    const uint32_t base = microcode ? MicrocodeBase : 0x00;
    const auto place = [gbi, base](uint32_t id, GBIFunction function) { gbi->map[base + id] = function; };
    if (!microcode) {
        for (uint32_t id = FirstTriangleId; id <= LastTriangleId; ++id) {
            place(id, &tri);
        }
    }
    place(0x24, microcode ? &texrect : &texrectLLE);
    place(0x25, microcode ? &texrectFlip : &texrectFlipLLE);
    place(0x26, &loadSync);
    place(0x27, &pipeSync);
    place(0x28, &tileSync);
    place(0x29, &fullSync);
    place(0x2A, &setKeyGB);
    place(0x2B, &setKeyR);
    place(0x2C, &setConvert);
    place(0x2D, &setScissor);
    place(0x2E, &setPrimDepth);
    place(0x2F, &setOtherMode);
    place(0x30, &loadTLUT);
    place(0x32, &setTileSize);
    place(0x33, &loadBlock);
    place(0x34, &loadTile);
    place(0x35, &setTile);
    place(0x36, &fillRect);
    place(0x37, &setFillColor);
    place(0x38, &setFogColor);
    place(0x39, &setBlendColor);
    place(0x3A, &setPrimColor);
    place(0x3B, &setEnvColor);
    place(0x3C, &setCombine);
    place(0x3D, &setTextureImage);
    place(0x3E, &setDepthImage);
    place(0x3F, &setColorImage);
}

void GBI_RDP::noOp(DisplayListSink*, DisplayList**) {}
void GBI_RDP::loadSync(DisplayListSink*, DisplayList**) {}
void GBI_RDP::pipeSync(DisplayListSink*, DisplayList**) {}
void GBI_RDP::tileSync(DisplayListSink*, DisplayList**) {}

void GBI_RDP::texrect(DisplayListSink* sink, DisplayList** dl) { microcodeTexRect(sink, dl, false); }
void GBI_RDP::texrectFlip(DisplayListSink* sink, DisplayList** dl) { microcodeTexRect(sink, dl, true); }
void GBI_RDP::texrectLLE(DisplayListSink* sink, DisplayList** dl) { rawTexRect(sink, dl, false); }
void GBI_RDP::texrectFlipLLE(DisplayListSink* sink, DisplayList** dl) { rawTexRect(sink, dl, true); }

void GBI_RDP::fullSync(DisplayListSink* sink, DisplayList**) {
    sink->fullSync();
    sink->dpInterrupt();
}

void GBI_RDP::setKeyGB(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).setKeyGB(c.p1(24, 8), c.p1(16, 8), c.p0(12, 12), c.p1(8, 8), c.p1(0, 8), c.p0(0, 12));
}

void GBI_RDP::setKeyR(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).setKeyR(c.p1(8, 8), c.p1(0, 8), c.p1(16, 12));
}

void GBI_RDP::setConvert(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    // k2 straddles the two words: four bits at the end of the first, five at the top of the second.
    const int32_t k2 = int32_t(c.p0(0, 4) << 5 | c.p1(27, 5));
    rdpOf(sink).setConvert(int32_t(c.p0(13, 9)), int32_t(c.p0(4, 9)), k2, int32_t(c.p1(18, 9)), int32_t(c.p1(9, 9)),
                            int32_t(c.p1(0, 9)));
}

void GBI_RDP::setScissor(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).setScissor(uint8_t(c.p1(24, 2)), int32_t(c.p0(12, 12)), int32_t(c.p0(0, 12)),
                            int32_t(c.p1(12, 12)), int32_t(c.p1(0, 12)));
}

void GBI_RDP::setPrimDepth(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).setPrimDepth(uint16_t(c.p1(16, 16)), uint16_t(c.p1(0, 16)));
}

void GBI_RDP::setOtherMode(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).setOtherMode(c.p0(0, 24), c.w1);
}

void GBI_RDP::loadTLUT(DisplayListSink* sink, DisplayList** dl) { tileCommand<&RDP::loadTLUT>(sink, dl); }
void GBI_RDP::setTileSize(DisplayListSink* sink, DisplayList** dl) { tileCommand<&RDP::setTileSize>(sink, dl); }
void GBI_RDP::loadBlock(DisplayListSink* sink, DisplayList** dl) { tileCommand<&RDP::loadBlock>(sink, dl); }
void GBI_RDP::loadTile(DisplayListSink* sink, DisplayList** dl) { tileCommand<&RDP::loadTile>(sink, dl); }

void GBI_RDP::setTile(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).setTile(uint8_t(c.p1(24, 3)), uint8_t(c.p0(21, 3)), uint8_t(c.p0(19, 2)), uint16_t(c.p0(9, 9)),
                         uint16_t(c.p0(0, 9)), uint8_t(c.p1(20, 4)), uint8_t(c.p1(18, 2)), uint8_t(c.p1(8, 2)),
                         uint8_t(c.p1(14, 4)), uint8_t(c.p1(4, 4)), uint8_t(c.p1(10, 4)), uint8_t(c.p1(0, 4)));
}

void GBI_RDP::fillRect(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).fillRect(int32_t(c.p1(12, 12)), int32_t(c.p1(0, 12)), int32_t(c.p0(12, 12)), int32_t(c.p0(0, 12)));
}

void GBI_RDP::setFillColor(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).setFillColor((*dl)->w1); }
void GBI_RDP::setFogColor(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).setFogColor((*dl)->w1); }
void GBI_RDP::setBlendColor(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).setBlendColor((*dl)->w1); }
void GBI_RDP::setEnvColor(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).setEnvColor((*dl)->w1); }

void GBI_RDP::setPrimColor(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).setPrimColor(uint8_t(c.p0(0, 8)), uint8_t(c.p0(8, 5)), c.w1);
}

void GBI_RDP::setCombine(DisplayListSink* sink, DisplayList** dl) {
    const DisplayList& c = **dl;
    rdpOf(sink).setCombine(uint64_t(c.w1) << 32 | c.w0);
}

void GBI_RDP::setTextureImage(DisplayListSink* sink, DisplayList** dl) {
    const ImageFields f = imageFields(**dl);
    rdpOf(sink).setTextureImage(f.fmt, f.siz, f.width, f.address);
}

void GBI_RDP::setDepthImage(DisplayListSink* sink, DisplayList** dl) { rdpOf(sink).setDepthImage((*dl)->w1); }

void GBI_RDP::setColorImage(DisplayListSink* sink, DisplayList** dl) {
    const ImageFields f = imageFields(**dl);
    rdpOf(sink).setColorImage(f.fmt, f.siz, f.width, f.address);
}

} // namespace RE64

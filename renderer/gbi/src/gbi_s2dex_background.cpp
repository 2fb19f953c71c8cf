#include "re64/gbi/gbi_s2dex.hpp"

#include "gbi_f3d_decode.hpp"

#include "re64/common/emulation_switches.hpp"
#include "re64/hle/rdp.hpp"

#include <algorithm>

namespace RE64 {

using f3d::rspOf;

namespace {

constexpr uint8_t ColorIndexed = 2;

const EnhancementConfiguration& enhancementsOf(const DisplayListSink* sink) {
    static const EnhancementConfiguration defaults;
    return sink->enhancementConfig() != nullptr ? *sink->enhancementConfig() : defaults;
}

// The bytes a load of `lines` image lines of `lineBytes` each reads from `address` must lie in the
// image: a background record is outside input.
void checkImageSpan(const DisplayListSink* sink, uint32_t address, int64_t lineBytes, int64_t lines) {
    const int64_t bytes = std::max<int64_t>(lineBytes, 0) * std::max<int64_t>(lines, 1);
    sink->checkedRDRAM().checked(address, uint64_t(bytes));
}

uint16_t lrtOf(const GBI_S2DEX::BandLoad& load, int32_t lines) {
    return load.fourBytes ? 0 : uint16_t(lines * 4 - 1);
}

uint32_t previousLine(uint32_t address, uint32_t base, int32_t lineBytes) {
    return ((address - uint32_t(lineBytes)) & 0xFFFFFFu) | (base & 0xFF000000u);
}

// What the band loop of the one-cycle background works with besides the running load.
struct Bands {
    int64_t x0, x1, y0, visH;
    int64_t sStart, tStart, sW, sH;
    int64_t acc, step, loadLines, firstLines;
    uint32_t rowStart;
    int64_t lineBytes, imageLines;
};

// Each load brings loadLines image lines (firstLines for the first) into TMEM; the accumulator says
// how many screen rows they cover, and loads that cover none are skipped over.
void drawBands(DisplayListSink* sink, GBI_S2DEX::BandLoad& load, Bands b) {
    RDP& rdp = *sink->rdp;
    rdp.setTileSize(0, 0, 0, 0, 0);
    int64_t rows = b.visH >> 2;
    if (rows == 0) {
        return;
    }
    int64_t rowY = b.y0 >> 2;
    int64_t lines = b.firstLines;
    int64_t t = b.tStart;
    while (true) {
        int64_t k = b.acc >> 10;
        if (k > 0) {
            const int64_t rest = rows - k;
            if (rest < 0) {
                lines = std::min(b.loadLines, lines + ((b.sH * rest) >> 10) + 1);
                k = rows;
            }
            b.acc &= 0x3FF;
            GBI_S2DEX::bg1CycTMEMLoad(sink, load, int32_t(lines));
            rdp.drawTexRect(int32_t(b.x0), int32_t(rowY * 4), int32_t(b.x1), int32_t((rowY + k) * 4), 0,
                            int16_t(b.sStart), int16_t(t), int16_t(b.sW), int16_t(b.sH), false);
            b.acc += b.step;
            if (rest < 1) {
                return;
            }
            rowY += k;
            rows = rest;
        } else {
            load.linesLeft -= int32_t(lines);
            if (load.linesLeft <= 0) {
                load.address = b.rowStart - uint32_t(b.lineBytes * load.linesLeft);
                load.linesLeft += int32_t(b.imageLines);
            } else {
                load.address += uint32_t(b.lineBytes * lines);
            }
            b.acc += b.step;
        }
        lines = b.loadLines;
        t = 0;
    }
}

// The TMEM a band takes: the tile's line in 64-bit words and the image lines one load brings.
struct BackgroundTMEM {
    int64_t tileLine = 0;
    int64_t loadLines = 0;
};

BackgroundTMEM backgroundTMEM(uint8_t siz, uint8_t fmt, int64_t wrapW, int64_t margin, int64_t frameW, int64_t sW) {
    const int64_t w = 512 >> siz;
    int64_t x = 0;
    int64_t y = 0;
    if (siz == 3) {
        x = 10240;
        y = 480;
    } else {
        x = std::min<int64_t>(wrapW, 32 * margin + ((frameW * sW) >> 7));
        y = fmt == ColorIndexed ? 256 : 512;
    }
    BackgroundTMEM tmem;
    tmem.tileLine = int16_t((x + w - 1) / w + 1);
    tmem.loadLines = tmem.tileLine > 0 ? int16_t(y / tmem.tileLine - margin) : 0;
    return tmem;
}

// The whole image loaded as one tile and drawn as one rectangle, when a replacement texture or a
// framebuffer copy stands for it; true when it drew. Otherwise the sprite command is left open for
// the bands.
bool drawBackgroundAtOnce(DisplayListSink* sink, const GBI_S2DEX::uObjScaleBg_t& bg, const Bands& b, uint32_t address,
                          uint8_t loadSize) {
    RDP& rdp = *sink->rdp;
    const uint16_t uls = uint16_t(b.sStart);
    const uint16_t ult = uint16_t(b.tStart);
    const uint16_t lrs = uint16_t(b.sStart + int64_t(bg.imageW));
    const uint16_t lrt = uint16_t(b.tStart + int64_t(bg.imageH));
    rdp.setTextureImage(0, loadSize, uint16_t(b.lineBytes / 2), address);
    rdp.setTileSize(0, uls, ult, lrs, lrt);
    uint64_t hash = 0;
    if (rdp.loadTileReplacementCheck(7, uls, ult, lrs, lrt, bg.imageSiz, bg.imageFmt, bg.imageLoad, bg.imagePal,
                                     hash) ||
        rdp.loadTileCopyCheck(7, uls, ult, lrs, lrt)) {
        sink->startSpriteCommand(hash);
        rdp.setTileReplacementHash(0, hash);
        rdp.loadTile(7, uls, ult, lrs, lrt);
        const int32_t top = int32_t(b.y0) & ~3;
        rdp.drawTexRect(int32_t(b.x0), top, int32_t(b.x1), top + int32_t(b.visH), 0, int16_t(b.sStart),
                        int16_t(b.tStart), int16_t(b.sW), int16_t(b.sH), false);
        rdp.clearTileReplacementHash(0);
        sink->endSpriteCommand();
        return true;
    }
    sink->startSpriteCommand(hash);
    return false;
}

} // namespace

GBI_S2DEX::uObjScaleBg_t GBI_S2DEX::readBackground(DisplayListSink* sink, uint32_t address) {
    const RDRAM rdram = sink->checkedRDRAM();
    rdram.checked(address, BackgroundRecordBytes);
    uObjScaleBg_t r;
    r.imageX = rdram.readHalf(address + 0);
    r.imageW = rdram.readHalf(address + 2);
    r.frameX = int16_t(rdram.readHalf(address + 4));
    r.frameW = rdram.readHalf(address + 6);
    r.imageY = rdram.readHalf(address + 8);
    r.imageH = rdram.readHalf(address + 10);
    r.frameY = int16_t(rdram.readHalf(address + 12));
    r.frameH = rdram.readHalf(address + 14);
    r.imagePtr = rdram.readWord(address + 16);
    r.imageLoad = rdram.readHalf(address + 20);
    // Format and size are fields of 3 and 2 bits wherever the RDP takes them.
    r.imageFmt = uint8_t(rdram.readByte(address + 22) & 7u);
    r.imageSiz = uint8_t(rdram.readByte(address + 23) & 3u);
    r.imagePal = rdram.readHalf(address + 24);
    r.imageFlip = rdram.readHalf(address + 26);
    r.scaleW = rdram.readHalf(address + 28);
    r.scaleH = rdram.readHalf(address + 30);
    r.imageYorig = int32_t(rdram.readWord(address + 32));
    return r;
}

void GBI_S2DEX::bgCopy(DisplayListSink* sink, DisplayList** dl) {
    RSP& rsp = rspOf(sink);
    RDP& rdp = *sink->rdp;
    const uObjScaleBg_t bg = readBackground(sink, rsp.fromSegmentedMasked((*dl)->w1));
    const uint8_t siz = bg.imageSiz;
    const uint8_t fmt = bg.imageFmt;
    const uint32_t line = uint32_t(bg.imageW) >> (siz + 2 - (siz == 3 ? 1 : 0));
    const uint32_t image = rsp.fromSegmented(bg.imagePtr);
    // The whole image is read, band by band or at once.
    const int64_t rowBytes = (int64_t(bg.imageW >> 2) << siz) >> 1;
    checkImageSpan(sink, image, rowBytes, bg.imageH >> 2);

    rsp.setTextureImage(fmt, siz, uint16_t(bg.imageW >> 2), image);
    const uint8_t palette = uint8_t(bg.imagePal & 0xFFu);
    rdp.setTile(7, fmt, siz, uint16_t(line), 0, palette, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, fmt, siz, uint16_t(line), 0, palette, 0, 0, 0, 0, 0, 0);

    const int32_t frameX = bg.frameX;
    const int32_t frameY = bg.frameY;
    const int32_t frameR = frameX + int32_t(bg.frameW) - 4;
    const uint16_t lrs = uint16_t(bg.imageW - 4);
    const uint16_t lrt = uint16_t(bg.imageH - 4);
    if (enhancementsOf(sink).framebufferFastPath) {
        uint64_t hash = 0;
        if (rdp.loadTileReplacementCheck(7, 0, 0, lrs, lrt, siz, fmt, bg.imageLoad, bg.imagePal, hash) ||
            rdp.loadTileCopyCheck(7, 0, 0, lrs, lrt)) {
            sink->startSpriteCommand(hash);
            rdp.setTileReplacementHash(0, hash);
            rdp.setTileSize(0, 0, 0, lrs, lrt);
            rdp.loadTile(7, 0, 0, lrs, lrt);
            rdp.drawTexRect(frameX, frameY, frameR, frameY + int32_t(bg.frameH) - 4, 0, 0, 0, 4096, 1024, false);
            rdp.clearTileReplacementHash(0);
            sink->endSpriteCommand();
            return;
        }
        sink->startSpriteCommand(hash);
    }

    // TMEM holds half as many rows of a colour-indexed image (the palette takes the other half).
    const int32_t rows = int32_t(bg.scaleH) / (fmt == ColorIndexed ? 2 : 1);
    if (rows > 0) {
        const int32_t bands = int32_t(bg.imageH) / rows;
        rdp.setTileSize(0, 0, 0, lrs, uint16_t(rows - 4));
        for (int32_t i = 0; i < bands; ++i) {
            const int32_t t = rows * i;
            rdp.loadTile(7, 0, uint16_t(t), lrs, uint16_t(t + rows - 4));
            rdp.drawTexRect(frameX, frameY + t, frameR, frameY + t + rows - 4, 0, 0, 0, 4096, 1024, false);
        }
    }
    sink->endSpriteCommand();
}

void GBI_S2DEX::bg1CycTMEMLoadTile(DisplayListSink* sink, const BandLoad& load, uint32_t address, int32_t lines) {
    checkImageSpan(sink, address, load.lineBytes, load.fourBytes ? 1 : lines);
    RDP& rdp = *sink->rdp;
    rdp.setTextureImage(0, load.loadSize, uint16_t(load.lineBytes / 2), address);
    rdp.loadTile(7, 0, 0, uint16_t(load.tileLine * 16 - 16), lrtOf(load, lines));
}

void GBI_S2DEX::bg1CycTMEMSetAndLoadTile(DisplayListSink* sink, const BandLoad& load, uint32_t address, int32_t lines,
                                         uint16_t tmem) {
    sink->rdp->setTile(7, 0, load.loadSize, uint16_t(load.tileLine), tmem, 0, 0, 0, 0, 0, 0, 0);
    bg1CycTMEMLoadTile(sink, load, address, lines);
}

void GBI_S2DEX::bg1CycTMEMLoad(DisplayListSink* sink, BandLoad& load, int32_t lines) {
    RDP& rdp = *sink->rdp;
    const int32_t v = load.lineBytes;
    const int32_t f = load.tileLine;
    const int32_t o = load.linesLeft;
    const int32_t rem = o - load.wrapsX;
    const int32_t need = lines + load.margin;
    if (rem >= need) {
        bg1CycTMEMLoadTile(sink, load, load.address, need);
        load.address += uint32_t(v * lines);
        load.linesLeft -= lines;
        return;
    }

    // The band runs past the image's last line: its end comes from the image's first lines.
    int32_t odd = o & 1;
    const uint32_t rowBase = load.base + uint32_t(load.xBytes);
    const uint32_t wrapAddress = odd != 0 ? previousLine(rowBase, load.base, v) : rowBase;
    if (need - o > 0) {
        bg1CycTMEMSetAndLoadTile(sink, load, wrapAddress, need + odd - o, uint16_t(f * (o - odd)));
    }
    if (load.wrapsX != 0) {
        // The last line's right end wraps to the image's left edge.
        const int32_t g = (v - load.xBytes) >> 3;
        odd ^= load.wrapsX & 1;
        const int32_t h = f * (rem - odd);
        const uint16_t last = load.fourBytes ? 0 : (odd != 0 ? 7 : 3);
        const uint32_t leftAddress = odd != 0 ? previousLine(load.base, load.base, v) : load.base;
        const uint32_t rightAddress = load.address + uint32_t(v * rem) - (odd != 0 ? uint32_t(v) : 0u);
        checkImageSpan(sink, leftAddress, v, 1);
        checkImageSpan(sink, rightAddress, v, 1);
        rdp.setTile(7, 0, load.loadSize, uint16_t(f), uint16_t(g + h), 0, 0, 0, 0, 0, 0, 0);
        rdp.setTextureImage(0, load.loadSize, uint16_t(v / 2), leftAddress);
        rdp.loadTile(7, 0, 0, uint16_t((f - g - 1) << 4), last);
        rdp.setTile(7, 0, load.loadSize, uint16_t(f), uint16_t(h), 0, 0, 0, 0, 0, 0, 0);
        rdp.setTextureImage(0, load.loadSize, uint16_t(v / 2), rightAddress);
        rdp.loadTile(7, 0, 0, uint16_t((g - 1) << 4), last);
    }
    rdp.setTile(7, 0, load.loadSize, uint16_t(f), 0, 0, 0, 0, 0, 0, 0, 0);
    if (rem > 0) {
        bg1CycTMEMLoadTile(sink, load, load.address, rem);
    }
    load.linesLeft -= lines;
    if (load.linesLeft <= 0) {
        load.linesLeft = load.imageLines + o - lines;
        load.address = rowBase + uint32_t(v * (lines - o));
    } else {
        load.address += uint32_t(v * lines);
    }
}

void GBI_S2DEX::bg1Cyc(DisplayListSink* sink, DisplayList** dl) {
    RSP& rsp = rspOf(sink);
    RDP& rdp = *sink->rdp;
    const uObjScaleBg_t bg = readBackground(sink, rsp.fromSegmentedMasked((*dl)->w1));
    const EnhancementConfiguration& enhancements = enhancementsOf(sink);
    const int64_t sW = bg.scaleW != 0 ? bg.scaleW : 1;
    const int64_t sH = bg.scaleH != 0 ? bg.scaleH : 1;
    const int64_t imageW = bg.imageW;
    const int64_t imageH = bg.imageH;
    const int64_t frameW = bg.frameW;
    const int64_t frameH = bg.frameH;
    const bool flipped = (bg.imageFlip & 1u) != 0;
    const uint8_t siz = bg.imageSiz;
    const uint8_t fmt = bg.imageFmt;

    // Fit: the frame part the image covers at this scale.
    const int64_t fitW = (((imageW << 10) / sW) - 1) & ~int64_t(3);
    const int64_t padW = std::max<int64_t>(0, frameW - fitW);
    const int64_t drawW = frameW - padW;
    const int64_t fitH = (((imageH << 10) / sH) - 1) & ~int64_t(3);
    const int64_t padH = std::max<int64_t>(0, frameH - fitH);
    const int64_t drawH = frameH - padH;
    int64_t frameX = bg.frameX;
    const int64_t frameY = bg.frameY;
    if (flipped) {
        frameX += padW;
    }

    const FixedRect& scissor = rdp.scissor();
    const int64_t clipL = std::max<int64_t>(0, int64_t(scissor.ulx) - frameX);
    const int64_t clipT = std::max<int64_t>(0, int64_t(scissor.uly) - frameY);
    const int64_t clipR = std::max<int64_t>(0, frameX + drawW - int64_t(scissor.lrx));
    const int64_t clipB = std::max<int64_t>(0, frameY + drawH - int64_t(scissor.lry));
    const int64_t visW = int16_t(drawW - clipL - clipR);
    const int64_t visH = int16_t(drawH - clipT - clipB);
    if (visW <= 0 || visH <= 0) {
        return;
    }
    const int64_t x0 = frameX + clipL;
    const int64_t y0 = frameY + clipT;
    const int64_t x1 = x0 + visW;

    int64_t margin = (rsp.objRenderMode >> 3) & 1u;
    if (((rdp.otherMode.H >> 12) & 3u) != 2u && enhancements.fixBilerpMismatch) {
        margin = 0;
    }

    // Start texel, wrapped into the image: each horizontal wrap moves one line (32) down.
    int64_t ix = int64_t(bg.imageX) + ((sW * (flipped ? clipR : clipL)) >> 7);
    int64_t iy = int64_t(bg.imageY) + ((clipT * sH) >> 7);
    const int64_t wrapW = imageW * 8;
    const int64_t wrapH = imageH * 8;
    int64_t s = bg.imageYorig;
    if (wrapW <= 0 || wrapH <= 0) {
        return; // an empty image has nothing to wrap into
    }
    const int64_t wrapsRight = ix / wrapW;
    ix -= wrapsRight * wrapW;
    iy += 32 * wrapsRight;
    s += 32 * wrapsRight;
    const int64_t wrapsDown = iy / wrapH;
    iy -= wrapsDown * wrapH;
    s -= wrapsDown * wrapH;
    const int64_t wrapsX = (ix + 32 * margin + ((visW * sW) >> 7)) >= wrapW ? 1 : 0;

    const int64_t w = 512 >> siz;
    const BackgroundTMEM tmem = backgroundTMEM(siz, fmt, wrapW, margin, frameW, sW);
    const int64_t tileLine = tmem.tileLine;
    const int64_t loadLines = tmem.loadLines;
    if (loadLines <= 0) {
        return; // a band of no lines would never advance
    }
    const int64_t step = (loadLines << 20) / sH;

    // First load.
    const int64_t d = (iy - s) * 32;
    const int64_t q = d >= 0 ? d / sH : -((-d + sH - 1) / sH);
    int64_t a = q * 1024;
    const int64_t skipped = (a < 0 ? a - step + 1 : a) / step;
    a -= (skipped * step) & ~int64_t(0x3FF);
    const int64_t n = (a >> 10) * sH;
    const int64_t tStart = (n >> 5) & 0x1F;
    const int64_t imageLines = imageH / 4;
    int64_t line = int16_t((s >> 5) + skipped * loadLines + (n >> 10));
    if (line < 0) {
        line += imageLines;
    } else if (line >= imageLines) {
        line -= imageLines;
    }
    const int64_t acc = step + ((skipped * step) & 0x3FF) - a;
    const int64_t firstLines = loadLines - (n >> 10);

    // Addresses.
    const uint32_t base = rsp.fromSegmented(bg.imagePtr);
    const int64_t lineBytes = (wrapW / w) * 8;
    const int64_t xBytes = (ix / w) * 8;
    const uint32_t rowStart = base + uint32_t(xBytes);
    const int64_t sStart = flipped ? -((visW * sW) >> 7) - (ix & (w - 1)) : ix & (w - 1);

    const uint8_t loadSize = siz == 3 ? 3 : 2;
    rdp.setTile(7, 0, loadSize, uint16_t(tileLine), 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, fmt, siz, uint16_t(tileLine), 0, uint8_t(bg.imagePal & 0xFFu), 1, 1, 15, 15, 0, 0);

    BandLoad load;
    load.base = base;
    load.address = rowStart + uint32_t(lineBytes * line);
    load.linesLeft = int32_t(imageLines - line);
    load.lineBytes = int32_t(lineBytes);
    load.xBytes = int32_t(xBytes);
    load.imageLines = int32_t(imageLines);
    load.tileLine = int32_t(tileLine);
    load.margin = int32_t(margin);
    load.wrapsX = int32_t(wrapsX);
    load.loadSize = loadSize;
    load.fourBytes = siz == 3;

    const Bands bands{x0, x1, y0, visH, sStart, tStart, sW, sH, acc, step, loadLines, firstLines, rowStart,
                      lineBytes, imageLines};
    if (enhancements.framebufferFastPath && drawBackgroundAtOnce(sink, bg, bands, load.address, loadSize)) {
        return;
    }
    // A band past the image ends the command with the scope closed.
    try {
        drawBands(sink, load, bands);
    } catch (...) {
        sink->endSpriteCommand();
        throw;
    }
    sink->endSpriteCommand();
}

} // namespace RE64

#pragma once

// The command tables of the 2D sprite microcodes S2DEX and S2DEX2: full-screen backgrounds drawn
// from images larger than TMEM (copy mode in bands of TMEM rows, or scaled one-cycle mode that
// loads band after band the way the microcode does, wrap-around of the image included) and object
// texture loads that remember per status word what is loaded already.
//
// Records read from RDRAM (background records, object texture records, the staging copy) go through
// the frame state's checked accessor: anything past the image throws "Display-list data outside
// RDRAM". Degenerate backgrounds (no rows per band, no lines per load) draw nothing.
//
// Record counts: rdpHalf0 spans three records (the texture rectangle it may start); every other
// command here is one record.

#include "re64/gbi/display_list.hpp"
#include "re64/gbi/gbi.hpp"

#include <cstdint>

namespace RE64 {

struct GBI_S2DEX {
    // The three record texture rectangle an rdpHalf0 starts when followed by this opcode.
    static constexpr uint32_t HalfOpcode1 = 0xB4;
    static constexpr uint32_t RdpHalf0Records = 3;
    static constexpr uint32_t StagingBytes = 256;
    static constexpr uint32_t BackgroundRecordBytes = 40;
    // Type bits 5..0 of an object texture record.
    static constexpr uint32_t LoadTLUT = 0x30;
    static constexpr uint32_t LoadBlock = 0x33;
    static constexpr uint32_t LoadTile = 0x34;

    // The scaled background record (the copy-mode one reads the scales as TMEM width and height).
    struct uObjScaleBg_t {
        uint16_t imageX;
        uint16_t imageW;
        int16_t frameX;
        uint16_t frameW;
        uint16_t imageY;
        uint16_t imageH;
        int16_t frameY;
        uint16_t frameH;
        uint32_t imagePtr;
        uint16_t imageLoad;
        uint8_t imageFmt;
        uint8_t imageSiz;
        uint16_t imagePal;
        uint16_t imageFlip;
        uint16_t scaleW;
        uint16_t scaleH;
        int32_t imageYorig;
    };

    // The object texture-load record.
    struct uObjTxtr {
        uint32_t type;
        uint32_t image;
        uint16_t tmem;
        uint16_t tsize;
        uint16_t tline;
        uint16_t sid;
        uint32_t flag;
        uint32_t mask;
    };

    static void setup(GBI* gbi);
    static void reset(DisplayListSink* sink);

    static void objRenderMode(DisplayListSink* sink, DisplayList** dl);
    static void moveWord(DisplayListSink* sink, DisplayList** dl);
    static void rdpHalf0(DisplayListSink* sink, DisplayList** dl);
    static void objLoadTxtr(DisplayListSink* sink, DisplayList** dl);
    static void objLoadTxSprite(DisplayListSink* sink, DisplayList** dl);
    static void objLoadTxRect(DisplayListSink* sink, DisplayList** dl);
    static void objLoadTxRectR(DisplayListSink* sink, DisplayList** dl);
    static void bgCopy(DisplayListSink* sink, DisplayList** dl);
    static void bg1Cyc(DisplayListSink* sink, DisplayList** dl);

    // Copies n bytes (at most the staging buffer's size) from the RDRAM address into the staging
    // buffer and returns it.
    static const uint8_t* readS2DStruct(DisplayListSink* sink, uint32_t address, uint32_t n);
    // The texture load of an object texture record held in console byte order.
    static void doLoadTxtr(DisplayListSink* sink, const uint8_t* record);
    static uint32_t extractBits(uint32_t value, uint8_t shift, uint8_t width);

    static uObjScaleBg_t readBackground(DisplayListSink* sink, uint32_t address);
    static uObjTxtr decodeTxtr(const uint8_t* record);

    // What one band load of bg1Cyc works with; the address and linesLeft run across bands.
    struct BandLoad {
        uint32_t base;      // the image's first byte
        uint32_t address;   // the next band's first byte
        int32_t linesLeft;  // image lines from the next band to the image end
        int32_t lineBytes;  // v
        int32_t xBytes;     // c
        int32_t imageLines; // e
        int32_t tileLine;   // f
        int32_t margin;     // M
        int32_t wrapsX;
        uint8_t loadSize;
        bool fourBytes; // pixel size 3
    };
    static void bg1CycTMEMLoad(DisplayListSink* sink, BandLoad& load, int32_t lines);
    static void bg1CycTMEMLoadTile(DisplayListSink* sink, const BandLoad& load, uint32_t address, int32_t lines);
    static void bg1CycTMEMSetAndLoadTile(DisplayListSink* sink, const BandLoad& load, uint32_t address, int32_t lines,
                                         uint16_t tmem);
};

struct GBI_S2DEX2 {
    static constexpr uint32_t HalfOpcode1 = 0xE1;

    static void setup(GBI* gbi);
    // Task start and microcode load: the render mode, the staging buffer and the status words.
    static void reset(DisplayListSink* sink);
    static void resetFromLoad(DisplayListSink* sink);

    static void moveWord(DisplayListSink* sink, DisplayList** dl);
    static void rdpHalf0(DisplayListSink* sink, DisplayList** dl);
};

} // namespace RE64

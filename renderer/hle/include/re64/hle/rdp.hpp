#pragma once

// The renderer's model of the console's rasteriser state: TMEM, the tile descriptors, the texture,
// colour and depth images, the combiner and other-mode words, the colours, the scissor, and the
// renderer's own extended state. One instance lives in the frame state, which resets it and reads it
// whenever it builds a draw call.
//
// Setters store the decoded value and mark the draw attribute that changed on the frame state, so the
// next draw reloads exactly that part; a setter flushes the pending draw call only where a change must
// not merge with geometry already drawn. Every stacked value keeps 1..16 levels; its current value is
// the top. Used on the graphics thread only.

#include "re64/gbi/display_list.hpp"
#include "re64/hle/draw_status.hpp"
#include "re64/common/fixed_rect.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/hle/load_operation.hpp"
#include "re64/load_tile.hpp"
#include "re64/common/math.hpp"
#include "re64/hle/rdp_records.hpp"
#include "re64/hle/replacement_lookup.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace RE64 {

class DisplayListSink;

struct RDP {
    static constexpr int32_t StackCapacity = 16;
    static constexpr uint32_t TMEMBytes = 4096;
    static constexpr uint32_t TileCount = 8;
    static constexpr uint32_t PendingCommandCapacity = 256;
    static constexpr uint32_t ExtendedFlagsDefault = 0x03001000;
    static constexpr uint32_t UIAlphaScopeLimit = 16;

    // No operation here raises one; 0 means none.
    enum class CrashReason : int32_t {
        None = 0,
    };

    struct ColorImage {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
    };

    struct OtherMode {
        uint32_t L = 0;
        uint32_t H = 0;
    };

    // The set-combine command's two words as received (the first still carries the opcode byte).
    struct Combine {
        uint32_t L = 0;
        uint32_t H = 0;
    };

    // Bit fields of extendedFlags.
    struct ExtendedFlags {
        static constexpr uint32_t Upscale2D = 1u << 0;
        static constexpr uint32_t TrueBilerpShift = 1;
        static constexpr uint32_t ScaleLOD = 1u << 3;
        static constexpr uint32_t DrawScaleShift = 4;   // 9 bits
        static constexpr uint32_t DrawScaleOriginShift = 13; // 12 bits, at most 0x800
        static constexpr uint32_t DrawScaleModeShift = 25;   // 2 bits, 0..2
        static uint32_t drawScale(uint32_t flags) { return (flags >> DrawScaleShift) & 0x1FFu; }
        static uint32_t drawScaleOrigin(uint32_t flags) { return (flags >> DrawScaleOriginShift) & 0xFFFu; }
        static uint32_t drawScaleMode(uint32_t flags) { return (flags >> DrawScaleModeShift) & 0x3u; }
    };

    std::array<uint8_t, TMEMBytes> tmem{}; // console byte order
    LoadTexture texture;
    std::array<LoadTile, TileCount> tiles{};
    std::array<uint64_t, TileCount> tileReplacementHashes{}; // 0 = none
    ColorImage colorImage;
    // A new framebuffer pair must start before the next draw.
    bool colorImageChanged = false;
    uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    ExtendedAlignment rectAlign;
    ExtendedAlignment scissorAlign;
    uint8_t rectAspect = 0;
    std::array<uint16_t, StackCapacity> scissorLeftOrigins{};
    std::array<uint16_t, StackCapacity> scissorRightOrigins{};
    uint32_t extendedFlags = ExtendedFlagsDefault;
    // One record per 64-bit TMEM word: the last load replayed into it, or one a restored state gave.
    std::array<LoadOperation, TMEMBytes / 8> tmemLoadOperations{};
    GBI* gbi = nullptr; // the table for lists of raw RDP commands
    // Length in 64-bit words of each RDP command, by opcode.
    std::array<uint8_t, 256> commandWordCounts{};
    DisplayListSink* state = nullptr; // the frame state that owns this model
    uint32_t uiAlphaScopeDepth = 0;
    OtherMode otherMode;
    std::array<Combine, StackCapacity> combineStack{};
    std::array<float4, StackCapacity> envColorStack{};
    std::array<float4, StackCapacity> primColorStack{};
    // x = LOD fraction / 256, y = minimum level / 32.
    std::array<float4, StackCapacity> primLODStack{};
    // x = (z AND 0x7FFF) / 32767, y = dz / 65535.
    std::array<float4, StackCapacity> primDepthStack{};
    std::array<float4, StackCapacity> blendColorStack{};
    std::array<float4, StackCapacity> fogColorStack{};
    std::array<uint32_t, StackCapacity> fillColorStack{};
    std::array<FixedRect, StackCapacity> scissorStack{}; // quarter pixels
    std::array<uint8_t, StackCapacity> scissorModeStack{};
    int32_t combineStackSize = 1;
    int32_t envColorStackSize = 1;
    int32_t primColorStackSize = 1; // also the LOD stack's
    int32_t primDepthStackSize = 1; // never changed
    int32_t blendColorStackSize = 1;
    int32_t fogColorStackSize = 1;
    int32_t fillColorStackSize = 1;
    int32_t scissorStackSize = 1; // also the scissor modes' and origins'
    std::array<int32_t, 6> convertK{};
    float3 keyCenter;
    float3 keyScale;
    // An RDP command cut off at the end of one RDP command list, completed by the next.
    uint32_t pendingCommandSize = 0;
    uint32_t pendingCommandMissing = 0;
    std::array<uint8_t, PendingCommandCapacity> pendingCommandBytes{};
    bool rectBatch = false;
    bool drawSuppressed = false;
    bool modernLightingScene = false;
    bool crashed = false;
    CrashReason crashReason = CrashReason::None;
    // Asked whether a replacement texture exists for a hash; not owned. None: there is none.
    ReplacementLookup* replacementLookup = nullptr;
    // Scratch of triangle decoding: grown when too small, never shrunk.
    std::vector<DisplayList*> triangleCommands;
    std::vector<float4> trianglePositions;
    std::vector<float4> triangleColors;
    std::vector<float2> triangleTexcoords;

    explicit RDP(DisplayListSink* state);
    RDP(const RDP&) = delete;
    RDP& operator=(const RDP&) = delete;

    // Back to the start of a task: stacks of one level, colours and modes zero, the full scissor.
    // TMEM, the texture image, the tiles, the images and the crash fields are kept.
    void reset();
    // The per-workload extended state back to its defaults.
    void clearExtended();
    void setGBI();
    void crash(CrashReason reason);

    // With extended RDRAM and bit 31 set, the address minus 0x80000000; otherwise its low 24 bits.
    uint32_t maskAddress(uint32_t address) const;
    // x moved by (origin x colour image width) >> 8 quarter pixels when origin < 0x800.
    int32_t movedFromOrigin(int32_t x, uint16_t origin) const;

    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileReplacementHash(uint8_t tile, uint64_t hash);
    void clearTileReplacementHash(uint8_t tile);
    // First command word in the low half.
    void setCombine(uint64_t combine);
    void setOtherMode(uint32_t high, uint32_t low);
    // Colours are RGBA8888 words with red in the top byte.
    void setEnvColor(uint32_t color);
    void setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t color);
    void setBlendColor(uint32_t color);
    void setFogColor(uint32_t color);
    void setFillColor(uint32_t color);
    void setPrimDepth(uint16_t z, uint16_t dz);
    // Quarter pixels, placed by the alignment (scissorAlign when none is given) and clamped to its bounds.
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& alignment);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                  uint32_t widthB);
    void setRectAlign(const ExtendedAlignment& alignment);
    void setScissorAlign(const ExtendedAlignment& alignment);
    void setRectAspect(uint8_t mode);
    void setDrawScale(uint16_t scale, uint16_t origin, uint8_t mode);
    void forceUpscale2D(bool value);
    void forceTrueBilerp(uint8_t value);
    void forceScaleLOD(bool value);
    void setRectBatch(bool value);
    void setDrawSuppressed(bool value);
    void setModernLightingScene(bool value);
    // Nests up to 16 deep; a 17th entry or a leave at depth 0 throws
    // "Unbalanced UI replacement-alpha scope" and changes nothing.
    void uiAlphaScope(bool enter);

    // A push copies the top one level up (nothing at 16 levels); a pop drops a level (nothing at one)
    // and marks the stack's attribute. Nothing else is marked.
    void pushCombine();
    void popCombine();
    void pushEnvColor();
    void popEnvColor();
    void pushPrimColor();
    void popPrimColor();
    void pushBlendColor();
    void popBlendColor();
    void pushFogColor();
    void popFogColor();
    void pushFillColor();
    void popFillColor();
    void pushScissor();
    void popScissor();

    // Before anything is drawn: starts a new framebuffer pair when the colour or depth image changed.
    void checkFramebufferPair();
    // Before a texture load reads RDRAM [start, end): closes the current pair when the load reads
    // rows the pair drew, so that the next pair samples them finished.
    void checkImageOverlap(uint32_t start, uint32_t end);

    // TMEM loads. The command handlers set the tile's size fields, run the checks and record the load
    // into the workload; TMEM is written only when the full sync replays the records through the
    // operations with check false. A load that is reversed, empty, or reads outside RDRAM is
    // rejected: only the size fields change.
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // With check false write TMEM as the console does; with check true only run the framebuffer
    // checks. Replay reads RDRAM through the checked accessor, so a record that reads outside the
    // image throws "Display-list data outside RDRAM" before TMEM changes.
    void loadTileOperation(const LoadTile& tile, const LoadTexture& texture, bool check);
    void loadBlockOperation(const LoadTile& tile, const LoadTexture& texture, bool check);
    void loadTLUTOperation(const LoadTile& tile, const LoadTexture& texture, bool check);
    // Writes a recorded load into TMEM (check false) and keeps it as the record of the TMEM word its
    // tile names; a kind no command records changes only that record.
    void replayLoadOperation(const LoadOperation& operation);
    // Whether this tile load would read a tracked framebuffer as a valid framebuffer tile.
    bool loadTileCopyCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // Hashes the RDRAM bytes the tile load would read with the four parameters (XXH3-64) into hash
    // and asks whether a replacement exists. A reversed or outside load gives false, hash untouched.
    bool loadTileReplacementCheck(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t siz,
                                  uint8_t fmt, uint16_t a, uint16_t b, uint64_t& hash);

    // Drawing. Positions of triangles are in pixels, 4 floats a vertex, with 2 texcoord and 4 colour
    // floats; rectangle coordinates are quarter pixels, uls/ult s10.5 texels, dsdx/dtdy s5.10.
    void drawTris(uint32_t count, const float* positions, const float* texcoords, const float* colors, uint8_t tile,
                  uint8_t levels);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t uls, int16_t ult, int16_t dsdx,
                  int16_t dtdy, bool flip);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t uls, int16_t ult, int16_t dsdx,
                  int16_t dtdy, bool flip, const ExtendedAlignment& alignment);
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& alignment);
    void drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t uls, int16_t ult,
                     int16_t dsdx, int16_t dtdy, bool flip);
    void drawTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t uls, int16_t ult,
                     int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment& alignment);
    // Widens the texture-coordinate bounds of every tile of the pending call to take in (s, t).
    void updateCallTexcoords(float s, float t);
    // Records which TMEM words a load filled from a tracked framebuffer, and for a tile load asks
    // for a tile copy of the pixels it read.
    void checkFramebufferOverlap(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t addressStart,
                                 uint32_t addressEnd, uint32_t lineWidth, uint32_t rowCount, bool is32,
                                 bool isTileLoad);

    const Combine& combine() const { return combineStack[combineStackSize - 1]; }
    const float4& envColor() const { return envColorStack[envColorStackSize - 1]; }
    const float4& primColor() const { return primColorStack[primColorStackSize - 1]; }
    const float4& primLOD() const { return primLODStack[primColorStackSize - 1]; }
    const float4& primDepth() const { return primDepthStack[primDepthStackSize - 1]; }
    const float4& blendColor() const { return blendColorStack[blendColorStackSize - 1]; }
    const float4& fogColor() const { return fogColorStack[fogColorStackSize - 1]; }
    uint32_t fillColor() const { return fillColorStack[fillColorStackSize - 1]; }
    const FixedRect& scissor() const { return scissorStack[scissorStackSize - 1]; }
    uint8_t scissorMode() const { return scissorModeStack[scissorStackSize - 1]; }

private:
    void mark(DrawAttribute attribute);
    // Sets the pending call's texture selection to (tile, levels) when it differs; marks Texture.
    void selectTexture(uint8_t tile, uint8_t levels);
};

} // namespace RE64

#include "re64/hle/rdp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/interpreter.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace RE64 {

namespace {

// Triangle commands 0x08..0x0F: four words of edges, two more with depth (bit 0), eight with texture
// (bit 1) and eight with shading (bit 2); the two texture rectangles take two.
constexpr std::array<uint8_t, 256> makeCommandWordCounts() {
    std::array<uint8_t, 256> counts{};
    for (uint32_t opcode = 0; opcode < counts.size(); ++opcode) {
        counts[opcode] = 1;
    }
    for (uint32_t opcode = 0x08; opcode <= 0x0F; ++opcode) {
        counts[opcode] = static_cast<uint8_t>(4 + ((opcode & 1) != 0 ? 2 : 0) + ((opcode & 2) != 0 ? 8 : 0) +
                                              ((opcode & 4) != 0 ? 8 : 0));
    }
    counts[0x24] = 2;
    counts[0x25] = 2;
    return counts;
}

constexpr std::array<uint8_t, 256> CommandWordCounts = makeCommandWordCounts();

float4 colorFromWord(uint32_t color) {
    return {static_cast<float>((color >> 24) & 0xFFu) / 255.0f, static_cast<float>((color >> 16) & 0xFFu) / 255.0f,
            static_cast<float>((color >> 8) & 0xFFu) / 255.0f, static_cast<float>(color & 0xFFu) / 255.0f};
}

// How far an origin moves an x coordinate, in quarter pixels: the origin is a fraction of the image
// width in 1/1024 units, and the width is in pixels.
int64_t originShift(uint16_t origin, uint16_t width) {
    if (origin >= ExtendedAlignment::NoOrigin) {
        return 0;
    }
    return (static_cast<int64_t>(origin) * width) >> 8;
}

int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

RDP::RDP(DisplayListSink* state_) : state(state_) {
    for (FixedRect& rect : scissorStack) {
        rect.reset();
    }
    commandWordCounts = CommandWordCounts;
}

void RDP::reset() {
    envColorStack[0] = float4();
    primColorStack[0] = float4();
    primLODStack[0] = float4();
    primDepthStack[0] = float4();
    blendColorStack[0] = float4();
    fogColorStack[0] = float4();
    fillColorStack[0] = 0;
    combineStackSize = 1;
    envColorStackSize = 1;
    primColorStackSize = 1;
    primDepthStackSize = 1;
    blendColorStackSize = 1;
    fogColorStackSize = 1;
    fillColorStackSize = 1;
    scissorStackSize = 1;
    otherMode = OtherMode();
    combineStack[0] = Combine();
    convertK.fill(0);
    keyCenter = float3();
    keyScale = float3();
    scissorStack[0] = FixedRect(0, 0, 8192, 8192);
    scissorModeStack[0] = 0;
    scissorLeftOrigins[0] = ExtendedAlignment::NoOrigin;
    scissorRightOrigins[0] = ExtendedAlignment::NoOrigin;
    rectBatch = false;
    drawSuppressed = false;
    modernLightingScene = false;
    pendingCommandSize = 0;
    pendingCommandMissing = 0;
    clearExtended();
}

void RDP::clearExtended() {
    scissorLeftOrigins[0] = ExtendedAlignment::NoOrigin;
    scissorRightOrigins[0] = ExtendedAlignment::NoOrigin;
    uiAlphaScopeDepth = 0;
    extendedFlags = ExtendedFlagsDefault;
    rectAlign = ExtendedAlignment();
    scissorAlign = ExtendedAlignment();
    rectAspect = 0;
}

void RDP::setGBI() { gbi = state->interpreter()->gbiManager.getGBIForRDP(); }

void RDP::crash(CrashReason reason) {
    crashReason = reason;
    crashed = true;
}

uint32_t RDP::maskAddress(uint32_t address) const {
    if (state->extendedRDRAM && (address & 0x80000000u) != 0) {
        return address - 0x80000000u;
    }
    return address & 0xFFFFFFu;
}

int32_t RDP::movedFromOrigin(int32_t x, uint16_t origin) const {
    return clampToInt32(static_cast<int64_t>(x) + originShift(origin, colorImage.width));
}

void RDP::mark(DrawAttribute attribute) { state->updateDrawStatusAttribute(attribute); }

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const uint32_t masked = maskAddress(address);
    if (colorImage.fmt != fmt || colorImage.siz != siz || colorImage.width != width || colorImage.address != masked) {
        colorImage = ColorImage{masked, fmt, siz, width};
        colorImageChanged = true;
    }
}

void RDP::setDepthImage(uint32_t address) {
    const uint32_t masked = maskAddress(address);
    if (depthImageAddress != masked) {
        depthImageAddress = masked;
        depthImageChanged = true;
    }
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    texture = LoadTexture{maskAddress(address), fmt, siz, width};
    mark(DrawAttribute::Texture);
}

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem_, uint8_t palette, uint8_t cmt,
                  uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    LoadTile& t = tiles[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmem_;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    mark(DrawAttribute::Texture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadTile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    mark(DrawAttribute::Texture);
}

void RDP::setTileReplacementHash(uint8_t tile, uint64_t hash) {
    tileReplacementHashes[tile & 7] = hash;
    mark(DrawAttribute::Texture);
}

void RDP::clearTileReplacementHash(uint8_t tile) { setTileReplacementHash(tile, 0); }

void RDP::setCombine(uint64_t combine) {
    const Combine words{static_cast<uint32_t>(combine), static_cast<uint32_t>(combine >> 32)};
    Combine& top = combineStack[combineStackSize - 1];
    if (top.L != words.L || top.H != words.H) {
        top = words;
        mark(DrawAttribute::Combine);
    }
}

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    if (otherMode.H != high || otherMode.L != low) {
        otherMode.H = high;
        otherMode.L = low;
        mark(DrawAttribute::OtherMode);
    }
}

void RDP::setEnvColor(uint32_t color) {
    envColorStack[envColorStackSize - 1] = colorFromWord(color);
    mark(DrawAttribute::EnvColor);
}

void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t color) {
    primColorStack[primColorStackSize - 1] = colorFromWord(color);
    float4& lod = primLODStack[primColorStackSize - 1];
    lod.x = static_cast<float>(lodFraction) * (1.0f / 256.0f);
    lod.y = static_cast<float>(minLevel) * (1.0f / 32.0f);
    if (rectBatch) {
        // Batched rectangles carry their colour per vertex, so the call does not change.
        state->drawStatus.clearChange(DrawAttribute::PrimColor);
    } else {
        mark(DrawAttribute::PrimColor);
    }
}

void RDP::setBlendColor(uint32_t color) {
    blendColorStack[blendColorStackSize - 1] = colorFromWord(color);
    mark(DrawAttribute::BlendColor);
}

void RDP::setFogColor(uint32_t color) {
    fogColorStack[fogColorStackSize - 1] = colorFromWord(color);
    mark(DrawAttribute::FogColor);
}

void RDP::setFillColor(uint32_t color) {
    fillColorStack[fillColorStackSize - 1] = color;
    mark(DrawAttribute::FillColor);
}

void RDP::setPrimDepth(uint16_t z, uint16_t dz) {
    float4& depth = primDepthStack[primDepthStackSize - 1];
    depth.x = static_cast<float>(z & 0x7FFFu) * 3.0518509e-05f;
    depth.y = static_cast<float>(dz) * 1.5259022e-05f;
    mark(DrawAttribute::PrimDepth);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    setScissor(mode, ulx, uly, lrx, lry, scissorAlign);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& a) {
    // Offsets are summed in 64 bits, so clamping to the bounds also keeps every edge in range.
    const auto place = [](int64_t edge, int32_t lowest, int32_t highest) {
        return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(edge, lowest), highest));
    };
    const int64_t x0 = static_cast<int64_t>(ulx) + a.leftOffset + originShift(a.leftOrigin, colorImage.width);
    const int64_t y0 = static_cast<int64_t>(uly) + a.topOffset;
    const int64_t x1 = static_cast<int64_t>(lrx) + a.rightOffset + originShift(a.rightOrigin, colorImage.width);
    const int64_t y1 = static_cast<int64_t>(lry) + a.bottomOffset;
    const int32_t top = scissorStackSize - 1;
    scissorStack[top] = FixedRect(place(x0, a.leftBound, a.rightBound), place(y0, a.topBound, a.bottomBound),
                                  place(x1, a.leftBound, a.rightBound), place(y1, a.topBound, a.bottomBound));
    scissorModeStack[top] = mode;
    scissorLeftOrigins[top] = a.leftOrigin;
    scissorRightOrigins[top] = a.rightOrigin;
    mark(DrawAttribute::Scissor);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    convertK = {k0, k1, k2, k3, k4, k5};
    mark(DrawAttribute::Convert);
}

void RDP::setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t) {
    keyCenter.x = static_cast<float>(centerR) / 255.0f;
    keyScale.x = static_cast<float>(scaleR) / 255.0f;
    mark(DrawAttribute::Key);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t, uint32_t centerB, uint32_t scaleB, uint32_t) {
    keyCenter.y = static_cast<float>(centerG) / 255.0f;
    keyScale.y = static_cast<float>(scaleG) / 255.0f;
    keyCenter.z = static_cast<float>(centerB) / 255.0f;
    keyScale.z = static_cast<float>(scaleB) / 255.0f;
    mark(DrawAttribute::Key);
}

void RDP::setRectAlign(const ExtendedAlignment& alignment) { rectAlign = alignment; }

void RDP::setScissorAlign(const ExtendedAlignment& alignment) { scissorAlign = alignment; }

void RDP::setRectAspect(uint8_t mode) {
    rectAspect = mode;
    const uint8_t callAspect = (mode == 1 || mode == 3) ? mode : 0;
    if (state->drawCall.rectAspect != callAspect) {
        // Rectangles already in the pending call keep the aspect they were drawn with.
        state->flush();
        state->drawCall.rectAspect = callAspect;
    }
}

void RDP::setDrawScale(uint16_t scale, uint16_t origin, uint8_t mode) {
    const uint32_t newScale = scale == 0 ? 256u : scale;
    const uint32_t newOrigin = std::min<uint32_t>(origin, 0x800u);
    const uint32_t newMode = mode >= 3 ? 1u : mode;
    if (ExtendedFlags::drawScale(extendedFlags) == newScale &&
        ExtendedFlags::drawScaleOrigin(extendedFlags) == newOrigin &&
        ExtendedFlags::drawScaleMode(extendedFlags) == newMode) {
        return;
    }
    constexpr uint32_t Fields = 0x07FFFFF0u; // bits 4..26
    extendedFlags = (extendedFlags & ~Fields) | ((newScale & 0x1FFu) << ExtendedFlags::DrawScaleShift) |
                    (newOrigin << ExtendedFlags::DrawScaleOriginShift) | (newMode << ExtendedFlags::DrawScaleModeShift);
    mark(DrawAttribute::ExtendedDrawFlags);
}

void RDP::forceUpscale2D(bool value) {
    extendedFlags = (extendedFlags & ~ExtendedFlags::Upscale2D) | (value ? ExtendedFlags::Upscale2D : 0u);
    mark(DrawAttribute::ExtendedDrawFlags);
}

void RDP::forceTrueBilerp(uint8_t value) {
    constexpr uint32_t Field = 3u << ExtendedFlags::TrueBilerpShift;
    extendedFlags = (extendedFlags & ~Field) | ((value & 3u) << ExtendedFlags::TrueBilerpShift);
    mark(DrawAttribute::ExtendedDrawFlags);
}

void RDP::forceScaleLOD(bool value) {
    extendedFlags = (extendedFlags & ~ExtendedFlags::ScaleLOD) | (value ? ExtendedFlags::ScaleLOD : 0u);
    mark(DrawAttribute::ExtendedDrawFlags);
}

void RDP::setRectBatch(bool value) {
    if (rectBatch == value) {
        return;
    }
    state->flush();
    rectBatch = value;
    if (!value) {
        mark(DrawAttribute::PrimColor);
        mark(DrawAttribute::Combine);
    }
}

void RDP::setDrawSuppressed(bool value) {
    if (drawSuppressed != value) {
        state->flush();
        drawSuppressed = value;
    }
}

void RDP::setModernLightingScene(bool value) {
    if (modernLightingScene != value) {
        state->flush();
        modernLightingScene = value;
    }
}

void RDP::uiAlphaScope(bool enter) {
    if (enter ? uiAlphaScopeDepth >= UIAlphaScopeLimit : uiAlphaScopeDepth == 0) {
        throw std::runtime_error("Unbalanced UI replacement-alpha scope");
    }
    if (uiAlphaScopeDepth == (enter ? 0u : 1u)) {
        state->flush();
        mark(DrawAttribute::Texture);
    }
    if (enter) {
        ++uiAlphaScopeDepth;
    } else {
        --uiAlphaScopeDepth;
    }
}

} // namespace RE64

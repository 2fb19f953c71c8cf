#include "re64/frame/draw_state_tiles.hpp"

#include <algorithm>

namespace RE64::DrawStateTiles {

namespace {

uint32_t bits(uint32_t word, uint32_t low, uint32_t count) { return (word >> low) & ((1u << count) - 1u); }

// The texel an input code names: 1 texel 0, 2 texel 1; the RGB c input also takes 8 and 9, the texel alphas.
void addInput(TexelUse& use, uint32_t code, bool rgbC) {
    use.texel0 = use.texel0 || code == 1 || (rgbC && code == 8);
    use.texel1 = use.texel1 || code == 2 || (rgbC && code == 9);
}

} // namespace

TexelUse cycleTexelUse(uint32_t w0, uint32_t w1, uint32_t cycle) {
    TexelUse use;
    if (cycle == 0) {
        addInput(use, bits(w0, 20, 4), false);
        addInput(use, bits(w1, 28, 4), false);
        addInput(use, bits(w0, 15, 5), true);
        addInput(use, bits(w1, 15, 3), false);
        addInput(use, bits(w0, 12, 3), false);
        addInput(use, bits(w1, 12, 3), false);
        addInput(use, bits(w0, 9, 3), false);
        addInput(use, bits(w1, 9, 3), false);
    } else {
        addInput(use, bits(w0, 5, 4), false);
        addInput(use, bits(w1, 24, 4), false);
        addInput(use, bits(w0, 0, 5), true);
        addInput(use, bits(w1, 6, 3), false);
        addInput(use, bits(w1, 21, 3), false);
        addInput(use, bits(w1, 3, 3), false);
        addInput(use, bits(w1, 18, 3), false);
        addInput(use, bits(w1, 0, 3), false);
    }
    return use;
}

TexelUse callTexelUse(uint32_t w0, uint32_t w1, uint32_t otherModeH) {
    switch (cycleType(otherModeH)) {
    case CycleType::One:
        return cycleTexelUse(w0, w1, 1);
    case CycleType::Two: {
        const TexelUse first = cycleTexelUse(w0, w1, 0);
        const TexelUse second = cycleTexelUse(w0, w1, 1);
        return {first.texel0 || second.texel1, first.texel1 || second.texel0};
    }
    case CycleType::Copy:
        return {true, false};
    case CycleType::Fill:
        break;
    }
    return {};
}

uint32_t tileCount(uint32_t w0, uint32_t w1, uint32_t otherModeH, uint8_t levels) {
    if ((otherModeH & OtherModeTextureLOD) != 0) {
        return levels;
    }
    const TexelUse use = callTexelUse(w0, w1, otherModeH);
    if (cycleType(otherModeH) == CycleType::One) {
        return (use.texel0 || use.texel1) ? 1u : 0u;
    }
    return use.texel1 ? 2u : (use.texel0 ? 1u : 0u);
}

uint16_t sampledSize(uint16_t ul, uint16_t lr, uint8_t mask, uint8_t cm) {
    const uint32_t size = lr >= ul ? ((uint32_t(lr) - ul) + 4u) >> 2 : 1u;
    if (mask == 0) {
        return static_cast<uint16_t>(size);
    }
    const uint32_t masked = 1u << mask;
    return static_cast<uint16_t>((cm & ClampBit) != 0 ? std::min(size, masked) : masked);
}

bool exceedsTMEM(const LoadTile& tile, uint32_t tlutMode, uint32_t width, uint32_t height) {
    const uint32_t available = (tile.isRGBA32() || tlutMode != 0) ? 0x800u : 0x1000u;
    const uint32_t sizeShift = tile.isRGBA32() ? 2u : tile.siz;
    const uint32_t rowBytes = (height - 1u) * tile.line * 8u;
    return available < (((width << sizeShift) + 1u) >> 1) + rowBytes;
}

interop::RDPTile gpuTile(const LoadTile& tile, uint8_t textureOn) {
    interop::RDPTile r;
    r.fmt = tile.fmt;
    r.siz = tile.siz;
    r.stride = uint32_t(tile.line) * 8u;
    r.address = uint32_t(tile.tmem) * 8u;
    r.palette = tile.palette;
    r.masks = tile.masks != 0 ? 1u << tile.masks : 0u;
    r.maskt = tile.maskt != 0 ? 1u << tile.maskt : 0u;
    r.shifts = ShiftScaleMap[tile.shifts & 15u];
    r.shiftt = ShiftScaleMap[tile.shiftt & 15u];
    r.uls = tile.uls;
    r.ult = tile.ult;
    r.lrs = textureOn != 0 ? tile.lrs : tile.uls;
    r.lrt = textureOn != 0 ? tile.lrt : tile.ult;
    r.cms = tile.cms | (tile.masks == 0 || textureOn == 0 ? ClampBit : 0u);
    r.cmt = tile.cmt | (tile.maskt == 0 || textureOn == 0 ? ClampBit : 0u);
    return r;
}

namespace {

bool clampFitsMask(uint8_t mask, uint8_t cm, uint16_t ul, uint16_t lr) {
    if (mask == 0 || (cm & ClampBit) == 0) {
        return true;
    }
    return int32_t((uint32_t(lr) + 4u) >> 2) - int32_t(ul >> 2) == int32_t(1u << mask);
}

uint32_t samplerMode(uint8_t mask, uint8_t cm) {
    if (mask != 0 && cm == 0) {
        return 0;
    }
    if (mask != 0 && cm == 1) {
        return 1;
    }
    return 2;
}

} // namespace

bool nativeSamplerEligible(const LoadTile& tile) {
    return clampFitsMask(tile.masks, tile.cms, tile.uls, tile.lrs) &&
           clampFitsMask(tile.maskt, tile.cmt, tile.ult, tile.lrt);
}

uint32_t nativeSampler(const LoadTile& tile) {
    if (!nativeSamplerEligible(tile)) {
        return 0;
    }
    return 1u + 3u * samplerMode(tile.masks, tile.cms) + samplerMode(tile.maskt, tile.cmt);
}

bool nativeSamplersHonoured(const rhi::RenderDeviceDescription& device) {
    constexpr uint32_t MesaVendor = 0x10005;
    return !(device.type == rhi::RenderDeviceType::CPU && device.vendor == MesaVendor);
}

TMEMRange tmemRange(const LoadTile& tile, uint32_t tlutMode, uint32_t width, uint32_t height) {
    const bool halfSpace = tile.isRGBA32() || tlutMode != 0;
    TMEMRange range;
    range.start = halfSpace ? (tile.tmem & 0xFFu) : tile.tmem;
    const uint32_t limit = tile.isRGBA32() ? 0x100u : 0x200u;
    const uint32_t rowBytes = (height - 1u) * tile.line * 8u;
    range.end = range.start + ((((width << std::min<uint32_t>(tile.siz, 2)) >> 1) + rowBytes) >> 3);
    if (range.end > limit) {
        range = {0, limit};
    }
    return range;
}

} // namespace RE64::DrawStateTiles

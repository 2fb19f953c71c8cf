// The DDS header: field offsets from the start of the file (the magic included).

#include "dds/dds.hpp"

#include <cstring>

namespace dds {

namespace {

constexpr uint32_t PixelFormatSize = 32;

// Pixel-format flags.
constexpr uint32_t FlagAlphaPixels = 0x1;
constexpr uint32_t FlagAlpha = 0x2;
constexpr uint32_t FlagFourCC = 0x4;
constexpr uint32_t FlagRGB = 0x40;
constexpr uint32_t FlagLuminance = 0x20000;

// Caps 2.
constexpr uint32_t Caps2Cubemap = 0x200;
constexpr uint32_t Caps2Volume = 0x200000;

// Extension fields.
constexpr uint32_t DimensionTexture1D = 2;
constexpr uint32_t DimensionTexture2D = 3;
constexpr uint32_t DimensionTexture3D = 4;
constexpr uint32_t MiscTextureCube = 0x4;

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

uint32_t readU32(const uint8_t* data, size_t offset) {
    uint32_t value;
    std::memcpy(&value, data + offset, sizeof(value));
    return value; // DDS is little-endian, as is every host this runs on
}

struct PixelFormat {
    uint32_t flags, fourCC, bitCount, red, green, blue, alpha;
};

uint32_t legacyFourCCFormat(uint32_t code) {
    switch (code) {
    case fourCC('D', 'X', 'T', '1'): return 71;
    case fourCC('D', 'X', 'T', '2'):
    case fourCC('D', 'X', 'T', '3'): return 74;
    case fourCC('D', 'X', 'T', '4'):
    case fourCC('D', 'X', 'T', '5'): return 77;
    case fourCC('A', 'T', 'I', '1'):
    case fourCC('B', 'C', '4', 'U'): return 80;
    case fourCC('B', 'C', '4', 'S'): return 81;
    case fourCC('A', 'T', 'I', '2'):
    case fourCC('B', 'C', '5', 'U'): return 83;
    case fourCC('B', 'C', '5', 'S'): return 84;
    case 36: return 11;  // A16B16G16R16
    case 110: return 13; // Q16W16V16U16
    case 111: return 54; // R16F
    case 112: return 34; // G16R16F
    case 113: return 10; // A16B16G16R16F
    case 114: return 41; // R32F
    case 115: return 16; // G32R32F
    case 116: return 2;  // A32B32G32R32F
    default: return 0;
    }
}

bool masks(const PixelFormat& pf, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return pf.red == r && pf.green == g && pf.blue == b && pf.alpha == a;
}

uint32_t legacyMaskFormat(const PixelFormat& pf) {
    const uint32_t alpha = (pf.flags & FlagAlphaPixels) ? pf.alpha : 0;
    const PixelFormat withAlpha{pf.flags, pf.fourCC, pf.bitCount, pf.red, pf.green, pf.blue, alpha};
    if (pf.flags & FlagRGB) {
        if (pf.bitCount == 32) {
            if (masks(withAlpha, 0xff, 0xff00, 0xff0000, 0xff000000)) return 28;
            if (masks(withAlpha, 0xff0000, 0xff00, 0xff, 0xff000000)) return 87;
            if (masks(withAlpha, 0xff0000, 0xff00, 0xff, 0)) return 88;
            if (masks(withAlpha, 0xffff, 0xffff0000, 0, 0)) return 35;
        }
        if (pf.bitCount == 16) {
            if (masks(withAlpha, 0xf800, 0x7e0, 0x1f, 0)) return 85;
            if (masks(withAlpha, 0x7c00, 0x3e0, 0x1f, 0x8000)) return 86;
        }
        return 0;
    }
    if (pf.flags & FlagLuminance) {
        if (pf.bitCount == 8 && masks(withAlpha, 0xff, 0, 0, 0)) return 61;
        if (pf.bitCount == 16 && masks(withAlpha, 0xffff, 0, 0, 0)) return 56;
        if (pf.bitCount == 16 && masks(withAlpha, 0xff, 0, 0, 0xff00)) return 49;
        return 0;
    }
    if ((pf.flags & FlagAlpha) && pf.bitCount == 8 && (pf.alpha == 0xff || pf.alpha == 0xff000000)) {
        return 65;
    }
    return 0;
}

} // namespace

bool decode_header(const uint8_t* data, size_t size, Descriptor& descriptor) {
    descriptor = {};
    if (data == nullptr || size < HeaderSize || readU32(data, 0) != Magic || readU32(data, 4) != 124 ||
        readU32(data, 76) != PixelFormatSize) {
        return false;
    }
    const PixelFormat pf{readU32(data, 80), readU32(data, 84), readU32(data, 88), readU32(data, 92),
                         readU32(data, 96), readU32(data, 100), readU32(data, 104)};
    descriptor.height = readU32(data, 12);
    descriptor.width = readU32(data, 16);
    const uint32_t depth = readU32(data, 24);
    const uint32_t mips = readU32(data, 28);
    descriptor.mipCount = mips == 0 ? 1 : mips;
    const uint32_t caps2 = readU32(data, 112);
    descriptor.fourCC = (pf.flags & FlagFourCC) ? pf.fourCC : 0;

    uint32_t format = 0;
    if ((pf.flags & FlagFourCC) && pf.fourCC == FourCCDX10) {
        if (size < HeaderSizeDX10) {
            return false;
        }
        descriptor.headerSize = HeaderSizeDX10;
        format = readU32(data, 128);
        const uint32_t dimension = readU32(data, 132);
        const uint32_t misc = readU32(data, 136);
        descriptor.arraySize = readU32(data, 140);
        switch (dimension) {
        case DimensionTexture1D: descriptor.type = TextureType::Texture1D; break;
        case DimensionTexture2D:
            descriptor.type = (misc & MiscTextureCube) ? TextureType::Cubemap : TextureType::Texture2D;
            break;
        case DimensionTexture3D: descriptor.type = TextureType::Texture3D; break;
        default: return false;
        }
    } else {
        descriptor.headerSize = HeaderSize;
        format = (pf.flags & FlagFourCC) ? legacyFourCCFormat(pf.fourCC) : legacyMaskFormat(pf);
        if (caps2 & Caps2Cubemap) {
            descriptor.type = TextureType::Cubemap;
        } else if (caps2 & Caps2Volume) {
            descriptor.type = TextureType::Texture3D;
        }
    }
    if (descriptor.type == TextureType::Texture3D) {
        descriptor.depth = depth == 0 ? 1 : depth;
    }

    FormatLayout layout;
    if (format == 0 || !dxgi_layout(format, layout)) {
        return false;
    }
    descriptor.dxgiFormat = format;
    descriptor.bitsPerPixelOrBlock = layout.bits;
    descriptor.blockWidth = layout.blockWidth;
    descriptor.blockHeight = layout.blockHeight;
    descriptor.compressed = layout.compressed;
    return true;
}

} // namespace dds

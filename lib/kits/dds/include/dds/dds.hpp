#pragma once

// Reads the header of a DirectDraw Surface file: the 124-byte header after the "DDS " magic and,
// when the pixel format's four-character code is "DX10", the 20-byte extension after it. The result
// names the texel format as a DXGI value; legacy files are translated:
//
// | legacy pixel format                                   | DXGI value                 |
// |-------------------------------------------------------|----------------------------|
// | "DXT1"                                                 | 71 BC1_UNORM               |
// | "DXT2", "DXT3"                                         | 74 BC2_UNORM               |
// | "DXT4", "DXT5"                                         | 77 BC3_UNORM               |
// | "ATI1", "BC4U"                                         | 80 BC4_UNORM               |
// | "BC4S"                                                 | 81 BC4_SNORM               |
// | "ATI2", "BC5U"                                         | 83 BC5_UNORM               |
// | "BC5S"                                                 | 84 BC5_SNORM               |
// | code 36 (A16B16G16R16)                                 | 11 R16G16B16A16_UNORM      |
// | code 110 (Q16W16V16U16)                                | 13 R16G16B16A16_SNORM      |
// | code 111 (R16F), 112 (G16R16F), 113 (A16B16G16R16F)    | 54, 34, 10                 |
// | code 114 (R32F), 115 (G32R32F), 116 (A32B32G32R32F)    | 41, 16, 2                  |
// | RGB 32 bits, masks R 0xff G 0xff00 B 0xff0000 A 0xff000000 | 28 R8G8B8A8_UNORM      |
// | RGB 32 bits, masks R 0xff0000 G 0xff00 B 0xff A 0xff000000 | 87 B8G8R8A8_UNORM      |
// | RGB 32 bits, masks R 0xff0000 G 0xff00 B 0xff, no alpha    | 88 B8G8R8X8_UNORM      |
// | RGB 32 bits, masks R 0xffff G 0xffff0000                   | 35 R16G16_UNORM        |
// | RGB 16 bits, masks 0xf800 0x7e0 0x1f                       | 85 B5G6R5_UNORM        |
// | RGB 16 bits, masks 0x7c00 0x3e0 0x1f A 0x8000              | 86 B5G5R5A1_UNORM      |
// | luminance 8 bits (mask 0xff)                               | 61 R8_UNORM            |
// | luminance 16 bits (mask 0xffff)                            | 56 R16_UNORM           |
// | luminance 16 bits with alpha (masks 0xff, A 0xff00)        | 49 R8G8_UNORM          |
// | alpha only 8 bits (mask 0xff000000 or 0xff)                | 65 A8_UNORM            |
//
// Every other legacy format is refused. The reader never reads past the span it is given.

#include <cstddef>
#include <cstdint>

namespace dds {

inline constexpr uint32_t Magic = 0x20534444;        // "DDS "
inline constexpr uint32_t HeaderSize = 128;          // magic and the 124-byte header
inline constexpr uint32_t HeaderSizeDX10 = 148;      // with the "DX10" extension
inline constexpr uint32_t FourCCDX10 = 0x30315844;   // "DX10"

enum class TextureType : uint32_t {
    Texture1D,
    Texture2D,
    Texture3D,
    Cubemap,
};

struct Descriptor {
    TextureType type = TextureType::Texture2D;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;      // 1 unless a volume
    uint32_t mipCount = 1;   // the header's count, 0 read as 1
    uint32_t arraySize = 1;  // layers (cube maps: cubes), as the file gives it
    uint32_t dxgiFormat = 0;
    uint32_t fourCC = 0;              // the pixel format's four-character code, 0 without one
    uint32_t bitsPerPixelOrBlock = 0; // bits of one texel, or of one block for block formats
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    bool compressed = false;          // a 4 x 4 block format
    uint32_t headerSize = 0;          // HeaderSize or HeaderSizeDX10
};

// Reads the header at the start of `data`. False when the span is too short for the header it
// announces, the magic or size fields are wrong, or the format is not one this reader knows.
bool decode_header(const uint8_t* data, size_t size, Descriptor& descriptor);

// Bits per texel (or per block) and the block size of a DXGI value; false for values this reader
// does not know.
struct FormatLayout {
    uint32_t bits = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    bool compressed = false;
};
bool dxgi_layout(uint32_t dxgiFormat, FormatLayout& layout);

} // namespace dds

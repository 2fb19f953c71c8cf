#include "rhi/render_types.hpp"

#include <array>

namespace rhi {

namespace {

// Indexed by format value - 1.
constexpr std::array<uint8_t, 74> formatByteSizes = {
    16, 16, 16, 16,                 // R32G32B32A32
    12, 12, 12, 12,                 // R32G32B32
    8, 8, 8, 8, 8, 8,               // R16G16B16A16
    8, 8, 8, 8,                     // R32G32
    4, 4, 4, 4, 4, 4,               // R8G8B8A8, B8G8R8A8
    4, 4, 4, 4, 4, 4,               // R16G16
    4, 4, 8, 4, 4, 4,               // R32 and the 32-bit depth formats
    2, 2, 2, 2, 2,                  // R8G8
    2, 2, 2, 2, 2, 2, 2,            // R16 and D16
    1, 1, 1, 1, 1,                  // R8
    8, 8, 8,                        // BC1
    16, 16, 16,                     // BC2
    16, 16, 16,                     // BC3
    8, 8, 8,                        // BC4
    16, 16, 16,                     // BC5
    16, 16, 16,                     // BC6H
    16, 16, 16,                     // BC7
};

constexpr uint32_t firstBlockFormat = static_cast<uint32_t>(RenderFormat::BC1_TYPELESS);
constexpr uint32_t lastFormat = static_cast<uint32_t>(RenderFormat::BC7_UNORM_SRGB);

} // namespace

uint32_t RenderFormatByteSize(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    return value >= 1 && value <= lastFormat ? formatByteSizes[value - 1] : 0;
}

uint32_t RenderFormatBlockWidth(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    return value >= firstBlockFormat && value <= lastFormat ? 4 : 1;
}

} // namespace rhi

#include "re64/textures/dds_format_table.hpp"

#include <array>

namespace RE64 {

namespace {

using rhi::RenderFormat;

struct Row {
    uint32_t dxgi;
    DDSRenderFormat render;
};

constexpr Row texel(uint32_t dxgi, RenderFormat format, uint32_t bytes) {
    return {dxgi, {format, 1, bytes}};
}

constexpr Row block(uint32_t dxgi, RenderFormat format, uint32_t bytes) {
    return {dxgi, {format, 4, bytes}};
}

// DXGI and render formats share names but not numbers (BC1_TYPELESS is 70 in DXGI, 54 here).
constexpr std::array rows = {
    texel(1, RenderFormat::R32G32B32A32_TYPELESS, 16),
    texel(2, RenderFormat::R32G32B32A32_FLOAT, 16),
    texel(3, RenderFormat::R32G32B32A32_UINT, 16),
    texel(4, RenderFormat::R32G32B32A32_SINT, 16),
    texel(5, RenderFormat::R32G32B32_TYPELESS, 12),
    texel(6, RenderFormat::R32G32B32_FLOAT, 12),
    texel(7, RenderFormat::R32G32B32_UINT, 12),
    texel(8, RenderFormat::R32G32B32_SINT, 12),
    texel(9, RenderFormat::R16G16B16A16_TYPELESS, 8),
    texel(10, RenderFormat::R16G16B16A16_FLOAT, 8),
    texel(11, RenderFormat::R16G16B16A16_UNORM, 8),
    texel(12, RenderFormat::R16G16B16A16_UINT, 8),
    texel(13, RenderFormat::R16G16B16A16_SNORM, 8),
    texel(14, RenderFormat::R16G16B16A16_SINT, 8),
    texel(15, RenderFormat::R32G32_TYPELESS, 8),
    texel(16, RenderFormat::R32G32_FLOAT, 8),
    texel(17, RenderFormat::R32G32_UINT, 8),
    texel(18, RenderFormat::R32G32_SINT, 8),
    texel(27, RenderFormat::R8G8B8A8_TYPELESS, 4),
    texel(28, RenderFormat::R8G8B8A8_UNORM, 4),
    texel(30, RenderFormat::R8G8B8A8_UINT, 4),
    texel(31, RenderFormat::R8G8B8A8_SNORM, 4),
    texel(32, RenderFormat::R8G8B8A8_SINT, 4),
    texel(33, RenderFormat::R16G16_TYPELESS, 4),
    texel(34, RenderFormat::R16G16_FLOAT, 4),
    texel(35, RenderFormat::R16G16_UNORM, 4),
    texel(36, RenderFormat::R16G16_UINT, 4),
    texel(37, RenderFormat::R16G16_SNORM, 4),
    texel(38, RenderFormat::R16G16_SINT, 4),
    texel(39, RenderFormat::R32_TYPELESS, 4),
    texel(40, RenderFormat::D32_FLOAT, 4),
    texel(41, RenderFormat::R32_FLOAT, 4),
    texel(42, RenderFormat::R32_UINT, 4),
    texel(43, RenderFormat::R32_SINT, 4),
    texel(87, RenderFormat::B8G8R8A8_UNORM, 4),
    texel(48, RenderFormat::R8G8_TYPELESS, 2),
    texel(49, RenderFormat::R8G8_UNORM, 2),
    texel(50, RenderFormat::R8G8_UINT, 2),
    texel(51, RenderFormat::R8G8_SNORM, 2),
    texel(52, RenderFormat::R8G8_SINT, 2),
    texel(53, RenderFormat::R16_TYPELESS, 2),
    texel(54, RenderFormat::R16_FLOAT, 2),
    texel(55, RenderFormat::D16_UNORM, 2),
    texel(56, RenderFormat::R16_UNORM, 2),
    texel(57, RenderFormat::R16_UINT, 2),
    texel(58, RenderFormat::R16_SNORM, 2),
    texel(59, RenderFormat::R16_SINT, 2),
    texel(60, RenderFormat::R8_TYPELESS, 1),
    texel(61, RenderFormat::R8_UNORM, 1),
    texel(62, RenderFormat::R8_UINT, 1),
    texel(63, RenderFormat::R8_SNORM, 1),
    texel(64, RenderFormat::R8_SINT, 1),
    block(70, RenderFormat::BC1_TYPELESS, 8),
    block(71, RenderFormat::BC1_UNORM, 8),
    block(72, RenderFormat::BC1_UNORM_SRGB, 8),
    block(79, RenderFormat::BC4_TYPELESS, 8),
    block(80, RenderFormat::BC4_UNORM, 8),
    block(81, RenderFormat::BC4_SNORM, 8),
    block(73, RenderFormat::BC2_TYPELESS, 16),
    block(74, RenderFormat::BC2_UNORM, 16),
    block(75, RenderFormat::BC2_UNORM_SRGB, 16),
    block(76, RenderFormat::BC3_TYPELESS, 16),
    block(77, RenderFormat::BC3_UNORM, 16),
    block(78, RenderFormat::BC3_UNORM_SRGB, 16),
    block(83, RenderFormat::BC5_UNORM, 16),
    block(84, RenderFormat::BC5_SNORM, 16),
    block(95, RenderFormat::BC6H_UF16, 16),
    block(96, RenderFormat::BC6H_SF16, 16),
    block(98, RenderFormat::BC7_UNORM, 16),
    block(99, RenderFormat::BC7_UNORM_SRGB, 16),
};

} // namespace

std::optional<DDSRenderFormat> ddsRenderFormat(uint32_t dxgiFormat) {
    for (const Row& row : rows) {
        if (row.dxgi == dxgiFormat) {
            return row.render;
        }
    }
    return std::nullopt;
}

} // namespace RE64

#pragma once

// The DXGI formats a replacement DDS file may use, each with the render format of the same name,
// the texel block its rows are counted in and the bytes of one texel or block.

#include "rhi/render_types.hpp"

#include <cstdint>
#include <optional>

namespace RE64 {

struct DDSRenderFormat {
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN;
    uint32_t block = 1;     // 4 for block-compressed formats: rows of blocks
    uint32_t unitBytes = 0; // bytes of one texel, or of one block
};

// Nothing for a DXGI value the loader does not accept. The typeless BC5, BC6H and BC7 values are not
// accepted: the DDS reader sizes them per 4 x 4 block while their render formats count texel rows.
std::optional<DDSRenderFormat> ddsRenderFormat(uint32_t dxgiFormat);

} // namespace RE64

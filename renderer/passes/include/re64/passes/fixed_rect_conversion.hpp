#pragma once

// Native quarter-pixel rectangles and viewports turned into render-target rectangles and viewports.
// Render targets are larger than the native picture by the resolution scale and may be wider
// (extended aspect ratio): edges with an explicit origin keep to the edge or point of the picture
// they name, and are aligned to the integer resolution multiple so anchored elements do not shimmer.
//
// Origins are in 1/1024 of the framebuffer width (0 left, 0x200 centre, 0x400 right); 0x800 and
// above mean none, and such an edge is placed relative to the picture's centre. The origin blend
// moves an explicit origin's reference from the centre (0.0) to the origin itself (1.0). The
// horizontal misalignment is how many target pixels the scaled width was rounded by; anchored edges
// move left by it. All functions are pure.

#include "re64/common/draw_extended_flags.hpp"
#include "re64/common/fixed_rect.hpp"
#include "re64/common/math.hpp"

#include "rhi/render_types.hpp"

#include <cstdint>

namespace RE64 {

constexpr uint16_t NoOrigin = 0x800;

// The draw scale of the extended flags applied about their anchor, in quarter pixels. Scales 0 and
// 256 return the rectangle unchanged. Meant for the framebuffer renderer, which applies it before
// converting a rectangle.
FixedRect scaleFixedRect(const FixedRect& rect, int32_t width, int32_t height, DrawExtendedFlags flags);

// A null rectangle gives {0, 0, 0, 0}. The alignment to the resolution multiple is skipped when that
// multiple rounds to 0 (vertical scales below 0.5).
rhi::RenderRect convertFixedRect(const FixedRect& rect, float2 resolutionScale, int32_t width, float invAspectScale,
                                 float originBlend, int32_t horizontalMisalignment, uint16_t leftOrigin,
                                 uint16_t rightOrigin);

// As convertFixedRect, in float and without a null test; depth spans 0..1. The alignment is skipped
// for a zero vertical scale.
rhi::RenderViewport convertViewportRect(const FixedRect& rect, float2 resolutionScale, int32_t width,
                                        float invAspectScale, float originBlend, float horizontalMisalignment,
                                        uint16_t leftOrigin, uint16_t rightOrigin);

// The translation row of a view matrix (row-vector convention).
float4 viewPositionFrom(const float4x4& view);
// The third row divided, all four components, by the length of its first three.
float4 viewDirectionFrom(const float4x4& view);
rhi::RenderColor toRenderColor(const float4& color);

} // namespace RE64

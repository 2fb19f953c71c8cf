#pragma once

// Conversions from the render interface's enums to Vulkan's, and the error check every Vulkan
// call of the backend goes through. Unlisted values give Vulkan's max-enum value (formats and
// layouts give the undefined value), so a caller's mistake reaches validation instead of being
// silently mapped to something plausible.

#include "rhi/render_pipeline_types.hpp"
#include "rhi/render_types.hpp"

#include <volk.h>

namespace rhi {

VkFormat toVk(RenderFormat format);
VkImageLayout toVk(RenderTextureLayout layout);
VkSamplerAddressMode toVk(RenderTextureAddressMode mode);
VkBorderColor toVk(RenderBorderColor color);
VkCompareOp toVk(RenderComparisonFunction function);
VkFilter toVk(RenderFilter filter);
VkSamplerMipmapMode toVk(RenderMipmapMode mode);
VkImageType toVk(RenderTextureDimension dimension);
VkComponentSwizzle toVk(RenderSwizzle swizzle); // unlisted values are IDENTITY
VkComponentMapping toVk(const RenderComponentMapping& mapping);
VkBlendFactor toVk(RenderBlend blend);
VkBlendOp toVk(RenderBlendOperation operation);
VkStencilOp toVk(RenderStencilOp op);
VkPrimitiveTopology toVk(RenderPrimitiveTopology topology);
VkCullModeFlags toVk(RenderCullMode mode);
VkFrontFace toVk(RenderFrontFace face); // anything but COUNTER_CLOCKWISE is CLOCKWISE
VkVertexInputRate toVk(RenderInputSlotClassification classification);
VkLogicOp toVk(RenderLogicOperation operation);

// Success returns; anything else prints "Vulkan <operation> failed (VkResult <n>)" on stderr and
// throws std::runtime_error with the same text.
void checkVulkanResult(VkResult result, const char* operation);

} // namespace rhi

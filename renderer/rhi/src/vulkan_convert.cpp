#include "rhi/vulkan_convert.hpp"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace rhi {

namespace {

// Indexed by format value - 1. R32G32_UINT and R32G32_SINT stay undefined: nothing creates
// resources of them.
constexpr std::array<VkFormat, 74> formatTable = {
    VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_SINT,
    VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32_SINT,
    VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_UNORM,
    VK_FORMAT_R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SINT,
    VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_SNORM,
    VK_FORMAT_R8G8B8A8_SINT, VK_FORMAT_B8G8R8A8_UNORM,
    VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16_UINT,
    VK_FORMAT_R16G16_SNORM, VK_FORMAT_R16G16_SINT,
    VK_FORMAT_R32_SFLOAT, VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_R32_UINT, VK_FORMAT_R32_SINT,
    VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8_SNORM, VK_FORMAT_R8G8_SINT,
    VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16_SFLOAT, VK_FORMAT_D16_UNORM, VK_FORMAT_R16_UNORM, VK_FORMAT_R16_UINT,
    VK_FORMAT_R16_SNORM, VK_FORMAT_R16_SINT,
    VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UINT, VK_FORMAT_R8_SNORM, VK_FORMAT_R8_SINT,
    VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK,
    VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_SRGB_BLOCK,
    VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK,
    VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_SNORM_BLOCK,
    VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_SNORM_BLOCK,
    VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_SFLOAT_BLOCK,
    VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK,
};

// Indexed by layout value - 1.
constexpr std::array<VkImageLayout, 10> layoutTable = {
    VK_IMAGE_LAYOUT_GENERAL,
    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
    VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
};

// Indexed by blend value - 1.
constexpr std::array<VkBlendFactor, 17> blendTable = {
    VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_DST_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
    VK_BLEND_FACTOR_SRC1_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR, VK_BLEND_FACTOR_SRC1_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
};

// Indexed by logic operation value - 1.
constexpr std::array<VkLogicOp, 16> logicTable = {
    VK_LOGIC_OP_CLEAR, VK_LOGIC_OP_SET, VK_LOGIC_OP_COPY, VK_LOGIC_OP_COPY_INVERTED, VK_LOGIC_OP_NO_OP,
    VK_LOGIC_OP_INVERT, VK_LOGIC_OP_AND, VK_LOGIC_OP_NAND, VK_LOGIC_OP_OR, VK_LOGIC_OP_NOR, VK_LOGIC_OP_XOR,
    VK_LOGIC_OP_EQUIVALENT, VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,
    VK_LOGIC_OP_OR_INVERTED,
};

template <typename VkEnum, size_t N, typename Enum>
VkEnum fromTable(const std::array<VkEnum, N>& table, Enum value, VkEnum maxEnum) {
    const auto v = static_cast<uint32_t>(value);
    return v >= 1 && v <= N ? table[v - 1] : maxEnum;
}

// value - 1 for 1..last, the max-enum value otherwise.
template <typename VkEnum, typename Enum>
VkEnum offsetByOne(Enum value, uint32_t last, VkEnum maxEnum) {
    const auto v = static_cast<uint32_t>(value);
    return v >= 1 && v <= last ? static_cast<VkEnum>(v - 1) : maxEnum;
}

} // namespace

VkFormat toVk(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    return value >= 1 && value <= formatTable.size() ? formatTable[value - 1] : VK_FORMAT_UNDEFINED;
}

VkImageLayout toVk(RenderTextureLayout layout) {
    const auto value = static_cast<uint32_t>(layout);
    return value >= 1 && value <= layoutTable.size() ? layoutTable[value - 1] : VK_IMAGE_LAYOUT_UNDEFINED;
}

VkSamplerAddressMode toVk(RenderTextureAddressMode mode) {
    return offsetByOne(mode, 5, VK_SAMPLER_ADDRESS_MODE_MAX_ENUM);
}

VkBorderColor toVk(RenderBorderColor color) {
    const auto value = static_cast<uint32_t>(color);
    return value >= 1 && value <= 3 ? static_cast<VkBorderColor>(2 * value - 2) : VK_BORDER_COLOR_MAX_ENUM;
}

VkCompareOp toVk(RenderComparisonFunction function) {
    return offsetByOne(function, 8, VK_COMPARE_OP_MAX_ENUM);
}

VkFilter toVk(RenderFilter filter) {
    return offsetByOne(filter, 2, VK_FILTER_MAX_ENUM);
}

VkSamplerMipmapMode toVk(RenderMipmapMode mode) {
    return offsetByOne(mode, 2, VK_SAMPLER_MIPMAP_MODE_MAX_ENUM);
}

VkImageType toVk(RenderTextureDimension dimension) {
    return offsetByOne(dimension, 3, VK_IMAGE_TYPE_MAX_ENUM);
}

VkComponentSwizzle toVk(RenderSwizzle swizzle) {
    const auto value = static_cast<uint32_t>(swizzle);
    return value <= static_cast<uint32_t>(RenderSwizzle::A) ? static_cast<VkComponentSwizzle>(value)
                                                            : VK_COMPONENT_SWIZZLE_IDENTITY;
}

VkComponentMapping toVk(const RenderComponentMapping& mapping) {
    return {toVk(mapping.r), toVk(mapping.g), toVk(mapping.b), toVk(mapping.a)};
}

VkBlendFactor toVk(RenderBlend blend) {
    return fromTable(blendTable, blend, VK_BLEND_FACTOR_MAX_ENUM);
}

VkBlendOp toVk(RenderBlendOperation operation) {
    return offsetByOne(operation, 5, VK_BLEND_OP_MAX_ENUM);
}

VkStencilOp toVk(RenderStencilOp op) {
    return offsetByOne(op, 8, VK_STENCIL_OP_MAX_ENUM);
}

VkPrimitiveTopology toVk(RenderPrimitiveTopology topology) {
    return offsetByOne(topology, 6, VK_PRIMITIVE_TOPOLOGY_MAX_ENUM);
}

VkCullModeFlags toVk(RenderCullMode mode) {
    return offsetByOne(mode, 3, VkCullModeFlags(VK_CULL_MODE_FLAG_BITS_MAX_ENUM));
}

VkFrontFace toVk(RenderFrontFace face) {
    return face == RenderFrontFace::COUNTER_CLOCKWISE ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
}

VkVertexInputRate toVk(RenderInputSlotClassification classification) {
    return offsetByOne(classification, 2, VK_VERTEX_INPUT_RATE_MAX_ENUM);
}

VkLogicOp toVk(RenderLogicOperation operation) {
    return fromTable(logicTable, operation, VK_LOGIC_OP_MAX_ENUM);
}

void checkVulkanResult(VkResult result, const char* operation) {
    if (result == VK_SUCCESS) {
        return;
    }
    char message[192];
    std::snprintf(message, sizeof(message), "Vulkan %s failed (VkResult %d)", operation, static_cast<int>(result));
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    throw std::runtime_error(message);
}

} // namespace rhi

#pragma once

// Records that describe shaders' specialisation, pipelines and framebuffers. Like the rest of the
// vocabulary they hold no Vulkan types; enums count from 1 and 0 is none or unknown.

#include "rhi/render_types.hpp"

#include <cstdint>

namespace rhi {

class RenderPipelineLayout;
class RenderShader;
class RenderTexture;
class RenderTextureView;

enum class RenderBlend : uint32_t {
    UNKNOWN = 0,
    ZERO,
    ONE,
    SRC_COLOR,
    INV_SRC_COLOR,
    SRC_ALPHA, // 5
    INV_SRC_ALPHA,
    DEST_ALPHA,
    INV_DEST_ALPHA,
    DEST_COLOR,
    INV_DEST_COLOR, // 10
    SRC_ALPHA_SAT,
    BLEND_FACTOR,
    INV_BLEND_FACTOR,
    SRC1_COLOR,
    INV_SRC1_COLOR, // 15
    SRC1_ALPHA,
    INV_SRC1_ALPHA,
};

enum class RenderBlendOperation : uint32_t {
    UNKNOWN = 0,
    ADD,
    SUBTRACT,
    REV_SUBTRACT,
    MIN,
    MAX,
};

enum class RenderStencilOp : uint32_t {
    UNKNOWN = 0,
    KEEP,
    ZERO,
    REPLACE,
    INCREMENT_AND_CLAMP,
    DECREMENT_AND_CLAMP,
    INVERT,
    INCREMENT_AND_WRAP,
    DECREMENT_AND_WRAP,
};

enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0,
    POINT_LIST,
    LINE_LIST,
    LINE_STRIP,
    TRIANGLE_LIST,
    TRIANGLE_STRIP,
    TRIANGLE_FAN,
};

enum class RenderCullMode : uint32_t {
    UNKNOWN = 0,
    NONE,
    FRONT,
    BACK,
};

enum class RenderFrontFace : uint32_t {
    UNKNOWN = 0,
    CLOCKWISE,
    COUNTER_CLOCKWISE,
};

enum class RenderInputSlotClassification : uint32_t {
    UNKNOWN = 0,
    PER_VERTEX_DATA,
    PER_INSTANCE_DATA,
};

enum class RenderLogicOperation : uint32_t {
    UNKNOWN = 0,
    CLEAR,
    SET,
    COPY,
    COPY_INVERTED,
    NOOP, // 5
    INVERT,
    AND,
    NAND,
    OR,
    NOR, // 10
    XOR,
    EQUIV,
    AND_REVERSE,
    AND_INVERTED,
    OR_REVERSE, // 15
    OR_INVERTED,
};

// A pipeline's named program; pipelines without named programs answer 0.
struct RenderPipelineProgram {
    uint32_t programIndex = 0;
};

struct RenderSpecConstant {
    uint32_t index = 0; // constant id
    uint32_t value = 0; // raw bits
};

struct RenderComputePipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* computeShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

// One vertex buffer binding.
struct RenderInputSlot {
    uint32_t index = 0;  // binding number
    uint32_t stride = 0; // bytes between elements
    RenderInputSlotClassification classification = RenderInputSlotClassification::UNKNOWN;
};

// One vertex attribute; the semantic is carried for other backends.
struct RenderInputElement {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

namespace RenderColorWriteEnable {
inline constexpr uint8_t RED = 0x1;
inline constexpr uint8_t GREEN = 0x2;
inline constexpr uint8_t BLUE = 0x4;
inline constexpr uint8_t ALPHA = 0x8;
inline constexpr uint8_t ALL = 0xF;
} // namespace RenderColorWriteEnable

struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::UNKNOWN;
    RenderBlend dstBlend = RenderBlend::UNKNOWN;
    RenderBlendOperation blendOperation = RenderBlendOperation::UNKNOWN;
    RenderBlend srcBlendAlpha = RenderBlend::UNKNOWN;
    RenderBlend dstBlendAlpha = RenderBlend::UNKNOWN;
    RenderBlendOperation blendOperationAlpha = RenderBlendOperation::UNKNOWN;
    uint8_t renderTargetWriteMask = RenderColorWriteEnable::ALL;
};

struct RenderStencilOpDesc {
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderComparisonFunction compareFunction = RenderComparisonFunction::ALWAYS;
};

struct RenderGraphicsPipelineDesc {
    static constexpr uint32_t MaxRenderTargets = 8;

    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* geometryShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    RenderComparisonFunction depthFunction = RenderComparisonFunction::NEVER;
    bool depthClipEnabled = false; // false clamps depth instead of clipping
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool dynamicDepthBiasEnabled = false; // set per draw on the command list
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    uint32_t stencilReadMask = 0xFFFFFFFF;
    uint32_t stencilWriteMask = 0xFFFFFFFF;
    uint32_t stencilReference = 0;
    RenderStencilOpDesc stencilFrontFace;
    RenderStencilOpDesc stencilBackFace;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    RenderFrontFace frontFace = RenderFrontFace::CLOCKWISE;
    RenderFormat renderTargetFormat[MaxRenderTargets] = {};
    RenderBlendDesc renderTargetBlend[MaxRenderTargets] = {};
    uint32_t renderTargetCount = 0; // at most MaxRenderTargets
    bool logicOpEnabled = false;
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN; // UNKNOWN: no depth target
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant* specConstants = nullptr; // shared by all stages
    uint32_t specConstantsCount = 0;
};

// A null view array, or a null entry in it, attaches the texture itself.
struct RenderFramebufferDesc {
    const RenderTexture* const* colorAttachments = nullptr;
    const RenderTextureView* const* colorAttachmentViews = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    const RenderTextureView* depthAttachmentView = nullptr; // used instead of depthAttachment when set
    bool depthAttachmentReadOnly = false; // tested but not written
};

} // namespace rhi

#include "shader_library_shapes.hpp"

#include <stdexcept>
#include <utility>

namespace RE64::LibraryBuild {

std::unique_ptr<rhi::RenderShader> createShader(const SetupContext& context, Module module, const char* entryPoint) {
    const bool spirv = context.format == rhi::RenderShaderFormat::SPIRV;
    return context.device.createShader(spirv ? module.bytes : nullptr, spirv ? module.size : 0, entryPoint,
                                       context.format);
}

LayoutShape::LayoutShape(uint32_t pushConstantSize, rhi::RenderShaderStageFlags stages) {
    layout.begin();
    if (pushConstantSize > 0) {
        rhi::RenderPushConstantRange range;
        range.size = pushConstantSize;
        range.stageFlags = stages;
        layout.addPushConstant(range);
    }
}

LayoutShape&& LayoutShape::set(std::initializer_list<Binding> bindings) && {
    rhi::RenderDescriptorSetBuilder builder;
    builder.begin();
    for (const Binding& binding : bindings) {
        switch (binding.type) {
        case Type::SAMPLER:
            builder.addImmutableSampler(binding.binding, &binding.sampler);
            break;
        case Type::CONSTANT_BUFFER:
            builder.addConstantBuffer(binding.binding);
            break;
        case Type::FORMATTED_BUFFER:
            builder.addFormattedBuffer(binding.binding);
            break;
        case Type::READ_WRITE_FORMATTED_BUFFER:
            builder.addReadWriteFormattedBuffer(binding.binding);
            break;
        case Type::TEXTURE:
            builder.addTexture(binding.binding);
            break;
        case Type::READ_WRITE_TEXTURE:
            builder.addReadWriteTexture(binding.binding);
            break;
        case Type::STRUCTURED_BUFFER:
            builder.addStructuredBuffer(binding.binding);
            break;
        case Type::READ_WRITE_STRUCTURED_BUFFER:
            builder.addReadWriteStructuredBuffer(binding.binding);
            break;
        case Type::BYTE_ADDRESS_BUFFER:
            builder.addByteAddressBuffer(binding.binding);
            break;
        case Type::READ_WRITE_BYTE_ADDRESS_BUFFER:
            builder.addReadWriteByteAddressBuffer(binding.binding);
            break;
        case Type::ACCELERATION_STRUCTURE:
            builder.addAccelerationStructure(binding.binding);
            break;
        default:
            throw std::logic_error("Shader library layout with an unlisted descriptor kind");
        }
    }
    builder.end();
    return std::move(*this).set(builder.descriptorSetDesc);
}

LayoutShape&& LayoutShape::set(const rhi::RenderDescriptorSetDesc& desc) && {
    layout.addDescriptorSet(desc);
    return std::move(*this);
}

std::unique_ptr<rhi::RenderPipelineLayout> LayoutShape::create(rhi::RenderDevice& device) {
    layout.end();
    return layout.create(device);
}

LayoutShape computeShape(uint32_t pushConstantSize) {
    return LayoutShape(pushConstantSize, rhi::RenderShaderStageFlag::COMPUTE);
}

LayoutShape pixelShape(uint32_t pushConstantSize) {
    return LayoutShape(pushConstantSize, rhi::RenderShaderStageFlag::PIXEL);
}

void buildCompute(ShaderRecord& record, const SetupContext& context, Module module, LayoutShape&& shape) {
    record.pipelineLayout = shape.create(context.device);
    const std::unique_ptr<rhi::RenderShader> shader = createShader(context, module, "CSMain");
    rhi::RenderComputePipelineDesc desc;
    desc.pipelineLayout = record.pipelineLayout.get();
    desc.computeShader = shader.get();
    record.pipeline = context.device.createComputePipeline(desc);
}

rhi::RenderGraphicsPipelineDesc fullScreenDesc(const SetupContext& context, const rhi::RenderPipelineLayout& layout,
                                               const rhi::RenderShader& fullScreen, const rhi::RenderShader* pixel,
                                               const FullScreenState& state,
                                               const rhi::RenderMultisampling& multisampling) {
    rhi::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = &layout;
    desc.vertexShader = &fullScreen;
    desc.pixelShader = pixel;
    desc.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = rhi::RenderCullMode::NONE;
    // The triangle lies at depth 0, so clipping cannot matter; it is turned off only where the
    // device can clamp instead.
    desc.depthClipEnabled = !context.depthClamp;
    desc.depthEnabled = state.writesDepth;
    desc.depthWriteEnabled = state.writesDepth;
    if (state.writesDepth) {
        desc.depthFunction = rhi::RenderComparisonFunction::ALWAYS;
        desc.depthTargetFormat = rhi::RenderFormat::D32_FLOAT;
    }
    desc.multisampling = multisampling;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = state.target;
    rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.renderTargetWriteMask = rhi::RenderColorWriteEnable::ALL;
    if (state.blending == Blending::Alpha) {
        blend.blendEnabled = true;
        blend.srcBlend = rhi::RenderBlend::SRC_ALPHA;
        blend.dstBlend = rhi::RenderBlend::INV_SRC_ALPHA;
        blend.blendOperation = rhi::RenderBlendOperation::ADD;
        blend.srcBlendAlpha = rhi::RenderBlend::ONE;
        blend.dstBlendAlpha = rhi::RenderBlend::INV_SRC_ALPHA;
        blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
    } else {
        blend.blendEnabled = false;
        blend.srcBlend = blend.srcBlendAlpha = rhi::RenderBlend::ONE;
        blend.dstBlend = blend.dstBlendAlpha = rhi::RenderBlend::ZERO;
        blend.blendOperation = blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
    }
    return desc;
}

void buildGraphics(ShaderRecord& record, const SetupContext& context, const rhi::RenderShader& fullScreen,
                   Module pixelModule, rhi::RenderFormat target, Blending blending, LayoutShape&& shape) {
    record.pipelineLayout = shape.create(context.device);
    const std::unique_ptr<rhi::RenderShader> pixel = createShader(context, pixelModule, "PSMain");
    const rhi::RenderGraphicsPipelineDesc desc =
        fullScreenDesc(context, *record.pipelineLayout, fullScreen, pixel.get(), {target, blending, false}, {});
    record.pipeline = context.device.createGraphicsPipeline(desc);
}

Binding texture(uint32_t binding) {
    return {Type::TEXTURE, binding};
}
Binding readWriteTexture(uint32_t binding) {
    return {Type::READ_WRITE_TEXTURE, binding};
}
Binding constantBuffer(uint32_t binding) {
    return {Type::CONSTANT_BUFFER, binding};
}
Binding formattedBuffer(uint32_t binding) {
    return {Type::FORMATTED_BUFFER, binding};
}
Binding readWriteFormattedBuffer(uint32_t binding) {
    return {Type::READ_WRITE_FORMATTED_BUFFER, binding};
}
Binding structuredBuffer(uint32_t binding) {
    return {Type::STRUCTURED_BUFFER, binding};
}
Binding readWriteStructuredBuffer(uint32_t binding) {
    return {Type::READ_WRITE_STRUCTURED_BUFFER, binding};
}
Binding byteAddressBuffer(uint32_t binding) {
    return {Type::BYTE_ADDRESS_BUFFER, binding};
}
Binding readWriteByteAddressBuffer(uint32_t binding) {
    return {Type::READ_WRITE_BYTE_ADDRESS_BUFFER, binding};
}
Binding sampler(uint32_t binding, const std::unique_ptr<rhi::RenderSampler>& sampler) {
    return {Type::SAMPLER, binding, sampler.get()};
}

} // namespace RE64::LibraryBuild

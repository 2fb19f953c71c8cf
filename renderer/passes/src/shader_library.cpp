#include "re64/shader_library.hpp"

#include "re64/rsp_process_descriptor_set.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/texture_tables.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace RE64 {

namespace {

using Type = rhi::RenderDescriptorRangeType;

struct Module {
    const uint8_t* bytes;
    uint64_t size;
};

struct Binding {
    Type type;
    uint32_t binding;
    const rhi::RenderSampler* sampler = nullptr; // immutable, for a SAMPLER binding
};

// What every entry of one set-up call shares.
struct SetupContext {
    rhi::RenderDevice& device;
    rhi::RenderShaderFormat format;
    rhi::RenderFormat colorFormat;
    bool depthClamp;
};

// The executable carries SPIR-V only: any other format gets no bytes.
std::unique_ptr<rhi::RenderShader> createShader(const SetupContext& context, Module module, const char* entryPoint) {
    const bool spirv = context.format == rhi::RenderShaderFormat::SPIRV;
    return context.device.createShader(spirv ? module.bytes : nullptr, spirv ? module.size : 0, entryPoint,
                                       context.format);
}

// One pipeline layout: an optional push-constant range at offset 0, then the sets in set order.
class LayoutShape {
public:
    LayoutShape(uint32_t pushConstantSize, rhi::RenderShaderStageFlags stages) {
        layout.begin();
        if (pushConstantSize > 0) {
            rhi::RenderPushConstantRange range;
            range.size = pushConstantSize;
            range.stageFlags = stages;
            layout.addPushConstant(range);
        }
    }

    LayoutShape&& set(std::initializer_list<Binding> bindings) && {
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

    // The layout builder copies the ranges and samplers.
    LayoutShape&& set(const rhi::RenderDescriptorSetDesc& desc) && {
        layout.addDescriptorSet(desc);
        return std::move(*this);
    }

    std::unique_ptr<rhi::RenderPipelineLayout> create(rhi::RenderDevice& device) {
        layout.end();
        return layout.create(device);
    }

private:
    rhi::RenderPipelineLayoutBuilder layout;
};

LayoutShape computeShape(uint32_t pushConstantSize) {
    return LayoutShape(pushConstantSize, rhi::RenderShaderStageFlag::COMPUTE);
}

LayoutShape pixelShape(uint32_t pushConstantSize) {
    return LayoutShape(pushConstantSize, rhi::RenderShaderStageFlag::PIXEL);
}

// Vulkan takes the thread-group size from the module, so the entry gets the size its shader declares.
void buildCompute(ShaderRecord& record, const SetupContext& context, Module module, LayoutShape&& shape) {
    record.pipelineLayout = shape.create(context.device);
    const std::unique_ptr<rhi::RenderShader> shader = createShader(context, module, "CSMain");
    rhi::RenderComputePipelineDesc desc;
    desc.pipelineLayout = record.pipelineLayout.get();
    desc.computeShader = shader.get();
    record.pipeline = context.device.createComputePipeline(desc);
}

enum class Blending {
    None,
    Alpha, // colour: source x source alpha + destination x (1 - source alpha); alpha: source + destination x (1 - source alpha)
};

// A full-screen pass: one triangle from the vertex index, one sample, no depth, one target.
void buildGraphics(ShaderRecord& record, const SetupContext& context, const rhi::RenderShader& fullScreen,
                   Module pixelModule, rhi::RenderFormat target, Blending blending, LayoutShape&& shape) {
    record.pipelineLayout = shape.create(context.device);
    const std::unique_ptr<rhi::RenderShader> pixel = createShader(context, pixelModule, "PSMain");
    rhi::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = record.pipelineLayout.get();
    desc.vertexShader = &fullScreen;
    desc.pixelShader = pixel.get();
    desc.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = rhi::RenderCullMode::NONE;
    // The triangle lies at depth 0, so clipping cannot matter; it is turned off only where the
    // device can clamp instead.
    desc.depthClipEnabled = !context.depthClamp;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = target;
    rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.renderTargetWriteMask = rhi::RenderColorWriteEnable::ALL;
    if (blending == Blending::Alpha) {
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
    record.pipeline = context.device.createGraphicsPipeline(desc);
}

Binding texture(uint32_t binding) {
    return {Type::TEXTURE, binding};
}
Binding readWriteTexture(uint32_t binding) {
    return {Type::READ_WRITE_TEXTURE, binding};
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

} // namespace

ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve)
    : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve) {}

ShaderLibrary::~ShaderLibrary() = default;

rhi::RenderFormat ShaderLibrary::colorFormat(bool usesHDR) {
    return usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
}

bool ShaderLibrary::geometryCoverageEnabled() {
    const char* value = std::getenv("RE64_PROFILE_GEOMETRY_COVERAGE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void ShaderLibrary::setupCommonShaders(rhi::RenderInterface& renderInterface, rhi::RenderDevice& device) {
    const rhi::RenderDeviceCapabilities& capabilities = device.getCapabilities();
    const SetupContext context{device, renderInterface.getCapabilities().shaderFormat, colorFormat(usesHDR),
                               capabilities.depthClamp};
    // Checked first: a device that cannot hold the tables cannot draw anything.
    const uint32_t capacity = RE64::textureTableCapacity(capabilities, *this);

    const std::unique_ptr<rhi::RenderShader> fullScreen =
        createShader(context, {FullScreenVSBlobSPIRV, FullScreenVSBlobSPIRV_size}, "VSMain");

    nearest.create(device, rhi::RenderFilter::NEAREST, false);
    // Anisotropic filtering only where the device offers it.
    linear.create(device, rhi::RenderFilter::LINEAR, capabilities.samplerAnisotropy);

    buildCompute(bicubicScaling, context, {BicubicScalingCSBlobSPIRV, BicubicScalingCSBlobSPIRV_size},
                 computeShape(16).set({texture(1), readWriteTexture(2), sampler(3, nearest.clampClamp)}));
    buildCompute(boxFilter, context, {BoxFilterCSBlobSPIRV, BoxFilterCSBlobSPIRV_size},
                 computeShape(24).set({texture(1), readWriteTexture(2)}));
    buildGraphics(compose, context, *fullScreen, {ComposePSBlobSPIRV, ComposePSBlobSPIRV_size},
                  rhi::RenderFormat::R32G32B32A32_FLOAT, Blending::Alpha,
                  pixelShape(0).set({sampler(0, linear.clampClamp), texture(1), texture(2), texture(3), texture(4),
                                     texture(5), texture(6), texture(7)}));
    buildCompute(idle, context, {IdleCSBlobSPIRV, IdleCSBlobSPIRV_size}, computeShape(0));
    buildCompute(fbChangesClear, context, {FbChangesClearCSBlobSPIRV, FbChangesClearCSBlobSPIRV_size},
                 computeShape(0).set({readWriteStructuredBuffer(0)}));
    const std::initializer_list<Binding> changeOutputs = {readWriteTexture(0), readWriteTexture(1), readWriteTexture(2)};
    buildCompute(fbReadAnyChanges, context, {FbReadAnyChangesCSBlobSPIRV, FbReadAnyChangesCSBlobSPIRV_size},
                 computeShape(36)
                     .set({formattedBuffer(1), formattedBuffer(2), readWriteStructuredBuffer(3)})
                     .set(changeOutputs));
    buildCompute(fbReadAnyFull, context, {FbReadAnyFullCSBlobSPIRV, FbReadAnyFullCSBlobSPIRV_size},
                 computeShape(36)
                     .set({formattedBuffer(1), formattedBuffer(2), readWriteStructuredBuffer(3)})
                     .set(changeOutputs));
    buildCompute(fbReinterpret, context, {FbReinterpretCSBlobSPIRV, FbReinterpretCSBlobSPIRV_size},
                 computeShape(52).set({texture(1), texture(2), readWriteTexture(3)}));
    const Module fbWrites[] = {{FbWriteColorCSBlobSPIRV, FbWriteColorCSBlobSPIRV_size},
                               {FbWriteDepthCSBlobSPIRV, FbWriteDepthCSBlobSPIRV_size},
                               {FbWriteDepthCSMSBlobSPIRV, FbWriteDepthCSMSBlobSPIRV_size}};
    ShaderRecord* const fbWriteEntries[] = {&fbWriteColor, &fbWriteDepth, &fbWriteDepthMS};
    for (int i = 0; i < 3; i++) {
        buildCompute(*fbWriteEntries[i], context, fbWrites[i],
                     computeShape(36).set({readWriteFormattedBuffer(1)}).set({texture(0)}));
    }
    buildCompute(gaussianFilterRGB3x3, context,
                 {GaussianFilterRGB3x3CSBlobSPIRV, GaussianFilterRGB3x3CSBlobSPIRV_size},
                 computeShape(16).set({texture(1), readWriteTexture(2), sampler(3, nearest.clampClamp)}));
    buildCompute(histogramAverage, context, {HistogramAverageCSBlobSPIRV, HistogramAverageCSBlobSPIRV_size},
                 computeShape(20).set({byteAddressBuffer(1), readWriteTexture(2)}));
    buildCompute(histogramClear, context, {HistogramClearCSBlobSPIRV, HistogramClearCSBlobSPIRV_size},
                 computeShape(0).set({readWriteByteAddressBuffer(0)}));
    buildCompute(histogramSet, context, {HistogramSetCSBlobSPIRV, HistogramSetCSBlobSPIRV_size},
                 computeShape(4).set({readWriteTexture(1)}));
    buildCompute(luminanceHistogram, context, {LuminanceHistogramCSBlobSPIRV, LuminanceHistogramCSBlobSPIRV_size},
                 computeShape(16).set({texture(1), readWriteByteAddressBuffer(2)}));
    if (geometryCoverageEnabled()) {
        buildCompute(geometryDepth[0], context, {GeometryDepthCSBlobSPIRV, GeometryDepthCSBlobSPIRV_size},
                     computeShape(12).set({texture(1), readWriteStructuredBuffer(2)}));
        buildCompute(geometryDepth[1], context, {GeometryDepthCSMSBlobSPIRV, GeometryDepthCSMSBlobSPIRV_size},
                     computeShape(12).set({texture(1), readWriteStructuredBuffer(2)}));
    }
    buildCompute(rspModify, context, {RSPModifyCSBlobSPIRV, RSPModifyCSBlobSPIRV_size},
                 computeShape(4).set({formattedBuffer(1), readWriteStructuredBuffer(2)}));
    const RSPProcessDescriptorSet rspProcessSet(nullptr);
    buildCompute(rspProcess, context, {RSPProcessCSBlobSPIRV, RSPProcessCSBlobSPIRV_size},
                 computeShape(16).set(rspProcessSet.builder.descriptorSetDesc));
    buildCompute(rspSmoothNormal, context, {RSPSmoothNormalCSBlobSPIRV, RSPSmoothNormalCSBlobSPIRV_size},
                 computeShape(8).set({structuredBuffer(1), structuredBuffer(2), structuredBuffer(3),
                                      readWriteStructuredBuffer(4)}));
    buildCompute(rspWorld, context, {RSPWorldCSBlobSPIRV, RSPWorldCSBlobSPIRV_size},
                 computeShape(16).set({formattedBuffer(1), formattedBuffer(2), formattedBuffer(3), formattedBuffer(4),
                                       structuredBuffer(5), structuredBuffer(6), structuredBuffer(7),
                                       readWriteStructuredBuffer(8), readWriteStructuredBuffer(9),
                                       readWriteStructuredBuffer(10)}));
    buildGraphics(textureCopy, context, *fullScreen, {TextureCopyPSBlobSPIRV, TextureCopyPSBlobSPIRV_size},
                  context.colorFormat, Blending::None, pixelShape(16).set({texture(1)}));
    buildCompute(textureDecode, context, {TextureDecodeCSBlobSPIRV, TextureDecodeCSBlobSPIRV_size},
                 computeShape(32).set({texture(1), readWriteTexture(2)}));
    const Module regular{VideoInterfacePSRegularBlobSPIRV, VideoInterfacePSRegularBlobSPIRV_size};
    buildGraphics(videoInterfaceNearest, context, *fullScreen, regular, rhi::RenderFormat::B8G8R8A8_UNORM,
                  Blending::None, pixelShape(20).set({texture(1), sampler(2, nearest.borderBorder)}));
    buildGraphics(videoInterfaceLinear, context, *fullScreen, regular, rhi::RenderFormat::B8G8R8A8_UNORM,
                  Blending::None, pixelShape(20).set({texture(1), sampler(2, linear.borderBorder)}));
    buildGraphics(videoInterfacePixel, context, *fullScreen,
                  {VideoInterfacePSPixelBlobSPIRV, VideoInterfacePSPixelBlobSPIRV_size},
                  rhi::RenderFormat::B8G8R8A8_UNORM, Blending::None,
                  pixelShape(20).set({texture(1), sampler(2, linear.borderBorder)}));
    textureTableCapacity = capacity;
}

} // namespace RE64

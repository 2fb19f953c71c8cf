#pragma once

// What the shader library's set-up files share: the module record, binding shorthands, the layout
// shape builder and the pipeline builders. Internal to the library.

#include "re64/gpu/shader_library.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace RE64::LibraryBuild {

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
std::unique_ptr<rhi::RenderShader> createShader(const SetupContext& context, Module module, const char* entryPoint);

// One pipeline layout: an optional push-constant range at offset 0, then the sets in set order.
class LayoutShape {
public:
    LayoutShape(uint32_t pushConstantSize, rhi::RenderShaderStageFlags stages);
    LayoutShape&& set(std::initializer_list<Binding> bindings) &&;
    // The layout builder copies the ranges and samplers.
    LayoutShape&& set(const rhi::RenderDescriptorSetDesc& desc) &&;
    std::unique_ptr<rhi::RenderPipelineLayout> create(rhi::RenderDevice& device);

private:
    rhi::RenderPipelineLayoutBuilder layout;
};

LayoutShape computeShape(uint32_t pushConstantSize);
LayoutShape pixelShape(uint32_t pushConstantSize);

// Vulkan takes the thread-group size from the module, so the entry gets the size its shader declares.
void buildCompute(ShaderRecord& record, const SetupContext& context, Module module, LayoutShape&& shape);

enum class Blending {
    None,
    Alpha, // colour: source x source alpha + destination x (1 - source alpha); alpha: source + destination x (1 - source alpha)
};

// The fixed state of a full-screen pass beyond the pixel shader: one colour target, its blending,
// and optionally depth written with the test always passing into a 32-bit float depth target.
struct FullScreenState {
    rhi::RenderFormat target = rhi::RenderFormat::UNKNOWN;
    Blending blending = Blending::None;
    bool writesDepth = false;
};

// A full-screen pass: one triangle from the vertex index, no vertex input, the given samples.
rhi::RenderGraphicsPipelineDesc fullScreenDesc(const SetupContext& context, const rhi::RenderPipelineLayout& layout,
                                               const rhi::RenderShader& fullScreen, const rhi::RenderShader* pixel,
                                               const FullScreenState& state,
                                               const rhi::RenderMultisampling& multisampling);

// A full-screen pass at one sample without depth.
void buildGraphics(ShaderRecord& record, const SetupContext& context, const rhi::RenderShader& fullScreen,
                   Module pixelModule, rhi::RenderFormat target, Blending blending, LayoutShape&& shape);

Binding texture(uint32_t binding);
Binding readWriteTexture(uint32_t binding);
Binding constantBuffer(uint32_t binding);
Binding formattedBuffer(uint32_t binding);
Binding readWriteFormattedBuffer(uint32_t binding);
Binding structuredBuffer(uint32_t binding);
Binding readWriteStructuredBuffer(uint32_t binding);
Binding byteAddressBuffer(uint32_t binding);
Binding readWriteByteAddressBuffer(uint32_t binding);
Binding sampler(uint32_t binding, const std::unique_ptr<rhi::RenderSampler>& sampler);

} // namespace RE64::LibraryBuild

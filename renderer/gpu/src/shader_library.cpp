#include "re64/gpu/shader_library.hpp"

#include "re64/common/geometry_settings.hpp"
#include "re64/gpu/rsp_process_descriptor_set.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/gpu/texture_tables.hpp"
#include "shader_library_shapes.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <initializer_list>

namespace RE64 {

using namespace LibraryBuild;

ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve)
    : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve) {}

ShaderLibrary::~ShaderLibrary() = default;

rhi::RenderFormat ShaderLibrary::colorFormat(bool usesHDR) {
    return usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
}

// The profiler's own reading, taken once, so the pipelines and the depth pool follow one rule.
bool ShaderLibrary::geometryCoverageEnabled() { return RE64::geometryCoverageEnabled(); }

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
    // The downsample writes a texture of the render-target colour format.
    const Module boxFilterModule = usesHDR ? Module{BoxFilterHDRCSBlobSPIRV, BoxFilterHDRCSBlobSPIRV_size}
                                           : Module{BoxFilterCSBlobSPIRV, BoxFilterCSBlobSPIRV_size};
    buildCompute(boxFilter, context, boxFilterModule,
                 computeShape(24).set({texture(1), readWriteTexture(2)}));
    buildGraphics(compose, context, *fullScreen, {ComposePSBlobSPIRV, ComposePSBlobSPIRV_size},
                  rhi::RenderFormat::R32G32B32A32_FLOAT, Blending::Alpha,
                  pixelShape(0).set({sampler(0, linear.clampClamp), texture(1), texture(2), texture(3), texture(4),
                                     texture(5), texture(6), texture(7)}));
    buildCompute(idle, context, {IdleCSBlobSPIRV, IdleCSBlobSPIRV_size}, computeShape(0));
    buildCompute(fbChangesClear, context, {FbChangesClearCSBlobSPIRV, FbChangesClearCSBlobSPIRV_size},
                 computeShape(0).set({readWriteStructuredBuffer(0)}));
    const std::initializer_list<Binding> changeOutputs = {readWriteTexture(0), readWriteTexture(1), readWriteTexture(2)};
    // The change and tile-copy colour textures are in the render-target colour format too.
    const Module readAnyChanges = usesHDR ? Module{FbReadAnyChangesHDRCSBlobSPIRV, FbReadAnyChangesHDRCSBlobSPIRV_size}
                                          : Module{FbReadAnyChangesCSBlobSPIRV, FbReadAnyChangesCSBlobSPIRV_size};
    const Module readAnyFull = usesHDR ? Module{FbReadAnyFullHDRCSBlobSPIRV, FbReadAnyFullHDRCSBlobSPIRV_size}
                                       : Module{FbReadAnyFullCSBlobSPIRV, FbReadAnyFullCSBlobSPIRV_size};
    const Module reinterpret = usesHDR ? Module{FbReinterpretHDRCSBlobSPIRV, FbReinterpretHDRCSBlobSPIRV_size}
                                       : Module{FbReinterpretCSBlobSPIRV, FbReinterpretCSBlobSPIRV_size};
    buildCompute(fbReadAnyChanges, context, readAnyChanges,
                 computeShape(36)
                     .set({formattedBuffer(1), formattedBuffer(2), readWriteStructuredBuffer(3)})
                     .set(changeOutputs));
    buildCompute(fbReadAnyFull, context, readAnyFull,
                 computeShape(36)
                     .set({formattedBuffer(1), formattedBuffer(2), readWriteStructuredBuffer(3)})
                     .set(changeOutputs));
    buildCompute(fbReinterpret, context, reinterpret,
                 computeShape(56).set({texture(1), texture(2), readWriteTexture(3)}));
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

#include "re64/gpu/shader_library.hpp"

#include "re64/shader_blobs.hpp"
#include "re64/gpu/texture_tables.hpp"
#include "shader_library_shapes.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace RE64 {

using namespace LibraryBuild;

namespace {

struct SampleCountModules {
    Module depthToColor;
    Module colorToDepth;
    Module resolve;
};

// The multisampled copy and resolve modules exist for 2, 4 and 8 samples only.
bool sampleCountModules(uint32_t sampleCount, SampleCountModules& modules) {
    switch (sampleCount) {
    case 2:
        modules = {{RtCopyDepthToColor2XPSBlobSPIRV, RtCopyDepthToColor2XPSBlobSPIRV_size},
                   {RtCopyColorToDepth2XPSBlobSPIRV, RtCopyColorToDepth2XPSBlobSPIRV_size},
                   {TextureResolveSamples2XPSBlobSPIRV, TextureResolveSamples2XPSBlobSPIRV_size}};
        return true;
    case 4:
        modules = {{RtCopyDepthToColor4XPSBlobSPIRV, RtCopyDepthToColor4XPSBlobSPIRV_size},
                   {RtCopyColorToDepth4XPSBlobSPIRV, RtCopyColorToDepth4XPSBlobSPIRV_size},
                   {TextureResolveSamples4XPSBlobSPIRV, TextureResolveSamples4XPSBlobSPIRV_size}};
        return true;
    case 8:
        modules = {{RtCopyDepthToColor8XPSBlobSPIRV, RtCopyDepthToColor8XPSBlobSPIRV_size},
                   {RtCopyColorToDepth8XPSBlobSPIRV, RtCopyColorToDepth8XPSBlobSPIRV_size},
                   {TextureResolveSamples8XPSBlobSPIRV, TextureResolveSamples8XPSBlobSPIRV_size}};
        return true;
    default:
        return false;
    }
}

// A full-screen entry: its layout, then its pipeline at the given samples.
void buildFullScreen(ShaderRecord& record, const SetupContext& context, const rhi::RenderShader& fullScreen,
                     Module pixelModule, const FullScreenState& state, const rhi::RenderMultisampling& multisampling,
                     LayoutShape&& shape) {
    record.pipelineLayout = shape.create(context.device);
    const std::unique_ptr<rhi::RenderShader> pixel = createShader(context, pixelModule, "PSMain");
    record.pipeline = context.device.createGraphicsPipeline(
        fullScreenDesc(context, *record.pipelineLayout, fullScreen, pixel.get(), state, multisampling));
}

// The same entry at one sample, on the entry's layout.
std::unique_ptr<rhi::RenderPipeline> buildSingleSample(const ShaderRecord& record, const SetupContext& context,
                                                       const rhi::RenderShader& fullScreen, Module pixelModule,
                                                       const FullScreenState& state) {
    const std::unique_ptr<rhi::RenderShader> pixel = createShader(context, pixelModule, "PSMain");
    return context.device.createGraphicsPipeline(
        fullScreenDesc(context, *record.pipelineLayout, fullScreen, pixel.get(), state, {}));
}

void clear(ShaderRecord& record) {
    record.pipeline.reset();
    record.pipelineLayout.reset();
}

[[noreturn]] void cannotPrepareEffects(const char* reason) {
    std::string message = "Cannot prepare user-local CPU framebuffer pipeline";
    if (reason != nullptr) {
        message += std::string(": ") + reason;
    }
    throw std::runtime_error(message);
}

} // namespace

void ShaderLibrary::setupMultisamplingShaders(rhi::RenderInterface& renderInterface, rhi::RenderDevice& device,
                                              const rhi::RenderMultisampling& multisampling) {
    // The debug layout's texture tables take the capacity the common set-up measured.
    if (textureTableCapacity == 0) {
        throw std::logic_error("Common shaders must be set up before the multisampling shaders");
    }
    const rhi::RenderDeviceCapabilities& capabilities = device.getCapabilities();
    const SetupContext context{device, renderInterface.getCapabilities().shaderFormat, colorFormat(usesHDR),
                               capabilities.depthClamp};
    const std::unique_ptr<rhi::RenderShader> fullScreen =
        createShader(context, {FullScreenVSBlobSPIRV, FullScreenVSBlobSPIRV_size}, "VSMain");

    setupCpuFramebufferShader(renderInterface, device, multisampling);

    const uint32_t samples = multisampling.sampleCount;
    const FullScreenState colorOnly{context.colorFormat, Blending::None, false};
    const FullScreenState withDepth{context.colorFormat, Blending::None, true};
    const Module changeColor{FbChangesDrawColorPSBlobSPIRV, FbChangesDrawColorPSBlobSPIRV_size};
    const Module changeDepth{FbChangesDrawDepthPSBlobSPIRV, FbChangesDrawDepthPSBlobSPIRV_size};
    const std::initializer_list<Binding> changeSet = {texture(1), texture(2), texture(3)};
    buildFullScreen(fbChangesDrawColor, context, *fullScreen, changeColor, colorOnly, multisampling,
                    pixelShape(8).set(changeSet));
    fbChangesDrawColorSingleSample.reset();
    fbChangesDrawDepthSingleSample.reset();
    sampleCount = samples;
    if (samples > 1) {
        fbChangesDrawColorSingleSample = buildSingleSample(fbChangesDrawColor, context, *fullScreen, changeColor, colorOnly);
    }
    buildFullScreen(fbChangesDrawDepth, context, *fullScreen, changeDepth, withDepth, multisampling,
                    pixelShape(8).set(changeSet));
    if (samples > 1) {
        fbChangesDrawDepthSingleSample = buildSingleSample(fbChangesDrawDepth, context, *fullScreen, changeDepth, withDepth);
    }

    // A stale multisampled entry of an earlier sample count would read textures of the wrong kind.
    SampleCountModules modules{};
    const bool multisampled = sampleCountModules(samples, modules);
    buildFullScreen(rtCopyDepthToColor, context, *fullScreen,
                    {RtCopyDepthToColorPSBlobSPIRV, RtCopyDepthToColorPSBlobSPIRV_size}, colorOnly, {},
                    pixelShape(4).set({texture(1)}));
    if (multisampled) {
        buildFullScreen(rtCopyDepthToColorMS, context, *fullScreen, modules.depthToColor, colorOnly, multisampling,
                        pixelShape(4).set({texture(1)}));
    } else {
        clear(rtCopyDepthToColorMS);
    }
    buildFullScreen(rtCopyColorToDepth, context, *fullScreen,
                    {RtCopyColorToDepthPSBlobSPIRV, RtCopyColorToDepthPSBlobSPIRV_size}, withDepth, {},
                    pixelShape(4).set({texture(1)}));
    if (multisampled) {
        buildFullScreen(rtCopyColorToDepthMS, context, *fullScreen, modules.colorToDepth, withDepth, multisampling,
                        pixelShape(4).set({texture(1)}));
    } else {
        clear(rtCopyColorToDepthMS);
    }

    const FullScreenState composed{context.colorFormat, Blending::Alpha, false};
    buildFullScreen(postProcess, context, *fullScreen, {PostProcessPSBlobSPIRV, PostProcessPSBlobSPIRV_size}, composed,
                    multisampling,
                    pixelShape(0).set({constantBuffer(0), texture(1), texture(2), texture(3),
                                       sampler(4, linear.clampClamp)}));

    // The raster layout's shape: the common set, the two texture tables and the framebuffer set.
    debug.pipelineLayout = createRasterShapeLayout(device, *this, textureTableCapacity, {});
    {
        const std::unique_ptr<rhi::RenderShader> pixel =
            createShader(context, {DebugPSBlobSPIRV, DebugPSBlobSPIRV_size}, "PSMain");
        debug.pipeline = device.createGraphicsPipeline(
            fullScreenDesc(context, *debug.pipelineLayout, *fullScreen, pixel.get(), composed, multisampling));
    }

    const Module vertexTests[] = {{RSPVertexTestZCSBlobSPIRV, RSPVertexTestZCSBlobSPIRV_size},
                                  {RSPVertexTestZCSMSBlobSPIRV, RSPVertexTestZCSMSBlobSPIRV_size}};
    ShaderRecord* const vertexTestEntries[] = {&rspVertexTestZ, &rspVertexTestZMS};
    for (int i = 0; i < 2; i++) {
        buildCompute(*vertexTestEntries[i], context, vertexTests[i],
                     computeShape(32)
                         .set({structuredBuffer(1), structuredBuffer(2), readWriteStructuredBuffer(3)})
                         .set({constantBuffer(0), texture(1), texture(2)}));
    }

    if (multisampled) {
        buildFullScreen(textureResolve, context, *fullScreen, modules.resolve, colorOnly, {},
                        pixelShape(16).set({texture(1)}));
    } else {
        clear(textureResolve);
    }
}

void ShaderLibrary::setupCpuFramebufferShader(rhi::RenderInterface& renderInterface, rhi::RenderDevice& device,
                                              const rhi::RenderMultisampling& multisampling) {
    if (cpuFramebufferShaderBytes.empty()) {
        return;
    }
    const SetupContext context{device, renderInterface.getCapabilities().shaderFormat, colorFormat(usesHDR),
                               device.getCapabilities().depthClamp};
    const std::unique_ptr<rhi::RenderShader> fullScreen =
        createShader(context, {FullScreenVSBlobSPIRV, FullScreenVSBlobSPIRV_size}, "VSMain");
    cpuFramebufferEffects.pipelineLayout = pixelShape(64).set({texture(1), structuredBuffer(2)}).create(device);
    cpuFramebufferEffects.pipeline.reset();
    cpuFramebufferEffectsSingleSample.reset();

    // The bytes came from outside: a module or pipeline the device refuses is this shader's fault,
    // reported as such with the device's reason.
    try {
        const std::unique_ptr<rhi::RenderShader> pixel = device.createShader(
            cpuFramebufferShaderBytes.data(), cpuFramebufferShaderBytes.size(), "PSMain", context.format);
        const FullScreenState state{context.colorFormat, Blending::None, false};
        cpuFramebufferEffects.pipeline = device.createGraphicsPipeline(
            fullScreenDesc(context, *cpuFramebufferEffects.pipelineLayout, *fullScreen, pixel.get(), state, multisampling));
        if (multisampling.sampleCount > 1) {
            cpuFramebufferEffectsSingleSample = device.createGraphicsPipeline(
                fullScreenDesc(context, *cpuFramebufferEffects.pipelineLayout, *fullScreen, pixel.get(), state, {}));
        }
    } catch (const std::exception& error) {
        cannotPrepareEffects(error.what());
    }
    if (cpuFramebufferEffects.pipeline == nullptr ||
        (multisampling.sampleCount > 1 && cpuFramebufferEffectsSingleSample == nullptr)) {
        cannotPrepareEffects(nullptr);
    }
}

void ShaderLibrary::installCpuFramebufferShader(rhi::RenderInterface& renderInterface, rhi::RenderDevice& device,
                                                const rhi::RenderMultisampling& multisampling,
                                                const uint8_t* spirvBytes, uint64_t spirvSize, const uint8_t*,
                                                uint64_t) {
    // SPIR-V is the only shader format an interface offers here; DXIL would be chosen the same way.
    static constexpr uint8_t SpirvMagic[4] = {0x03, 0x02, 0x23, 0x07};
    if (renderInterface.getCapabilities().shaderFormat != rhi::RenderShaderFormat::SPIRV) {
        throw std::runtime_error("Invalid user-local CPU framebuffer shader");
    }
    if (spirvBytes == nullptr || spirvSize < MinCpuFramebufferShaderSize || spirvSize > MaxCpuFramebufferShaderSize ||
        spirvSize % 4 != 0) {
        throw std::runtime_error("Invalid user-local CPU framebuffer shader");
    }
    if (std::memcmp(spirvBytes, SpirvMagic, sizeof(SpirvMagic)) != 0) {
        throw std::runtime_error("User-local shader format mismatch");
    }
    cpuFramebufferShaderBytes.assign(spirvBytes, spirvBytes + spirvSize);
    setupCpuFramebufferShader(renderInterface, device, multisampling);
}

} // namespace RE64

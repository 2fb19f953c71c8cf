#pragma once

// Draws the finished picture of a frame into a swap-chain image the way the console's video
// interface shows it: fitted into the window with its aspect kept (bars on the sides or above and
// below), cut to the VI's crop rectangle, filtered as the user chose and gamma-corrected. One
// full-screen triangle with one of the shader library's VI pipelines, recorded into a list that
// is already pointed at the swap-chain framebuffer, with the picture already in the shader-read
// layout. Used by the present thread only.

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>

namespace RE64 {

class ShaderLibrary;
struct VI;

class VIRenderer {
public:
    struct RenderParams {
        rhi::RenderDevice* device = nullptr;           // makes the descriptor set
        rhi::RenderCommandList* commandList = nullptr; // receives the draw
        rhi::RenderTexture* texture = nullptr;         // the picture, in the shader-read layout
        rhi::RenderSwapChain* swapChain = nullptr;     // its size is the output size
        const ShaderLibrary* shaderLibrary = nullptr;
        float resolutionScale[2] = {1.0f, 1.0f}; // of the picture over the console's resolution
        uint32_t downsampleMultiplier = 1;       // the picture was reduced by this factor
        uint32_t textureWidth = 0;
        uint32_t textureHeight = 0;
        uint32_t filtering = 0; // UserConfiguration::Filtering: 0 Nearest, 1 Linear, 2 AntiAliasedPixelScaling
        const VI* vi = nullptr;
        bool useFramebufferSize = true; // fit by the VI's picture size, else by 320 x 240
    };

    // VideoInterfaceCB, the pixel shaders' push constants.
    struct Constants {
        float videoResolution[2];
        float textureResolution[2];
        float gamma;
    };
    static_assert(sizeof(Constants) == 20);

    VIRenderer();
    ~VIRenderer();
    VIRenderer(const VIRenderer&) = delete;
    VIRenderer& operator=(const VIRenderer&) = delete;

    // Records the VI draw. The set is (re)built when there is none or it was made with another
    // sampler than the filtering needs. Nothing is recorded when the picture or the window has no
    // area (see getViewportAndScissor). Throws std::invalid_argument for an unknown filtering or a
    // missing parameter and std::logic_error when the library lacks the pipeline; the device's
    // exception passes through when the set cannot be made.
    void render(const RenderParams& params);

    // Where the picture lands in the swap chain: the viewport of the VI's view rectangle and the
    // scissor of its crop rectangle, cut to the window. False, with both left zero, when there is
    // nothing to show: a VI without a picture, a zero or unusable scale or downsample factor, or a
    // window without area; every size would divide by zero then.
    static bool getViewportAndScissor(const rhi::RenderSwapChain& swapChain, const VI& vi, const float resolutionScale[2],
                                      uint32_t downsampleMultiplier, bool useFramebufferSize,
                                      rhi::RenderViewport& viewport, rhi::RenderRect& scissor);
    // The same on a window size, for callers without a swap chain.
    static bool getViewportAndScissor(uint32_t windowWidth, uint32_t windowHeight, const VI& vi,
                                      const float resolutionScale[2], uint32_t downsampleMultiplier,
                                      bool useFramebufferSize, rhi::RenderViewport& viewport, rhi::RenderRect& scissor);

    // The set and the sampler it was built with; none until the first render.
    std::unique_ptr<rhi::RenderDescriptorSetBase> descriptorSet;
    const rhi::RenderSampler* descriptorSetSampler = nullptr;
    uint32_t textureIndex = 0; // flat index of gInput in the set
};

} // namespace RE64

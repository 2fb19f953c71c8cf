#include "re64/passes/vi_renderer.hpp"

#include "re64/gpu/shader_library.hpp"
#include "re64/frame/vi.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace RE64 {

namespace {

// The size the picture is fitted by when the VI's own size is not wanted.
constexpr uint32_t NominalWidth = 320;
constexpr uint32_t NominalHeight = 240;

struct FilterChoice {
    const ShaderRecord* record;
    const rhi::RenderSampler* sampler;
};

FilterChoice chooseFilter(const ShaderLibrary& library, uint32_t filtering) {
    switch (filtering) {
    case 0:
        return {&library.videoInterfaceNearest, library.nearest.borderBorder.get()};
    case 1:
        return {&library.videoInterfaceLinear, library.linear.borderBorder.get()};
    case 2:
        return {&library.videoInterfacePixel, library.linear.borderBorder.get()};
    default:
        throw std::invalid_argument("Unknown VI output filtering");
    }
}

// floor or ceil of a window coordinate, kept within 0..limit before it becomes an integer.
int32_t clampedEdge(double value, uint32_t limit) {
    return int32_t(std::clamp(value, 0.0, double(limit)));
}

} // namespace

VIRenderer::VIRenderer() = default;

VIRenderer::~VIRenderer() = default;

bool VIRenderer::getViewportAndScissor(const rhi::RenderSwapChain& swapChain, const VI& vi,
                                       const float resolutionScale[2], uint32_t downsampleMultiplier,
                                       bool useFramebufferSize, rhi::RenderViewport& viewport,
                                       rhi::RenderRect& scissor) {
    return getViewportAndScissor(swapChain.getWidth(), swapChain.getHeight(), vi, resolutionScale,
                                 downsampleMultiplier, useFramebufferSize, viewport, scissor);
}

bool VIRenderer::getViewportAndScissor(uint32_t windowWidth, uint32_t windowHeight, const VI& vi,
                                       const float resolutionScale[2], uint32_t downsampleMultiplier,
                                       bool useFramebufferSize, rhi::RenderViewport& viewport,
                                       rhi::RenderRect& scissor) {
    viewport = {};
    scissor = {};
    const VI::Size size = useFramebufferSize ? vi.fbSize() : VI::Size{NominalWidth, NominalHeight};
    const double scaleX = resolutionScale[0];
    const double scaleY = resolutionScale[1];
    // Every quantity below divides by one of these: with any of them empty there is no picture to place.
    if (size.width == 0 || size.height == 0 || windowWidth == 0 || windowHeight == 0 || downsampleMultiplier == 0 ||
        !std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX <= 0.0 || scaleY <= 0.0) {
        return false;
    }
    const double outW = double(size.width) * scaleX / double(downsampleMultiplier);
    const double outH = double(size.height) * scaleY / double(downsampleMultiplier);
    const double sw = windowWidth;
    const double sh = windowHeight;
    // A window wider than the picture gets bars on the sides, any other above and below.
    const double s = (sw / sh > outW / outH) ? sh / outH : sw / outW;
    const auto toX = [&](double fx) { return (fx * outW - outW / 2.0) * s + sw / 2.0; };
    const auto toY = [&](double fy) { return (fy * outH - outH / 2.0) * s + sh / 2.0; };

    const std::array<float, 4> view = vi.viewRectangle();
    const double left = std::round(toX(view[0]));
    const double top = std::round(toY(view[1]));
    const double right = std::round(toX(double(view[0]) + view[2]));
    const double bottom = std::round(toY(double(view[1]) + view[3]));
    viewport.x = float(left);
    viewport.y = float(top);
    viewport.width = float(right - left);
    viewport.height = float(bottom - top);
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;

    const std::array<float, 4> crop = vi.cropRectangle();
    scissor.left = clampedEdge(std::floor(toX(crop[0])), windowWidth);
    scissor.top = clampedEdge(std::floor(toY(crop[1])), windowHeight);
    scissor.right = clampedEdge(std::ceil(toX(double(crop[0]) + crop[2])), windowWidth);
    scissor.bottom = clampedEdge(std::ceil(toY(double(crop[1]) + crop[3])), windowHeight);
    return true;
}

void VIRenderer::render(const RenderParams& params) {
    if (params.device == nullptr || params.commandList == nullptr || params.texture == nullptr ||
        params.swapChain == nullptr || params.shaderLibrary == nullptr || params.vi == nullptr) {
        throw std::invalid_argument("VI renderer parameters are incomplete");
    }
    const FilterChoice choice = chooseFilter(*params.shaderLibrary, params.filtering);
    if (choice.record->pipeline == nullptr || choice.record->pipelineLayout == nullptr || choice.sampler == nullptr) {
        throw std::logic_error("The shader library has no VI pipeline for this filtering");
    }
    rhi::RenderViewport viewport;
    rhi::RenderRect scissor;
    if (!getViewportAndScissor(*params.swapChain, *params.vi, params.resolutionScale, params.downsampleMultiplier,
                               params.useFramebufferSize, viewport, scissor)) {
        return;
    }

    // The sampler is fixed in the set's layout, so a change between nearest and linear needs a new set.
    if (descriptorSet == nullptr || descriptorSetSampler != choice.sampler) {
        auto created = std::make_unique<rhi::RenderDescriptorSetBase>();
        rhi::RenderDescriptorSetBuilder& builder = created->builder;
        builder.begin();
        const uint32_t gInput = builder.addTexture(1);
        const rhi::RenderSampler* samplers[] = {choice.sampler};
        builder.addImmutableSampler(2, samplers);
        builder.end();
        created->createDescriptorSet(*params.device);
        descriptorSet = std::move(created);
        descriptorSetSampler = choice.sampler;
        textureIndex = gInput;
    }
    descriptorSet->setTexture(textureIndex, params.texture, rhi::RenderTextureLayout::SHADER_READ);

    rhi::RenderCommandList& list = *params.commandList;
    list.setViewports(&viewport, 1);
    list.setScissors(&scissor, 1);

    // Always the VI's own size, whatever the fit was made by: the shader shows that region of the texture.
    const VI::Size size = params.vi->fbSize();
    const float multiplier = float(params.downsampleMultiplier);
    const Constants constants{
        {float(size.width) * params.resolutionScale[0] / multiplier,
         float(size.height) * params.resolutionScale[1] / multiplier},
        {float(params.textureWidth), float(params.textureHeight)},
        params.vi->gamma()};
    list.setPipeline(choice.record->pipeline.get());
    list.setGraphicsPipelineLayout(choice.record->pipelineLayout.get());
    list.setGraphicsDescriptorSet(descriptorSet->descriptorSet.get(), 0);
    list.setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list.setVertexBuffers(0, nullptr, 0, nullptr);
    list.drawInstanced(3, 1, 0, 0);
}

} // namespace RE64

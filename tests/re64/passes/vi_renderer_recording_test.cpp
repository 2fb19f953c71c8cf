// The VI renderer on the recording driver: where the picture lands in windows of several shapes,
// the pictures and windows without area that must draw nothing, the push constants, and when the
// descriptor set is built again.
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/vi.hpp"
#include "re64/passes/vi_renderer.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_resources.hpp"
#include "recording/recording_swap_chain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using RE64::VI;
using RE64::VIRenderer;

// The console OS layer's NTSC latch, 16-bit: 474 visible lines; a y scale of 1.0 makes 320 x 240.
VI viOfWidth(uint32_t width, bool gamma = false) {
    const uint32_t registers[14] = {0x3216 | (gamma ? 0x8u : 0u), 0x200500, width, 2, 0, 0x03E52239, 525,
                                    0x0C15, 0x0C150C15, 0x006C02EC, 0x002501FF, 0x000E0204, 0x200, 0x400};
    return VI::fromRegisters(registers);
}

TEST(VIRendererFit, ViewportAndScissorFollowTheWindow) {
    const VI standard = viOfWidth(320);
    ASSERT_EQ(standard.fbSize(), (VI::Size{320, 240}));
    const VI wide = viOfWidth(640);
    ASSERT_EQ(wide.fbSize(), (VI::Size{640, 240}));
    struct Case {
        const char* name;
        uint32_t windowWidth, windowHeight;
        VI vi;
        float scale[2];
        uint32_t downsample;
        bool useFramebufferSize;
        rhi::RenderViewport viewport;
        rhi::RenderRect scissor;
    };
    const Case cases[] = {
        // 1920 / 1080 is wider than 4 / 3: s = 1080 / 240 = 4.5, X(0) = -160 x 4.5 + 960 = 240.
        {"pillarbox", 1920, 1080, standard, {1, 1}, 1, true, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        // 1280 / 1024 is narrower: s = 1280 / 320 = 4, Y(0) = -120 x 4 + 512 = 32.
        {"letterbox", 1280, 1024, standard, {1, 1}, 1, true, {0, 32, 1280, 960, 0, 1}, {0, 32, 1280, 992}},
        // The picture is 640 x 240 by the VI, but the fit is made by 320 x 240: the same as above.
        {"nominal size", 1920, 1080, wide, {1, 1}, 1, false, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        // By the VI's 640 x 240 instead: 1920 / 1080 < 8 / 3, s = 3, Y(0) = -120 x 3 + 540 = 180.
        {"framebuffer size", 1920, 1080, wide, {1, 1}, 1, true, {0, 180, 1920, 720, 0, 1}, {0, 180, 1920, 900}},
        // Scale 4 reduced by 2: a 640 x 480 picture in an exact window.
        {"scaled and reduced", 640, 480, standard, {4, 4}, 2, true, {0, 0, 640, 480, 0, 1}, {0, 0, 640, 480}},
        // A 321-pixel-wide window: X(0) = -160 + 160.5 = 0.5 rounds to 1, the scissor floors to 0.
        {"half-pixel offset", 321, 240, standard, {1, 1}, 1, true, {1, 0, 320, 240, 0, 1}, {0, 0, 321, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rhi::RenderViewport viewport;
        rhi::RenderRect scissor;
        ASSERT_TRUE(VIRenderer::getViewportAndScissor(c.windowWidth, c.windowHeight, c.vi, c.scale, c.downsample,
                                                      c.useFramebufferSize, viewport, scissor));
        EXPECT_EQ(viewport.x, c.viewport.x);
        EXPECT_EQ(viewport.y, c.viewport.y);
        EXPECT_EQ(viewport.width, c.viewport.width);
        EXPECT_EQ(viewport.height, c.viewport.height);
        EXPECT_EQ(viewport.minDepth, 0.0f);
        EXPECT_EQ(viewport.maxDepth, 1.0f);
        EXPECT_EQ(scissor.left, c.scissor.left);
        EXPECT_EQ(scissor.top, c.scissor.top);
        EXPECT_EQ(scissor.right, c.scissor.right);
        EXPECT_EQ(scissor.bottom, c.scissor.bottom);
    }
}

TEST(VIRendererFit, NothingToPlaceGivesNoViewport) {
    const VI standard = viOfWidth(320);
    const float one[2] = {1, 1};
    const float zeroX[2] = {0, 1};
    const float nanY[2] = {1, std::numeric_limits<float>::quiet_NaN()};
    struct Case {
        const char* name;
        uint32_t windowWidth, windowHeight;
        VI vi;
        const float* scale;
        uint32_t downsample;
    };
    const Case cases[] = {
        {"no picture", 1280, 720, VI{}, one, 1},
        {"minimised window", 1280, 0, standard, one, 1},
        {"window without width", 0, 720, standard, one, 1},
        {"zero scale", 1280, 720, standard, zeroX, 1},
        {"scale not a number", 1280, 720, standard, nanY, 1},
        {"no downsample factor", 1280, 720, standard, one, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rhi::RenderViewport viewport{1, 2, 3, 4, 5, 6};
        rhi::RenderRect scissor{1, 2, 3, 4};
        EXPECT_FALSE(VIRenderer::getViewportAndScissor(c.windowWidth, c.windowHeight, c.vi, c.scale, c.downsample,
                                                       true, viewport, scissor));
        EXPECT_EQ(viewport.width, 0.0f);
        EXPECT_EQ(viewport.height, 0.0f);
        EXPECT_FALSE(std::isnan(viewport.x) || std::isnan(viewport.y));
        EXPECT_EQ(scissor.right, 0);
        EXPECT_EQ(scissor.bottom, 0);
    }
}

// A recording device whose window is 1920 x 1080, the library, a swap chain on it and an open list
// pointed at the chain's first image.
class VIRendererRecorded : public testing::Test {
protected:
    void SetUp() override {
        rhi::RecordingInterfaceReport report;
        report.devices[0].window.width = 1920;
        report.devices[0].window.height = 1080;
        renderInterface = std::make_unique<rhi::RecordingInterface>(report);
        device = renderInterface->createDevice("");
        unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
        library.setupCommonShaders(*renderInterface, *device);
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        rhi::RenderSwapChainDesc desc;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.bufferCount = 2;
        swapChain = queue->createSwapChain(desc);
        ASSERT_TRUE(swapChain->resize());
        picture = device->createTexture({rhi::RenderTextureDimension::TEXTURE_2D, 320, 240, 1, 1, 1, {},
                                         rhi::RenderFormat::R8G8B8A8_UNORM});
        const rhi::RenderTexture* colors[] = {swapChain->getTexture(0)};
        rhi::RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = colors;
        framebufferDesc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebufferDesc);
        list = queue->createCommandList();
        list->begin();
        list->setFramebuffer(framebuffer.get());
    }

    rhi::RecordingDevice& recording() { return static_cast<rhi::RecordingDevice&>(*device); }

    VIRenderer::RenderParams params(uint32_t filtering, const VI& shown) {
        VIRenderer::RenderParams p;
        p.device = device.get();
        p.commandList = list.get();
        p.texture = picture.get();
        p.swapChain = swapChain.get();
        p.shaderLibrary = &library;
        p.textureWidth = 320;
        p.textureHeight = 240;
        p.filtering = filtering;
        p.vi = &shown;
        return p;
    }

    template <typename Command>
    std::vector<Command> recorded() const {
        return rhi::recordedOfType<Command>(static_cast<rhi::RecordingCommandList&>(*list).commands);
    }

    std::unique_ptr<rhi::RecordingInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library{false, false};
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
    std::unique_ptr<rhi::RenderTexture> picture;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    std::unique_ptr<rhi::RenderCommandList> list;
};

TEST_F(VIRendererRecorded, RecordsOneTriangleWithTheFilteringsPipelineAndConstants) {
    const VI wide = viOfWidth(640, true);
    VIRenderer renderer;
    VIRenderer::RenderParams p = params(1, wide);
    p.resolutionScale[0] = 3.0f;
    p.resolutionScale[1] = 2.0f;
    p.downsampleMultiplier = 2;
    p.useFramebufferSize = false;
    p.textureWidth = 1000;
    p.textureHeight = 300;
    renderer.render(p);

    // Fit by 320 x 240 at 3 x 2 / 2: 480 x 240 in 1920 x 1080 (narrower than 2 : 1): s = 1920 / 480
    // = 4, Y(0) = -120 x 4 + 540 = 60.
    const auto viewports = recorded<rhi::RecordedSetViewports>();
    ASSERT_EQ(viewports.size(), 1u);
    ASSERT_EQ(viewports[0].viewports.size(), 1u);
    EXPECT_EQ(viewports[0].viewports[0].x, 0.0f);
    EXPECT_EQ(viewports[0].viewports[0].y, 60.0f);
    EXPECT_EQ(viewports[0].viewports[0].width, 1920.0f);
    EXPECT_EQ(viewports[0].viewports[0].height, 960.0f);
    const auto scissors = recorded<rhi::RecordedSetScissors>();
    ASSERT_EQ(scissors.size(), 1u);
    EXPECT_EQ(scissors[0].scissorRects[0], (rhi::RenderRect{0, 60, 1920, 1020}));

    const auto pipelines = recorded<rhi::RecordedSetPipeline>();
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(pipelines[0].pipeline, library.videoInterfaceLinear.pipeline.get());
    const auto layouts = recorded<rhi::RecordedSetPipelineLayout>();
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].pipelineLayout, library.videoInterfaceLinear.pipelineLayout.get());
    const auto sets = recorded<rhi::RecordedSetDescriptorSet>();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].descriptorSet, renderer.descriptorSet->descriptorSet.get());
    EXPECT_EQ(sets[0].setIndex, 0u);

    // The VI's own 640 x 240 at 3 x 2 / 2 = 960 x 240, whatever the fit used; gamma 1/2.2.
    const auto pushed = recorded<rhi::RecordedPushConstants>();
    ASSERT_EQ(pushed.size(), 1u);
    ASSERT_EQ(pushed[0].data.size(), sizeof(VIRenderer::Constants));
    VIRenderer::Constants constants;
    std::memcpy(&constants, pushed[0].data.data(), sizeof(constants));
    EXPECT_EQ(constants.videoResolution[0], 960.0f);
    EXPECT_EQ(constants.videoResolution[1], 240.0f);
    EXPECT_EQ(constants.textureResolution[0], 1000.0f);
    EXPECT_EQ(constants.textureResolution[1], 300.0f);
    EXPECT_EQ(constants.gamma, 1.0f / 2.2f);

    const auto draws = recorded<rhi::RecordedDrawInstanced>();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0], (rhi::RecordedDrawInstanced{3, 1, 0, 0}));
    EXPECT_EQ(recorded<rhi::RecordedSetVertexBuffers>().size(), 1u);
}

TEST_F(VIRendererRecorded, TheSetIsBuiltAgainOnlyWhenTheSamplerChanges) {
    const VI standard = viOfWidth(320);
    VIRenderer renderer;
    EXPECT_EQ(renderer.descriptorSet, nullptr);
    const uint32_t before = recording().creationCount(rhi::RecordingObjectKind::DescriptorSet);
    struct Step {
        const char* name;
        uint32_t filtering;
        uint32_t setsMade;
        const rhi::RenderSampler* sampler;
    };
    const Step steps[] = {
        {"first render, nearest", 0, 1, library.nearest.borderBorder.get()},
        {"nearest to linear", 1, 2, library.linear.borderBorder.get()},
        {"linear again", 1, 2, library.linear.borderBorder.get()},
        {"linear to pixel scaling", 2, 2, library.linear.borderBorder.get()},
        {"back to nearest", 0, 3, library.nearest.borderBorder.get()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        renderer.render(params(step.filtering, standard));
        EXPECT_EQ(recording().creationCount(rhi::RecordingObjectKind::DescriptorSet) - before, step.setsMade);
        EXPECT_EQ(renderer.descriptorSetSampler, step.sampler);
    }
    const auto pipelines = recorded<rhi::RecordedSetPipeline>();
    const ptrdiff_t pixelDraws = std::count_if(pipelines.begin(), pipelines.end(), [&](const auto& set) {
        return set.pipeline == library.videoInterfacePixel.pipeline.get();
    });
    EXPECT_EQ(pixelDraws, 1);
}

TEST_F(VIRendererRecorded, NoPictureOrAMinimisedWindowDrawsNothing) {
    VIRenderer renderer;
    const VI none;
    renderer.render(params(2, none));
    EXPECT_TRUE(recorded<rhi::RecordedDrawInstanced>().empty());
    EXPECT_TRUE(recorded<rhi::RecordedSetViewports>().empty());

    recording().setWindowSize(0, 0);
    EXPECT_FALSE(swapChain->resize());
    EXPECT_EQ(swapChain->getHeight(), 0u);
    const VI standard = viOfWidth(320);
    renderer.render(params(2, standard));
    EXPECT_TRUE(recorded<rhi::RecordedDrawInstanced>().empty());
    EXPECT_TRUE(recorded<rhi::RecordedPushConstants>().empty());
}

TEST_F(VIRendererRecorded, RefusesAnUnknownFilteringOrMissingParameters) {
    VIRenderer renderer;
    const VI standard = viOfWidth(320);
    EXPECT_THROW(renderer.render(params(3, standard)), std::invalid_argument);
    VIRenderer::RenderParams missing = params(0, standard);
    missing.texture = nullptr;
    EXPECT_THROW(renderer.render(missing), std::invalid_argument);
    EXPECT_TRUE(recorded<rhi::RecordedDrawInstanced>().empty());
    EXPECT_EQ(renderer.descriptorSet, nullptr);
}

} // namespace

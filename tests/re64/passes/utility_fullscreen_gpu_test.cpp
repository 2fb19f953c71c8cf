// The library's full-screen utility passes on the software rasteriser with validation on:
// composition, post-process and the debug views. Each row of a table reads one input, with the
// expected pixel worked by hand from the rule written beside the shader's source; swapping two
// inputs' bindings makes a row fail. The post-process and debug pipelines are built here from
// their modules and the layouts their users bind, as the multisampling set-up will build them.
#include "gpu_context.hpp"
#include "gpu_resources.hpp"

#include "re64/gpu/framebuffer_renderer_descriptor_common_set.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/gpu/texture_tables.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using re64_test::FloatTolerance;
using re64_test::GpuContext;
using re64_test::Rgba;
using rhi::RenderFormat;
using rhi::RenderTextureLayout;


class FullScreenOnGpu : public re64_test::LibraryOnGpu {
protected:

    // A full-screen pipeline as the library builds them: one sample, no depth, one target,
    // blending as compose.
    std::unique_ptr<rhi::RenderPipeline> alphaBlendedPipeline(const rhi::RenderPipelineLayout& layout,
                                                              const uint8_t* pixelBlob, uint64_t pixelSize,
                                                              RenderFormat target) {
        auto vertex = device().createShader(RE64::FullScreenVSBlobSPIRV, RE64::FullScreenVSBlobSPIRV_size, "VSMain",
                                            rhi::RenderShaderFormat::SPIRV);
        auto pixel = device().createShader(pixelBlob, pixelSize, "PSMain", rhi::RenderShaderFormat::SPIRV);
        rhi::RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = &layout;
        desc.vertexShader = vertex.get();
        desc.pixelShader = pixel.get();
        desc.depthClipEnabled = true;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = target;
        rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = rhi::RenderBlend::SRC_ALPHA;
        blend.dstBlend = rhi::RenderBlend::INV_SRC_ALPHA;
        blend.blendOperation = rhi::RenderBlendOperation::ADD;
        blend.srcBlendAlpha = rhi::RenderBlend::ONE;
        blend.dstBlendAlpha = rhi::RenderBlend::INV_SRC_ALPHA;
        blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
        return device().createGraphicsPipeline(desc);
    }

    // Clears `target` to `clear`, then draws the full-screen triangle with the pipeline and set 0
    // (and any further sets).
    void draw(rhi::RenderTexture& target, uint32_t width, uint32_t height, Rgba clear, const rhi::RenderPipeline& pipeline,
              const rhi::RenderPipelineLayout& layout, rhi::RenderDescriptorSet& set) {
        auto framebuffer = re64_test::createFramebuffer(device(), &target);
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toColor{&target, RenderTextureLayout::COLOR_WRITE};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
            list.setFramebuffer(framebuffer.get());
            const rhi::RenderViewport viewport{0, 0, float(width), float(height), 0, 1};
            const rhi::RenderRect scissor{0, 0, int32_t(width), int32_t(height)};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            list.clearColor(0, {clear.r, clear.g, clear.b, clear.a});
            list.setPipeline(&pipeline);
            list.setGraphicsPipelineLayout(&layout);
            list.setGraphicsDescriptorSet(&set, 0);
            list.drawInstanced(3, 1, 0, 0);
        });
    }

    std::unique_ptr<rhi::RenderTexture> target(uint32_t width, uint32_t height, RenderFormat format) {
        return re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_2D, width, height, format,
                                        rhi::RenderTextureFlag::RENDER_TARGET);
    }

    std::unique_ptr<rhi::RenderTexture> floatTexture(uint32_t width, uint32_t height, const std::vector<Rgba>& texels) {
        return re64_test::uploadTexture(*gpu, width, height, RenderFormat::R32G32B32A32_FLOAT, texels.data());
    }

    // Pixel (x, y) of an 8-bit RGBA image as 0..1.
    static Rgba unorm(const dwg::test::Image& image, uint32_t x, uint32_t y = 0) {
        const uint8_t* p = image.pixel(x, y);
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
};

bool near(Rgba a, Rgba b, float tolerance) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
           std::fabs(a.a - b.a) <= tolerance;
}

std::string describe(Rgba c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// Linear filtering is free to reach past the texel under the pixel (the software rasteriser's
// anisotropic filter does, even at one texel per pixel), so every table entry fills a block of
// Block x Block pixels and is checked at the block's centre, where all taps read the same value.
constexpr uint32_t Block = 8;

// Entry i fills columns Block i .. Block (i + 1) - 1 of a (Block n) x Block image.
template <typename T>
std::vector<T> blocks(const std::vector<T>& entries) {
    std::vector<T> texels;
    for (uint32_t y = 0; y < Block; y++) {
        for (const T& entry : entries) {
            texels.insert(texels.end(), Block, entry);
        }
    }
    return texels;
}

// ---- Compose ----

constexpr float UnormTolerance = 1.0f / 255.0f + 1e-6f;

enum Layer { Diffuse, DirectLight, IndirectLight, Reflection, Refraction, Transparent, LayerCount };
const char* const layerNames[LayerCount] = {"diffuse", "direct light", "indirect light", "reflection", "refraction",
                                            "transparent"};

TEST_F(FullScreenOnGpu, ComposeCombinesItsSixLayersAndBlendsOverTheTarget) {
    // One block per row; layers not named are zero. The target holds `under` before the draw.
    //   lit = direct + diffuse x indirect; lit = mix(lit, refraction, refraction.a);
    //   lit = mix(lit, reflection, reflection.a); colour = mix(lit, transparent, transparent.a);
    //   alpha = diffuse.a + transparent.a (1 - diffuse.a); then blended over `under`.
    const Rgba under{0.25f, 0.5f, 0.75f, 0.5f};
    struct Row {
        const char* name;
        Rgba layers[LayerCount];
        Rgba expected; // after blending
    };
    const Rgba zero{0, 0, 0, 0};
    const Row rows[] = {
        // lit = 0 + (0.5, 0.25, 1) x (0.5, 1, 0.25) = (0.25, 0.25, 0.25); alpha 1 replaces the target
        {"diffuse", {{0.5f, 0.25f, 1, 1}, zero, {0.5f, 1, 0.25f, 0}, zero, zero, zero}, {0.25f, 0.25f, 0.25f, 1}},
        // lit = direct = (0.125, 0.25, 0.5); alpha 1 from diffuse
        {"direct light", {{0, 0, 0, 1}, {0.125f, 0.25f, 0.5f, 0.75f}, zero, zero, zero, zero}, {0.125f, 0.25f, 0.5f, 1}},
        // lit = 0 + (1, 0.5, 0.25) x (0.5, 0.5, 1) = (0.5, 0.25, 0.25)
        {"indirect light", {{1, 0.5f, 0.25f, 1}, zero, {0.5f, 0.5f, 1, 1}, zero, zero, zero}, {0.5f, 0.25f, 0.25f, 1}},
        // lit = 0.5 grey; refraction: mix(0.5, (0, 1, 0.5), 0.5) = (0.25, 0.75, 0.5);
        // reflection over it: (0.25, 0.75, 0.5) x 0.75 + (1, 0, 0.25) x 0.25 = (0.4375, 0.5625, 0.4375)
        {"reflection over refraction",
         {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0}, zero, {1, 0, 0.25f, 0.25f}, {0, 1, 0.5f, 0.5f}, zero},
         {0.4375f, 0.5625f, 0.4375f, 1}},
        // lit = 0.5 grey; mix(0.5, (0, 1, 0.5), 0.5) = (0.25, 0.75, 0.5)
        {"refraction", {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0}, zero, zero, {0, 1, 0.5f, 0.5f}, zero}, {0.25f, 0.75f, 0.5f, 1}},
        // lit = 1; colour = mix(1, (0, 0.5, 1), 0.5) = (0.5, 0.75, 1); alpha = 0.5 + 0.5 x 0.5 = 0.75;
        // blended: colour x 0.75 + under x 0.25 = (0.4375, 0.6875, 0.9375), alpha 0.75 + 0.5 x 0.25
        {"transparent", {{0, 0, 0, 0.5f}, {1, 1, 1, 0}, zero, zero, zero, {0, 0.5f, 1, 0.5f}},
         {0.4375f, 0.6875f, 0.9375f, 0.875f}},
        // nothing shaded: alpha 0 keeps the target
        {"empty", {zero, zero, zero, zero, zero, zero}, under},
    };
    constexpr uint32_t RowCount = std::size(rows);
    constexpr uint32_t Width = RowCount * Block;
    std::unique_ptr<rhi::RenderTexture> layers[LayerCount];
    for (int layer = 0; layer < LayerCount; layer++) {
        std::vector<Rgba> entries;
        for (const Row& row : rows) {
            entries.push_back(row.layers[layer]);
        }
        layers[layer] = floatTexture(Width, Block, blocks(entries));
    }
    auto unused = floatTexture(1, 1, {zero}); // binding 1 is in the layout, not in the shader
    auto output = target(Width, Block, RenderFormat::R32G32B32A32_FLOAT);
    const RE64::ShaderRecord& compose = library().compose;

    // Draws with layer i bound at the binding of order[i]; returns the rows that differ.
    auto run = [&](const int (&order)[LayerCount]) {
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const rhi::RenderSampler* sampler = library().linear.clampClamp.get();
        builder.addImmutableSampler(0, &sampler);
        const uint32_t first = builder.addTexture(1);
        for (uint32_t binding = 2; binding <= 7; binding++) {
            builder.addTexture(binding); // indices follow on from first
        }
        builder.end();
        auto set = device().createDescriptorSet(builder.descriptorSetDesc);
        set->setTexture(first, unused.get(), RenderTextureLayout::SHADER_READ);
        for (int layer = 0; layer < LayerCount; layer++) {
            set->setTexture(first + 1 + order[layer], layers[layer].get(), RenderTextureLayout::SHADER_READ);
        }
        draw(*output, Width, Block, under, *compose.pipeline, *compose.pipelineLayout, *set);
        const std::vector<float> floats = re64_test::floatsOf(
            dwg::test::read_back_texels(device(), *gpu->queue, *output, RenderFormat::R32G32B32A32_FLOAT, Width, Block));
        std::vector<std::string> failures;
        for (uint32_t i = 0; i < RowCount; i++) {
            const float* p = &floats[((Block / 2) * Width + i * Block + Block / 2) * 4];
            const Rgba actual{p[0], p[1], p[2], p[3]};
            if (!near(actual, rows[i].expected, FloatTolerance)) {
                failures.push_back(std::string(rows[i].name) + ": " + describe(actual) + " instead of " +
                                   describe(rows[i].expected));
            }
        }
        return failures;
    };

    const int straight[LayerCount] = {0, 1, 2, 3, 4, 5};
    for (const std::string& failure : run(straight)) {
        ADD_FAILURE() << failure;
    }
    for (int i = 0; i < LayerCount; i++) {
        for (int j = i + 1; j < LayerCount; j++) {
            SCOPED_TRACE(std::string(layerNames[i]) + " swapped with " + layerNames[j]);
            int swapped[LayerCount] = {0, 1, 2, 3, 4, 5};
            std::swap(swapped[i], swapped[j]);
            EXPECT_FALSE(run(swapped).empty()) << "no row tells the two layers apart";
        }
    }
}

// ---- Post-process ----

// RtParams fields the post-process and debug passes read, at their offsets in the 612 bytes.
struct RtParamsFields {
    float motionBlurStrength = 0; // 556
    float tonemapExposure = 0;    // 560
    float tonemapWhite = 0;       // 564
    float tonemapBlack = 0;       // 568
    uint32_t motionBlurSamples = 0; // 596
    int32_t visualizationMode = 0;  // 608
};

constexpr size_t RtParamsSize = 612;

std::unique_ptr<rhi::RenderBuffer> rtParamsBuffer(rhi::RenderDevice& device, const RtParamsFields& fields) {
    std::vector<uint8_t> bytes(RtParamsSize, 0);
    std::memcpy(&bytes[556], &fields.motionBlurStrength, 4);
    std::memcpy(&bytes[560], &fields.tonemapExposure, 4);
    std::memcpy(&bytes[564], &fields.tonemapWhite, 4);
    std::memcpy(&bytes[568], &fields.tonemapBlack, 4);
    std::memcpy(&bytes[596], &fields.motionBlurSamples, 4);
    std::memcpy(&bytes[608], &fields.visualizationMode, 4);
    auto buffer = device.createBuffer({RtParamsSize, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::CONSTANT, false});
    std::memcpy(buffer->map(0, nullptr), bytes.data(), bytes.size());
    buffer->unmap(0, nullptr);
    return buffer;
}

TEST_F(FullScreenOnGpu, PostProcessExposesToneMapsBlursAndBlends) {
    // The layout of the post-process entry: set 0 with RtParams at 0, gInput, gFlow, gLumaAvg at 1
    // to 3 and the linear clampClamp sampler fixed at 4; no push constants.
    rhi::RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t paramsIndex = setBuilder.addConstantBuffer(0);
    const uint32_t firstTexture = setBuilder.addTexture(1); // gFlow and gLumaAvg follow on
    setBuilder.addTexture(2);
    setBuilder.addTexture(3);
    const rhi::RenderSampler* sampler = library().linear.clampClamp.get();
    setBuilder.addImmutableSampler(4, &sampler);
    setBuilder.end();
    rhi::RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addDescriptorSet(setBuilder.descriptorSetDesc);
    layoutBuilder.end();
    auto layout = layoutBuilder.create(device());
    const RenderFormat format = RE64::ShaderLibrary::colorFormat(false);
    auto pipeline = alphaBlendedPipeline(*layout, RE64::PostProcessPSBlobSPIRV, RE64::PostProcessPSBlobSPIRV_size, format);

    // gInput and gFlow: four blocks; the flow is in pixels, one block (Block, 0) in block 1 only,
    // so its two reads land in the middle of blocks 0 and 2. gLumaAvg 1 x 1.
    constexpr uint32_t Width = 4 * Block;
    auto input = floatTexture(Width, Block, blocks<Rgba>({{0, 0.5f, 0.25f, 1}, {0.25f, 0.125f, 0.75f, 1},
                                                          {1, 0.25f, 0.75f, 1}, {0.5f, 0.75f, 0, 0.5f}}));
    struct Flow {
        float x, y;
    };
    const std::vector<Flow> flowTexels = blocks<Flow>({{0, 0}, {float(2 * Block), 0}, {0, 0}, {0, 0}});
    auto flow = re64_test::uploadTexture(*gpu, Width, Block, RenderFormat::R32G32_FLOAT, flowTexels.data());
    const float halfAverage = 0.5f, quarterAverage = 0.25f;
    auto average = re64_test::uploadTexture(*gpu, 1, 1, RenderFormat::R32_FLOAT, &halfAverage);
    auto lowAverage = re64_test::uploadTexture(*gpu, 1, 1, RenderFormat::R32_FLOAT, &quarterAverage);
    const Rgba under{0, 0, 1, 1};

    // Exposure 0.5 over an average of 0.5 scales by 1, and white 1 maps c to c (1 + c) / (1 + c) = c.
    RtParamsFields plain;
    plain.tonemapExposure = 0.5f;
    plain.tonemapWhite = 1;
    struct Row {
        const char* name;
        RtParamsFields params;
        bool lowAverage;
        uint32_t block;
        Rgba expected; // after blending over `under`
    };
    RtParamsFields toneMapped = plain;
    toneMapped.tonemapExposure = 1;
    toneMapped.tonemapWhite = 2;
    toneMapped.tonemapBlack = 0.2f;
    RtParamsFields blurred = plain;
    blurred.motionBlurSamples = 2;
    blurred.motionBlurStrength = 1;
    const Row rows[] = {
        // gInput as it is: (0.25, 0.125, 0.75), alpha 1
        {"input", plain, false, 1, {0.25f, 0.125f, 0.75f, 1}},
        // alpha 0.5 over (0, 0, 1, 1): (0.5, 0.75, 0) x 0.5 + (0, 0, 1) x 0.5 = (0.25, 0.375, 0.5), alpha 1
        {"input alpha blends", plain, false, 3, {0.25f, 0.375f, 0.5f, 1}},
        // average 0.25: scale 0.5 / 0.25 = 2 -> (0.5, 0.25, 1.5); white 1 leaves c, the target clamps 1.5
        {"luminance average", plain, true, 1, {0.5f, 0.25f, 1, 1}},
        // scale 1 / 0.5 = 2 -> c = (0.5, 0.25, 1.5); m = c (1 + c / 4) / (1 + c):
        //   0.5 x 1.125 / 1.5 = 0.375; 0.25 x 1.0625 / 1.25 = 0.2125; 1.5 x 1.375 / 2.5 = 0.825
        // black 0.2: (m - 0.2) / 0.8 = 0.21875, 0.015625, 0.78125
        {"tone mapping parameters", toneMapped, false, 1, {0.21875f, 0.015625f, 0.78125f, 1}},
        // two reads at -Block and +Block pixels along the flow: mean of blocks 0 and 2 =
        // ((0 + 1) / 2, (0.5 + 0.25) / 2, (0.25 + 0.75) / 2) = (0.5, 0.375, 0.5); alpha of block 1
        {"motion blur along the flow", blurred, false, 1, {0.5f, 0.375f, 0.5f, 1}},
        // no flow in block 2: both reads are block 2
        {"motion blur without flow", blurred, false, 2, {1, 0.25f, 0.75f, 1}},
    };
    enum Input { InputImage, FlowImage, AverageImage };
    const char* const inputNames[3] = {"gInput", "gFlow", "gLumaAvg"};
    auto output = target(Width, Block, format);

    auto run = [&](const int (&order)[3]) {
        std::vector<std::string> failures;
        for (const Row& row : rows) {
            auto params = rtParamsBuffer(device(), row.params);
            auto set = device().createDescriptorSet(setBuilder.descriptorSetDesc);
            set->setBuffer(paramsIndex, params.get());
            const rhi::RenderTexture* textures[3] = {input.get(), flow.get(),
                                                     row.lowAverage ? lowAverage.get() : average.get()};
            for (int i = 0; i < 3; i++) {
                set->setTexture(firstTexture + order[i], textures[i], RenderTextureLayout::SHADER_READ);
            }
            draw(*output, Width, Block, under, *pipeline, *layout, *set);
            const dwg::test::Image image = dwg::test::read_back_image(device(), *gpu->queue, *output, format, Width, Block);
            const Rgba actual = unorm(image, row.block * Block + Block / 2, Block / 2);
            if (!near(actual, row.expected, UnormTolerance)) {
                failures.push_back(std::string(row.name) + ": " + describe(actual) + " instead of " +
                                   describe(row.expected));
            }
        }
        return failures;
    };

    const int straight[3] = {InputImage, FlowImage, AverageImage};
    for (const std::string& failure : run(straight)) {
        ADD_FAILURE() << failure;
    }
    for (int i = 0; i < 3; i++) {
        for (int j = i + 1; j < 3; j++) {
            SCOPED_TRACE(std::string(inputNames[i]) + " swapped with " + inputNames[j]);
            int swapped[3] = {InputImage, FlowImage, AverageImage};
            std::swap(swapped[i], swapped[j]);
            EXPECT_FALSE(run(swapped).empty()) << "no row tells the two inputs apart";
        }
    }
}

// ---- Debug views ----

TEST_F(FullScreenOnGpu, DebugShowsTheImageItsModeNames) {
    // The debug entry's layout is the raster shape: set 0 the common set, sets 1 and 2 the texture
    // tables, set 3 the framebuffer set; no push constants. Only set 0 is read.
    const rhi::RenderPushConstantRange noPushConstants;
    auto layout = RE64::createRasterShapeLayout(device(), library(), library().textureTableCapacity, noPushConstants);
    const RenderFormat format = RE64::ShaderLibrary::colorFormat(false);
    auto pipeline = alphaBlendedPipeline(*layout, RE64::DebugPSBlobSPIRV, RE64::DebugPSBlobSPIRV_size, format);
    RE64::FramebufferRendererDescriptorCommonSet commonSet(library(), device().getCapabilities().raytracing, &device());

    // The shading images, 2 x 1, each with its own value; pixel 1 equals pixel 0 but for the
    // instance id, which is negative there.
    struct Image {
        uint32_t binding;
        RenderFormat format;
        float value[4];
    };
    const Image images[] = {
        {46, RenderFormat::R32G32B32A32_FLOAT, {0.125f, 0.25f, 0.375f, 1}},  // position
        {47, RenderFormat::R32G32B32A32_FLOAT, {-0.5f, 0.25f, 1, 0}},        // normal
        {48, RenderFormat::R32G32B32A32_FLOAT, {0.5f, 0.625f, 0.75f, 1}},    // specular
        {49, RenderFormat::R32G32B32A32_FLOAT, {0.875f, 0.125f, 0.5f, 1}},   // diffuse
        {51, RenderFormat::R32G32B32A32_FLOAT, {0.0625f, 0.5f, 0.9375f, 1}}, // direct light
        {52, RenderFormat::R32G32B32A32_FLOAT, {0.25f, 0.75f, 0.125f, 1}},   // indirect light
        {53, RenderFormat::R32G32B32A32_FLOAT, {1, 0.375f, 0, 1}},           // reflection
        {54, RenderFormat::R32G32B32A32_FLOAT, {0.375f, 0, 0.625f, 1}},      // refraction
        {55, RenderFormat::R32G32B32A32_FLOAT, {0.75f, 0.875f, 0.25f, 1}},   // transparent
        {56, RenderFormat::R32G32_FLOAT, {-1, 0.5f}},                        // flow
        {57, RenderFormat::R32_FLOAT, {0.3125f}},                            // reactive mask
        {58, RenderFormat::R32_FLOAT, {0.6875f}},                            // lock mask
        {60, RenderFormat::R32_FLOAT, {0.8125f}},                            // depth
        {65, RenderFormat::R32G32B32A32_FLOAT, {0.5f, 0.0625f, 0.3125f, 1}}, // filtered direct light
        {66, RenderFormat::R32G32B32A32_FLOAT, {0.1875f, 0.4375f, 0.9375f, 1}}, // filtered indirect light
    };
    std::vector<std::unique_ptr<rhi::RenderTexture>> textures;
    for (const Image& image : images) {
        const uint32_t size = rhi::RenderFormatByteSize(image.format);
        std::vector<uint8_t> texels(size * 2);
        std::memcpy(&texels[0], image.value, size);
        std::memcpy(&texels[size], image.value, size);
        textures.push_back(re64_test::uploadTexture(*gpu, 2, 1, image.format, texels.data(), rhi::RenderTextureFlag::STORAGE,
                                                    RenderTextureLayout::GENERAL));
        commonSet.setTexture(commonSet.descriptorIndexOf(image.binding), textures.back().get(), RenderTextureLayout::GENERAL);
    }
    const int32_t instanceIds[2] = {0x00804020, -1};
    textures.push_back(re64_test::uploadTexture(*gpu, 2, 1, RenderFormat::R32_SINT, instanceIds,
                                                rhi::RenderTextureFlag::STORAGE, RenderTextureLayout::GENERAL));
    commonSet.setTexture(commonSet.descriptorIndexOf(50), textures.back().get(), RenderTextureLayout::GENERAL);

    const Rgba under{0.2f, 0.4f, 0.6f, 0.8f};
    struct Row {
        int32_t mode;
        Rgba pixel0;
        Rgba pixel1;
    };
    const Rgba same{-1, -1, -1, -1}; // pixel 1 as pixel 0
    const Row rows[] = {
        {0, under, under},                                        // off: alpha 0 keeps the target
        {1, {0.125f, 0.25f, 0.375f, 1}, same},                    // position
        {2, {0.25f, 0.625f, 1, 1}, same},                         // normal x 0.5 + 0.5: (-0.5, 0.25, 1) -> (0.25, 0.625, 1)
        {3, {0.5f, 0.625f, 0.75f, 1}, same},                      // specular
        {4, {0.875f, 0.125f, 0.5f, 1}, same},                     // diffuse
        {5, {32 / 255.0f, 64 / 255.0f, 128 / 255.0f, 1}, {0, 0, 0, 1}}, // id 0x804020: bytes 0x20, 0x40, 0x80; -1 black
        {6, {0.0625f, 0.5f, 0.9375f, 1}, same},                   // direct light
        {7, {0.25f, 0.75f, 0.125f, 1}, same},                     // indirect light
        {8, {1, 0.375f, 0, 1}, same},                             // reflection
        {9, {0.375f, 0, 0.625f, 1}, same},                        // refraction
        {10, {0.75f, 0.875f, 0.25f, 1}, same},                    // transparent
        {11, {0, 0.75f, 0, 1}, same},                             // flow x 0.5 + 0.5: (-1, 0.5) -> (0, 0.75), blue 0
        {12, {0.3125f, 0.3125f, 0.3125f, 1}, same},               // reactive mask, grey
        {13, {0.6875f, 0.6875f, 0.6875f, 1}, same},               // lock mask, grey
        {14, {0.8125f, 0.8125f, 0.8125f, 1}, same},               // depth, grey
        {15, {0.5f, 0.0625f, 0.3125f, 1}, same},                  // filtered direct light
        {16, {0.1875f, 0.4375f, 0.9375f, 1}, same},               // filtered indirect light
        {17, under, under},                                       // unknown: the target stays
        {-1, under, under},
    };
    auto output = target(2, 1, format);
    for (const Row& row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode));
        RtParamsFields fields;
        fields.visualizationMode = row.mode;
        auto params = rtParamsBuffer(device(), fields);
        commonSet.setBuffer(commonSet.descriptorIndexOf(25), params.get());
        draw(*output, 2, 1, under, *pipeline, *layout, *commonSet.descriptorSet);
        const dwg::test::Image image = dwg::test::read_back_image(device(), *gpu->queue, *output, format, 2, 1);
        const Rgba expected1 = row.pixel1.r < 0 ? row.pixel0 : row.pixel1;
        EXPECT_TRUE(near(unorm(image, 0), row.pixel0, UnormTolerance))
            << describe(unorm(image, 0)) << " instead of " << describe(row.pixel0);
        EXPECT_TRUE(near(unorm(image, 1), expected1, UnormTolerance))
            << describe(unorm(image, 1)) << " instead of " << describe(expected1);
    }
}

} // namespace

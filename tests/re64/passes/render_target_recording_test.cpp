// Render targets and the sample-count entries of the shader library on the recording driver: the
// sizing rules, growth, debug names, the downsample and change-draw rectangles, the choice of
// pipelines by sample count, the hardware or raster resolve, and the acceptance of CPU-effects
// shaders, each read back from the recorded descriptions and command logs.
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/gpu/shader_library.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using RE64::RenderTarget;
using TargetType = RE64::Framebuffer::Type;

rhi::RenderMultisampling samples(uint32_t count) {
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = count;
    return multisampling;
}

// A recording device with the library set up for `sampleCount` samples and a direct worker on it.
struct Recorded {
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library;
    std::unique_ptr<RE64::RenderWorker> worker;

    explicit Recorded(uint32_t sampleCount, bool hardwareResolve = false,
                      const rhi::RenderDeviceCapabilities& capabilities = rhi::typicalRecordingCapabilities())
        : renderInterface(report(capabilities)), device(renderInterface.createDevice("")), library(false, hardwareResolve) {
        unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
        library.setupCommonShaders(renderInterface, *device);
        library.setupMultisamplingShaders(renderInterface, *device, samples(sampleCount));
        worker = std::make_unique<RE64::RenderWorker>(device.get(), "Targets", rhi::RenderCommandListType::DIRECT);
        worker->commandList->begin();
    }

    static rhi::RecordingInterfaceReport report(const rhi::RenderDeviceCapabilities& capabilities) {
        rhi::RecordingInterfaceReport report;
        report.devices[0].capabilities = capabilities;
        return report;
    }

    rhi::RecordingDevice& recording() { return static_cast<rhi::RecordingDevice&>(*device); }
    const std::vector<rhi::RecordedCommand>& commands() {
        return static_cast<rhi::RecordingCommandList&>(*worker->commandList).commands;
    }
    // Everything recorded since the list was opened, without the opening itself.
    std::vector<std::string> names() {
        std::vector<std::string> all = rhi::recordedCommandNames(commands());
        all.erase(all.begin());
        return all;
    }
    template <typename Command>
    std::vector<Command> all() {
        std::vector<Command> found;
        for (const rhi::RecordedCommand& command : commands()) {
            if (const auto* typed = std::get_if<Command>(&command)) {
                found.push_back(*typed);
            }
        }
        return found;
    }
    void restart() {
        worker->commandList->end();
        worker->commandList->begin();
    }
};

const rhi::RecordingTexture& recorded(const rhi::RenderTexture* texture) {
    return static_cast<const rhi::RecordingTexture&>(*texture);
}

TEST(RenderTargetSizing, ScaledSizeAndMisalignment) {
    struct Case {
        const char* name;
        uint32_t width, height;
        glm::vec2 scale;
        uint32_t scaledWidth, scaledHeight, misalignX;
    };
    const Case cases[] = {
        {"twice", 320, 240, {2.0f, 2.0f}, 640, 480, 0},
        // 320 x 8/3 = 853.33; the width at scale 3 is 960, half the difference 53, 3 - 53 mod 3 = 1
        {"wide 8/3 by 3", 320, 240, {8.0f / 3.0f, 3.0f}, 853, 720, 1},
        {"clamped width", 10000, 100, {4.0f, 4.0f}, 16384, 400, 0},
        {"zero scale is one pixel", 320, 240, {0.0f, 0.0f}, 1, 1, 0},
        // 320 x 4.5 = 1440 against 1280 at scale 4: half the difference 80, 80 mod 4 = 0
        {"wider scale on a whole multiple", 320, 240, {4.5f, 4.0f}, 1440, 960, 0},
        // 1.5 rounds half away from zero: 300 x 1.5 = 450, s = 2; |450 - 450| = 0
        {"vertical scale rounding half up", 300, 200, {1.5f, 1.5f}, 450, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t w = 0, h = 0, misalign = 99;
        RenderTarget::computeScaledSize(c.width, c.height, c.scale, w, h, misalign);
        EXPECT_EQ(w, c.scaledWidth);
        EXPECT_EQ(h, c.scaledHeight);
        EXPECT_EQ(misalign, c.misalignX);
    }
}

TEST(RenderTargetSizing, FixedScaleMakesTheWidthEven) {
    struct Case {
        const char* name;
        uint32_t width;
        glm::vec2 scale;
        float expectedX;
    };
    const Case cases[] = {
        {"801 rounds up to 802", 320, {2.503f, 2.0f}, 802.0f / 320.0f},
        {"odd native width", 321, {1.0f, 1.0f}, 322.0f / 321.0f},
        {"already even", 320, {2.0f, 3.0f}, 2.0f},
        {"at the limit", 10000, {4.0f, 1.0f}, 16384.0f / 10000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec2 fixed = RenderTarget::computeFixedResolutionScale(c.width, c.scale);
        EXPECT_FLOAT_EQ(fixed.x, c.expectedX);
        EXPECT_EQ(fixed.y, c.scale.y);
    }
    EXPECT_FLOAT_EQ(RenderTarget::computeFixedResolutionScale(320, {2.503f, 2.0f}).x, 2.50625f);
}

TEST(RenderTargetSetup, ResizeOnlyGrows) {
    Recorded r(1);
    RenderTarget target(0x100000, TargetType::Color, samples(1), false);
    EXPECT_TRUE(target.isEmpty());
    ASSERT_TRUE(target.resize(r.worker.get(), 320, 240));
    EXPECT_EQ(target.textureRevision, 1u);
    struct Case {
        const char* name;
        uint32_t width, height;
        bool recreated;
        uint32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"equal", 320, 240, false, 320, 240},
        {"smaller", 100, 100, false, 320, 240},
        {"taller only keeps the width", 100, 300, true, 320, 300},
        {"wider only keeps the height", 400, 10, true, 400, 300},
        {"both larger", 800, 600, true, 800, 600},
    };
    uint64_t revision = target.textureRevision;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted by the driver: a new texture may take the address of the one it replaces.
        const uint32_t before = r.recording().creationCount(rhi::RecordingObjectKind::Texture);
        EXPECT_EQ(target.resize(r.worker.get(), c.width, c.height), c.recreated);
        revision += c.recreated ? 1 : 0;
        EXPECT_EQ(target.textureRevision, revision);
        EXPECT_EQ(target.width, c.expectedWidth);
        EXPECT_EQ(target.height, c.expectedHeight);
        EXPECT_EQ(r.recording().creationCount(rhi::RecordingObjectKind::Texture) - before, c.recreated ? 1u : 0u);
        EXPECT_EQ(recorded(target.texture.get()).desc.width, c.expectedWidth);
        EXPECT_EQ(recorded(target.texture.get()).desc.height, c.expectedHeight);
    }
}

TEST(RenderTargetSetup, TexturesNamesAndFlags) {
    Recorded r(4);
    RenderTarget color(0x100000, TargetType::Color, samples(4), false);
    color.setupColor(r.worker.get(), 64, 32);
    EXPECT_EQ(recorded(color.texture.get()).name, "Render Target Color #1048576");
    EXPECT_EQ(recorded(color.texture.get()).desc.multisampling.sampleCount, 4u);
    EXPECT_TRUE(recorded(color.texture.get()).desc.committed);
    ASSERT_TRUE(color.usesResolve());
    EXPECT_EQ(recorded(color.resolvedTexture.get()).name, "Render Target Color Resolved #1048576");
    EXPECT_EQ(recorded(color.resolvedTexture.get()).desc.multisampling.sampleCount, 1u);
    EXPECT_EQ(color.getResolvedTexture(), color.resolvedTexture.get());

    RenderTarget depth(0x200, TargetType::Depth, samples(4), true);
    depth.setupDepth(r.worker.get(), 64, 32);
    EXPECT_EQ(recorded(depth.texture.get()).name, "Render Target Depth #512");
    EXPECT_EQ(depth.format, rhi::RenderFormat::D32_FLOAT);
    EXPECT_FALSE(depth.usesResolve()); // no resolved texture for depth at any sample count
    depth.clearDepthTarget(r.worker.get());
    ASSERT_NE(depth.dummyTexture, nullptr);
    EXPECT_EQ(recorded(depth.dummyTexture.get()).name, "Render Target Dummy");
    EXPECT_EQ(recorded(depth.dummyTexture.get()).desc.format, rhi::RenderFormat::R16G16B16A16_UNORM);
    const auto& framebuffer = static_cast<const rhi::RecordingFramebuffer&>(*depth.textureFramebuffer);
    EXPECT_EQ(framebuffer.depthAttachment, depth.texture.get());
    ASSERT_EQ(framebuffer.colorAttachments.size(), 1u);
    EXPECT_EQ(framebuffer.colorAttachments[0], depth.dummyTexture.get());
    const auto clears = r.all<rhi::RecordedClearDepthStencil>();
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_TRUE(clears[0].clearDepth);
    EXPECT_FALSE(clears[0].clearStencil);
    EXPECT_EQ(clears[0].depthValue, 1.0f);
}

TEST(RenderTargetResolve, SingleSampleTargetHasNothingToResolve) {
    Recorded r(1);
    RenderTarget target(0x100, TargetType::Color, samples(1), false);
    target.setupColor(r.worker.get(), 16, 16);
    EXPECT_FALSE(target.usesResolve());
    EXPECT_EQ(target.getResolvedTexture(), target.texture.get());
    EXPECT_EQ(target.getResolvedTextureView(), target.textureView.get());
    target.markForResolve();
    target.resolveTarget(r.worker.get(), r.library);
    EXPECT_TRUE(r.names().empty());
}

TEST(RenderTargetResolve, HardwareOrRasterByTheLibraryAndTheDevice) {
    for (bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "hardware" : "raster");
        Recorded r(4, hardware);
        RenderTarget target(0x100, TargetType::Color, samples(4), false);
        target.setupColor(r.worker.get(), 40, 20);
        target.markForResolve();
        target.resolveTarget(r.worker.get(), r.library);
        EXPECT_FALSE(target.resolvedTextureDirty);
        if (hardware) {
            const auto resolves = r.all<rhi::RecordedResolveTexture>();
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].dstTexture, target.resolvedTexture.get());
            EXPECT_EQ(resolves[0].srcTexture, target.texture.get());
        } else {
            const auto draws = r.all<rhi::RecordedDrawInstanced>();
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].vertexCountPerInstance, 3u);
            const auto pipelines = r.all<rhi::RecordedSetPipeline>();
            ASSERT_EQ(pipelines.size(), 1u);
            EXPECT_EQ(pipelines[0].pipeline, r.library.textureResolve.pipeline.get());
            const auto viewports = r.all<rhi::RecordedSetViewports>();
            ASSERT_EQ(viewports.size(), 1u);
            EXPECT_EQ(viewports[0].viewports[0], (rhi::RenderViewport{0, 0, 40, 20, 0, 1}));
        }
        // Clean now: a second call records nothing more.
        const size_t recordedSoFar = r.commands().size();
        target.resolveTarget(r.worker.get(), r.library);
        EXPECT_EQ(r.commands().size(), recordedSoFar);
    }
}

TEST(RenderTargetResolve, RegionResolveFollowsTheDeviceFlag) {
    for (bool regionFlag : {true, false}) {
        SCOPED_TRACE(regionFlag ? "device resolves regions" : "no region resolve");
        rhi::RenderDeviceCapabilities capabilities = rhi::typicalRecordingCapabilities();
        capabilities.resolveTextureRegion = regionFlag;
        Recorded r(4, true, capabilities);
        RenderTarget source(0x100, TargetType::Color, samples(4), false);
        source.setupColor(r.worker.get(), 64, 48);
        source.resolutionScale = {3.0f, 2.0f};
        source.downsampleMultiplier = 2;
        source.misalignX = 1;
        source.invMisalignX = 1;
        RenderTarget destination(0x100, TargetType::Color, samples(1), false);
        destination.setupColor(r.worker.get(), 50, 60);
        destination.resolveFromTarget(r.worker.get(), source, r.library);
        const auto regions = r.all<rhi::RecordedResolveTextureRegion>();
        const auto draws = r.all<rhi::RecordedDrawInstanced>();
        if (regionFlag) {
            ASSERT_EQ(regions.size(), 1u);
            EXPECT_EQ(regions[0].srcRect, (rhi::RenderRect{0, 0, 50, 48}));
            EXPECT_EQ(regions[0].resolveMode, rhi::RenderResolveMode::AVERAGE);
            EXPECT_TRUE(draws.empty());
        } else {
            EXPECT_TRUE(regions.empty());
            ASSERT_EQ(draws.size(), 1u);
            const auto scissors = r.all<rhi::RecordedSetScissors>();
            ASSERT_EQ(scissors.size(), 1u);
            EXPECT_EQ(scissors[0].scissorRects[0], (rhi::RenderRect{0, 0, 50, 48}));
        }
        EXPECT_EQ(destination.resolutionScale, source.resolutionScale);
        EXPECT_EQ(destination.downsampleMultiplier, 2u);
        EXPECT_EQ(destination.misalignX, 1u);
        EXPECT_EQ(destination.invMisalignX, 1u);
    }
}

TEST(RenderTargetDownsample, SizeGroupsAndRecreation) {
    Recorded r(1);
    RenderTarget target(0x100, TargetType::Color, samples(1), false);
    target.setupColor(r.worker.get(), 1280, 960);
    struct Case {
        const char* name;
        uint32_t multiplier;
        uint32_t width, height, groupsX, groupsY;
    };
    const Case cases[] = {
        {"quarter", 4, 320, 240, 40, 30},
        {"the same multiplier keeps the texture", 4, 320, 240, 40, 30},
        {"third", 3, 426, 320, 54, 40},
        {"larger than the height", 1000, 1, 1, 1, 1},
        {"larger than the width", 2000, 1, 1, 1, 1},
    };
    uint32_t previousMultiplier = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.restart();
        target.downsampleMultiplier = c.multiplier;
        // Counted by the driver: a new texture may take the address of the one it replaces.
        const uint32_t textures = r.recording().creationCount(rhi::RecordingObjectKind::Texture);
        target.downsampleTarget(r.worker.get(), r.library);
        ASSERT_NE(target.downsampledTexture, nullptr);
        EXPECT_EQ(target.downsampledTextureMultiplier, c.multiplier);
        EXPECT_EQ(recorded(target.downsampledTexture.get()).desc.width, c.width);
        EXPECT_EQ(recorded(target.downsampledTexture.get()).desc.height, c.height);
        EXPECT_EQ(recorded(target.downsampledTexture.get()).name, "Render Target Downsampled");
        EXPECT_EQ(r.recording().creationCount(rhi::RecordingObjectKind::Texture) - textures,
                  c.multiplier == previousMultiplier ? 0u : 1u);
        const auto dispatches = r.all<rhi::RecordedDispatch>();
        ASSERT_EQ(dispatches.size(), 1u);
        EXPECT_EQ(dispatches[0], (rhi::RecordedDispatch{c.groupsX, c.groupsY, 1}));
        const auto constants = r.all<rhi::RecordedPushConstants>();
        ASSERT_EQ(constants.size(), 1u);
        int32_t pushed[6];
        ASSERT_EQ(constants[0].data.size(), sizeof(pushed));
        std::memcpy(pushed, constants[0].data.data(), sizeof(pushed));
        EXPECT_EQ(pushed[0], 1280);
        EXPECT_EQ(pushed[1], 960);
        EXPECT_EQ(pushed[2], int32_t(c.multiplier));
        EXPECT_EQ(pushed[3], int32_t(c.multiplier));
        previousMultiplier = c.multiplier;
    }
}

// A colour or depth change of the pool's making, on the worker's device.
RE64::FramebufferChange* useChange(RE64::FramebufferChangePool& pool, Recorded& r, RE64::FramebufferChange::Type type) {
    return pool.use(r.worker.get(), type, 320, 32, false);
}

TEST(RenderTargetChanges, ViewportAndScissorFollowTheSmallerScale) {
    Recorded r(1);
    RE64::FramebufferChangePool pool;
    RE64::FramebufferChange* change = useChange(pool, r, RE64::FramebufferChange::Color);
    RenderTarget target(0x100, TargetType::Color, samples(1), false);
    target.setupColor(r.worker.get(), 1280, 960);
    struct Case {
        const char* name;
        glm::vec2 scale;
        uint32_t width, height, rowStart;
        rhi::RenderViewport viewport;
        rhi::RenderRect scissor;
    };
    const Case cases[] = {
        {"square scale", {2, 2}, 320, 8, 16, {0, 32, 640, 16, 0, 1}, {0, 32, 640, 48}},
        {"wider: centred horizontally", {3, 2}, 320, 8, 16, {160, 32, 640, 16, 0, 1}, {160, 32, 800, 48}},
        // sx < sy: drawn at 2 and centred vertically by (3 x 8 - 2 x 8) / 2 = 4
        {"taller: centred vertically", {2, 3}, 320, 8, 16, {0, 52, 640, 16, 0, 1}, {0, 52, 640, 68}},
        // sx > sy: drawn at 1.25, left (4.5 - 3.75) / 2 = 0.375; right 4.125 and bottom 3.75 round up
        {"fractional", {1.5f, 1.25f}, 3, 2, 1, {0.375f, 1.25f, 3.75f, 2.5f, 0, 1}, {0, 1, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.restart();
        target.resolutionScale = c.scale;
        target.resolvedTextureDirty = false;
        target.copyFromChanges(r.worker.get(), *change, c.width, c.height, c.rowStart, r.library);
        const auto viewports = r.all<rhi::RecordedSetViewports>();
        ASSERT_EQ(viewports.size(), 1u);
        EXPECT_EQ(viewports[0].viewports[0], c.viewport);
        const auto scissors = r.all<rhi::RecordedSetScissors>();
        ASSERT_EQ(scissors.size(), 1u);
        EXPECT_EQ(scissors[0].scissorRects[0], c.scissor);
        const auto constants = r.all<rhi::RecordedPushConstants>();
        ASSERT_EQ(constants.size(), 1u);
        uint32_t resolution[2];
        ASSERT_EQ(constants[0].data.size(), sizeof(resolution));
        std::memcpy(resolution, constants[0].data.data(), sizeof(resolution));
        EXPECT_EQ(resolution[0], c.width);
        EXPECT_EQ(resolution[1], c.height);
        EXPECT_TRUE(target.resolvedTextureDirty);
    }
}

TEST(RenderTargetChanges, PipelineByTargetAndLibrarySampleCounts) {
    struct Case {
        const char* name;
        uint32_t librarySamples;
        uint32_t targetSamples;
        TargetType type;
        const char* pipeline; // "main", "single" or the exception text
    };
    const Case cases[] = {
        {"same count, colour", 4, 4, TargetType::Color, "main"},
        {"same count, depth", 4, 4, TargetType::Depth, "main"},
        {"single-sample target, colour", 4, 1, TargetType::Color, "single"},
        {"single-sample target, depth", 4, 1, TargetType::Depth, "single"},
        {"both single", 1, 1, TargetType::Color, "main"},
        {"eight of eight", 8, 8, TargetType::Depth, "main"},
        {"four into a two-sample library", 2, 4, TargetType::Color,
         "Framebuffer change pipeline does not match destination sample count"},
        {"two into a single-sample library", 1, 2, TargetType::Depth,
         "Framebuffer change pipeline does not match destination sample count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r(c.librarySamples);
        RE64::FramebufferChangePool pool;
        RE64::FramebufferChange* change =
            useChange(pool, r, c.type == TargetType::Depth ? RE64::FramebufferChange::Depth : RE64::FramebufferChange::Color);
        RenderTarget target(0x100, c.type, samples(c.targetSamples), false);
        target.resize(r.worker.get(), 320, 240);
        const bool depth = c.type == TargetType::Depth;
        const RE64::ShaderRecord& entry = depth ? r.library.fbChangesDrawDepth : r.library.fbChangesDrawColor;
        const rhi::RenderPipeline* single = depth ? r.library.fbChangesDrawDepthSingleSample.get()
                                                  : r.library.fbChangesDrawColorSingleSample.get();
        const std::string expected = c.pipeline;
        if (expected == "main" || expected == "single") {
            target.copyFromChanges(r.worker.get(), *change, 320, 8, 0, r.library);
            const auto pipelines = r.all<rhi::RecordedSetPipeline>();
            ASSERT_EQ(pipelines.size(), 1u);
            EXPECT_EQ(pipelines[0].pipeline, expected == "main" ? entry.pipeline.get() : single);
            const auto layouts = r.all<rhi::RecordedSetPipelineLayout>();
            ASSERT_EQ(layouts.size(), 1u);
            EXPECT_EQ(layouts[0].pipelineLayout, entry.pipelineLayout.get());
            const auto barriers = r.all<rhi::RecordedBarriers>();
            ASSERT_EQ(barriers.size(), 1u);
            EXPECT_EQ(barriers[0].textureBarriers.size(), depth ? 4u : 3u); // target (+ dummy), pixels, mask
        } else {
            try {
                target.copyFromChanges(r.worker.get(), *change, 320, 8, 0, r.library);
                ADD_FAILURE() << "drawn";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), expected);
            }
            EXPECT_TRUE(r.names().empty());
            EXPECT_EQ(target.textureFramebuffer, nullptr);
        }
    }
}

TEST(RenderTargetChanges, AFormatNoChangeFitsIsRefused) {
    Recorded r(1);
    RE64::FramebufferChangePool pool;
    RE64::FramebufferChange* change = useChange(pool, r, RE64::FramebufferChange::Color);
    // An HDR target against a library and change of the 8-bit colour format keeps its own format;
    // a target whose format was never set matches neither kind.
    RenderTarget target(0x100, TargetType::Color, samples(1), false);
    target.setupColor(r.worker.get(), 320, 240);
    target.format = rhi::RenderFormat::R32_FLOAT;
    try {
        target.copyFromChanges(r.worker.get(), *change, 320, 8, 0, r.library);
        ADD_FAILURE() << "drawn";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unsupported framebuffer change destination format");
    }
    EXPECT_TRUE(r.names().empty());
}

TEST(RenderTargetCopies, PipelineBySourceSamplesAndKind) {
    Recorded r(4);
    struct Case {
        const char* name;
        TargetType destination;
        uint32_t sourceSamples;
        const RE64::ShaderRecord* entry;
        size_t barriers;
    };
    const Case cases[] = {
        {"depth read as colour", TargetType::Color, 1, &r.library.rtCopyDepthToColor, 2},
        {"multisampled depth read as colour", TargetType::Color, 4, &r.library.rtCopyDepthToColorMS, 2},
        {"colour read as depth", TargetType::Depth, 1, &r.library.rtCopyColorToDepth, 3},
        {"multisampled colour read as depth", TargetType::Depth, 4, &r.library.rtCopyColorToDepthMS, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.restart();
        const TargetType sourceType = c.destination == TargetType::Color ? TargetType::Depth : TargetType::Color;
        RenderTarget source(0x100, sourceType, samples(c.sourceSamples), true);
        source.resize(r.worker.get(), 64, 64);
        RenderTarget destination(0x100, c.destination, samples(c.sourceSamples), true);
        destination.resize(r.worker.get(), 64, 64);
        destination.copyFromTarget(r.worker.get(), source, 8, 4, 16, 12, r.library);
        const auto pipelines = r.all<rhi::RecordedSetPipeline>();
        ASSERT_EQ(pipelines.size(), 1u);
        EXPECT_EQ(pipelines[0].pipeline, c.entry->pipeline.get());
        const auto barriers = r.all<rhi::RecordedBarriers>();
        ASSERT_EQ(barriers.size(), 1u);
        EXPECT_EQ(barriers[0].textureBarriers.size(), c.barriers);
        EXPECT_EQ(r.all<rhi::RecordedSetScissors>()[0].scissorRects[0], (rhi::RenderRect{8, 4, 24, 16}));
        const auto constants = r.all<rhi::RecordedPushConstants>();
        ASSERT_EQ(constants.size(), 1u);
        EXPECT_EQ(constants[0].data, (std::vector<uint8_t>{1, 0, 0, 0})); // the destination's HDR flag
        ASSERT_NE(source.copySourceSet, nullptr);
        EXPECT_TRUE(destination.resolvedTextureDirty);
    }
    RenderTarget a(0x100, TargetType::Color, samples(1), false), b(0x200, TargetType::Color, samples(1), false);
    a.resize(r.worker.get(), 8, 8);
    b.resize(r.worker.get(), 8, 8);
    r.restart();
    EXPECT_THROW(a.copyFromTarget(r.worker.get(), b, 0, 0, 8, 8, r.library), std::invalid_argument);
    EXPECT_TRUE(r.names().empty());
}

// The recording device seen through a log of which module each graphics pipeline's pixel stage
// was made from (pipelines keep no pointer to their shaders).
class ModuleLog : public rhi::RenderDevice {
public:
    explicit ModuleLog(rhi::RenderDevice& inner) : inner(inner) {}

    // The bytes the pipeline's pixel shader was created from; null when unknown.
    const void* pixelModule(const rhi::RenderPipeline* pipeline) const {
        const auto found = pipelineModules.find(pipeline);
        return found == pipelineModules.end() ? nullptr : found->second;
    }

    std::unique_ptr<rhi::RenderShader> createShader(const void* code, uint64_t size, const char* entry,
                                                    rhi::RenderShaderFormat format) override {
        auto shader = inner.createShader(code, size, entry, format);
        shaderModules[shader.get()] = code;
        return shader;
    }
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc& desc) override {
        auto pipeline = inner.createGraphicsPipeline(desc);
        pipelineModules[pipeline.get()] = shaderModules[desc.pixelShader];
        return pipeline;
    }
    std::unique_ptr<rhi::RenderSampler> createSampler(const rhi::RenderSamplerDesc& d) override { return inner.createSampler(d); }
    std::unique_ptr<rhi::RenderBuffer> createBuffer(const rhi::RenderBufferDesc& d) override { return inner.createBuffer(d); }
    std::unique_ptr<rhi::RenderTexture> createTexture(const rhi::RenderTextureDesc& d) override { return inner.createTexture(d); }
    std::unique_ptr<rhi::RenderPool> createPool(const rhi::RenderPoolDesc& d) override { return inner.createPool(d); }
    std::unique_ptr<rhi::RenderCommandQueue> createCommandQueue(rhi::RenderCommandListType t) override {
        return inner.createCommandQueue(t);
    }
    std::unique_ptr<rhi::RenderCommandFence> createCommandFence() override { return inner.createCommandFence(); }
    std::unique_ptr<rhi::RenderCommandSemaphore> createCommandSemaphore() override { return inner.createCommandSemaphore(); }
    std::unique_ptr<rhi::RenderQueryPool> createQueryPool(uint32_t n) override { return inner.createQueryPool(n); }
    std::unique_ptr<rhi::RenderPipelineLayout> createPipelineLayout(const rhi::RenderPipelineLayoutDesc& d) override {
        return inner.createPipelineLayout(d);
    }
    std::unique_ptr<rhi::RenderDescriptorSet> createDescriptorSet(const rhi::RenderDescriptorSetDesc& d) override {
        return inner.createDescriptorSet(d);
    }
    std::unique_ptr<rhi::RenderPipeline> createComputePipeline(const rhi::RenderComputePipelineDesc& d) override {
        return inner.createComputePipeline(d);
    }
    std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(const rhi::RenderFramebufferDesc& d) override {
        return inner.createFramebuffer(d);
    }
    const rhi::RenderDeviceCapabilities& getCapabilities() const override { return inner.getCapabilities(); }
    const rhi::RenderDeviceDescription& getDescription() const override { return inner.getDescription(); }
    rhi::RenderSampleCounts getSampleCountsSupported(rhi::RenderFormat f) const override {
        return inner.getSampleCountsSupported(f);
    }
    bool beginCapture() override { return false; }
    bool endCapture() override { return false; }

private:
    rhi::RenderDevice& inner;
    std::map<const rhi::RenderShader*, const void*> shaderModules; // by address at creation; reused addresses overwrite
    std::map<const rhi::RenderPipeline*, const void*> pipelineModules;
};

uint32_t samplesOf(const rhi::RenderPipeline& pipeline) {
    return static_cast<const rhi::RecordingPipeline&>(pipeline).graphics->desc.multisampling.sampleCount;
}

TEST(MultisamplingShaders, EntriesAtEachSampleCount) {
    using namespace RE64;
    struct Case {
        uint32_t samples;
        const uint8_t* depthToColor;
        const uint8_t* colorToDepth;
        const uint8_t* resolve;
    };
    const Case cases[] = {
        {1, nullptr, nullptr, nullptr},
        {2, RtCopyDepthToColor2XPSBlobSPIRV, RtCopyColorToDepth2XPSBlobSPIRV, TextureResolveSamples2XPSBlobSPIRV},
        {4, RtCopyDepthToColor4XPSBlobSPIRV, RtCopyColorToDepth4XPSBlobSPIRV, TextureResolveSamples4XPSBlobSPIRV},
        {8, RtCopyDepthToColor8XPSBlobSPIRV, RtCopyColorToDepth8XPSBlobSPIRV, TextureResolveSamples8XPSBlobSPIRV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        rhi::RecordingInterface renderInterface;
        auto device = renderInterface.createDevice("");
        ModuleLog log(*device);
        ShaderLibrary l(false, false);
        l.setupCommonShaders(renderInterface, log);
        l.setupMultisamplingShaders(renderInterface, log, samples(c.samples));
        EXPECT_EQ(l.sampleCount, c.samples);
        EXPECT_EQ(samplesOf(*l.fbChangesDrawColor.pipeline), c.samples);
        EXPECT_EQ(samplesOf(*l.fbChangesDrawDepth.pipeline), c.samples);
        EXPECT_EQ(samplesOf(*l.postProcess.pipeline), c.samples);
        EXPECT_EQ(samplesOf(*l.debug.pipeline), c.samples);
        EXPECT_EQ(samplesOf(*l.rtCopyDepthToColor.pipeline), 1u);
        EXPECT_EQ(samplesOf(*l.rtCopyColorToDepth.pipeline), 1u);
        EXPECT_EQ(log.pixelModule(l.fbChangesDrawColor.pipeline.get()), FbChangesDrawColorPSBlobSPIRV);
        EXPECT_EQ(log.pixelModule(l.fbChangesDrawDepth.pipeline.get()), FbChangesDrawDepthPSBlobSPIRV);
        EXPECT_EQ(log.pixelModule(l.rtCopyDepthToColor.pipeline.get()), RtCopyDepthToColorPSBlobSPIRV);
        EXPECT_EQ(log.pixelModule(l.rtCopyColorToDepth.pipeline.get()), RtCopyColorToDepthPSBlobSPIRV);
        EXPECT_EQ(log.pixelModule(l.postProcess.pipeline.get()), PostProcessPSBlobSPIRV);
        EXPECT_EQ(log.pixelModule(l.debug.pipeline.get()), DebugPSBlobSPIRV);
        EXPECT_NE(l.rspVertexTestZ.pipeline, nullptr);
        EXPECT_NE(l.rspVertexTestZMS.pipeline, nullptr);
        EXPECT_EQ(l.cpuFramebufferEffects.pipeline, nullptr); // nothing installed
        EXPECT_EQ(l.fbChangesDrawColorSingleSample != nullptr, c.samples > 1);
        EXPECT_EQ(l.fbChangesDrawDepthSingleSample != nullptr, c.samples > 1);
        if (c.samples > 1) {
            EXPECT_EQ(samplesOf(*l.fbChangesDrawColorSingleSample), 1u);
            EXPECT_EQ(samplesOf(*l.fbChangesDrawDepthSingleSample), 1u);
        }
        const auto& depthDesc = static_cast<const rhi::RecordingPipeline&>(*l.fbChangesDrawDepth.pipeline).graphics->desc;
        EXPECT_TRUE(depthDesc.depthEnabled);
        EXPECT_TRUE(depthDesc.depthWriteEnabled);
        EXPECT_EQ(depthDesc.depthFunction, rhi::RenderComparisonFunction::ALWAYS);
        EXPECT_EQ(depthDesc.depthTargetFormat, rhi::RenderFormat::D32_FLOAT);
        struct Module {
            const char* name;
            const ShaderRecord* entry;
            const uint8_t* blob;
            uint32_t pipelineSamples;
        };
        for (const Module& m : {Module{"rtCopyDepthToColorMS", &l.rtCopyDepthToColorMS, c.depthToColor, c.samples},
                                Module{"rtCopyColorToDepthMS", &l.rtCopyColorToDepthMS, c.colorToDepth, c.samples},
                                Module{"textureResolve", &l.textureResolve, c.resolve, 1}}) {
            SCOPED_TRACE(m.name);
            if (m.blob == nullptr) {
                EXPECT_EQ(m.entry->pipeline, nullptr);
                EXPECT_EQ(m.entry->pipelineLayout, nullptr);
                continue;
            }
            ASSERT_NE(m.entry->pipeline, nullptr);
            EXPECT_EQ(log.pixelModule(m.entry->pipeline.get()), m.blob);
            EXPECT_EQ(samplesOf(*m.entry->pipeline), m.pipelineSamples);
        }
    }
}

TEST(MultisamplingShaders, ASmallerSampleCountEmptiesTheMultisampledEntries) {
    Recorded r(4);
    ASSERT_NE(r.library.textureResolve.pipeline, nullptr);
    r.library.setupMultisamplingShaders(r.renderInterface, *r.device, samples(1));
    EXPECT_EQ(r.library.textureResolve.pipeline, nullptr);
    EXPECT_EQ(r.library.rtCopyDepthToColorMS.pipeline, nullptr);
    EXPECT_EQ(r.library.rtCopyColorToDepthMS.pipeline, nullptr);
    EXPECT_EQ(r.library.fbChangesDrawColorSingleSample, nullptr);
    EXPECT_EQ(r.library.sampleCount, 1u);
}

TEST(MultisamplingShaders, DebugLayoutHasTheRasterShapeAtTheTableCapacity) {
    Recorded r(4);
    const auto& layout = static_cast<const rhi::RecordingPipelineLayout&>(*r.library.debug.pipelineLayout);
    ASSERT_EQ(layout.descriptorSets.size(), 4u);
    for (int set : {1, 2}) {
        SCOPED_TRACE(set);
        const auto& ranges = layout.descriptorSets[set].descriptorRanges;
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0].binding, 0u);
        EXPECT_EQ(ranges[0].count, r.library.textureTableCapacity);
    }
    EXPECT_EQ(layout.descriptorSets[3].descriptorRanges.size(), 3u);
    EXPECT_EQ(r.library.textureTableCapacity, 8192u);
}

TEST(MultisamplingShaders, NeedTheCommonShadersFirst) {
    rhi::RecordingInterface renderInterface;
    auto device = renderInterface.createDevice("");
    RE64::ShaderLibrary library(false, false);
    EXPECT_THROW(library.setupMultisamplingShaders(renderInterface, *device, samples(4)), std::logic_error);
}

// A SPIR-V-looking blob: the magic, then filler words.
std::vector<uint8_t> spirvBlob(size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    const uint8_t magic[4] = {0x03, 0x02, 0x23, 0x07};
    std::memcpy(bytes.data(), magic, std::min<size_t>(size, 4));
    return bytes;
}

TEST(CpuFramebufferShader, InstallValidatesSizeMagicAndPointer) {
    struct Case {
        const char* name;
        size_t size;
        bool null;
        bool dxbc;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {"20 bytes", 20, false, false, nullptr},
        {"1 MiB", 1048576, false, false, nullptr},
        {"16 bytes", 16, false, false, "Invalid user-local CPU framebuffer shader"},
        {"22 bytes", 22, false, false, "Invalid user-local CPU framebuffer shader"},
        {"1 MiB and a word", 1048580, false, false, "Invalid user-local CPU framebuffer shader"},
        {"null", 64, true, false, "Invalid user-local CPU framebuffer shader"},
        {"DXBC", 64, false, true, "User-local shader format mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r(4);
        std::vector<uint8_t> bytes = spirvBlob(c.size);
        if (c.dxbc) {
            std::memcpy(bytes.data(), "DXBC", 4);
        }
        const uint32_t pipelinesBefore = r.recording().creationCount(rhi::RecordingObjectKind::GraphicsPipeline);
        try {
            r.library.installCpuFramebufferShader(r.renderInterface, *r.device, samples(4),
                                                  c.null ? nullptr : bytes.data(), bytes.size(), nullptr, 0);
            EXPECT_EQ(c.error, nullptr);
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        if (c.error == nullptr) {
            EXPECT_EQ(r.library.cpuFramebufferShaderBytes, bytes);
            ASSERT_NE(r.library.cpuFramebufferEffects.pipeline, nullptr);
            EXPECT_EQ(samplesOf(*r.library.cpuFramebufferEffects.pipeline), 4u);
            ASSERT_NE(r.library.cpuFramebufferEffectsSingleSample, nullptr);
            EXPECT_EQ(samplesOf(*r.library.cpuFramebufferEffectsSingleSample), 1u);
        } else {
            // A refused shader changes nothing.
            EXPECT_TRUE(r.library.cpuFramebufferShaderBytes.empty());
            EXPECT_EQ(r.library.cpuFramebufferEffects.pipeline, nullptr);
            EXPECT_EQ(r.library.cpuFramebufferEffects.pipelineLayout, nullptr);
            EXPECT_EQ(r.recording().creationCount(rhi::RecordingObjectKind::GraphicsPipeline), pipelinesBefore);
        }
    }
}

TEST(CpuFramebufferShader, ARefusedInstallKeepsThePreviousShader) {
    Recorded r(1);
    const std::vector<uint8_t> first = spirvBlob(40);
    r.library.installCpuFramebufferShader(r.renderInterface, *r.device, samples(1), first.data(), first.size(), nullptr, 0);
    const rhi::RenderPipeline* pipeline = r.library.cpuFramebufferEffects.pipeline.get();
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(r.library.cpuFramebufferEffectsSingleSample, nullptr); // one sample: no twin
    std::vector<uint8_t> wrong = spirvBlob(40);
    std::memcpy(wrong.data(), "DXBC", 4);
    EXPECT_THROW(r.library.installCpuFramebufferShader(r.renderInterface, *r.device, samples(1), wrong.data(),
                                                       wrong.size(), nullptr, 0),
                 std::runtime_error);
    EXPECT_EQ(r.library.cpuFramebufferShaderBytes, first);
    EXPECT_EQ(r.library.cpuFramebufferEffects.pipeline.get(), pipeline);

    // A later multisampling change rebuilds it for the new count.
    r.library.setupMultisamplingShaders(r.renderInterface, *r.device, samples(8));
    ASSERT_NE(r.library.cpuFramebufferEffects.pipeline, nullptr);
    EXPECT_EQ(samplesOf(*r.library.cpuFramebufferEffects.pipeline), 8u);
    EXPECT_NE(r.library.cpuFramebufferEffectsSingleSample, nullptr);
}

TEST(CpuFramebufferShader, APipelineTheDeviceRefusesIsReportedWithItsReason) {
    Recorded r(4);
    const std::vector<uint8_t> bytes = spirvBlob(40);
    // The twin, the second pipeline of the install, fails.
    const uint32_t made = r.recording().creationCount(rhi::RecordingObjectKind::GraphicsPipeline);
    r.recording().failCreation(rhi::RecordingObjectKind::GraphicsPipeline, made + 2);
    try {
        r.library.installCpuFramebufferShader(r.renderInterface, *r.device, samples(4), bytes.data(), bytes.size(),
                                              nullptr, 0);
        ADD_FAILURE() << "installed";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Cannot prepare user-local CPU framebuffer pipeline: ", 0), 0u) << text;
        EXPECT_NE(text.find("VkResult -2"), std::string::npos) << text;
    }
    // The bytes stay installed and the entries hold what was made.
    EXPECT_EQ(r.library.cpuFramebufferShaderBytes, bytes);
    EXPECT_NE(r.library.cpuFramebufferEffects.pipeline, nullptr);
    EXPECT_EQ(r.library.cpuFramebufferEffectsSingleSample, nullptr);
}

TEST(CpuFramebufferShader, AnInterfaceWithoutShaderBytesRefusesEveryInstall) {
    rhi::RecordingInterfaceReport report;
    report.capabilities.shaderFormat = rhi::RenderShaderFormat::UNKNOWN;
    rhi::RecordingInterface renderInterface(report);
    auto device = renderInterface.createDevice("");
    RE64::ShaderLibrary library(false, false);
    const std::vector<uint8_t> bytes = spirvBlob(40);
    try {
        library.installCpuFramebufferShader(renderInterface, *device, samples(1), bytes.data(), bytes.size(),
                                            bytes.data(), bytes.size());
        ADD_FAILURE() << "installed";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid user-local CPU framebuffer shader");
    }
    EXPECT_TRUE(library.cpuFramebufferShaderBytes.empty());
}

} // namespace

// The production factory's shader library, raster shader cache and sample patterns on the recording
// driver: what the application's set-up and multisampling change call on them.
#include "re64/application_components.hpp"
#include "re64/raster_shader_cache.hpp"
#include "re64/shader_library.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(RasterComponents, ProductionFactoryMakesTheCacheOverTheRenderersLibrary) {
    rhi::RecordingInterface renderInterface;
    auto device = renderInterface.createDevice("");
    auto& recording = static_cast<rhi::RecordingDevice&>(*device);
    auto components = RE64::makeProductionComponents();

    // The machine's rasteriser has no custom sample locations: 4 samples fall back to 1.
    EXPECT_EQ(components->generateMultisamplingPattern(4, false).sampleCount, 1u);
    const rhi::RenderMultisampling two = components->generateMultisamplingPattern(2, true);
    EXPECT_TRUE(two.sampleLocationsEnabled);
    EXPECT_EQ(two.sampleLocations[1].x, 6);

    auto library = components->createShaderLibrary(true, false);
    ASSERT_NE(library->shaderLibrary(), nullptr);
    EXPECT_TRUE(library->usesHDR());
    library->setupCommonShaders(&renderInterface, device.get());
    library->setupMultisamplingShaders(&renderInterface, device.get(), {});

    auto cache = components->createRasterShaderCache(2, 3);
    ASSERT_NE(cache->rasterShaderCache(), nullptr);
    const uint32_t before = recording.creationCount(rhi::RecordingObjectKind::GraphicsPipeline);
    cache->setup(device.get(), rhi::RenderShaderFormat::SPIRV, library.get(), {});
    cache->waitForUberPipelineCreation();
    EXPECT_TRUE(cache->rasterShaderCache()->usesRuntimeSpecialization());
    // Eight variants and three post-blend passes.
    EXPECT_EQ(recording.creationCount(rhi::RecordingObjectKind::GraphicsPipeline) - before, 11u);
    cache->waitForAll();
    cache->destroyAll();
    // A multisampling change: a new ubershader replaces the old one.
    cache->setup(device.get(), rhi::RenderShaderFormat::SPIRV, library.get(), {});
    cache->waitForUberPipelineCreation();
    EXPECT_EQ(recording.creationCount(rhi::RecordingObjectKind::GraphicsPipeline) - before, 22u);
}

class ForeignLibrary final : public RE64::ShaderLibraryComponent {
public:
    void setupCommonShaders(rhi::RenderInterface*, rhi::RenderDevice*) override {}
    void setupMultisamplingShaders(rhi::RenderInterface*, rhi::RenderDevice*, const rhi::RenderMultisampling&) override {}
    bool usesHDR() const override { return false; }
};

TEST(RasterComponents, TheCacheRefusesALibraryThatIsNotTheRenderers) {
    rhi::RecordingInterface renderInterface;
    auto device = renderInterface.createDevice("");
    auto cache = RE64::makeRasterShaderCache(1, 1);
    ForeignLibrary foreign;
    for (const RE64::ShaderLibraryComponent* library : {static_cast<const RE64::ShaderLibraryComponent*>(&foreign),
                                                       static_cast<const RE64::ShaderLibraryComponent*>(nullptr)}) {
        try {
            cache->setup(device.get(), rhi::RenderShaderFormat::SPIRV, library, {});
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "The raster shader cache needs the renderer's shader library");
        }
    }
    // Never set up: waiting for the ubershader has nothing to wait for.
    cache->waitForUberPipelineCreation();
    cache->waitForAll();
}

} // namespace

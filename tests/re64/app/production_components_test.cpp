// The production factory's shader library, raster shader cache, sample patterns, render-target
// manager, workload queue and texture cache on the recording driver: what the application's set-up
// and multisampling change call on them.
#include "re64/app/application_components.hpp"
#include "re64/app/inspector.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/textures/texture_cache.hpp"
#include "re64/state/workload_queue.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>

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

TEST(ProductionComponents, TheRenderTargetManagerIsTheRenderersOwn) {
    auto component = RE64::makeProductionComponents()->createRenderTargetManager();
    RE64::RenderTargetManager* manager = component->renderTargetManager();
    ASSERT_NE(manager, nullptr);
    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    component->setMultisampling(four);
    component->setUsesHDR(true);
    EXPECT_EQ(manager->multisampling.sampleCount, 4u);
    EXPECT_TRUE(manager->usesHDR);
    manager->get(RE64::RenderTargetKey(0x1000, 320, 2, RE64::Framebuffer::Type::Color));
    EXPECT_EQ(manager->targets.size(), 1u);
    component->destroyAll();
    EXPECT_TRUE(manager->targets.empty());
}

// Stand-ins would fail on the render thread, far from the wiring: the set-up names the first one.
TEST(ProductionComponents, TheWorkloadQueueRefusesStandInsItRecordsOn) {
    rhi::RecordingInterface renderInterface;
    auto device = renderInterface.createDevice("");
    auto components = RE64::makeProductionComponents();
    auto workloadWorker = components->createRenderWorker(device.get(), "Workload Graphics",
                                                         rhi::RenderCommandListType::DIRECT);
    auto presentWorker = components->createRenderWorker(device.get(), "Present Graphics",
                                                        rhi::RenderCommandListType::DIRECT);
    auto uploader = components->createBufferUploader(device.get());
    auto library = components->createShaderLibrary(false, false);

    RE64::WorkloadQueueWiring complete;
    complete.device = device.get();
    complete.workloadGraphicsWorker = workloadWorker.get();
    complete.presentGraphicsWorker = presentWorker.get();
    complete.bufferUploaders = {uploader.get(), uploader.get(), uploader.get()};
    complete.shaderLibrary = library.get();
    struct Case {
        const char* missing;
        void (*change)(RE64::WorkloadQueueWiring&);
        const char* message;
    };
    const Case cases[] = {
        {"workload worker", [](RE64::WorkloadQueueWiring& w) { w.workloadGraphicsWorker = nullptr; },
         "The workload queue needs the renderer's own \"Workload Graphics\" worker"},
        {"present worker", [](RE64::WorkloadQueueWiring& w) { w.presentGraphicsWorker = nullptr; },
         "The workload queue needs the renderer's own \"Present Graphics\" worker"},
        {"tile uploader", [](RE64::WorkloadQueueWiring& w) { w.bufferUploaders[2] = nullptr; },
         "The workload queue needs the renderer's own buffer uploaders"},
        {"raster shader cache", [](RE64::WorkloadQueueWiring&) {},
         "The workload queue needs the renderer's own raster shader cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        RE64::WorkloadQueueWiring wiring = complete;
        c.change(wiring);
        auto queue = components->createWorkloadQueue();
        ASSERT_NE(queue->workloadQueue(), nullptr);
        try {
            queue->setup(wiring);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_FALSE(queue->workloadQueue()->running.load()) << "nothing started";
    }
}

TEST(ProductionComponents, TheWorkloadQueueFilesTheSourceRecordIntoTheWorkloadBeingFilled) {
    auto queue = RE64::makeWorkloadQueue();
    EXPECT_FALSE(queue->developerFlag().load());
    queue->recordWorkloadSource({.wakeEnqueuedAt = 1, .wakeDeliveredAt = 2, .wokenAt = 3, .resumeRequestedAt = 4,
                                 .resumedAt = 5, .wakeQueue = 6, .wakeMessage = 7, .submitTime = 8,
                                 .displayListStartNanoseconds = 9});
    const RE64::Workload::Diagnostics& filed = queue->workloadQueue()->writeWorkload().diagnostics;
    EXPECT_EQ(filed.triggerMessageEnqueue, 1u);
    EXPECT_EQ(filed.triggerMessageDequeue, 2u);
    EXPECT_EQ(filed.receiverScheduled, 3u);
    EXPECT_EQ(filed.gameThreadResumeSignal, 4u);
    EXPECT_EQ(filed.gameThreadResumeWake, 5u);
    EXPECT_EQ(filed.triggerMessageQueue, 6u);
    EXPECT_EQ(filed.triggerMessageValue, 7u);
    EXPECT_EQ(filed.graphicsTaskSubmit, 8u);
    EXPECT_EQ(filed.displayListStart, 9u);
}

} // namespace

namespace {

class StandInWorker final : public RE64::RenderWorkerComponent {
public:
    rhi::RenderCommandQueue* commandQueue() override { return nullptr; }
};

// The factory makes the renderer's own cache, over the workers and library as set-up makes them; its
// switch is the texture map's own, so the developer shortcut that flips the component's switch
// flips what the cache's lookups read. The factory's overlay is the renderer's own too.
TEST(ProductionComponents, TheTextureCacheAndTheOverlayAreTheRenderersOwn) {
    rhi::RecordingInterface renderInterface;
    auto device = renderInterface.createDevice("");
    auto components = RE64::makeProductionComponents();
    auto library = components->createShaderLibrary(false, false);
    library->setupCommonShaders(&renderInterface, device.get());
    auto direct = components->createRenderWorker(device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    auto copy = components->createRenderWorker(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    auto workload =
        components->createRenderWorker(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
    auto framebuffer =
        components->createRenderWorker(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);

    auto textures =
        components->createTextureCache(direct.get(), copy.get(), workload.get(), framebuffer.get(), 2, library.get());
    RE64::TextureCache* cache = textures->textureCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(textures->textureCacheAccess(), static_cast<RE64::TextureCacheAccess*>(cache));
    EXPECT_EQ(cache->textureDirectWorker(), direct->renderWorker());
    EXPECT_EQ(cache->textureCopyWorker(), copy->renderWorker());
    EXPECT_EQ(cache->configuredStreamThreadCount(), 2u);

    textures->setReplacementPoolMaxSize(0x30000000);
    uint64_t used = 0, cached = 0, maximum = 0;
    cache->getReplacementPoolStats(used, cached, maximum);
    EXPECT_EQ(maximum, 0x30000000u);

    std::atomic<bool>& replacements = textures->replacementMapEnabled();
    EXPECT_EQ(&replacements, &cache->replacementMapEnabled());
    EXPECT_TRUE(cache->replacementMapEnabled().load());
    replacements = !replacements; // as F4 flips it
    EXPECT_FALSE(cache->replacementMapEnabled().load());

    // The pack operations reach the cache's own loader: a pack that is not there is refused with the
    // loader's reason and nothing is loaded; a folder pack loads and can be switched.
    dwg::test::TempFolder packs("re64-component-packs");
    const std::filesystem::path pack = packs.path() / "pack";
    std::filesystem::create_directories(pack);
    std::ofstream(pack / "re64.json") << R"({"configuration": {"hashVersion": 6}, "textures": []})";
    EXPECT_TRUE(textures->loadReplacementDirectories({}));
    EXPECT_EQ(textures->replacementLoadError(), "");
    const std::filesystem::path missing = packs.path() / "missing";
    EXPECT_FALSE(textures->loadReplacementDirectories({{pack, "", true}, {missing, "", true}}));
    EXPECT_EQ(textures->replacementLoadError().rfind("Texture pack " + missing.string() + ": ", 0), 0u)
        << textures->replacementLoadError();
    EXPECT_TRUE(cache->loadedReplacementDirectories().empty());
    EXPECT_FALSE(textures->queueReplacementDirectoryEnabled(pack, false));
    ASSERT_TRUE(textures->loadReplacementDirectories({{pack, "", true}})) << textures->replacementLoadError();
    EXPECT_EQ(textures->replacementLoadError(), "");
    ASSERT_EQ(cache->loadedReplacementDirectories().size(), 1u);
    EXPECT_EQ(cache->loadedReplacementDirectories()[0].path, pack);
    EXPECT_TRUE(textures->queueReplacementDirectoryEnabled(pack, false));
    EXPECT_FALSE(textures->queueReplacementDirectoryEnabled(missing, false));
    textures->clearReplacementDirectories();
    EXPECT_TRUE(cache->loadedReplacementDirectories().empty());

    // Without Vulkan the overlay builds frames but has nothing to draw with; a Vulkan overlay on a
    // device that is not Vulkan's is refused and leaves nothing behind.
    EXPECT_THROW(
        components->createInspector(device.get(), nullptr, RE64::UserConfiguration::GraphicsAPI::Vulkan, nullptr),
        std::invalid_argument);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    std::unique_ptr<RE64::InspectorComponent> overlay =
        components->createInspector(device.get(), nullptr, RE64::UserConfiguration::GraphicsAPI::D3D12, nullptr);
    auto* inspector = dynamic_cast<RE64::Inspector*>(overlay.get());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->vulkanContext, nullptr);
    EXPECT_THROW(RE64::Inspector(device.get(), nullptr, RE64::UserConfiguration::GraphicsAPI::D3D12, nullptr),
                 std::logic_error); // one overlay at a time
    dwg::test::TempFolder layout("re64-overlay-layout");
    overlay->setIniPath(layout.path() / "re64-imgui.ini");
    inspector->newFrame();
    ImGui::Begin("Frame test");
    ImGui::Text("built without a renderer backend");
    ImGui::End();
    inspector->endFrame();
    ASSERT_NE(ImGui::GetDrawData(), nullptr);
    EXPECT_TRUE(ImGui::GetDrawData()->Valid);
    EXPECT_EQ(ImGui::GetFrameCount(), 1);
    inspector->draw(nullptr); // records nothing, and touches no list
    overlay.reset();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(layout.path() / "re64-imgui.ini"));
}

TEST(ProductionComponents, TheTextureCacheRefusesStandInsItRecordsOn) {
    rhi::RecordingInterface renderInterface;
    auto device = renderInterface.createDevice("");
    auto library = RE64::makeShaderLibrary(false, false);
    library->setupCommonShaders(&renderInterface, device.get());
    auto worker = RE64::makeRenderWorker(device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    StandInWorker standIn;
    ForeignLibrary foreign;
    struct Case {
        RE64::RenderWorkerComponent* workers[4];
        const RE64::ShaderLibraryComponent* library;
        const char* message;
    };
    const Case cases[] = {
        {{&standIn, worker.get(), worker.get(), worker.get()}, library.get(),
         "The texture cache needs the renderer's own \"Texture Direct\" worker"},
        {{worker.get(), nullptr, worker.get(), worker.get()}, library.get(),
         "The texture cache needs the renderer's own \"Texture Copy\" worker"},
        {{worker.get(), worker.get(), &standIn, worker.get()}, library.get(),
         "The texture cache needs the renderer's own \"Workload Graphics\" worker"},
        {{worker.get(), worker.get(), worker.get(), &standIn}, library.get(),
         "The texture cache needs the renderer's own \"Framebuffer Graphics\" worker"},
        {{worker.get(), worker.get(), worker.get(), worker.get()}, &foreign,
         "The texture cache needs the renderer's own shader library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            RE64::makeTextureCache(c.workers[0], c.workers[1], c.workers[2], c.workers[3], 1, c.library);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace

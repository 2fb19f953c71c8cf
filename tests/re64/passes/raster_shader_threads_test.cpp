// The ubershader's pipeline threads and the raster shader cache's compilation threads on the
// recording driver: which thread makes which variant, errors carried across threads, one build per
// description, build order, failures among good builds, and prompt waits and shutdown.
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/raster_shader_uber.hpp"
#include "re64/gpu/shader_library.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t SmoothFlag = 1u << 3, CullingFlag = 1u << 2;

// A recording device that notes, per graphics pipeline, the creating thread and the state, and
// can refuse the pipelines a test picks.
class WatchedDevice : public rhi::RecordingDevice {
public:
    struct Creation {
        std::thread::id thread;
        bool zCmp, zUpd, cvgAdd;
        bool postBlend;
    };
    enum class Refusal { None, VariantZeroThrows, VariantZeroNull, CullingThrows };

    using rhi::RecordingDevice::RecordingDevice;

    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc& desc) override {
        const bool postBlend = desc.renderTargetBlend[0].srcBlendAlpha == rhi::RenderBlend::ZERO;
        const rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        const bool variantZero = !postBlend && blend.srcBlend == rhi::RenderBlend::SRC1_ALPHA &&
                                 desc.depthFunction == rhi::RenderComparisonFunction::ALWAYS &&
                                 !desc.depthWriteEnabled && blend.dstBlendAlpha == rhi::RenderBlend::ZERO;
        {
            std::lock_guard lock(watchMutex);
            creations.push_back({std::this_thread::get_id(), desc.depthFunction == rhi::RenderComparisonFunction::LESS,
                                 desc.depthWriteEnabled, desc.renderTargetBlend[0].dstBlendAlpha == rhi::RenderBlend::ONE,
                                 postBlend});
        }
        if (variantZero && refusal == Refusal::VariantZeroThrows) {
            throw std::runtime_error("Vulkan vkCreateGraphicsPipelines failed (VkResult -3)");
        }
        if (variantZero && refusal == Refusal::VariantZeroNull) {
            return nullptr;
        }
        if (desc.cullMode == rhi::RenderCullMode::FRONT && refusal == Refusal::CullingThrows) {
            throw std::runtime_error("refused culling pipeline");
        }
        return rhi::RecordingDevice::createGraphicsPipeline(desc);
    }

    std::vector<Creation> taken() {
        std::lock_guard lock(watchMutex);
        return creations;
    }
    void forget() {
        std::lock_guard lock(watchMutex);
        creations.clear();
    }

    Refusal refusal = Refusal::None; // set before any thread creates

private:
    std::mutex watchMutex;
    std::vector<Creation> creations; // guarded by watchMutex
};

struct Device {
    rhi::RecordingInterface renderInterface;
    WatchedDevice device{rhi::RecordingDeviceReport{}, nullptr};
    RE64::ShaderLibrary library{false, false};

    Device() {
        library.setupCommonShaders(renderInterface, device);
        device.forget(); // the library's own pipelines
    }
};

std::vector<WatchedDevice::Creation> variantsOf(const std::vector<WatchedDevice::Creation>& all) {
    std::vector<WatchedDevice::Creation> variants;
    std::copy_if(all.begin(), all.end(), std::back_inserter(variants), [](const auto& c) { return !c.postBlend; });
    return variants;
}

TEST(RasterShaderUberThreads, OneThreadBuildsTheVariantsInOrder) {
    Device s;
    RE64::RasterShaderUber uber(&s.device, rhi::RenderShaderFormat::SPIRV, {}, s.library, 1);
    uber.waitForPipelineCreation();
    EXPECT_EQ(uber.pipelineThreadCount(), 1u);
    EXPECT_TRUE(uber.pipelinesReady());
    const auto variants = variantsOf(s.device.taken());
    ASSERT_EQ(variants.size(), 8u);
    for (uint32_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(variants[i].thread, variants[0].thread);
        EXPECT_NE(variants[i].thread, std::this_thread::get_id());
        EXPECT_EQ(RE64::RasterShaderUber::pipelineStateIndex(variants[i].zCmp, variants[i].zUpd, variants[i].cvgAdd), i);
        const rhi::RenderPipeline* pipeline = uber.getPipeline(i & 1, i & 2, i & 4);
        ASSERT_NE(pipeline, nullptr);
        const auto& desc = dynamic_cast<const rhi::RecordingPipeline&>(*pipeline).graphics->desc;
        EXPECT_EQ(desc.depthWriteEnabled, (i & 2) != 0);
        EXPECT_EQ(desc.renderTargetBlend[0].srcBlend, rhi::RenderBlend::SRC1_ALPHA);
        EXPECT_FALSE(desc.depthClipEnabled);
    }
    // The post-blend passes are made on a pipeline thread of their own: the constructor does not
    // wait for them.
    std::set<std::thread::id> post_blend_threads;
    for (const auto& c : s.device.taken()) {
        if (c.postBlend) {
            post_blend_threads.insert(c.thread);
        }
    }
    ASSERT_EQ(post_blend_threads.size(), 1u);
    EXPECT_NE(*post_blend_threads.begin(), std::this_thread::get_id());
    EXPECT_NE(*post_blend_threads.begin(), variants[0].thread);
    EXPECT_NE(uber.postBlendDitherNoiseAddPipeline, nullptr);
    EXPECT_NE(uber.postBlendDitherNoiseSubPipeline, nullptr);
    EXPECT_NE(uber.postBlendDitherNoiseSubNegativePipeline, nullptr);
}

TEST(RasterShaderUberThreads, TwelveThreadsStartEightAndVariantZeroComesFirst) {
    Device s;
    RE64::RasterShaderUber uber(&s.device, rhi::RenderShaderFormat::SPIRV, {}, s.library, 12);
    uber.waitForPipelineCreation();
    EXPECT_EQ(uber.pipelineThreadCount(), 8u);
    const auto variants = variantsOf(s.device.taken());
    ASSERT_EQ(variants.size(), 8u);
    EXPECT_EQ(RE64::RasterShaderUber::pipelineStateIndex(variants[0].zCmp, variants[0].zUpd, variants[0].cvgAdd), 0u);
    std::set<std::thread::id> threads;
    std::set<uint32_t> indices;
    for (const auto& c : variants) {
        threads.insert(c.thread);
        indices.insert(RE64::RasterShaderUber::pipelineStateIndex(c.zCmp, c.zUpd, c.cvgAdd));
    }
    EXPECT_EQ(threads.size(), 8u);
    EXPECT_EQ(indices.size(), 8u);
}

TEST(RasterShaderUberThreads, AVariantTheDeviceRefusesIsRethrownWithItsReason) {
    struct Case {
        WatchedDevice::Refusal refusal;
        uint32_t threads;
        std::string message;
    };
    const Case cases[] = {
        {WatchedDevice::Refusal::VariantZeroThrows, 3,
         "Raster pipeline creation returned no pipeline: Vulkan vkCreateGraphicsPipelines failed (VkResult -3)"},
        {WatchedDevice::Refusal::VariantZeroNull, 8, "Raster pipeline creation returned no pipeline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Device s;
        s.device.refusal = c.refusal;
        RE64::RasterShaderUber uber(&s.device, rhi::RenderShaderFormat::SPIRV, {}, s.library, c.threads);
        for (int attempt = 0; attempt < 2; attempt++) {
            try {
                uber.waitForPipelineCreation();
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), c.message);
            }
        }
        // The waiting threads stopped without building: only variant 0 was attempted.
        EXPECT_EQ(variantsOf(s.device.taken()).size(), 1u);
        EXPECT_EQ(uber.getPipeline(true, true, true), nullptr);
    }
}

RE64::ShaderDescription described(uint32_t omL, uint32_t flags = SmoothFlag, uint8_t modern = 0) {
    RE64::ShaderDescription description;
    description.omL = omL;
    description.flags = flags;
    description.modernLighting = modern;
    return description;
}

bool noPriority(RE64::Thread::Priority) {
    return false;
}

bool keepPriority(RE64::Thread::Priority) {
    return true;
}

struct CacheSetup : Device {
    RE64::RasterShaderCache cache;

    explicit CacheSetup(uint32_t threads) : cache(threads, 2, &keepPriority) {}
    void setup() {
        cache.setup(&device, rhi::RenderShaderFormat::SPIRV, library, {});
        cache.getGPUShaderUber()->waitForPipelineCreation();
        device.forget();
    }
    size_t specialisedBuilds() { return device.taken().size(); }
};

TEST(RasterShaderCacheThreads, NothingBeforeSetup) {
    CacheSetup s(2);
    EXPECT_FALSE(s.cache.usesRuntimeSpecialization());
    s.cache.submit(described(0));
    s.cache.waitForAll();
    EXPECT_EQ(s.cache.getGPUShader(described(0)), nullptr);
    EXPECT_EQ(s.cache.shaderCount(), 0u);
    EXPECT_EQ(s.specialisedBuilds(), 0u);
    EXPECT_EQ(s.cache.getGPUShaderUber(), nullptr);
}

TEST(RasterShaderCacheThreads, OneBuildPerDescriptionUntilDestroyAll) {
    CacheSetup s(3);
    s.setup();
    EXPECT_TRUE(s.cache.usesRuntimeSpecialization());
    const RE64::ShaderDescription a = described(1u << 4), b = described(1u << 4, SmoothFlag, 1);
    // From several threads at once: each description is still built once.
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; t++) {
        submitters.emplace_back([&] {
            for (int i = 0; i < 10; i++) {
                s.cache.submit(a);
                s.cache.submit(b);
            }
        });
    }
    for (auto& t : submitters) {
        t.join();
    }
    s.cache.waitForAll();
    EXPECT_EQ(s.specialisedBuilds(), 2u); // modernLighting alone makes another shader
    EXPECT_EQ(s.cache.shaderCount(), 2u);
    RE64::RasterShader* shaderA = s.cache.getGPUShader(a);
    ASSERT_NE(shaderA, nullptr);
    EXPECT_EQ(shaderA->desc, a);
    EXPECT_NE(s.cache.getGPUShader(b), nullptr);
    EXPECT_NE(s.cache.getGPUShader(b), shaderA);
    s.cache.submit(a);
    s.cache.waitForAll();
    EXPECT_EQ(s.specialisedBuilds(), 2u);

    s.cache.destroyAll();
    EXPECT_EQ(s.cache.shaderCount(), 0u);
    EXPECT_EQ(s.cache.getGPUShader(a), nullptr);
    s.cache.submit(a);
    s.cache.waitForAll();
    EXPECT_EQ(s.specialisedBuilds(), 3u);
    EXPECT_NE(s.cache.getGPUShader(a), nullptr);
}

TEST(RasterShaderCacheThreads, OneThreadBuildsInSubmissionOrder) {
    CacheSetup s(1);
    s.setup();
    std::vector<RE64::ShaderDescription> order;
    for (uint32_t i = 0; i < 6; i++) {
        // Depth test on the odd ones, write on every third: the pipelines tell them apart.
        order.push_back(described(((i & 1) << 4) | ((i % 3 == 0) << 5) | (i << 16)));
        s.cache.submit(order.back());
    }
    s.cache.waitForAll();
    const auto built = s.device.taken();
    ASSERT_EQ(built.size(), order.size());
    for (size_t i = 0; i < order.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built[i].zCmp, (order[i].omL >> 4) & 1);
        EXPECT_EQ(built[i].zUpd, (order[i].omL >> 5) & 1);
        EXPECT_EQ(built[i].thread, built[0].thread);
    }
}

TEST(RasterShaderCacheThreads, AFailedDescriptionIsReportedOnceAndKeepsTheUbershader) {
    CacheSetup s(2);
    s.setup();
    s.device.refusal = WatchedDevice::Refusal::CullingThrows;
    const RE64::ShaderDescription bad = described(0, SmoothFlag | CullingFlag);
    const RE64::ShaderDescription good[] = {described(1u << 4), described(1u << 5), described(0)};
    testing::internal::CaptureStderr();
    s.cache.submit(good[0]);
    s.cache.submit(bad);
    s.cache.submit(good[1]);
    s.cache.submit(bad);
    s.cache.submit(good[2]);
    EXPECT_NO_THROW(s.cache.waitForAll());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.cache.getGPUShader(bad), nullptr);
    EXPECT_NO_THROW(s.cache.waitForAll());
    for (const auto& description : good) {
        EXPECT_NE(s.cache.getGPUShader(description), nullptr);
    }
    EXPECT_EQ(s.cache.shaderCount(), 3u);
    EXPECT_EQ(s.cache.failedCount(), 1u);
    // One line for the one failure, with the device's reason.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("Raster pipeline creation returned no pipeline: refused culling pipeline"), std::string::npos)
        << errors;
}

TEST(RasterShaderCacheThreads, ARefusedPriorityIsReported) {
    testing::internal::CaptureStderr();
    {
        // Each thread lowers its priority as it starts, before it waits for work; the destructor
        // joins them, so both have spoken by then.
        RE64::RasterShaderCache cache(2, 1, &noPriority);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = errors.find("RE64: OS could not lower shader worker priority\n"); at != std::string::npos;
         at = errors.find("RE64: OS could not lower shader worker priority\n", at + 1)) {
        lines++;
    }
    EXPECT_EQ(lines, 2u) << errors;
}

TEST(RasterShaderCacheThreads, IdleWaitAndDestructionArePrompt) {
    // Nothing queued: waitForAll returns at once, and destroying idle threads wakes and joins them
    // (a hang here fails by the test's timeout).
    for (uint32_t threads : {1u, 4u, 16u}) {
        RE64::RasterShaderCache cache(threads, 1, &keepPriority);
        cache.waitForAll();
    }
    CacheSetup s(4);
    s.setup();
    s.cache.waitForAll();
    s.cache.destroyAll();
    s.cache.waitForAll();
}

} // namespace

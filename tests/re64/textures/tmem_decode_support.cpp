#include "tmem_decode_support.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <cstring>

namespace re64_test {

namespace Stage = rhi::RenderBarrierStage;
using rhi::RenderFormat;
using rhi::RenderTextureLayout;
using Location = rhi::RenderTextureCopyLocation;

VkDebugUtilsMessengerCreateInfoEXT TMEMDecodeGpuTest::suiteMessenger{};
std::unique_ptr<rhi::RenderInterface> TMEMDecodeGpuTest::suiteInterface;
std::unique_ptr<rhi::RenderDevice> TMEMDecodeGpuTest::device;
std::unique_ptr<rhi::RenderCommandQueue> TMEMDecodeGpuTest::queue;
std::unique_ptr<RE64::ShaderLibrary> TMEMDecodeGpuTest::library;

void TMEMDecodeGpuTest::SetUpTestSuite() {
    rhi_test::GpuTest::SetUpTestSuite();
    suiteMessenger = dwg::test::validation_messenger_info();
    suiteInterface = rhi::CreateVulkanInterface(nullptr, &suiteMessenger);
    if (suiteInterface == nullptr) {
        return;
    }
    device = suiteInterface->createDevice("");
    if (device == nullptr) {
        return;
    }
    queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    library = std::make_unique<RE64::ShaderLibrary>(false, false);
    library->setupCommonShaders(*suiteInterface, *device);
}

void TMEMDecodeGpuTest::TearDownTestSuite() {
    library.reset();
    queue.reset();
    device.reset();
    suiteInterface.reset();
}

void TMEMDecodeGpuTest::SetUp() {
    ASSERT_NE(library, nullptr) << "no device for the decode pass";
    ASSERT_NE(library->textureDecode.pipeline, nullptr);
}

namespace {

std::unique_ptr<rhi::RenderBuffer> hostBuffer(rhi::RenderDevice& device, rhi::RenderHeapType heap, const void* data,
                                              size_t size) {
    auto buffer = device.createBuffer({size, heap, rhi::RenderBufferFlag::NONE, false});
    if (data != nullptr) {
        std::memcpy(buffer->map(0, nullptr), data, size);
        buffer->unmap(0, nullptr);
    }
    return buffer;
}

std::unique_ptr<rhi::RenderTexture> texture(rhi::RenderDevice& device, rhi::RenderTextureDimension dimension,
                                            uint32_t width, uint32_t height, RenderFormat format,
                                            rhi::RenderTextureFlags flags) {
    rhi::RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    desc.flags = flags;
    return device.createTexture(desc);
}

struct JobResources {
    std::unique_ptr<rhi::RenderBuffer> tmemBytes;
    std::unique_ptr<rhi::RenderTexture> tmem;
    std::unique_ptr<rhi::RenderBuffer> sentinel;
    std::unique_ptr<rhi::RenderTexture> output;
    std::unique_ptr<rhi::RenderBuffer> readback;
    std::unique_ptr<rhi::RenderDescriptorSet> set;
    size_t outputSize = 0;
};

} // namespace

std::vector<std::vector<uint8_t>> TMEMDecodeGpuTest::decodeAll(const std::vector<DecodeJob>& jobs) {
    std::vector<JobResources> resources(jobs.size());
    for (size_t i = 0; i < jobs.size(); i++) {
        const DecodeJob& job = jobs[i];
        JobResources& r = resources[i];
        r.tmemBytes = hostBuffer(*device, rhi::RenderHeapType::UPLOAD, job.tmem.data(), job.tmem.size());
        r.tmem = texture(*device, rhi::RenderTextureDimension::TEXTURE_1D, 4096, 1, RenderFormat::R8_UINT,
                         rhi::RenderTextureFlag::NONE);
        r.outputSize = size_t(job.imageWidth) * job.imageHeight * 4;
        std::vector<uint8_t> sentinel(r.outputSize);
        for (size_t b = 0; b < sentinel.size(); b++) {
            sentinel[b] = DecodeSentinel[b % 4];
        }
        r.sentinel = hostBuffer(*device, rhi::RenderHeapType::UPLOAD, sentinel.data(), sentinel.size());
        r.output = texture(*device, rhi::RenderTextureDimension::TEXTURE_2D, job.imageWidth, job.imageHeight,
                           RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::STORAGE);
        r.readback = hostBuffer(*device, rhi::RenderHeapType::READBACK, nullptr, r.outputSize);
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t tmemIndex = builder.addTexture(1);
        const uint32_t outputIndex = builder.addReadWriteTexture(2);
        builder.end();
        r.set = device->createDescriptorSet(builder.descriptorSetDesc);
        r.set->setTexture(tmemIndex, r.tmem.get(), RenderTextureLayout::SHADER_READ);
        r.set->setTexture(outputIndex, r.output.get(), RenderTextureLayout::GENERAL);
    }

    auto list = queue->createCommandList();
    list->begin();
    std::vector<rhi::RenderTextureBarrier> barriers;
    for (JobResources& r : resources) {
        barriers.push_back({r.tmem.get(), RenderTextureLayout::COPY_DEST});
        barriers.push_back({r.output.get(), RenderTextureLayout::COPY_DEST});
    }
    list->barriers(Stage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    for (size_t i = 0; i < jobs.size(); i++) {
        JobResources& r = resources[i];
        list->copyTextureRegion(Location::Subresource(r.tmem.get()),
                                Location::PlacedFootprint(r.tmemBytes.get(), RenderFormat::R8_UINT, 4096, 1, 1, 4096));
        list->copyTextureRegion(Location::Subresource(r.output.get()),
                                Location::PlacedFootprint(r.sentinel.get(), RenderFormat::R8G8B8A8_UNORM,
                                                          jobs[i].imageWidth, jobs[i].imageHeight, 1,
                                                          jobs[i].imageWidth));
    }
    // The copies land before the pass reads TMEM and writes over the sentinel.
    barriers.clear();
    for (JobResources& r : resources) {
        barriers.push_back({r.tmem.get(), RenderTextureLayout::SHADER_READ});
        barriers.push_back({r.output.get(), RenderTextureLayout::GENERAL});
    }
    list->barriers(Stage::COMPUTE, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    list->setPipeline(library->textureDecode.pipeline.get());
    list->setComputePipelineLayout(library->textureDecode.pipelineLayout.get());
    for (size_t i = 0; i < jobs.size(); i++) {
        const DecodeJob& job = jobs[i];
        list->setComputePushConstants(0, &job.constants);
        list->setComputeDescriptorSet(resources[i].set.get(), 0);
        const uint32_t groupsX = job.groupsX != 0 ? job.groupsX : (job.constants.width + 7) / 8;
        const uint32_t groupsY = job.groupsY != 0 ? job.groupsY : (job.constants.height + 7) / 8;
        list->dispatch(groupsX, groupsY, 1);
    }
    // The pass's writes land before the outputs are copied out.
    barriers.clear();
    for (JobResources& r : resources) {
        barriers.push_back({r.output.get(), RenderTextureLayout::COPY_SOURCE});
    }
    list->barriers(Stage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    for (size_t i = 0; i < jobs.size(); i++) {
        list->copyTextureRegion(Location::PlacedFootprint(resources[i].readback.get(), RenderFormat::R8G8B8A8_UNORM,
                                                          jobs[i].imageWidth, jobs[i].imageHeight, 1,
                                                          jobs[i].imageWidth),
                                Location::Subresource(resources[i].output.get()));
    }
    list->end();
    auto fence = device->createCommandFence();
    const rhi::RenderCommandList* lists[] = {list.get()};
    EXPECT_NE(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);
    queue->waitForCommandFence(fence.get());

    std::vector<std::vector<uint8_t>> outputs;
    for (JobResources& r : resources) {
        std::vector<uint8_t> bytes(r.outputSize);
        const rhi::RenderRange all{0, r.outputSize};
        std::memcpy(bytes.data(), r.readback->map(0, &all), r.outputSize);
        const rhi::RenderRange none{0, 0};
        r.readback->unmap(0, &none);
        outputs.push_back(std::move(bytes));
    }
    return outputs;
}

} // namespace re64_test

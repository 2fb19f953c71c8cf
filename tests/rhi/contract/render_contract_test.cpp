// The render interface's contract, written once and run against every driver: the Vulkan one on
// the software rasteriser with validation on (rhi_vulkan_tests) and the recording one without a
// GPU (rhi_tests). What a test observes goes through the interface, or through the driver-neutral
// probes of contract_driver.hpp.
#include "contract/contract_driver.hpp"
#include "gpu_fixture.hpp"
#include "test_shaders.hpp"
#include "texture_descs.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using rhi::RenderBarrierStages;
using rhi::RenderFormat;
using rhi::RenderHeapType;
using rhi::RenderTextureLayout;
using rhi_test::ContractDriverKind;
using rhi_test::thrownText;
namespace Stage = rhi::RenderBarrierStage;
namespace BufferFlag = rhi::RenderBufferFlag;
namespace TextureFlag = rhi::RenderTextureFlag;

// Every intended difference between the drivers, in one place; everything else is the same.
//
// Those the suite runs into are the fields below. Those it does not, since on Vulkan they are the
// caller's mistakes that the validation layer reports (or that crash), are refused plainly by the
// recording driver instead: a buffer region copy past either buffer's end (std::out_of_range when
// recorded; a whole-buffer copy from a smaller source is refused by both), a draw or clear without a framebuffer and push constants without a layout or range
// (std::logic_error), a descriptor index past the set and a swap-chain image index past the chain
// (std::out_of_range), an acquire before the first resize and the submission of a list not ended
// (std::logic_error), a compute pipeline without a shader (std::invalid_argument), and any object
// another driver or device made (std::invalid_argument). Every heap of the recording driver is
// host memory, so any buffer maps; its textures have no contents; its swap chain reads the window
// size from the device's record, never from SDL.
struct Differences {
    // The Vulkan driver reports a refused submission on stderr; the recording one only returns 0.
    std::vector<std::string> refusedSubmissionLinePrefixes;
};

Differences differencesOf(ContractDriverKind kind) {
    if (kind == ContractDriverKind::Vulkan) {
        return {{"RE64_VULKAN_SUBMIT_FAILURE result=0xFFFFFFFC occurrence=1 "}};
    }
    return {{}};
}

class RenderContractTest : public testing::Test {
protected:
    void SetUp() override {
        driver = rhi_test::createContractDriver();
        device = &driver->device();
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        differences = differencesOf(driver->kind());
    }

    void TearDown() override {
        queue.reset();
        device = nullptr;
        driver.reset();
    }

    std::unique_ptr<rhi::RenderBuffer> buffer(uint64_t size, RenderHeapType heap,
                                              rhi::RenderBufferFlags flags = BufferFlag::STORAGE) {
        return device->createBuffer({size, heap, flags, false});
    }

    std::unique_ptr<rhi::RenderTexture> texture(uint32_t width, uint32_t height, rhi::RenderTextureFlags flags,
                                                rhi::RenderSampleCounts samples = rhi::RenderSampleCount::COUNT_1) {
        return device->createTexture(rhi_test::make2D(width, height, RenderFormat::R8G8B8A8_UNORM, flags, samples));
    }

    std::unique_ptr<rhi::RenderFramebuffer> framebufferOf(const rhi::RenderTexture& target) {
        return rhi_test::framebufferOf(*device, target);
    }

    // Submits the list with a fence and waits for it.
    void run(rhi::RenderCommandList& list) {
        auto fence = device->createCommandFence();
        const rhi::RenderCommandList* lists[] = {&list};
        ASSERT_NE(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);
        queue->waitForCommandFence(fence.get());
    }

    std::unique_ptr<rhi_test::ContractDriver> driver;
    rhi::RenderDevice* device = nullptr;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    Differences differences;
};

TEST_F(RenderContractTest, EveryKindOfObjectIsCreatedAndDestroyed) {
    auto upload = buffer(256, RenderHeapType::UPLOAD, BufferFlag::STORAGE | BufferFlag::FORMATTED);
    auto formattedView = upload->createBufferFormattedView(RenderFormat::R32_UINT);
    auto target = texture(32, 16, TextureFlag::RENDER_TARGET);
    rhi::RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipLevels = 1;
    viewDesc.arraySize = 1;
    auto view = target->createTextureView(viewDesc);
    rhi::RenderSamplerDesc samplerDesc;
    samplerDesc.minFilter = samplerDesc.magFilter = rhi::RenderFilter::LINEAR;
    samplerDesc.mipmapMode = rhi::RenderMipmapMode::LINEAR;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = rhi::RenderTextureAddressMode::CLAMP;
    auto sampler = device->createSampler(samplerDesc);
    auto pool = device->createPool({RenderHeapType::UPLOAD, 0, 0, false});
    auto pooled = pool->createBuffer({64, RenderHeapType::UPLOAD, BufferFlag::STORAGE, false});
    auto computeQueue = device->createCommandQueue(rhi::RenderCommandListType::COMPUTE);
    auto copyQueue = device->createCommandQueue(rhi::RenderCommandListType::COPY);
    auto list = queue->createCommandList();
    auto copyList = copyQueue->createCommandList();
    auto fence = device->createCommandFence();
    auto semaphore = device->createCommandSemaphore();
    auto queryPool = device->createQueryPool(4);

    rhi::RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t written = setBuilder.addReadWriteStructuredBuffer(0);
    setBuilder.end();
    auto set = device->createDescriptorSet(setBuilder.descriptorSetDesc);
    set->setBuffer(written, upload.get());
    rhi::RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant({0, 0, 0, 16, rhi::RenderShaderStageFlag::VERTEX});
    layoutBuilder.addDescriptorSet(setBuilder.descriptorSetDesc);
    layoutBuilder.end();
    auto layout = layoutBuilder.create(*device);

    auto computeShader = rhi_test::createShader(*device, constants_comp);
    rhi::RenderComputePipelineDesc computeDesc;
    computeDesc.pipelineLayout = layout.get();
    computeDesc.computeShader = computeShader.get();
    auto computePipeline = device->createComputePipeline(computeDesc);

    auto vertexShader = rhi_test::createShader(*device, position_vert);
    auto pixelShader = rhi_test::createShader(*device, solid_frag);
    const rhi::RenderInputSlot slot{0, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA};
    const rhi::RenderInputElement element{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    rhi::RenderGraphicsPipelineDesc graphicsDesc;
    graphicsDesc.pipelineLayout = layout.get();
    graphicsDesc.vertexShader = vertexShader.get();
    graphicsDesc.pixelShader = pixelShader.get();
    graphicsDesc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    graphicsDesc.renderTargetCount = 1;
    graphicsDesc.inputSlots = &slot;
    graphicsDesc.inputSlotsCount = 1;
    graphicsDesc.inputElements = &element;
    graphicsDesc.inputElementsCount = 1;
    auto graphicsPipeline = device->createGraphicsPipeline(graphicsDesc);
    auto framebuffer = framebufferOf(*target);

    for (const void* created :
         {(const void*)formattedView.get(), (const void*)view.get(), (const void*)sampler.get(), (const void*)pooled.get(),
          (const void*)computeQueue.get(), (const void*)copyList.get(), (const void*)fence.get(),
          (const void*)semaphore.get(), (const void*)set.get(), (const void*)layout.get(),
          (const void*)computePipeline.get(), (const void*)graphicsPipeline.get()}) {
        EXPECT_NE(created, nullptr);
    }
    EXPECT_EQ(framebuffer->getWidth(), 32u);
    EXPECT_EQ(framebuffer->getHeight(), 16u);
    EXPECT_EQ(queryPool->getCount(), 4u);
    EXPECT_EQ(graphicsPipeline->getProgram("any").programIndex, 0u);
    EXPECT_EQ(computePipeline->getProgram("any").programIndex, 0u);
    EXPECT_TRUE(queue->sharesNativeQueue(queue.get()));
}

TEST_F(RenderContractTest, ACreationTheDriverFailsThrowsItsFailureAndLeavesNothing) {
    using rhi_test::ContractCreation;
    struct Case {
        ContractCreation what;
        const char* operation;
        std::function<void()> create;
    };
    const Case cases[] = {
        {ContractCreation::Fence, "vkCreateFence", [&] { device->createCommandFence(); }},
        {ContractCreation::Semaphore, "vkCreateSemaphore", [&] { device->createCommandSemaphore(); }},
        {ContractCreation::Sampler, "vkCreateSampler",
         [&] {
             rhi::RenderSamplerDesc desc;
             desc.minFilter = desc.magFilter = rhi::RenderFilter::NEAREST;
             desc.mipmapMode = rhi::RenderMipmapMode::NEAREST;
             desc.addressU = desc.addressV = desc.addressW = rhi::RenderTextureAddressMode::WRAP;
             device->createSampler(desc);
         }},
        {ContractCreation::QueryPool, "vkCreateQueryPool", [&] { device->createQueryPool(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const std::string text = std::string("Vulkan ") + c.operation + " failed (VkResult -2)";
        {
            auto fault = driver->failCreation(c.what);
            EXPECT_EQ(thrownText<std::runtime_error>(c.create, {text}), text);
        }
        EXPECT_NO_THROW(c.create()) << "the fault was for one creation only";
    }
}

TEST_F(RenderContractTest, MapRangesAndTheirRefusals) {
    constexpr uint64_t Size = 64;
    auto upload = buffer(Size, RenderHeapType::UPLOAD);
    struct Case {
        const char* name;
        bool whole; // no range at all
        rhi::RenderRange range;
        bool refused;
    };
    const Case cases[] = {
        {"whole buffer", true, {}, false},
        {"every byte", false, {0, Size}, false},
        {"a middle part", false, {8, 24}, false},
        {"an empty range", false, {Size, Size}, false},
        {"backwards", false, {24, 8}, true},
        {"one byte past the end", false, {0, Size + 1}, true},
        {"wholly past the end", false, {Size + 8, Size + 16}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rhi::RenderRange* range = c.whole ? nullptr : &c.range;
        if (c.refused) {
            EXPECT_EQ(thrownText<std::out_of_range>([&] { upload->map(0, range); }, {}),
                      "Vulkan buffer read range is outside the allocation");
            void* mapped = upload->map(0, nullptr);
            ASSERT_NE(mapped, nullptr);
            EXPECT_EQ(thrownText<std::out_of_range>([&] { upload->unmap(0, range); }, {}),
                      "Vulkan buffer write range is outside the allocation");
            continue;
        }
        auto* bytes = static_cast<uint8_t*>(upload->map(0, range));
        ASSERT_NE(bytes, nullptr);
        bytes[c.whole ? 0 : c.range.begin % Size] = 0x5A;
        upload->unmap(0, range);
    }
    // What was written through one mapping reads back through the next, at the start of the buffer.
    auto* bytes = static_cast<uint8_t*>(upload->map(0, nullptr));
    std::iota(bytes, bytes + Size, uint8_t(1));
    upload->unmap(0, nullptr);
    const rhi::RenderRange tail{32, Size};
    bytes = static_cast<uint8_t*>(upload->map(0, &tail));
    EXPECT_EQ(bytes[32], 33);
    EXPECT_EQ(bytes[Size - 1], Size);
    upload->unmap(0, nullptr);
}

TEST_F(RenderContractTest, FenceStatusFollowsSubmissionAndWait) {
    auto fence = device->createCommandFence();
    const std::string neverSubmitted =
        "Vulkan fence wait refused: no successful submission signals the fence since it was last reset";
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u);
    EXPECT_EQ(thrownText<std::logic_error>([&] { queue->waitForCommandFence(fence.get()); }, {}), neverSubmitted);
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { queue->queryCommandFenceStatus(nullptr); }, {}),
              "Vulkan fence operation on a null fence");

    ASSERT_NE(queue->executeCommandLists(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);
    // The GPU finishes when it finishes; the status turns without a wait.
    while (queue->queryCommandFenceStatus(fence.get()) != 2) {
        std::this_thread::yield();
    }
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 2u) << "a status query does not reset the fence";
    queue->waitForCommandFence(fence.get());
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u) << "a wait resets the fence";
    EXPECT_EQ(thrownText<std::logic_error>([&] { queue->waitForCommandFence(fence.get()); }, {}), neverSubmitted);
}

TEST_F(RenderContractTest, SubmissionsCountPerNativeQueueAndARefusalReturnsZero) {
    auto second = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto recorded = [&] {
        auto list = queue->createCommandList();
        list->begin();
        list->end();
        return list;
    };
    auto firstList = recorded();
    auto laterList = recorded();
    const rhi::RenderCommandList* firstLists[] = {firstList.get()};
    const rhi::RenderCommandList* laterLists[] = {laterList.get()};
    auto semaphore = device->createCommandSemaphore();
    auto fence = device->createCommandFence();
    const rhi::RenderCommandSemaphore* signals[] = {semaphore.get()};
    const rhi::RenderCommandSemaphore* waits[] = {semaphore.get()};
    const RenderBarrierStages stages[] = {Stage::COPY};

    const uint64_t first = queue->executeCommandLists(firstLists, 1, nullptr, nullptr, 0, signals, 1, nullptr);
    EXPECT_EQ(first, 1u);
    // One native queue serves both: the sequence continues on the other queue.
    ASSERT_TRUE(second->sharesNativeQueue(queue.get()));
    EXPECT_EQ(second->executeCommandLists(nullptr, 0, waits, stages, 1, nullptr, 0, fence.get()), first + 1);
    second->waitForCommandFence(fence.get());

    uint64_t refused = 1;
    std::vector<std::string> lines;
    {
        auto refusal = driver->refuseSubmission();
        lines = rhi_test::linesOf(
            [&] { refused = queue->executeCommandLists(laterLists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()); });
    }
    EXPECT_EQ(refused, 0u);
    ASSERT_EQ(lines.size(), differences.refusedSubmissionLinePrefixes.size());
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].rfind(differences.refusedSubmissionLinePrefixes[i], 0), 0u) << lines[i];
    }
    EXPECT_EQ(queue->queryCommandFenceStatus(fence.get()), 1u) << "a refused submission signals nothing";
    EXPECT_THROW(queue->waitForCommandFence(fence.get()), std::logic_error);
    EXPECT_EQ(queue->executeCommandLists(laterLists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), first + 2)
        << "a refused submission takes no sequence";
    queue->waitForCommandFence(fence.get());
}

TEST_F(RenderContractTest, BarriersTrackEachTexturesLayoutAndEachResourcesStages) {
    auto sampled = texture(16, 16, TextureFlag::NONE);
    auto storage = buffer(64, RenderHeapType::DEFAULT);
    auto watch = driver->watchCommands();
    auto list = queue->createCommandList();
    list->begin();
    const rhi::RenderTextureBarrier toCopy{sampled.get(), RenderTextureLayout::COPY_DEST};
    list->barriers(Stage::COPY, nullptr, 0, &toCopy, 1);
    const rhi::RenderTextureBarrier toRead{sampled.get(), RenderTextureLayout::SHADER_READ};
    list->barriers(Stage::GRAPHICS | Stage::COMPUTE, nullptr, 0, &toRead, 1);
    const rhi::RenderBufferBarrier written{storage.get(), rhi::RenderBufferAccess::WRITE};
    list->barriers(Stage::COMPUTE, &written, 1, nullptr, 0);
    list->barriers(Stage::COPY, &written, 1, nullptr, 0);
    list->barriers(Stage::GRAPHICS, nullptr, 0, nullptr, 0); // nothing to do: nothing recorded
    list->end();
    EXPECT_EQ(driver->commandEvents(*list), (std::vector<std::string>{
                                                "barrier next=4 previous=0 buffers=0 textures=0>7",
                                                "barrier next=3 previous=4 buffers=0 textures=7>2",
                                                "barrier next=2 previous=0 buffers=1 textures=",
                                                "barrier next=4 previous=2 buffers=1 textures=",
                                            }));
    run(*list);

    // The layout and stages are the texture's own: a later list starts from them.
    auto later = queue->createCommandList();
    later->begin();
    const rhi::RenderTextureBarrier toSource{sampled.get(), RenderTextureLayout::COPY_SOURCE};
    const rhi::RenderBufferBarrier read{storage.get(), rhi::RenderBufferAccess::READ};
    later->barriers(Stage::COPY, &read, 1, &toSource, 1);
    later->end();
    EXPECT_EQ(driver->commandEvents(*later),
              (std::vector<std::string>{"barrier next=4 previous=7 buffers=1 textures=2>6"}));
    run(*later);
}

TEST_F(RenderContractTest, ThePassOpensAtTheFirstClearAndClosesBeforeBarriersCopiesResolvesAndEnd) {
    auto target = texture(16, 16, TextureFlag::RENDER_TARGET);
    auto other = texture(16, 16, TextureFlag::RENDER_TARGET);
    auto multisampled = texture(16, 16, TextureFlag::RENDER_TARGET, rhi::RenderSampleCount::COUNT_4);
    auto source = buffer(64, RenderHeapType::UPLOAD);
    auto destination = buffer(64, RenderHeapType::DEFAULT);
    auto framebuffer = framebufferOf(*target);
    auto otherFramebuffer = framebufferOf(*other);
    auto multisampledFramebuffer = framebufferOf(*multisampled);
    auto watch = driver->watchCommands();
    auto list = queue->createCommandList();
    const rhi::RenderRect corner{0, 0, 4, 4};

    list->begin();
    const rhi::RenderTextureBarrier toColor[] = {{target.get(), RenderTextureLayout::COLOR_WRITE},
                                                 {other.get(), RenderTextureLayout::COLOR_WRITE},
                                                 {multisampled.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(Stage::GRAPHICS, nullptr, 0, toColor, 3);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, {1, 0, 0, 1});
    list->clearColor(0, {0, 1, 0, 1}, &corner, 1); // the pass is open already
    const rhi::RenderBufferBarrier toCopy{destination.get(), rhi::RenderBufferAccess::WRITE};
    list->barriers(Stage::COPY, &toCopy, 1, nullptr, 0);
    list->clearColor(0, {0, 0, 1, 1});
    list->copyBufferRegion({destination.get(), 0}, {source.get(), 0}, 64);
    list->clearColor(0, {1, 1, 1, 1});
    list->setFramebuffer(otherFramebuffer.get());
    list->clearColor(0, {0, 0, 0, 1});
    list->setFramebuffer(multisampledFramebuffer.get());
    list->clearColor(0, {0, 0, 0, 1});
    // Resolves use the copy layouts on Vulkan, which the driver-neutral view cannot tell apart.
    const rhi::RenderTextureBarrier toResolve[] = {{multisampled.get(), RenderTextureLayout::COPY_SOURCE},
                                                   {other.get(), RenderTextureLayout::COPY_DEST}};
    list->barriers(Stage::COPY, nullptr, 0, toResolve, 2);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, {0, 0, 0, 1}, &corner, 1);
    list->resolveTexture(other.get(), multisampled.get());
    const rhi::RenderTextureBarrier backToColor{other.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(Stage::GRAPHICS, nullptr, 0, &backToColor, 1);
    list->setFramebuffer(otherFramebuffer.get());
    list->clearColor(0, {0, 0, 0, 1});
    list->end();

    EXPECT_EQ(driver->commandEvents(*list), (std::vector<std::string>{
                                                "barrier next=1 previous=0 buffers=0 textures=0>3,0>3,0>3",
                                                "pass begin",
                                                "clear",
                                                "clear",
                                                "pass end",
                                                "barrier next=4 previous=0 buffers=1 textures=",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                                "copy buffer",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                                "barrier next=4 previous=1 buffers=0 textures=3>6,3>7",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                                "resolve",
                                                "barrier next=1 previous=4 buffers=0 textures=7>3",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                            }));
}

// Compute work and query resets run outside render passes: an open pass is closed first, and the
// next clear opens it again.
TEST_F(RenderContractTest, DispatchesAndQueryResetsCloseAnOpenPassFirst) {
    auto target = texture(16, 16, TextureFlag::RENDER_TARGET);
    auto framebuffer = framebufferOf(*target);
    auto written = buffer(64, RenderHeapType::DEFAULT);
    rhi::RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t words = setBuilder.addReadWriteStructuredBuffer(0);
    setBuilder.end();
    auto set = device->createDescriptorSet(setBuilder.descriptorSetDesc);
    set->setBuffer(words, written.get());
    rhi::RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addDescriptorSet(setBuilder.descriptorSetDesc);
    layoutBuilder.end();
    auto layout = layoutBuilder.create(*device);
    auto shader = rhi_test::createShader(*device, constants_comp);
    rhi::RenderComputePipelineDesc computeDesc;
    computeDesc.pipelineLayout = layout.get();
    computeDesc.computeShader = shader.get();
    auto pipeline = device->createComputePipeline(computeDesc);
    auto queries = device->createQueryPool(2);
    auto watch = driver->watchCommands();
    auto list = queue->createCommandList();

    list->begin();
    const rhi::RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(Stage::GRAPHICS, nullptr, 0, &toColor, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, {1, 0, 0, 1});
    list->setPipeline(pipeline.get());
    list->setComputePipelineLayout(layout.get());
    list->setComputeDescriptorSet(set.get(), 0);
    list->dispatch(1, 1, 1);
    list->clearColor(0, {0, 1, 0, 1});
    list->resetQueryPool(queries.get(), 0, 2);
    list->clearColor(0, {0, 0, 1, 1});
    list->end();

    EXPECT_EQ(driver->commandEvents(*list), (std::vector<std::string>{
                                                "barrier next=1 previous=0 buffers=0 textures=0>3",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                                "dispatch",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                                "reset queries",
                                                "pass begin",
                                                "clear",
                                                "pass end",
                                            }));
}

// Recording calls Vulkan would read past their arguments for are refused by every driver alike.
TEST_F(RenderContractTest, RecordingCallsWithoutTheirElementsOrBytesAreRefused) {
    auto small = buffer(16, RenderHeapType::UPLOAD);
    auto large = buffer(64, RenderHeapType::DEFAULT);
    auto list = queue->createCommandList();
    list->begin();
    const rhi::RenderViewport viewport{0, 0, 4, 4, 0, 1};
    const rhi::RenderRect scissor{0, 0, 4, 4};
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { list->setViewports(&viewport, 0); }, {}),
              "setViewports needs at least one viewport");
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { list->setViewports(nullptr, 1); }, {}),
              "setViewports needs at least one viewport");
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { list->setScissors(&scissor, 0); }, {}),
              "setScissors needs at least one scissor rectangle");
    // A whole-buffer copy copies the destination's size: the source must have as many bytes.
    EXPECT_EQ(thrownText<std::out_of_range>([&] { list->copyBuffer(large.get(), small.get()); }, {}),
              "Buffer copy of 64 bytes at source offset 0 passes the end of a buffer of 16 bytes");
    auto readback = buffer(16, RenderHeapType::READBACK);
    list->copyBuffer(readback.get(), large.get()); // a larger source is fine
    list->end();
    run(*list);
}

TEST_F(RenderContractTest, BufferCopiesReachTheirDestination) {
    constexpr uint64_t Size = 64;
    auto upload = buffer(Size, RenderHeapType::UPLOAD);
    auto middle = buffer(Size, RenderHeapType::DEFAULT);
    auto readback = buffer(Size, RenderHeapType::READBACK);
    auto* bytes = static_cast<uint8_t*>(upload->map(0, nullptr));
    std::iota(bytes, bytes + Size, uint8_t(100));
    upload->unmap(0, nullptr);

    auto list = queue->createCommandList();
    list->begin();
    // Half of the upload lands at the middle buffer's second half, then the whole middle buffer
    // goes to the readback buffer.
    list->copyBufferRegion({middle.get(), Size / 2}, {upload.get(), 8}, Size / 2);
    const rhi::RenderBufferBarrier copied{middle.get(), rhi::RenderBufferAccess::WRITE};
    list->barriers(Stage::COPY, &copied, 1, nullptr, 0);
    list->copyBuffer(readback.get(), middle.get());
    const rhi::RenderBufferBarrier toHost{readback.get(), rhi::RenderBufferAccess::WRITE};
    list->barriers(Stage::COPY, &toHost, 1, nullptr, 0);
    list->end();
    run(*list);

    std::vector<uint8_t> expected(Size / 2);
    std::iota(expected.begin(), expected.end(), uint8_t(108));
    const auto* read = static_cast<const uint8_t*>(readback->map(0, nullptr));
    // Only the second half was ever written.
    EXPECT_EQ(std::vector<uint8_t>(read + Size / 2, read + Size), expected);
    readback->unmap(0, nullptr);
}

TEST_F(RenderContractTest, SwapChainImageCountsFollowTheSurfaceLimits) {
    for (uint32_t requested : {0u, 1u, 2u, 3u, 8u, 100u}) {
        SCOPED_TRACE(requested);
        rhi::RenderSwapChainDesc desc;
        desc.window = driver->window();
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.bufferCount = requested;
        auto chain = queue->createSwapChain(desc);
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        driver->surfaceImageCounts(*chain, minimum, maximum);
        uint32_t expected = std::max(minimum, requested);
        if (maximum != 0) {
            expected = std::min(expected, maximum);
        }
        EXPECT_EQ(chain->getTextureCount(), expected);
        EXPECT_TRUE(chain->isEmpty()) << "no images before the first resize";
        ASSERT_TRUE(chain->resize());
        // The driver may give more images than asked for, never fewer.
        EXPECT_GE(chain->getTextureCount(), expected);
        for (uint32_t i = 0; i < chain->getTextureCount(); i++) {
            EXPECT_NE(chain->getTexture(i), nullptr);
        }
    }
}

TEST_F(RenderContractTest, SwapChainsFollowTheWindowAndAreEmptyWithoutArea) {
    rhi::RenderSwapChainDesc desc;
    desc.window = driver->window();
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.bufferCount = 2;
    auto chain = queue->createSwapChain(desc);
    EXPECT_EQ(chain->getWindow(), driver->window());
    EXPECT_TRUE(chain->needsResize());
    ASSERT_TRUE(chain->resize());
    EXPECT_EQ(chain->getWidth(), 160u);
    EXPECT_EQ(chain->getHeight(), 120u);
    EXPECT_FALSE(chain->needsResize());
    EXPECT_FALSE(chain->isEmpty());
    EXPECT_TRUE(chain->isVsyncEnabled());
    EXPECT_TRUE(chain->isPresentationRateLimited());
    EXPECT_EQ(chain->getRefreshRate(), 0u) << "neither device reports display timing";

    driver->setWindowSize(200, 150);
    EXPECT_TRUE(chain->needsResize());
    ASSERT_TRUE(chain->resize());
    EXPECT_EQ(chain->getWidth(), 200u);
    EXPECT_EQ(chain->getHeight(), 150u);
    EXPECT_FALSE(chain->needsResize());

    driver->setWindowSize(0, 0);
    EXPECT_FALSE(chain->resize());
    EXPECT_EQ(chain->getWidth(), 0u);
    EXPECT_EQ(chain->getHeight(), 0u);
    EXPECT_TRUE(chain->isEmpty());
    EXPECT_TRUE(chain->needsResize());

    driver->setWindowSize(160, 120);
    EXPECT_TRUE(chain->resize());
    EXPECT_FALSE(chain->isEmpty());
}

TEST_F(RenderContractTest, RequestsTheDeviceCannotServeAreRefusedWithTheSameTexts) {
    const rhi::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    struct Case {
        const char* name;
        bool supported; // the device has what the request needs: nothing to refuse
        std::function<void()> request;
        std::string text;
    };
    rhi::RenderGraphicsPipelineDesc locations;
    locations.depthClipEnabled = true;
    locations.multisampling.sampleCount = rhi::RenderSampleCount::COUNT_4;
    locations.multisampling.sampleLocationsEnabled = true;
    rhi::RenderTextureDesc locatedDepth;
    locatedDepth.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    locatedDepth.width = locatedDepth.height = locatedDepth.depth = 1;
    locatedDepth.mipLevels = locatedDepth.arraySize = 1;
    locatedDepth.format = RenderFormat::D32_FLOAT;
    locatedDepth.flags = TextureFlag::DEPTH_TARGET;
    locatedDepth.multisampling.sampleLocationsEnabled = true;
    const rhi::RenderDescriptorRange boundlessRange{rhi::RenderDescriptorRangeType::TEXTURE, 1, 0, nullptr};
    const rhi::RenderDescriptorSetDesc boundless{&boundlessRange, 1, true, 8};
    const rhi::RenderDescriptorRange structureRange{rhi::RenderDescriptorRangeType::ACCELERATION_STRUCTURE, 1, 0, nullptr};
    const rhi::RenderDescriptorSetDesc structures{&structureRange, 1, false, 0};
    const uint32_t uniformLimit = capabilities.maxPerStageDescriptorUniformBuffers;
    const rhi::RenderDescriptorRange uniformRange{rhi::RenderDescriptorRangeType::CONSTANT_BUFFER, uniformLimit + 1, 0,
                                                  nullptr};
    const rhi::RenderDescriptorSetDesc uniforms{&uniformRange, 1, false, 0};
    const rhi::RenderPipelineLayoutDesc tooManyUniforms{nullptr, 0, &uniforms, 1};
    const rhi::RenderPushConstantRange bigPush{0, 0, 0, capabilities.maxPushConstantsSize + 4,
                                               rhi::RenderShaderStageFlag::VERTEX};
    const rhi::RenderPipelineLayoutDesc tooManyBytes{&bigPush, 1, nullptr, 0};
    rhi::RenderSwapChainDesc waited;
    waited.window = driver->window();
    waited.format = RenderFormat::B8G8R8A8_UNORM;
    waited.bufferCount = 2;
    waited.presentWait = true;

    const Case cases[] = {
        {"sample locations in a pipeline", capabilities.sampleLocations,
         [&] { device->createGraphicsPipeline(locations); },
         "Unable to create the graphics pipeline: the device has no programmable sample locations"},
        {"a depth texture with sample locations", capabilities.sampleLocations,
         [&] { device->createTexture(locatedDepth); },
         "Vulkan depth texture with sample locations needs programmable sample locations, which the device does not "
         "support"},
        {"a boundless range", capabilities.descriptorIndexing, [&] { device->createDescriptorSet(boundless); },
         "Vulkan descriptor set with a boundless last range needs descriptor indexing, which the device does not "
         "support"},
        {"an acceleration structure range", capabilities.raytracing, [&] { device->createDescriptorSet(structures); },
         "Vulkan descriptor range of type 11 (acceleration structure) needs ray tracing, which the device does not "
         "support"},
        {"ray-tracing buffer flags", capabilities.raytracing,
         [&] { buffer(64, RenderHeapType::DEFAULT, BufferFlag::SHADER_BINDING_TABLE); },
         "Vulkan buffer flags 0x100 need ray tracing, which the device does not support"},
        {"one uniform buffer past the per-stage limit", false, [&] { device->createPipelineLayout(tooManyUniforms); },
         "Vulkan pipeline layout needs " + std::to_string(uint64_t(uniformLimit) + 1) +
             " uniform buffers per stage; the device's limit maxPerStageDescriptorUniformBuffers is " +
             std::to_string(uniformLimit)},
        {"push constants past the limit", false, [&] { device->createPipelineLayout(tooManyBytes); },
         "Vulkan pipeline layout needs " + std::to_string(capabilities.maxPushConstantsSize + 4) +
             " push-constant bytes; the device's limit maxPushConstantsSize is " +
             std::to_string(capabilities.maxPushConstantsSize)},
        {"present wait", capabilities.presentWait, [&] { queue->createSwapChain(waited); },
         "Present wait was asked for on a device without present wait."},
        {"a query pool of no queries", false, [&] { device->createQueryPool(0); }, "Vulkan query pool of 0 queries"},
        {"a 2D texture past the size limit", false,
         [&] { texture(uint32_t(capabilities.maxTextureSize) + 1, 1, TextureFlag::NONE); },
         "Vulkan 2D texture of " + std::to_string(capabilities.maxTextureSize + 1) +
             " x 1 x 1 texels exceeds the device's limit maxImageDimension2D of " +
             std::to_string(capabilities.maxTextureSize)},
        {"a texture array past the layer limit", false,
         [&] {
             rhi::RenderTextureDesc layered = rhi_test::make2D(4, 4, RenderFormat::R8G8B8A8_UNORM, TextureFlag::NONE);
             layered.arraySize = uint32_t(capabilities.maxTextureArraySize) + 1;
             device->createTexture(layered);
         },
         "Vulkan texture of " + std::to_string(capabilities.maxTextureArraySize + 1) +
             " layers exceeds the device's limit maxImageArrayLayers of " +
             std::to_string(capabilities.maxTextureArraySize)},
        {"a depth bias clamp in a pipeline", capabilities.depthBiasClamp,
         [&] {
             rhi::RenderGraphicsPipelineDesc clamped;
             clamped.depthClipEnabled = true;
             clamped.depthBiasClamp = 0.5f;
             device->createGraphicsPipeline(clamped);
         },
         "Unable to create the graphics pipeline: a depth bias clamp needs the depthBiasClamp feature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.supported) {
            continue; // this device has it; the recording driver's own tests cover both sides
        }
        EXPECT_EQ(thrownText<std::invalid_argument>(c.request, {}), c.text);
    }
}

} // namespace

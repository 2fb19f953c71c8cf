// The framebuffer change pool on the software rasteriser with validation on: sizes, formats, reuse
// and identities of changes, every refusal leaving the pool as it was, and a change filled through
// its read-write set and read back through its sampled set by compute shaders.
#include "frame_gpu_fixture.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "rhi/render_descriptor_builders.hpp"

#include "change_fill_comp.h"
#include "change_read_comp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using RE64::FramebufferChange;
using RE64::FramebufferChangePool;
using frame_test::FrameGpuTest;

using FramebufferChangeGpuTest = FrameGpuTest;

// What a pool holds, to tell that a refusal changed nothing.
struct PoolState {
    uint64_t nextId;
    std::vector<uint64_t> ids;
    std::vector<bool> inUse;
    bool operator==(const PoolState&) const = default;
};

PoolState stateOf(FramebufferChangePool& pool) {
    PoolState state{pool.nextId, {}, {}};
    for (const auto& [id, change] : pool.changes) {
        state.ids.push_back(id);
        state.inUse.push_back(change.inUse);
    }
    return state;
}

// The text of the E that `body` throws; nothing may reach stderr on the way.
template <typename E, typename Body>
std::string thrown(Body body) {
    return rhi_test::thrownText<E>(body, {});
}

TEST_F(FramebufferChangeGpuTest, SizesRoundUpAndFreeChangesComeBack) {
    FramebufferChangePool pool;
    FramebufferChange* first = pool.use(worker.get(), FramebufferChange::Color, 1, 33, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1u);
    EXPECT_EQ(first->width, 32u);
    EXPECT_EQ(first->height, 64u);
    EXPECT_EQ(first->format, rhi::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_TRUE(first->inUse);
    EXPECT_NE(first->pixelTexture, nullptr);
    EXPECT_NE(first->maskTexture, nullptr);
    ASSERT_NE(first->drawSet, nullptr);
    ASSERT_NE(first->writeSet, nullptr);
    EXPECT_NE(first->drawSet->descriptorSet, nullptr);
    EXPECT_NE(first->writeSet->descriptorSet, nullptr);

    // The same rounded size while the first is taken: a new change.
    FramebufferChange* second = pool.use(worker.get(), FramebufferChange::Color, 30, 60, false);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->id, 2u);
    EXPECT_EQ(second->width, 32u);
    EXPECT_EQ(second->height, 64u);

    pool.release(first->id);
    EXPECT_FALSE(first->inUse);
    EXPECT_EQ(pool.use(worker.get(), FramebufferChange::Color, 1, 33, false), first);
    EXPECT_TRUE(first->inUse);
    EXPECT_EQ(pool.get(2), second);
    EXPECT_EQ(pool.get(3), nullptr);
    EXPECT_EQ(pool.nextId, 3u);

    // reset frees everything; the next request takes the lowest id that matches.
    pool.reset();
    EXPECT_FALSE(first->inUse);
    EXPECT_FALSE(second->inUse);
    EXPECT_EQ(pool.use(worker.get(), FramebufferChange::Color, 17, 64, false), first);
    EXPECT_EQ(pool.use(worker.get(), FramebufferChange::Color, 17, 64, false), second);
}

TEST_F(FramebufferChangeGpuTest, KindAndFormatDecideWhichChangeMatches) {
    FramebufferChangePool pool;
    struct Case {
        FramebufferChange::Type type;
        bool usesHDR;
        rhi::RenderFormat format;
    };
    const Case cases[] = {
        {FramebufferChange::Color, false, rhi::RenderFormat::R8G8B8A8_UNORM},
        {FramebufferChange::Color, true, rhi::RenderFormat::R16G16B16A16_UNORM},
        {FramebufferChange::Depth, false, rhi::RenderFormat::R32_FLOAT},
    };
    uint64_t expectedId = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " HDR " << c.usesHDR);
        FramebufferChange* change = pool.use(worker.get(), c.type, 64, 64, c.usesHDR);
        EXPECT_EQ(change->id, expectedId++) << "no free change of another kind or format is taken";
        EXPECT_EQ(change->type, c.type);
        EXPECT_EQ(change->format, c.format);
        pool.release(change->id);
    }
    // A depth change ignores the HDR switch, so the free one is reused.
    EXPECT_EQ(pool.use(worker.get(), FramebufferChange::Depth, 64, 64, true)->id, 3u);
}

TEST_F(FramebufferChangeGpuTest, RefusalsLeaveThePoolAsItWas) {
    FramebufferChangePool pool;
    pool.use(worker.get(), FramebufferChange::Color, 32, 32, false);
    const uint64_t freeId = pool.use(worker.get(), FramebufferChange::Depth, 32, 32, false)->id;
    pool.release(freeId);
    const PoolState before = stateOf(pool);

    struct Case {
        const char* name;
        uint32_t type;
        uint32_t width;
        uint32_t height;
        std::string text;
    };
    const std::string dimensions = "Invalid framebuffer change dimensions";
    const Case cases[] = {
        {"zero width", 0, 0, 32, dimensions},
        {"zero height", 0, 32, 0, dimensions},
        {"width past the limit", 0, 0xFFFFFFE1u, 32, dimensions},
        {"height past the limit", 1, 32, 0xFFFFFFFFu, dimensions},
        {"type 2", 2, 32, 32, "Invalid framebuffer change type"},
        {"type past any", 0xFFFFFFFFu, 32, 32, "Invalid framebuffer change type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrown<std::invalid_argument>([&] {
                      pool.use(worker.get(), static_cast<FramebufferChange::Type>(c.type), c.width, c.height, false);
                  }),
                  c.text);
        EXPECT_EQ(stateOf(pool), before);
    }

    EXPECT_EQ(thrown<std::logic_error>([&] { pool.release(freeId); }), "Framebuffer change release does not own entry");
    EXPECT_EQ(thrown<std::logic_error>([&] { pool.release(99); }), "Framebuffer change release does not own entry");
    EXPECT_EQ(stateOf(pool), before);

    // A free match needs no device; a new change does.
    EXPECT_EQ(thrown<std::invalid_argument>([&] { pool.use(nullptr, FramebufferChange::Color, 64, 64, false); }),
              "Framebuffer change needs a worker with a device");
    EXPECT_EQ(stateOf(pool), before);

    // With the identities used up, a new change cannot be named; a free match is still handed out.
    pool.nextId = std::numeric_limits<uint64_t>::max();
    const PoolState exhausted = stateOf(pool);
    EXPECT_EQ(thrown<std::overflow_error>([&] { pool.use(worker.get(), FramebufferChange::Color, 64, 32, false); }),
              "Framebuffer change identity exhausted");
    EXPECT_EQ(stateOf(pool), exhausted);
    EXPECT_EQ(pool.use(worker.get(), FramebufferChange::Depth, 20, 20, false)->id, freeId);
}

TEST_F(FramebufferChangeGpuTest, TheWriteSetFillsWhatTheDrawSetReads) {
    FramebufferChangePool pool;
    FramebufferChange* change = pool.use(worker.get(), FramebufferChange::Color, 20, 40, false);
    const uint32_t width = change->width;
    const uint32_t height = change->height;

    // Pipelines over the change's own set layouts; the read pass writes into a host-readable buffer.
    rhi::RenderPipelineLayoutBuilder fillLayoutBuilder;
    fillLayoutBuilder.begin();
    fillLayoutBuilder.addDescriptorSet(RE64::FramebufferChangeWriteSet().builder.descriptorSetDesc);
    fillLayoutBuilder.end();
    auto fillLayout = fillLayoutBuilder.create(*device);
    auto fillShader = device->createShader(change_fill_comp, sizeof(change_fill_comp), "main",
                                           rhi::RenderShaderFormat::SPIRV);
    auto fill = device->createComputePipeline({fillLayout.get(), fillShader.get(), nullptr, 0});

    rhi::RenderDescriptorSetBase output;
    output.builder.begin();
    const uint32_t wordsIndex = output.builder.addReadWriteStructuredBuffer(0);
    output.builder.end();
    output.createDescriptorSet(*device);
    auto words = readbackBuffer(2 * width * height * sizeof(uint32_t), rhi::RenderBufferFlag::STORAGE);
    output.setBuffer(wordsIndex, words.get());
    rhi::RenderPipelineLayoutBuilder readLayoutBuilder;
    readLayoutBuilder.begin();
    readLayoutBuilder.addPushConstant({0, 0, 0, 8, rhi::RenderShaderStageFlag::COMPUTE});
    readLayoutBuilder.addDescriptorSet(RE64::FramebufferChangeDrawSet().builder.descriptorSetDesc);
    readLayoutBuilder.addDescriptorSet(output.builder.descriptorSetDesc);
    readLayoutBuilder.end();
    auto readLayout = readLayoutBuilder.create(*device);
    auto readShader = device->createShader(change_read_comp, sizeof(change_read_comp), "main",
                                           rhi::RenderShaderFormat::SPIRV);
    auto read = device->createComputePipeline({readLayout.get(), readShader.get(), nullptr, 0});

    run([&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier toStorage[] = {{change->pixelTexture.get(), rhi::RenderTextureLayout::GENERAL},
                                                       {change->maskTexture.get(), rhi::RenderTextureLayout::GENERAL}};
        list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, toStorage, 2);
        list.setPipeline(fill.get());
        list.setComputePipelineLayout(fillLayout.get());
        list.setComputeDescriptorSet(change->writeSet->descriptorSet.get(), 0);
        list.dispatch(width / 8, height / 8, 1);

        const rhi::RenderTextureBarrier toRead[] = {{change->pixelTexture.get(), rhi::RenderTextureLayout::SHADER_READ},
                                                    {change->maskTexture.get(), rhi::RenderTextureLayout::SHADER_READ}};
        list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, toRead, 2);
        list.setPipeline(read.get());
        list.setComputePipelineLayout(readLayout.get());
        const uint32_t size[] = {width, height};
        list.setComputePushConstants(0, size);
        list.setComputeDescriptorSet(change->drawSet->descriptorSet.get(), 0);
        list.setComputeDescriptorSet(output.descriptorSet.get(), 1);
        list.dispatch(width / 8, height / 8, 1);
        const rhi::RenderBufferBarrier toHost{words.get(), rhi::RenderBufferAccess::READ};
        list.barriers(rhi::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    });

    const std::vector<uint32_t> result = readBack<uint32_t>(*words, 2 * width * height);
    std::vector<uint32_t> expected(2 * width * height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            expected[y * width + x] = x | (y << 8) | (128u << 16) | (255u << 24);
            expected[width * height + y * width + x] = (x + y) & 1;
        }
    }
    EXPECT_EQ(result, expected);
}

} // namespace

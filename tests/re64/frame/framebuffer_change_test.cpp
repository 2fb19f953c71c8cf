// The framebuffer change pool on the recording driver: what each change's textures and descriptor
// sets are made of, the device's refusals passed on with its reason, and the profiler scopes.
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/render_worker.hpp"
#include "recorder_double.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using RE64::FramebufferChange;
using RE64::FramebufferChangePool;
using rhi::RecordingObjectKind;

class FramebufferChangeRecordingTest : public testing::Test {
protected:
    rhi::RecordingDevice device;
    RE64::RenderWorker worker{&device, "Recording Graphics", rhi::RenderCommandListType::DIRECT};
};

TEST_F(FramebufferChangeRecordingTest, TexturesAndSetsFollowTheChangeLayout) {
    FramebufferChangePool pool;
    struct Case {
        FramebufferChange::Type type;
        bool usesHDR;
        rhi::RenderFormat format;
    };
    const Case cases[] = {
        {FramebufferChange::Color, false, rhi::RenderFormat::R8G8B8A8_UNORM},
        {FramebufferChange::Color, true, rhi::RenderFormat::R16G16B16A16_UNORM},
        {FramebufferChange::Depth, true, rhi::RenderFormat::R32_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " HDR " << c.usesHDR);
        FramebufferChange* change = pool.use(&worker, c.type, 65, 31, c.usesHDR);
        const auto& pixel = static_cast<const rhi::RecordingTexture&>(*change->pixelTexture).desc;
        const auto& mask = static_cast<const rhi::RecordingTexture&>(*change->maskTexture).desc;
        for (const rhi::RenderTextureDesc* desc : {&pixel, &mask}) {
            EXPECT_EQ(desc->dimension, rhi::RenderTextureDimension::TEXTURE_2D);
            EXPECT_EQ(desc->width, 96u);
            EXPECT_EQ(desc->height, 32u);
            EXPECT_EQ(desc->depth, 1u);
            EXPECT_EQ(desc->mipLevels, 1u);
            EXPECT_EQ(desc->arraySize, 1u);
            EXPECT_EQ(desc->multisampling.sampleCount, rhi::RenderSampleCount::COUNT_1);
            EXPECT_EQ(desc->flags, rhi::RenderTextureFlag::STORAGE);
        }
        EXPECT_EQ(pixel.format, c.format);
        EXPECT_EQ(mask.format, rhi::RenderFormat::R8_UINT);

        // binding, range kind, texture, layout
        struct Binding {
            uint32_t binding;
            rhi::RenderDescriptorRangeType type;
            const rhi::RenderTexture* texture;
            rhi::RenderTextureLayout layout;
        };
        const auto checkSet = [](const rhi::RenderDescriptorSetBase& base, const std::vector<Binding>& expected) {
            const auto& set = static_cast<const rhi::RecordingDescriptorSet&>(*base.descriptorSet);
            ASSERT_EQ(set.desc.descriptorRanges.size(), expected.size());
            ASSERT_EQ(set.descriptors.size(), expected.size());
            for (size_t i = 0; i < expected.size(); i++) {
                SCOPED_TRACE(testing::Message() << "binding " << expected[i].binding);
                EXPECT_EQ(set.desc.descriptorRanges[i].binding, expected[i].binding);
                EXPECT_EQ(set.desc.descriptorRanges[i].type, expected[i].type);
                EXPECT_EQ(set.desc.descriptorRanges[i].count, 1u);
                EXPECT_TRUE(set.descriptors[i].written);
                EXPECT_EQ(set.descriptors[i].texture, expected[i].texture);
                EXPECT_EQ(set.descriptors[i].textureLayout, expected[i].layout);
            }
        };
        using Range = rhi::RenderDescriptorRangeType;
        using Layout = rhi::RenderTextureLayout;
        const rhi::RenderTexture* pixels = change->pixelTexture.get();
        const rhi::RenderTexture* marks = change->maskTexture.get();
        checkSet(*change->drawSet, {{1, Range::TEXTURE, pixels, Layout::SHADER_READ},
                                    {2, Range::TEXTURE, pixels, Layout::SHADER_READ},
                                    {3, Range::TEXTURE, marks, Layout::SHADER_READ}});
        checkSet(*change->writeSet, {{0, Range::READ_WRITE_TEXTURE, pixels, Layout::GENERAL},
                                     {1, Range::READ_WRITE_TEXTURE, pixels, Layout::GENERAL},
                                     {2, Range::READ_WRITE_TEXTURE, marks, Layout::GENERAL}});
    }
}

// What the device throws for a failed texture creation, asked of it directly.
std::string deviceReason(rhi::RecordingDevice& device) {
    device.failCreation(RecordingObjectKind::Texture, device.creationCount(RecordingObjectKind::Texture) + 1);
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = 32;
    desc.height = 32;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = rhi::RenderFormat::R8_UINT;
    try {
        device.createTexture(desc);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST_F(FramebufferChangeRecordingTest, ATextureTheDeviceCannotMakeIsReportedWithItsReason) {
    const std::string reason = deviceReason(device);
    ASSERT_NE(reason, "(nothing thrown)");
    FramebufferChangePool pool;
    const uint64_t kept = pool.use(&worker, FramebufferChange::Color, 32, 32, false)->id;

    // The pixel texture, then the mask texture, fails: either way nothing of the change stays.
    for (uint32_t failing : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "texture " << failing << " of the change fails");
        const uint32_t textures = device.creationCount(RecordingObjectKind::Texture);
        const uint32_t sets = device.creationCount(RecordingObjectKind::DescriptorSet);
        device.failCreation(RecordingObjectKind::Texture, textures + failing);
        try {
            pool.use(&worker, FramebufferChange::Color, 32, 32, false);
            ADD_FAILURE() << "a change was made";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot allocate framebuffer change textures: " + reason);
        }
        EXPECT_EQ(device.creationCount(RecordingObjectKind::Texture), textures + failing);
        EXPECT_EQ(device.creationCount(RecordingObjectKind::DescriptorSet), sets);
        EXPECT_EQ(pool.nextId, 2u);
        ASSERT_EQ(pool.changes.size(), 1u);
        EXPECT_TRUE(pool.changes.at(kept).inUse);
    }
    EXPECT_EQ(pool.use(&worker, FramebufferChange::Color, 32, 32, false)->id, 2u);
}

TEST_F(FramebufferChangeRecordingTest, AllocationsAndLookupsAreProfiled) {
    RecorderDouble recorder(1, true);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    FramebufferChangePool pool;
    FramebufferChange* change = pool.use(&worker, FramebufferChange::Depth, 40, 20, false);
    pool.release(change->id);
    pool.use(&worker, FramebufferChange::Depth, 40, 20, false); // reused: nothing allocated
    EXPECT_EQ(pool.get(change->id), change);
    RE64::PerformanceProfiler::installRecorder(nullptr);

    std::vector<std::string> durations;
    for (const std::string& line : recorder.lines()) {
        // "duration <category> <name> <start>..<end> <args>": the clock readings are dropped.
        std::istringstream words(line);
        std::string kind, category, name, times, arg0, arg1, arg2;
        if (words >> kind >> category >> name >> times >> arg0 >> arg1 >> arg2 && kind == "duration") {
            durations.push_back(category + " " + name + " " + arg0 + " " + arg1 + " " + arg2);
        }
    }
    EXPECT_EQ(durations, (std::vector<std::string>{
                             "1 FramebufferChanges.Allocate 40 20 1",
                             "3 FramebufferChanges.LookupLock 1 0 0",
                         }));
}

} // namespace

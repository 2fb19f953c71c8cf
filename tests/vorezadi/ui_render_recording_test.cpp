// The UI renderer on the recording driver: the command logs of a UI frame, the upload buffers'
// growth, the frame bracket's refusals and the construction's refusals.
#include "vorezadi/ui_render.hpp"
#include "vorezadi/ui_render_impl.hpp"

#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RecordedCommand;
using rhi::RenderTextureLayout;
using vorezadi::RmlRenderInterface_RE64;
using vorezadi::RmlRenderInterface_RE64_impl;
namespace Stage = rhi::RenderBarrierStage;

constexpr int32_t frame_width = 64;
constexpr int32_t frame_height = 32;

// A recording interface with one device: 8 samples for B8G8R8A8 targets (the multisampled path),
// or one sample only.
struct RecordingRig {
    explicit RecordingRig(bool eight_samples, rhi::RenderShaderFormat format = rhi::RenderShaderFormat::SPIRV)
        : render_interface(report(eight_samples, format)) {
        device_owner = render_interface.createDevice("");
        device = static_cast<rhi::RecordingDevice*>(device_owner.get());
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
        desc.width = frame_width;
        desc.height = frame_height;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
        target = device->createTexture(desc);
        const rhi::RenderTexture* attachments[] = {target.get()};
        rhi::RenderFramebufferDesc framebuffer_desc;
        framebuffer_desc.colorAttachments = attachments;
        framebuffer_desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebuffer_desc);
    }

    static rhi::RecordingInterfaceReport report(bool eight_samples, rhi::RenderShaderFormat format) {
        rhi::RecordingInterfaceReport report;
        report.capabilities.shaderFormat = format;
        if (!eight_samples) {
            report.devices[0].sampleCounts[rhi::RenderFormat::B8G8R8A8_UNORM] = rhi::RenderSampleCount::COUNT_1;
        }
        return report;
    }

    // The commands one draw of the owner records, after the list's begin and the present's own
    // framebuffer.
    std::vector<RecordedCommand> record(RmlRenderInterface_RE64& owner) {
        list->begin();
        list->setFramebuffer(framebuffer.get());
        owner.draw(list.get(), framebuffer.get());
        auto& recording = static_cast<rhi::RecordingCommandList&>(*list);
        std::vector<RecordedCommand> commands(recording.commands.begin() + 2, recording.commands.end());
        list->end();
        return commands;
    }

    rhi::RecordingInterface render_interface;
    std::unique_ptr<rhi::RenderDevice> device_owner;
    rhi::RecordingDevice* device = nullptr;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    std::unique_ptr<rhi::RenderCommandList> list;
    std::unique_ptr<rhi::RenderTexture> target;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
};

// Two triangles over the rectangle, in one colour, untextured.
struct Quad {
    uikit::Vertex vertices[4];
    int indices[6] = {0, 1, 2, 0, 2, 3};
    Quad(float left, float top, float right, float bottom) {
        const uikit::Colour white{255, 255, 255, 255};
        vertices[0] = {{left, top}, white, {0, 0}};
        vertices[1] = {{right, top}, white, {1, 0}};
        vertices[2] = {{right, bottom}, white, {1, 1}};
        vertices[3] = {{left, bottom}, white, {0, 1}};
    }
};

std::vector<uint8_t> bytes_of(const vorezadi::UiPushConstants& constants) {
    std::vector<uint8_t> bytes(sizeof(constants));
    std::memcpy(bytes.data(), &constants, sizeof(constants));
    return bytes;
}

// The projection of a 64 x 32 frame (pixels from the top left to clip space), worked by hand.
vorezadi::UiPushConstants frame_constants(float tx, float ty) {
    vorezadi::UiPushConstants constants;
    const float matrix[16] = {2.0f / 64, 0, 0, 0, 0, -2.0f / 32, 0, 0, 0, 0, 0.0001f, 0, -1, 1, 0, 1};
    std::memcpy(constants.transform, matrix, sizeof(matrix));
    constants.translation[0] = tx;
    constants.translation[1] = ty;
    return constants;
}

template <typename E>
std::string thrown_text(const std::function<void()>& body) {
    try {
        body();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(other exception) ") + e.what();
    }
    return "(nothing thrown)";
}

const rhi::RenderInputSlot vertex_slot{0, 20, rhi::RenderInputSlotClassification::PER_VERTEX_DATA};

TEST(UiRenderRecording, AnEmptyOneSampleFrameBindsThePipelineAndSetsTheViewportOnly) {
    RecordingRig rig(false);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    const RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    ASSERT_EQ(impl.multisampling.sampleCount, rhi::RenderSampleCount::COUNT_1);
    EXPECT_EQ(impl.multisampled_pipeline, nullptr);
    EXPECT_EQ(impl.screen_vertex_buffer, nullptr);
    owner.prepare(frame_width, frame_height);
    owner.finish_prepare();
    const std::vector<RecordedCommand> expected = {
        rhi::RecordedSetPipeline{impl.pipeline.get()},
        rhi::RecordedSetPipelineLayout{rhi::RecordedBindPoint::Graphics, impl.pipeline_layout.get()},
        rhi::RecordedSetDescriptorSet{rhi::RecordedBindPoint::Graphics, impl.sampler_set.get(), 0},
        rhi::RecordedSetViewports{{{0, 0, 64, 32, 0, 1}}},
    };
    EXPECT_EQ(rig.record(owner), expected) << testing::PrintToString(rhi::recordedCommandNames(rig.record(owner)));
}

// The multisampled path's fixed part: clear, (draws), resolve, composite with the screen triangle
// through the premultiplied-blending pipeline.
std::vector<RecordedCommand> multisampled_frame(const RmlRenderInterface_RE64_impl& impl, const RecordingRig& rig,
                                                const std::vector<RecordedCommand>& draws) {
    auto* ms = impl.multisampled_target.get();
    auto* resolve = impl.resolve_target.get();
    std::vector<RecordedCommand> commands = {
        rhi::RecordedSetPipeline{impl.multisampled_pipeline.get()},
        rhi::RecordedSetPipelineLayout{rhi::RecordedBindPoint::Graphics, impl.pipeline_layout.get()},
        rhi::RecordedSetDescriptorSet{rhi::RecordedBindPoint::Graphics, impl.sampler_set.get(), 0},
        rhi::RecordedBarriers{Stage::GRAPHICS, {}, {{ms, RenderTextureLayout::COLOR_WRITE, RenderTextureLayout::UNKNOWN, Stage::NONE}}},
        rhi::RecordedSetFramebuffer{impl.multisampled_framebuffer.get()},
        rhi::RecordedRenderPassBegin{impl.multisampled_framebuffer.get()},
        rhi::RecordedClearColor{0, {0, 0, 0, 0}, {}},
        rhi::RecordedSetViewports{{{0, 0, 64, 32, 0, 1}}},
    };
    commands.insert(commands.end(), draws.begin(), draws.end());
    const std::vector<RecordedCommand> composite = {
        rhi::RecordedRenderPassEnd{impl.multisampled_framebuffer.get()},
        rhi::RecordedBarriers{Stage::COPY, {},
                              {{ms, RenderTextureLayout::RESOLVE_SOURCE, RenderTextureLayout::COLOR_WRITE, Stage::GRAPHICS},
                               {resolve, RenderTextureLayout::RESOLVE_DEST, RenderTextureLayout::UNKNOWN, Stage::NONE}}},
        rhi::RecordedResolveTexture{resolve, ms},
        rhi::RecordedBarriers{Stage::GRAPHICS, {},
                              {{resolve, RenderTextureLayout::SHADER_READ, RenderTextureLayout::RESOLVE_DEST, Stage::COPY}}},
        rhi::RecordedSetFramebuffer{rig.framebuffer.get()},
        rhi::RecordedSetPipeline{impl.composite_pipeline.get()},
        rhi::RecordedSetPipelineLayout{rhi::RecordedBindPoint::Graphics, impl.pipeline_layout.get()},
        rhi::RecordedSetDescriptorSet{rhi::RecordedBindPoint::Graphics, impl.sampler_set.get(), 0},
        rhi::RecordedSetDescriptorSet{rhi::RecordedBindPoint::Graphics, impl.screen_set.get(), 1},
        rhi::RecordedSetScissors{{{0, 0, 64, 32}}},
        rhi::RecordedSetVertexBuffers{0, {{{impl.screen_vertex_buffer.get(), 0}, 60}}, {vertex_slot}},
        rhi::RecordedPushConstants{rhi::RecordedBindPoint::Graphics, 0, 0, 0, bytes_of(vorezadi::UiPushConstants{})},
        rhi::RecordedRenderPassBegin{rig.framebuffer.get()},
        rhi::RecordedDrawInstanced{3, 1, 0, 0},
    };
    commands.insert(commands.end(), composite.begin(), composite.end());
    return commands;
}

TEST(UiRenderRecording, AnEmptyMultisampledFrameClearsResolvesAndDrawsTheScreenTriangle) {
    RecordingRig rig(true);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    const RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    ASSERT_EQ(impl.multisampling.sampleCount, rhi::RenderSampleCount::COUNT_8);
    owner.prepare(frame_width, frame_height);
    owner.finish_prepare();
    const auto recorded = rig.record(owner);
    EXPECT_EQ(recorded, multisampled_frame(impl, rig, {})) << testing::PrintToString(rhi::recordedCommandNames(recorded));

    // The screen triangle as the vertex stage reads it: three white vertices covering the frame.
    auto& screen = static_cast<rhi::RecordingBuffer&>(*impl.screen_vertex_buffer);
    ASSERT_EQ(screen.bytes.size(), 60u);
    EXPECT_EQ(screen.mapCount.load(), 0u);
    uikit::Vertex vertices[3];
    std::memcpy(vertices, screen.bytes.data(), 60);
    const float expected[3][4] = {{-1, 1, 0, 0}, {-1, -3, 0, 2}, {3, 1, 2, 0}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vertices[i].position.x, expected[i][0]);
        EXPECT_EQ(vertices[i].position.y, expected[i][1]);
        EXPECT_EQ(vertices[i].tex_coord.x, expected[i][2]);
        EXPECT_EQ(vertices[i].tex_coord.y, expected[i][3]);
        EXPECT_EQ(vertices[i].colour, (uikit::Colour{255, 255, 255, 255}));
    }
}

TEST(UiRenderRecording, ADrawOfTheMultisampledFrameMovesItsTextureToShaderReadsBetweenClearAndResolve) {
    RecordingRig rig(true);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    owner.prepare(frame_width, frame_height);
    const Quad quad(0, 0, 10, 10);
    impl.RenderGeometry(quad.vertices, 4, quad.indices, 6, 0, {5, 6});
    owner.finish_prepare();
    ASSERT_EQ(impl.textures.count(0), 1u);
    auto* white = impl.textures.at(0)->texture.get();
    auto* white_set = impl.textures.at(0)->descriptor_set.get();
    const std::vector<RecordedCommand> draw = {
        rhi::RecordedSetScissors{{{0, 0, 64, 32}}},
        rhi::RecordedSetIndexBuffer{rhi::RenderIndexBufferView{{impl.index_buffer.buffer.get(), 0}, 24, rhi::RenderFormat::R32_UINT}},
        rhi::RecordedSetVertexBuffers{0, {{{impl.vertex_buffer.buffer.get(), 0}, 80}}, {vertex_slot}},
        rhi::RecordedRenderPassEnd{impl.multisampled_framebuffer.get()},
        rhi::RecordedBarriers{Stage::GRAPHICS, {}, {{white, RenderTextureLayout::SHADER_READ, RenderTextureLayout::COPY_DEST, Stage::COPY}}},
        rhi::RecordedSetDescriptorSet{rhi::RecordedBindPoint::Graphics, white_set, 1},
        rhi::RecordedPushConstants{rhi::RecordedBindPoint::Graphics, 0, 0, 0, bytes_of(frame_constants(5, 6))},
        rhi::RecordedRenderPassBegin{impl.multisampled_framebuffer.get()},
        rhi::RecordedDrawIndexedInstanced{6, 1, 0, 0, 0},
    };
    const auto recorded = rig.record(owner);
    EXPECT_EQ(recorded, multisampled_frame(impl, rig, draw)) << testing::PrintToString(rhi::recordedCommandNames(recorded));
}

TEST(UiRenderRecording, EachTextureGetsOneShaderReadBarrierInItsLife) {
    RecordingRig rig(false);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    const Quad quad(0, 0, 8, 8);
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uikit::TextureHandle generated = 0;
    ASSERT_TRUE(impl.GenerateTexture(generated, pixels, {2, 2}));
    EXPECT_EQ(generated, 2u);

    // Frame 1: two draws of the white texture; frame 2: white again, then the generated one twice.
    const std::vector<std::vector<uikit::TextureHandle>> frames = {{0, 0}, {0, generated, generated}};
    std::vector<std::vector<rhi::RenderTexture*>> barriers_per_frame;
    for (const auto& frame : frames) {
        owner.prepare(frame_width, frame_height);
        for (uikit::TextureHandle texture : frame) {
            impl.RenderGeometry(quad.vertices, 4, quad.indices, 6, texture, {0, 0});
        }
        owner.finish_prepare();
        std::vector<rhi::RenderTexture*> moved;
        for (const auto& barrier : rhi::recordedOfType<rhi::RecordedBarriers>(rig.record(owner))) {
            for (const auto& texture_barrier : barrier.textureBarriers) {
                EXPECT_EQ(texture_barrier.layout, RenderTextureLayout::SHADER_READ);
                moved.push_back(texture_barrier.texture);
            }
        }
        barriers_per_frame.push_back(moved);
    }
    const std::vector<std::vector<rhi::RenderTexture*>> expected = {{impl.textures.at(0)->texture.get()},
                                                                    {impl.textures.at(generated)->texture.get()}};
    EXPECT_EQ(barriers_per_frame, expected);
}

TEST(UiRenderRecording, ScissorsAreClampedToTheFrameAndKeptAcrossFramesAndEmptyOnesDrawNothing) {
    RecordingRig rig(false);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    const Quad quad(0, 0, 8, 8);
    struct Case {
        const char* name;
        bool enabled;
        int x, y, width, height;
        std::vector<rhi::RenderRect> recorded; // none: no draw
    };
    const Case cases[] = {
        {"disabled: the whole frame", false, 5, 5, 1, 1, {{0, 0, 64, 32}}},
        {"inside the frame", true, 3, 4, 10, 6, {{3, 4, 13, 10}}},
        {"negative corner", true, -5, -7, 10, 10, {{0, 0, 5, 3}}},
        {"past the right and bottom", true, 60, 30, 100, 100, {{60, 30, 64, 32}}},
        {"largest extent", true, std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max(), 5, {}},
        {"left of the frame", true, -20, 0, 20, 5, {}},
        {"below the frame", true, 0, 32, 5, 5, {}},
        {"no width", true, 3, 3, 0, 5, {}},
        {"negative height", true, 3, 3, 5, -5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        impl.EnableScissorRegion(c.enabled);
        impl.SetScissorRegion(c.x, c.y, c.width, c.height);
        // Set in one frame, applied in the next.
        owner.prepare(frame_width, frame_height);
        owner.finish_prepare();
        owner.prepare(frame_width, frame_height);
        impl.RenderGeometry(quad.vertices, 4, quad.indices, 6, 0, {0, 0});
        owner.finish_prepare();
        const auto recorded = rig.record(owner);
        std::vector<rhi::RenderRect> scissors;
        for (const auto& set : rhi::recordedOfType<rhi::RecordedSetScissors>(recorded)) {
            scissors.insert(scissors.end(), set.scissorRects.begin(), set.scissorRects.end());
        }
        EXPECT_EQ(scissors, c.recorded);
        EXPECT_EQ(rhi::recordedOfType<rhi::RecordedDrawIndexedInstanced>(recorded).size(), c.recorded.size());
    }
}

TEST(UiRenderRecording, BatchesWithoutVerticesOrIndicesAppendNoDraw) {
    RecordingRig rig(false);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    // Fill the vertex buffer to its very end, so an empty batch's view would start at its capacity.
    std::vector<uikit::Vertex> vertices(512);
    std::vector<int> indices(3, 0);
    owner.prepare(frame_width, frame_height);
    impl.RenderGeometry(vertices.data(), 512, indices.data(), 3, 0, {0, 0});
    ASSERT_EQ(impl.vertex_buffer.used, impl.vertex_buffer.capacity);
    impl.RenderGeometry(nullptr, 0, indices.data(), 3, 0, {0, 0});
    impl.RenderGeometry(vertices.data(), 3, nullptr, 0, 0, {0, 0});
    impl.RenderGeometry(nullptr, 0, nullptr, 0, 0, {0, 0});
    owner.finish_prepare();
    EXPECT_EQ(impl.prepared_draws.size(), 1u);
    EXPECT_EQ(impl.vertex_buffer.used, 10240u);
    EXPECT_EQ(impl.index_buffer.used, 12u);
}

TEST(UiRenderRecording, AnOverflowingBatchMovesToANewBufferHalfAgainTheNeedAndEarlierDrawsKeepTheirBytes) {
    RecordingRig rig(false);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    std::vector<uikit::Vertex> first(400), second(200);
    for (size_t i = 0; i < first.size(); i++) {
        first[i].position = {float(i), 1.0f};
    }
    for (size_t i = 0; i < second.size(); i++) {
        second[i].position = {float(i), 2.0f};
    }
    std::vector<int> indices(6, 0);
    owner.prepare(frame_width, frame_height);
    impl.RenderGeometry(first.data(), 400, indices.data(), 6, 0, {0, 0});
    // Counted after the white texture's upload buffer is made.
    const uint32_t buffers_before = rig.device->creationCount(rhi::RecordingObjectKind::Buffer);
    rhi::RenderBuffer* original = impl.vertex_buffer.buffer.get();
    impl.RenderGeometry(second.data(), 200, indices.data(), 6, 0, {0, 0});
    owner.finish_prepare();

    // 8,000 + 4,000 bytes need 12,000: the second batch starts a buffer of 18,000.
    ASSERT_EQ(impl.prepared_draws.size(), 2u);
    EXPECT_EQ(impl.vertex_buffer.capacity, 18000u);
    EXPECT_EQ(impl.vertex_buffer.used, 4000u);
    EXPECT_EQ(impl.retired_buffers.size(), 1u);
    const auto& draws = impl.prepared_draws;
    EXPECT_EQ(draws[0].vertex_view.buffer.ref, original);
    EXPECT_EQ(draws[0].vertex_view.buffer.offset, 0u);
    EXPECT_EQ(draws[1].vertex_view.buffer.ref, impl.vertex_buffer.buffer.get());
    EXPECT_EQ(draws[1].vertex_view.buffer.offset, 0u);
    EXPECT_EQ(draws[1].vertex_view.size, 4000u);
    const auto& old_bytes = static_cast<const rhi::RecordingBuffer*>(draws[0].vertex_view.buffer.ref)->bytes;
    const auto& new_bytes = static_cast<const rhi::RecordingBuffer*>(draws[1].vertex_view.buffer.ref)->bytes;
    EXPECT_EQ(std::memcmp(old_bytes.data(), first.data(), 8000), 0);
    EXPECT_EQ(std::memcmp(new_bytes.data(), second.data(), 4000), 0);
    for (const auto* buffer : {original, impl.vertex_buffer.buffer.get(), impl.index_buffer.buffer.get()}) {
        EXPECT_EQ(static_cast<const rhi::RecordingBuffer*>(buffer)->mapCount.load(), 0u);
    }

    // The same frame again fits the grown buffer: no buffer is made, the retired one is freed.
    const uint32_t buffers_grown = rig.device->creationCount(rhi::RecordingObjectKind::Buffer);
    EXPECT_EQ(buffers_grown, buffers_before + 1);
    for (int frame = 0; frame < 3; frame++) {
        owner.prepare(frame_width, frame_height);
        EXPECT_TRUE(impl.retired_buffers.empty());
        impl.RenderGeometry(first.data(), 400, indices.data(), 6, 0, {0, 0});
        impl.RenderGeometry(second.data(), 200, indices.data(), 6, 0, {0, 0});
        owner.finish_prepare();
    }
    EXPECT_EQ(rig.device->creationCount(rhi::RecordingObjectKind::Buffer), buffers_grown);
}

TEST(UiRenderRecording, PrepareTakesSidesFromOneTo16384AndRefusesAnOpenFrame) {
    RecordingRig rig(false);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    const std::string bad_size = "UI image dimensions must be between 1 and 16384";
    const std::pair<int32_t, int32_t> refused[] = {{0, 1}, {1, 0}, {16385, 1}, {1, 16385}, {-1, 5}};
    for (const auto& [w, h] : refused) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        EXPECT_EQ(thrown_text<std::invalid_argument>([&] { owner.prepare(w, h); }), bad_size);
    }
    const std::pair<int32_t, int32_t> accepted[] = {{1, 1}, {16384, 16384}, {1, 16384}};
    for (const auto& [w, h] : accepted) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        EXPECT_NO_THROW(owner.prepare(w, h));
        EXPECT_NO_THROW(owner.finish_prepare());
    }

    RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    owner.prepare(frame_width, frame_height);
    EXPECT_EQ(thrown_text<std::logic_error>([&] { owner.prepare(frame_width, frame_height); }),
              "UI upload buffer is not available for preparation");
    // Its clean-up unmapped both buffers, so the next prepare works.
    for (const auto* dynamic : {&impl.vertex_buffer, &impl.index_buffer}) {
        EXPECT_EQ(dynamic->mapped, nullptr);
        EXPECT_EQ(static_cast<const rhi::RecordingBuffer&>(*dynamic->buffer).mapCount.load(), 0u);
    }
    EXPECT_NO_THROW(owner.prepare(frame_width, frame_height));
    EXPECT_NO_THROW(owner.finish_prepare());
}

TEST(UiRenderRecording, GeometryRefusesBadExtentsAndTexturesNobodyHolds) {
    RecordingRig rig(false);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    const Quad quad(0, 0, 4, 4);
    owner.prepare(frame_width, frame_height);
    struct Case {
        const char* name;
        const uikit::Vertex* vertices;
        int vertex_count;
        const int* indices;
        int index_count;
    };
    const Case cases[] = {
        {"negative vertex count", quad.vertices, -1, quad.indices, 6},
        {"negative index count", quad.vertices, 4, quad.indices, -6},
        {"vertices without data", nullptr, 4, quad.indices, 6},
        {"indices without data", quad.vertices, 4, nullptr, 6},
        {"vertex bytes past 32 bits", quad.vertices, 214748365, quad.indices, 6},
        {"index bytes past 32 bits", quad.vertices, 4, quad.indices, 1073741824},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrown_text<std::invalid_argument>(
                      [&] { impl.RenderGeometry(c.vertices, c.vertex_count, c.indices, c.index_count, 0, {0, 0}); }),
                  "Invalid UI geometry extent");
    }
    for (uikit::TextureHandle unknown : {uikit::TextureHandle(2), uikit::TextureHandle(77)}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(thrown_text<std::runtime_error>([&] { impl.RenderGeometry(quad.vertices, 4, quad.indices, 6, unknown, {0, 0}); }),
                  "UI draw has no live texture owner");
    }
    // The built-ins come into being on first use, once.
    impl.RenderGeometry(quad.vertices, 4, quad.indices, 6, 1, {0, 0});
    impl.RenderGeometry(quad.vertices, 4, quad.indices, 6, 1, {0, 0});
    owner.finish_prepare();
    EXPECT_EQ(impl.textures.size(), 1u);
    EXPECT_EQ(impl.prepared_draws.size(), 2u);
    EXPECT_EQ(impl.prepared_draws[0].texture, impl.prepared_draws[1].texture);
    // After finish_prepare nothing is mapped: a batch is refused, never written through a stale pointer.
    EXPECT_EQ(thrown_text<std::logic_error>([&] { impl.RenderGeometry(quad.vertices, 4, quad.indices, 6, 0, {0, 0}); }),
              "UI geometry outside a prepared frame");
    EXPECT_EQ(impl.prepared_draws.size(), 2u);
}

TEST(UiRenderRecording, EachConstructionStepsRefusalGivesItsMessageWithTheDevicesReason) {
    using Kind = rhi::RecordingObjectKind;
    struct Case {
        Kind kind;
        uint32_t nth;
        const char* message;
        bool driver_reason = true; // the recording queue's refusal names no driver call
    };
    const Case cases[] = {
        {Kind::Buffer, 1, "Cannot allocate UI upload buffer"},
        {Kind::Buffer, 2, "Cannot allocate UI upload buffer"},
        {Kind::Sampler, 1, "Cannot create UI samplers"},
        {Kind::Shader, 1, "Cannot create UI shaders"},
        {Kind::Shader, 2, "Cannot create UI shaders"},
        {Kind::DescriptorSet, 1, "Cannot create UI sampler descriptors"},
        {Kind::PipelineLayout, 1, "Cannot create UI pipeline layout"},
        {Kind::GraphicsPipeline, 1, "Cannot create UI pipeline"},
        {Kind::GraphicsPipeline, 2, "Cannot create multisampled UI pipeline"},
        {Kind::GraphicsPipeline, 3, "Cannot create UI composite pipeline"},
        {Kind::DescriptorSet, 2, "Cannot create UI screen descriptors"},
        {Kind::Buffer, 3, "Cannot create UI screen vertices"},
        {Kind::CommandQueue, 2, "Unable to create render command queue", false},
        {Kind::CommandList, 2, "Unable to create render worker resources"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RecordingRig rig(true);
        rig.device->failCreation(c.kind, c.nth);
        const std::string text = thrown_text<std::runtime_error>([&] {
            RmlRenderInterface_RE64 owner;
            owner.init(&rig.render_interface, rig.device);
        });
        EXPECT_EQ(text.rfind(std::string(c.message) + ": Vulkan ", 0), 0u) << text;
        if (c.driver_reason) {
            EXPECT_NE(text.find("(VkResult -2)"), std::string::npos) << text;
        }
    }
    RecordingRig rig(true);
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { RmlRenderInterface_RE64_impl impl(&rig.render_interface, nullptr); }),
              "UI renderer has no graphics device");
    EXPECT_EQ(thrown_text<std::invalid_argument>([&] { RmlRenderInterface_RE64_impl impl(nullptr, rig.device); }),
              "UI renderer has no graphics device");
    RecordingRig other_format(true, rhi::RenderShaderFormat::UNKNOWN);
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { RmlRenderInterface_RE64_impl impl(&other_format.render_interface, other_format.device); })
                  .rfind("Cannot create UI shaders", 0),
              0u);
}

TEST(UiRenderRecording, AMultisampledPrepareRebuildsItsTargetsOnlyForANewSizeAndReportsRefusals) {
    using Kind = rhi::RecordingObjectKind;
    RecordingRig rig(true);
    RmlRenderInterface_RE64 owner;
    owner.init(&rig.render_interface, rig.device);
    RmlRenderInterface_RE64_impl& impl = *owner.implementation();
    owner.prepare(frame_width, frame_height);
    owner.finish_prepare();
    const rhi::RenderTexture* first_target = impl.multisampled_target.get();
    const uint32_t textures = rig.device->creationCount(Kind::Texture);
    owner.prepare(frame_width, frame_height);
    owner.finish_prepare();
    EXPECT_EQ(impl.multisampled_target.get(), first_target);
    EXPECT_EQ(rig.device->creationCount(Kind::Texture), textures);

    struct Case {
        Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {Kind::Texture, "Cannot allocate UI screen targets"},
        {Kind::Framebuffer, "Cannot create UI screen views"},
        {Kind::DescriptorSet, "Cannot create UI screen views"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        rig.device->failCreation(c.kind, rig.device->creationCount(c.kind) + 1);
        const std::string text = thrown_text<std::runtime_error>([&] { owner.prepare(48, 16); });
        EXPECT_EQ(text.rfind(std::string(c.message) + ": Vulkan ", 0), 0u) << text;
        // The old targets stay, nothing is left mapped, and the next prepare works.
        EXPECT_EQ(impl.multisampled_target.get(), first_target);
        EXPECT_EQ(impl.vertex_buffer.mapped, nullptr);
        EXPECT_NO_THROW(owner.prepare(frame_width, frame_height));
        EXPECT_NO_THROW(owner.finish_prepare());
    }
    owner.prepare(48, 16);
    owner.finish_prepare();
    EXPECT_NE(impl.multisampled_target.get(), first_target);
    EXPECT_EQ(static_cast<const rhi::RecordingTexture&>(*impl.multisampled_target).desc.width, 48u);
    EXPECT_EQ(static_cast<const rhi::RecordingTexture&>(*impl.multisampled_target).desc.multisampling.sampleCount,
              rhi::RenderSampleCount::COUNT_8);
}

TEST(UiRenderRecording, TheOwnerKeepsItsImplementationWhenASecondInitFails) {
    RecordingRig rig(false);
    RmlRenderInterface_RE64 owner;
    EXPECT_EQ(owner.get_rml_interface(), nullptr);
    owner.reset();
    EXPECT_EQ(owner.get_rml_interface(), nullptr);
    EXPECT_EQ(thrown_text<std::logic_error>([&] { owner.prepare(4, 4); }), "UI frame has no renderer implementation");

    owner.init(&rig.render_interface, rig.device);
    RmlRenderInterface_RE64_impl* first = owner.implementation();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(owner.get_rml_interface(), static_cast<uikit::RenderInterface*>(first));
    rig.device->failCreation(rhi::RecordingObjectKind::GraphicsPipeline,
                             rig.device->creationCount(rhi::RecordingObjectKind::GraphicsPipeline) + 1);
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { owner.init(&rig.render_interface, rig.device); })
                  .rfind("Cannot create UI pipeline: ", 0),
              0u);
    EXPECT_EQ(owner.implementation(), first);
    owner.prepare(frame_width, frame_height);
    const Quad quad(0, 0, 4, 4);
    owner.get_rml_interface()->RenderGeometry(quad.vertices, 4, quad.indices, 6, 0, {0, 0});
    owner.finish_prepare();
    EXPECT_EQ(rhi::recordedOfType<rhi::RecordedDrawIndexedInstanced>(rig.record(owner)).size(), 1u);

    // A second init that works replaces the first.
    owner.init(&rig.render_interface, rig.device);
    EXPECT_NE(owner.implementation(), nullptr);
    owner.reset();
    EXPECT_EQ(owner.implementation(), nullptr);
    EXPECT_EQ(owner.get_rml_interface(), nullptr);
}

TEST(UiRenderRecording, RowPaddingRoundsUploadRowsTo256Bytes) {
    const uint32_t cases[][3] = {{1, 256, 255}, {256, 256, 0}, {257, 512, 255}, {0, 0, 0}, {68, 256, 188}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        uint32_t width = 1, padding = 1;
        RmlRenderInterface_RE64_impl::CalculateTextureRowWidthPadding(c[0], width, padding);
        EXPECT_EQ(width, c[1]);
        EXPECT_EQ(padding, c[2]);
    }
}

} // namespace

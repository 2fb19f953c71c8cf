// The CPU framebuffer replay on the recording driver: the packet checks of the replay, every refusal
// of prepare, the growth of buffers and textures, the profiler scopes, and what capture, draw and
// copyChanges record, with the scissor around the pixels a packet can change.
#include "re64/cpu_framebuffer_effects.hpp"
#include "re64/frame/cpu_framebuffer_renderer.hpp"
#include "re64/frame/cpu_framebuffer_replay.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "recorder_double.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "replay_packet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cpu_replay_test {

using RE64::CpuFramebufferRenderer;
using RE64::CpuFramebufferReplay;
using re64_test::ReplayPacket;

template <typename E, typename Body>
std::string thrown(Body body) {
    try {
        body();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(other exception) ") + e.what();
    }
    return "(nothing thrown)";
}

// 2 x 2, kind 1: pixel (0, 0) starts from native pixel (0, 1), whose row is packed; pixel (1, 1)
// is a literal with a tint.
ReplayPacket pixelsPacket() {
    ReplayPacket p(1, 2, 2);
    p.at(0, 0).source = 2;
    p.at(0, 0).tint = ReplayPacket::Enabled | 0x0040;
    p.at(1, 1).tint = ReplayPacket::Enabled | 0x0800;
    p.packRow(1, {0x1234, 0x5678});
    return p;
}

// 2 x 2, kind 2: one cursor layer pixel at (1, 0) and a packed first row.
ReplayPacket cursorPacket() {
    ReplayPacket p(2, 2, 2);
    p.layers[0] = {1, 0, 1, 1, {{ReplayPacket::map(1, 0, 31), ReplayPacket::Enabled}}};
    p.packRow(0, {0x0001, 0x0003});
    return p;
}

struct ReplayCase {
    const char* name;
    std::vector<uint32_t> words;
    uint64_t count; // the words' own count unless set
    std::string message;
};

template <typename Edit>
std::vector<uint32_t> edited(const ReplayPacket& packet, Edit edit) {
    std::vector<uint32_t> words = packet.words();
    edit(words);
    return words;
}

TEST(CpuFramebufferReplay, ValidateReplayNamesTheFirstBrokenRule) {
    const ReplayPacket pixels = pixelsPacket();
    const ReplayPacket cursor = cursorPacket();
    const uint64_t pixelsO = pixels.operandsEnd();   // 6 + 20 = 26
    const uint64_t pixelsC = pixels.conversionOffset();
    const uint64_t cursorO = cursor.operandsEnd();
    const uint64_t cursorC = cursor.conversionOffset();
    const ReplayCase cases[] = {
        {"five words", {ReplayPacket::Magic, 1, 1, 1, 1}, 0, "Missing CPU replay header"},
        {"count beyond 32 bits", pixels.words(), uint64_t(1) << 32, "Missing CPU framebuffer header"},
        {"records cut short", edited(pixels, [&](auto& w) { w.resize(pixelsO - 1); }), 0,
         "Truncated CPU framebuffer operands"},
        {"kind 3", edited(pixels, [](auto& w) { w[1] = 3; }), 0, "Invalid CPU cursor span header"},
        {"span of 23 words", edited(cursor, [&](auto& w) { w.resize(cursorO + 23); }), 0,
         "Invalid CPU cursor span header"},
        {"span magic", edited(cursor, [&](auto& w) { w[cursorO] ^= 1; }), 0, "Invalid CPU cursor span header"},
        {"span length 23", edited(cursor, [&](auto& w) { w[cursorO + 1] = 23; }), 0, "Invalid CPU cursor span header"},
        {"span past the end", edited(cursor, [&](auto& w) { w[cursorO + 1] = uint32_t(w.size() - cursorO + 1); }), 0,
         "Invalid CPU cursor span header"},
        {"history cut short", edited(pixels, [&](auto& w) { w.resize(pixelsC + 3); }), 0,
         "Truncated CPU replay conversion history"},
        {"base packet", edited(pixels, [](auto& w) { w[0] = 0; }), 0, "Invalid CPU framebuffer effect header"},
        {"cursor row mode 5", edited(cursor, [&](auto& w) { w[cursorC + 2] = 5; }), 0,
         "Invalid CPU cursor source provenance"},
        {"cursor row packed inside the history", edited(cursor, [&](auto& w) { w[cursorC + 1] = uint32_t(cursorC); }),
         0, "Invalid CPU cursor source provenance"},
        {"cursor row packed past the end", edited(cursor, [&](auto& w) { w[cursorC + 1] = uint32_t(w.size() - 1); }),
         0, "Invalid CPU cursor source provenance"},
        {"cursor packed pixel above 16 bits", edited(cursor, [](auto& w) { w.back() = 0x10000; }), 0,
         "Invalid packed CPU cursor source"},
        {"source row mode 5", edited(pixels, [&](auto& w) { w[pixelsC + 2] = 5; }), 0,
         "Invalid CPU replay source provenance"},
        {"source row packed past the end", edited(pixels, [&](auto& w) { w[pixelsC + 3] = uint32_t(w.size() - 1); }),
         0, "Invalid CPU replay source provenance"},
        {"source packed pixel above 16 bits", edited(pixels, [&](auto& w) { w[pixels.historyEnd()] = 0x10000; }), 0,
         "Invalid packed CPU replay source"},
        {"pixels packet with an unread packed pixel above 16 bits", edited(pixels, [](auto& w) { w.back() = 0x10000; }),
         0, ""},
        // Only cursor packets answer for rows no record reads.
        {"pixels packet with an unread row of mode 5", edited(pixels, [&](auto& w) { w[pixelsC] = 5; }), 0, ""},
        {"pixels packet", pixels.words(), 0, ""},
        {"cursor packet", cursor.words(), 0, ""},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t count = c.count != 0 ? c.count : c.words.size();
        std::string message;
        try {
            CpuFramebufferReplay::validateReplay(c.words.data(), count);
        } catch (const std::invalid_argument& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(thrown<std::invalid_argument>([] { CpuFramebufferEffects::validateReplay(nullptr, 0); }),
              "Missing CPU replay header");
}

rhi::RenderMultisampling samples(uint32_t count) {
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = count;
    return multisampling;
}

// A recording device with the library set up for four samples and a stand-in effects shader
// installed, a present worker with an open list, and targets made on it.
class CpuReplayRecorded : public testing::Test {
protected:
    void SetUp() override {
        device = renderInterface.createDevice("");
        unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
        library.setupCommonShaders(renderInterface, *device);
        library.setupMultisamplingShaders(renderInterface, *device, samples(4));
        // The recording driver keeps shaders as bytes: a module header is all it needs.
        const uint32_t module[5] = {0x07230203, 0x00010000, 0, 1, 0};
        library.installCpuFramebufferShader(renderInterface, *device, samples(4),
                                            reinterpret_cast<const uint8_t*>(module), sizeof(module), nullptr, 0);
        worker = std::make_unique<RE64::RenderWorker>(device.get(), "Present Graphics", rhi::RenderCommandListType::DIRECT);
        worker->commandList->begin();
    }

    RE64::RenderTarget& target(uint32_t width, uint32_t height, float scaleX, float scaleY, uint32_t sampleCount = 1) {
        targets.push_back(std::make_unique<RE64::RenderTarget>(0x100000, RE64::Framebuffer::Type::Color,
                                                               samples(sampleCount), false));
        RE64::RenderTarget& made = *targets.back();
        made.setupColor(worker.get(), width, height);
        made.resolutionScale = {scaleX, scaleY};
        return made;
    }

    rhi::RecordingDevice& recording() { return static_cast<rhi::RecordingDevice&>(*device); }

    template <typename Command>
    std::vector<Command> recorded() const {
        return rhi::recordedOfType<Command>(static_cast<rhi::RecordingCommandList&>(*worker->commandList).commands);
    }
    void restart() {
        worker->commandList->end();
        worker->commandList->begin();
    }
    CpuFramebufferRenderer::Constants lastConstants() const {
        const auto pushed = recorded<rhi::RecordedPushConstants>();
        CpuFramebufferRenderer::Constants constants{};
        EXPECT_FALSE(pushed.empty());
        if (!pushed.empty()) {
            EXPECT_EQ(pushed.back().data.size(), sizeof(constants));
            std::memcpy(&constants, pushed.back().data.data(), sizeof(constants));
        }
        return constants;
    }
    std::vector<rhi::RenderRect> scissors() const {
        std::vector<rhi::RenderRect> rects;
        for (const auto& set : recorded<rhi::RecordedSetScissors>()) {
            rects.insert(rects.end(), set.scissorRects.begin(), set.scissorRects.end());
        }
        return rects;
    }

    // prepare, then capture, of `words` for `presentId`.
    void prepareAndCapture(RE64::RenderTarget& into, const std::vector<uint32_t>& words, uint64_t presentId,
                           uint32_t canvasWidth = 0, uint32_t canvasHeight = 0) {
        replay.prepare(*device, into, words.data(), words.size(), presentId, canvasWidth, canvasHeight);
        replay.capture(worker.get(), into, presentId, library);
    }

    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library{false, false};
    std::unique_ptr<RE64::RenderWorker> worker;
    std::vector<std::unique_ptr<RE64::RenderTarget>> targets;
    CpuFramebufferRenderer replay;
};

TEST_F(CpuReplayRecorded, PrepareRefusesBadTargetsCanvasesAndChangedPackets) {
    RE64::RenderTarget& good = target(4, 4, 2.0f, 2.0f);
    RE64::RenderTarget empty(0x200000, RE64::Framebuffer::Type::Color, samples(1), false);
    const std::vector<uint32_t> pixels = pixelsPacket().words();
    const std::vector<uint32_t> cursor = cursorPacket().words();
    const auto prepare = [&](RE64::RenderTarget& into, const std::vector<uint32_t>& words, uint64_t id, uint32_t cw = 0,
                             uint32_t ch = 0) {
        return thrown<std::invalid_argument>(
            [&] { replay.prepare(*device, into, words.data(), words.size(), id, cw, ch); });
    };
    EXPECT_EQ(prepare(empty, pixels, 1), "Invalid CPU framebuffer replay target");
    EXPECT_EQ(prepare(good, pixels, CpuFramebufferRenderer::NoPresent), "Invalid CPU framebuffer replay target");
    const std::string canvas = "CPU cursor changes do not own their native canvas";
    EXPECT_EQ(prepare(good, cursor, 2, 0, 5), canvas);
    EXPECT_EQ(prepare(good, cursor, 2, 3, 2), canvas) << "the width is the packet's";
    EXPECT_EQ(prepare(good, cursor, 2, 2, 1), canvas) << "lower than the packet";
    EXPECT_EQ(prepare(good, cursor, 2, 2, 0x200001), canvas) << "more than 4,194,304 pixels";
    EXPECT_EQ(replay.preparedPresentId, CpuFramebufferRenderer::NoPresent);

    // A taller canvas is the packet's to own.
    EXPECT_EQ(prepare(good, cursor, 2, 2, 6), "(nothing thrown)");
    EXPECT_EQ(replay.canvasHeight, 6u);
    EXPECT_EQ(prepare(good, pixels, 2), "CPU framebuffer replay changed within a Present") << "another length";
    std::vector<uint32_t> sameLength = cursor;
    sameLength.back() ^= 2;
    EXPECT_EQ(prepare(good, sameLength, 2, 2, 6), "CPU framebuffer replay changed within a Present")
        << "same length, other words";
    EXPECT_EQ(prepare(good, {}, 2), "Empty CPU framebuffer operation upload");
    EXPECT_EQ(replay.preparedPresentId, 2u) << "refusals of the same present leave it prepared";
    EXPECT_EQ(prepare(good, cursor, 2, 2, 6), "(nothing thrown)");

    // A new present that fails validation leaves nothing prepared to capture.
    EXPECT_EQ(prepare(good, {ReplayPacket::Magic, 1, 1, 1, 1}, 3), "Missing CPU replay header");
    EXPECT_EQ(thrown<std::logic_error>([&] { replay.capture(worker.get(), good, 2, library); }),
              "CPU framebuffer replay was not prepared for this target");
}

TEST_F(CpuReplayRecorded, ThePreparedPresentIsUploadedOnceAndTimedByItsScopes) {
    RecorderDouble recorder(1, true);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    RE64::RenderTarget& into = target(8, 6, 4.0f, 3.0f);
    const std::vector<uint32_t> words = pixelsPacket().words();
    const uint64_t bytes = words.size() * 4;
    EXPECT_TRUE(replay.prepare(*device, into, words.data(), words.size(), 7, 0, 0));
    EXPECT_FALSE(replay.prepare(*device, into, words.data(), words.size(), 7, 0, 0));
    RE64::PerformanceProfiler::installRecorder(nullptr);

    std::vector<std::string> scopes;
    for (const std::string& line : recorder.lines()) {
        std::istringstream in(line);
        std::string kind, category, name, span, arg0, arg1, correlation;
        in >> kind >> category >> name >> span >> arg0 >> arg1 >> correlation;
        if (kind == "duration") {
            EXPECT_EQ(category, "1") << name;
            scopes.push_back(name + " " + arg0 + " " + arg1 + " " + correlation);
        }
    }
    auto hex = [](uint64_t value) {
        std::ostringstream out;
        out << std::hex << value;
        return out.str();
    };
    const std::string id = hex(7);
    const std::vector<std::string> expected = {
        "Present.CpuEffects.Validate " + id + " " + hex(bytes) + " 0",
        "Present.CpuEffects.Bounds " + id + " 0 0",
        "Present.CpuEffects.AllocateBuffers " + id + " " + hex(bytes) + " 0",
        "Present.CpuEffects.AllocateDescriptors " + id + " 0 0",
        "Present.CpuEffects.Upload " + id + " " + hex(bytes) + " 0",
        "Present.CpuEffects.AllocateBackground " + id + " 8 6",
        "Present.CpuEffects.Prepare " + id + " 0 0",
        // The same present again: neither validated, bounded nor uploaded.
        "Present.CpuEffects.Prepare " + id + " 0 0",
    };
    EXPECT_EQ(scopes, expected);
    EXPECT_EQ(replay.preparedBytes, bytes);
    EXPECT_EQ(replay.conversionOffset, pixelsPacket().conversionOffset());
    EXPECT_EQ(replay.cursorHeaderOffset, 0u);
    // Non-empty records at (0, 0) and (1, 1).
    EXPECT_EQ(std::vector<int32_t>(replay.effectBounds, replay.effectBounds + 4), (std::vector<int32_t>{0, 0, 2, 2}));
}

// A kind-1 packet of exactly `bytes` bytes (a multiple of 4): the nodes fill what W x H leaves.
std::vector<uint32_t> packetOfBytes(uint32_t width, uint32_t height, uint64_t bytes) {
    ReplayPacket p(1, width, height);
    while ((p.historyEnd()) * 4 < bytes) {
        p.node(0);
    }
    EXPECT_EQ(p.historyEnd() * 4, bytes);
    return p.words();
}

TEST_F(CpuReplayRecorded, BuffersGrowInPowersOfTwoAndTexturesOnlyGrow) {
    RE64::RenderTarget& first = target(64, 64, 1.0f, 1.0f);
    // 6 + 5 x 40 + 2 x 17 + 2 x 5 = 250 words; 6 + 5 x 35 + 2 x 17 + 2 x 5 = 225 words.
    const std::vector<uint32_t> thousand = packetOfBytes(8, 5, 1000);
    const std::vector<uint32_t> nineHundred = packetOfBytes(7, 5, 900);
    const uint32_t buffersBefore = recording().creationCount(rhi::RecordingObjectKind::Buffer);
    EXPECT_TRUE(replay.prepare(*device, first, thousand.data(), thousand.size(), 1, 0, 0));
    EXPECT_EQ(replay.bufferCapacity, 1024u);
    EXPECT_EQ(recording().creationCount(rhi::RecordingObjectKind::Buffer) - buffersBefore, 2u);
    EXPECT_FALSE(replay.prepare(*device, first, nineHundred.data(), nineHundred.size(), 2, 0, 0));
    EXPECT_EQ(replay.bufferCapacity, 1024u);
    EXPECT_EQ(recording().creationCount(rhi::RecordingObjectKind::Buffer) - buffersBefore, 2u);

    // The background takes the larger side of each: 64 x 64 and 32 x 80 make 64 x 80.
    EXPECT_EQ(replay.backgroundWidth, 64u);
    RE64::RenderTarget& taller = target(32, 80, 1.0f, 1.0f);
    EXPECT_TRUE(replay.prepare(*device, taller, nineHundred.data(), nineHundred.size(), 3, 0, 0));
    EXPECT_EQ(replay.backgroundWidth, 64u);
    EXPECT_EQ(replay.backgroundHeight, 80u);
    EXPECT_FALSE(replay.prepare(*device, first, nineHundred.data(), nineHundred.size(), 4, 0, 0));

    // A cursor packet adds the change mask: 512-byte aligned after the packet, rows of 256 bytes.
    const std::vector<uint32_t> cursor = cursorPacket().words();
    EXPECT_TRUE(replay.prepare(*device, first, cursor.data(), cursor.size(), 5, 2, 40));
    EXPECT_EQ(replay.changeMaskOffset, 512u / 4);
    EXPECT_EQ(replay.changeMaskRowBytes, 256u);
    EXPECT_EQ(replay.bufferCapacity, 16384u) << "512 + 256 x 40 = 10,752 bytes";
    EXPECT_EQ(replay.changeReplayWidth, 2u);
    EXPECT_EQ(replay.changeReplayHeight, 40u);
}

TEST_F(CpuReplayRecorded, RefusedCreationsNameThePartAndTheDevicesReason) {
    RE64::RenderTarget& into = target(16, 16, 1.0f, 1.0f);
    const std::vector<uint32_t> cursor = cursorPacket().words();
    const auto prepare = [&](uint64_t id) {
        return thrown<std::runtime_error>(
            [&] { replay.prepare(*device, into, cursor.data(), cursor.size(), id, 0, 0); });
    };
    const auto startsWith = [](const std::string& text, const std::string& prefix) {
        return text.rfind(prefix + ": ", 0) == 0 && text.size() > prefix.size() + 2;
    };
    recording().failCreation(rhi::RecordingObjectKind::Buffer,
                             recording().creationCount(rhi::RecordingObjectKind::Buffer) + 2);
    EXPECT_PRED2(startsWith, prepare(1), "Cannot allocate CPU framebuffer replay buffers");
    EXPECT_EQ(replay.operationsBuffer, nullptr);
    const uint32_t textures = recording().creationCount(rhi::RecordingObjectKind::Texture);
    recording().failCreation(rhi::RecordingObjectKind::Texture, textures + 1);
    EXPECT_PRED2(startsWith, prepare(2), "Cannot allocate CPU framebuffer replay background");
    EXPECT_NE(replay.operationsBuffer, nullptr) << "what was made stays";
    recording().failCreation(rhi::RecordingObjectKind::Texture, textures + 3);
    EXPECT_PRED2(startsWith, prepare(3), "Cannot allocate native CPU change replay texture");
    EXPECT_EQ(prepare(4), "(nothing thrown)");
    EXPECT_EQ(replay.preparedPresentId, 4u);
}

TEST_F(CpuReplayRecorded, DrawFitsTheSmallerScaleAndScissorsTheEffects) {
    // Scales 2 x 3 over 320 x 240: s = 2, offset (0, (720 - 480) / 2) = (0, 120).
    RE64::RenderTarget& into = target(640, 720, 2.0f, 3.0f);
    ReplayPacket packet(1, 320, 240);
    packet.at(10, 20).tint = ReplayPacket::Enabled | 1;
    prepareAndCapture(into, packet.words(), 1);
    restart();
    replay.draw(worker.get(), into, 320, 240, library, 1.0f);

    const auto viewports = recorded<rhi::RecordedSetViewports>();
    ASSERT_EQ(viewports.size(), 1u);
    const rhi::RenderViewport& viewport = viewports[0].viewports[0];
    EXPECT_EQ(viewport.x, 0.0f);
    EXPECT_EQ(viewport.y, 120.0f);
    EXPECT_EQ(viewport.width, 640.0f);
    EXPECT_EQ(viewport.height, 480.0f);
    EXPECT_EQ(viewport.maxDepth, 1.0f);
    // Native (10, 20)..(11, 21) at s = 2 below y 120, one pixel of margin: 19, 159, 23, 163.
    EXPECT_EQ(scissors(), (std::vector<rhi::RenderRect>{{19, 159, 23, 163}}));
    const CpuFramebufferRenderer::Constants c = lastConstants();
    EXPECT_EQ(c.resolution[0], 320u);
    EXPECT_EQ(c.resolution[1], 240u);
    EXPECT_EQ(c.scale[0], 2.0f);
    EXPECT_EQ(c.scale[1], 2.0f);
    EXPECT_EQ(c.offset[0], 0.0f);
    EXPECT_EQ(c.offset[1], 120.0f);
    EXPECT_EQ(c.usesHDR, 0u);
    EXPECT_EQ(c.backgroundExtent[0], 640u);
    EXPECT_EQ(c.backgroundExtent[1], 720u);
    EXPECT_EQ(c.cursorHeader, 0u);
    EXPECT_EQ(c.conversionOffset, uint32_t(packet.conversionOffset()));
    EXPECT_EQ(c.changeMaskOffset, 0u);
    EXPECT_EQ(c.changeMaskRowBytes, 0u);
    const auto pipelines = recorded<rhi::RecordedSetPipeline>();
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(pipelines[0].pipeline, library.cpuFramebufferEffectsSingleSample.get());
    const auto sets = recorded<rhi::RecordedSetDescriptorSet>();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].descriptorSet, replay.mainSet->descriptorSet.get());
    EXPECT_EQ(recorded<rhi::RecordedDrawInstanced>().size(), 1u);
    EXPECT_TRUE(into.resolvedTextureDirty);
}

TEST_F(CpuReplayRecorded, NothingToChangeOrNothingCapturedDrawsNothing) {
    RE64::RenderTarget& into = target(8, 8, 2.0f, 2.0f);
    const ReplayPacket blank(1, 4, 4);
    prepareAndCapture(into, blank.words(), 1);
    restart();
    replay.draw(worker.get(), into, 4, 4, library, 1.0f);
    EXPECT_TRUE(recorded<rhi::RecordedDrawInstanced>().empty());
    EXPECT_TRUE(recorded<rhi::RecordedBarriers>().empty());

    const std::vector<uint32_t> pixels = pixelsPacket().words();
    replay.prepare(*device, into, pixels.data(), pixels.size(), 2, 0, 0);
    const std::string noImage = "CPU framebuffer replay has no matching captured image";
    EXPECT_EQ(thrown<std::logic_error>([&] { replay.draw(worker.get(), into, 2, 2, library, 1.0f); }), noImage);
    replay.capture(worker.get(), into, 2, library);
    EXPECT_EQ(thrown<std::logic_error>([&] { replay.draw(worker.get(), into, 4, 2, library, 1.0f); }), noImage)
        << "the packet is 2 x 2";
    EXPECT_EQ(thrown<std::logic_error>([&] { replay.drawPass(worker.get(), into, 2, 2, library, 1.0f, true); }),
              noImage)
        << "a packet without a cursor has no change pass";
    const std::string badWeight = "Invalid CPU framebuffer interpolation weight";
    EXPECT_EQ(thrown<std::invalid_argument>(
                  [&] { replay.draw(worker.get(), into, 2, 2, library, std::numeric_limits<float>::quiet_NaN()); }),
              badWeight);
    EXPECT_EQ(thrown<std::invalid_argument>([&] { replay.draw(worker.get(), into, 2, 2, library, 1.5f); }), badWeight);
    EXPECT_EQ(thrown<std::invalid_argument>([&] { replay.draw(worker.get(), into, 2, 2, library, -0.25f); }),
              badWeight);
    EXPECT_TRUE(recorded<rhi::RecordedDrawInstanced>().empty());
}

TEST_F(CpuReplayRecorded, CursorLayersZeroAndTwoMoveWithTheWeight) {
    RE64::RenderTarget& into = target(16, 16, 1.0f, 1.0f);
    ReplayPacket packet(2, 16, 16);
    const std::array<uint32_t, 2> pair = {0, ReplayPacket::Enabled};
    packet.layers[0] = {4, 4, 2, 2, {pair, pair, pair, pair}};
    packet.layers[1] = {10, 10, 1, 1, {pair}};
    packet.deltaX = 4;
    packet.deltaY = -2;
    prepareAndCapture(into, packet.words(), 1);
    struct Step {
        float weight;
        rhi::RenderRect scissor;
        float delta[2];
    };
    // Layer 0 at (4, 4)..(6, 6) moved by (4, -2) x (1 - weight), with layer 1 at (10, 10)..(11, 11).
    const Step steps[] = {
        {1.0f, {3, 3, 12, 12}, {0.0f, 0.0f}},
        {0.5f, {5, 2, 12, 12}, {2.0f, -1.0f}},
        {0.0f, {7, 1, 12, 12}, {4.0f, -2.0f}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.weight);
        restart();
        replay.draw(worker.get(), into, 16, 16, library, step.weight);
        ASSERT_EQ(scissors().size(), 1u);
        EXPECT_EQ(scissors()[0], step.scissor);
        const CpuFramebufferRenderer::Constants c = lastConstants();
        EXPECT_EQ(c.cursorDelta[0], step.delta[0]);
        EXPECT_EQ(c.cursorDelta[1], step.delta[1]);
        EXPECT_EQ(c.cursorHeader, uint32_t(packet.operandsEnd()));
        EXPECT_EQ(c.changeMaskRowBytes, 0u) << "the main pass reads no mask";
    }
}

TEST_F(CpuReplayRecorded, CaptureCopiesThePacketOncePerPresentAndTheWholeTarget) {
    RE64::RenderTarget& into = target(12, 10, 1.0f, 1.0f);
    const std::vector<uint32_t> words = pixelsPacket().words();
    replay.prepare(*device, into, words.data(), words.size(), 5, 0, 0);
    replay.capture(worker.get(), into, 5, library);
    auto copies = recorded<rhi::RecordedCopyBufferRegion>();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].size, words.size() * 4);
    EXPECT_EQ(copies[0].dstBuffer.ref, replay.operationsBuffer.get());
    EXPECT_EQ(copies[0].srcBuffer.ref, replay.uploadBuffer.get());
    const auto textureCopies = recorded<rhi::RecordedCopyTextureRegion>();
    ASSERT_EQ(textureCopies.size(), 1u);
    EXPECT_EQ(textureCopies[0].dstLocation.texture, replay.background.get());
    EXPECT_EQ(textureCopies[0].srcLocation.texture, into.texture.get());
    ASSERT_TRUE(textureCopies[0].srcBox.has_value());
    EXPECT_EQ(*textureCopies[0].srcBox, (rhi::RenderBox{0, 0, 0, 12, 10, 1}));
    EXPECT_EQ(replay.capturedWidth, 12u);

    restart();
    replay.prepare(*device, into, words.data(), words.size(), 5, 0, 0);
    replay.capture(worker.get(), into, 5, library);
    EXPECT_TRUE(recorded<rhi::RecordedCopyBufferRegion>().empty()) << "the packet is on the GPU already";
    EXPECT_EQ(recorded<rhi::RecordedCopyTextureRegion>().size(), 1u);

    const std::string notPrepared = "CPU framebuffer replay was not prepared for this target";
    EXPECT_EQ(thrown<std::logic_error>([&] { replay.capture(worker.get(), into, 6, library); }), notPrepared);
    RE64::RenderTarget& other = target(12, 11, 1.0f, 1.0f);
    EXPECT_EQ(thrown<std::logic_error>([&] { replay.capture(worker.get(), other, 5, library); }), notPrepared);
}

TEST_F(CpuReplayRecorded, PipelinesFollowTheTargetsSampleCount) {
    const std::vector<uint32_t> words = pixelsPacket().words();
    RE64::RenderTarget& four = target(4, 4, 2.0f, 2.0f, 4);
    prepareAndCapture(four, words, 1);
    restart();
    replay.draw(worker.get(), four, 2, 2, library, 1.0f);
    auto pipelines = recorded<rhi::RecordedSetPipeline>();
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(pipelines[0].pipeline, library.cpuFramebufferEffects.pipeline.get());

    RE64::RenderTarget& two = target(4, 4, 2.0f, 2.0f, 2);
    prepareAndCapture(two, words, 2);
    EXPECT_EQ(thrown<std::runtime_error>([&] { replay.draw(worker.get(), two, 2, 2, library, 1.0f); }),
              "CPU framebuffer effect pipeline sample ownership mismatch");

    RE64::ShaderLibrary bare(false, false);
    bare.setupCommonShaders(renderInterface, *device);
    bare.setupMultisamplingShaders(renderInterface, *device, samples(1));
    RE64::RenderTarget& one = target(4, 4, 2.0f, 2.0f);
    prepareAndCapture(one, words, 3);
    EXPECT_EQ(thrown<std::runtime_error>([&] { replay.draw(worker.get(), one, 2, 2, bare, 1.0f); }),
              "User-local CPU framebuffer shader was not prepared");

    one.resolutionScale = {0.0f, 2.0f};
    EXPECT_EQ(thrown<std::invalid_argument>([&] { replay.draw(worker.get(), one, 2, 2, library, 1.0f); }),
              "Invalid CPU framebuffer replay resolution scale");
    one.resolutionScale = {3e38f, 3e38f};
    EXPECT_EQ(thrown<std::invalid_argument>([&] { replay.draw(worker.get(), one, 2, 2, library, 1.0f); }),
              "Unrepresentable CPU framebuffer replay viewport");
}

TEST_F(CpuReplayRecorded, CursorChangesAreCopiedUnderTheirMaskAndOthersDrawnByTheTarget) {
    RE64::FramebufferChangePool pool;
    RE64::RenderTarget& into = target(8, 8, 2.0f, 2.0f);
    // Without a cursor the target draws the change itself.
    prepareAndCapture(into, pixelsPacket().words(), 1);
    RE64::FramebufferChange* plain = pool.use(worker.get(), RE64::FramebufferChange::Color, 2, 2, false);
    restart();
    replay.copyChanges(worker.get(), into, *plain, 2, 2, library);
    auto pipelines = recorded<rhi::RecordedSetPipeline>();
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(pipelines[0].pipeline, library.fbChangesDrawColorSingleSample.get());

    // With one, the pixels go to the change replay and the mask into the buffer after the packet.
    const ReplayPacket cursor = cursorPacket();
    prepareAndCapture(into, cursor.words(), 2, 2, 4);
    RE64::FramebufferChange* change = pool.use(worker.get(), RE64::FramebufferChange::Color, 2, 4, false);
    restart();
    replay.copyChanges(worker.get(), into, *change, 2, 4, library);
    const auto copies = recorded<rhi::RecordedCopyTextureRegion>();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].dstLocation.texture, replay.changeReplay.get());
    EXPECT_EQ(copies[0].srcLocation.texture, change->pixelTexture.get());
    EXPECT_EQ(*copies[0].srcBox, (rhi::RenderBox{0, 0, 0, 2, 4, 1}));
    EXPECT_EQ(copies[1].dstLocation.buffer, replay.operationsBuffer.get());
    EXPECT_EQ(copies[1].dstLocation.placedFootprint.format, rhi::RenderFormat::R8_UINT);
    EXPECT_EQ(copies[1].dstLocation.placedFootprint.rowWidth, 256u);
    EXPECT_EQ(copies[1].dstLocation.placedFootprint.offset, 512u) << "the packet rounded up to 512 bytes";
    EXPECT_EQ(copies[1].srcLocation.texture, change->maskTexture.get());
    const auto sets = recorded<rhi::RecordedSetDescriptorSet>();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].descriptorSet, replay.changeSet->descriptorSet.get());
    // The whole canvas: 2 x 4 native pixels at s = 2.
    EXPECT_EQ(scissors(), (std::vector<rhi::RenderRect>{{0, 0, 4, 8}}));
    const CpuFramebufferRenderer::Constants c = lastConstants();
    EXPECT_EQ(c.resolution[0], 2u);
    EXPECT_EQ(c.resolution[1], 4u);
    EXPECT_EQ(c.changeMaskOffset, 128u);
    EXPECT_EQ(c.changeMaskRowBytes, 256u);
    EXPECT_EQ(c.cursorDelta[0], 0.0f);

    const std::string noOwner = "Native CPU cursor changes have no matching replay owner";
    EXPECT_EQ(thrown<std::logic_error>([&] { replay.copyChanges(worker.get(), into, *change, 2, 2, library); }),
              noOwner)
        << "the canvas is 2 x 4";
    pool.release(change->id);
    EXPECT_EQ(thrown<std::logic_error>([&] { replay.copyChanges(worker.get(), into, *change, 2, 4, library); }),
              noOwner)
        << "a change no longer in use";
}

} // namespace cpu_replay_test

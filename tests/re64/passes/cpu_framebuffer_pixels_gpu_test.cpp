// The CPU framebuffer replay drawn by the test cartridge's own effects shader (compiled at build time
// from the cartridge's code, as the local build does), at one sample and at four, with validation on.
// The expected pixels are worked by hand from the cartridge's blend and opaque blocks
// (src/test_cartridge/game/effect_spans.S):
//   blend(v, op):  red = (v >> 11) + (op & 31), wrapped to 5 bits; green = green(v) xor ((op >> 16) & 31);
//                  blue = (op >> 6) & 31; alpha = v & 1
//   opaque(op):    (op & 0xFFFF) | 1
// and the 16-bit pixels are shown widened to 8 bits per channel (c << 3 | c >> 2).
#include "cpu_replayer.hpp"
#include "gpu_context.hpp"
#include "gpu_resources.hpp"
#include "replay_packet.hpp"

#include "re64/frame/cpu_framebuffer_renderer.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "native_hud/effects_builder.hpp"
#include "re64/gpu/shader_library.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace cpu_pixels_test {

using re64_test::GpuContext;
using re64_test::ReplayPacket;
using Pixel = std::array<uint8_t, 4>;

constexpr uint32_t Native = 4; // the packet's W and H
constexpr uint32_t Scale = 2;  // target pixels per native pixel
constexpr uint32_t Size = Native * Scale;

// What the target holds before the replay: K0 everywhere and K1 on native pixel (3, 3).
constexpr Pixel K0 = {0x80, 0x40, 0xF8, 0xFF}; // as a 16-bit pixel: 16, 8, 31, alpha 1 = 0x823F
constexpr Pixel K1 = {0x08, 0x10, 0x18, 0xFF}; // 1, 2, 3, alpha 1 = 0x0887

rhi::RenderMultisampling samples(uint32_t count) {
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = count;
    return multisampling;
}

rhi::RenderColor colorOf(const Pixel& p) {
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// The library at four samples with the cartridge's shader installed, built once for the suite.
class CpuReplayOnGpu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        GpuContext* gpu = GpuContext::get();
        if (gpu == nullptr) {
            return;
        }
        std::ifstream in(std::string(DWG_CART_EFFECT_DIR) + "/effects.spirv", std::ios::binary);
        const std::vector<uint8_t> spirv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        library = std::make_unique<RE64::ShaderLibrary>(false, false);
        library->setupCommonShaders(*gpu->renderInterface, *gpu->device);
        library->setupMultisamplingShaders(*gpu->renderInterface, *gpu->device, samples(4));
        library->installCpuFramebufferShader(*gpu->renderInterface, *gpu->device, samples(4), spirv.data(),
                                             spirv.size(), nullptr, 0);
    }
    static void TearDownTestSuite() { library.reset(); }

    void SetUp() override {
        gpu = GpuContext::get();
        ASSERT_NE(gpu, nullptr);
        ASSERT_NE(library, nullptr);
        worker = std::make_unique<RE64::RenderWorker>(gpu->device.get(), "Present Graphics",
                                                      rhi::RenderCommandListType::DIRECT);
    }

    template <typename Body>
    void run(Body body) {
        worker->commandList->begin();
        body(*worker->commandList);
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    // An 8 x 8 target at scale 2 holding K0, with K1 on native pixel (3, 3).
    std::unique_ptr<RE64::RenderTarget> makeTarget(uint32_t sampleCount) {
        auto target = std::make_unique<RE64::RenderTarget>(0x100000, RE64::Framebuffer::Type::Color,
                                                           samples(sampleCount), false);
        target->setupColor(worker.get(), Size, Size);
        target->resolutionScale = {float(Scale), float(Scale)};
        run([&](rhi::RenderCommandList& list) {
            target->setupColorFramebuffer(worker.get());
            const rhi::RenderTextureBarrier toColor{target->texture.get(), rhi::RenderTextureLayout::COLOR_WRITE};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
            list.setFramebuffer(target->textureFramebuffer.get());
            list.clearColor(0, colorOf(K0));
            const rhi::RenderRect block{6, 6, 8, 8};
            list.clearColor(0, colorOf(K1), &block, 1);
        });
        target->markForResolve();
        return target;
    }

    dwg::test::Image readBack(RE64::RenderTarget& target) {
        run([&](rhi::RenderCommandList&) { target.resolveTarget(worker.get(), *library); });
        return dwg::test::read_back_image(*gpu->device, *worker->commandQueue, *target.getResolvedTexture(),
                                          rhi::RenderFormat::R8G8B8A8_UNORM, Size, Size);
    }

    static dwg::test::Image expand(const std::array<std::array<Pixel, Native>, Native>& native) {
        dwg::test::Image image(Size, Size);
        for (uint32_t y = 0; y < Size; y++) {
            for (uint32_t x = 0; x < Size; x++) {
                const Pixel& p = native[y / Scale][x / Scale];
                image.set(x, y, p[0], p[1], p[2], p[3]);
            }
        }
        return image;
    }

    inline static std::unique_ptr<RE64::ShaderLibrary> library;
    GpuContext* gpu = nullptr;
    std::unique_ptr<RE64::RenderWorker> worker;
};

// Every kind of start value and what follows it, one native pixel each.
ReplayPacket operationsPacket() {
    using P = ReplayPacket;
    P p(1, Native, Native);
    // Node 0, blend: red + 3, green xor 5, blue 20.
    const uint32_t blendA = p.node(5u << 16 | 20u << 6 | 3u);
    // Nodes 1 then 2: opaque 0x1234 (becomes 0x1235), then blend: red + 31, green xor 31, blue 0.
    const uint32_t blendC = 2;
    const uint32_t opaqueB = p.node(P::Opaque | 0x1234, blendC);
    p.node(31u << 16 | 0u << 6 | 31u);
    // Node 3, blend: red + 1, green xor 0, blue 31.
    const uint32_t blendD = p.node(31u << 6 | 1u);

    // (0, 0) a literal 0x0001 with a tint of 0x0842: 0x0843.
    p.at(0, 0) = {P::None, P::Literal | 0x0001, P::Enabled | 0x0842};
    // (3, 3) starts from its own pixel, K1 = 0x0887, through node 0: red 1 + 3 = 4, green 2 xor 5 = 7,
    // blue 20, alpha 1: 0x21E9. (1, 0) starts from (3, 3) and so runs (3, 3)'s chain: 0x21E9 too.
    p.at(3, 3) = {blendA, 15};
    p.at(1, 0) = {P::None, 15, P::Enabled};
    // (2, 3) from itself (K0) through nodes 1, 2: 0x1235 (red 2, green 8), then red 2 + 31 = 1, green
    // 8 xor 31 = 23, blue 0, alpha 1: 0x0DC1. (2, 0) starts from (2, 3): 0x0DC1.
    p.at(2, 3) = {opaqueB, 14};
    p.at(2, 0) = {P::None, 14, P::Enabled};
    // (3, 0) a literal 0xFFFF with a tint of 3: the sum keeps 16 bits, 0x0002 (alpha 0).
    p.at(3, 0) = {P::None, P::Literal | 0xFFFF, P::Enabled | 3};
    // (0, 1) a literal (10, 20, 30, alpha 0) with its own addition: red 10 + 7 clamped to 15, green
    // 20 - 25 clamped up to 2, blue 30 + 5 clamped to 31, alpha set: 0x78BF.
    p.at(0, 1) = {P::None, P::Literal | P::rgba16(10, 20, 30, 0), 0, P::map(7, 0, 15) | P::map(-25, 2, 31) << 16,
                  P::Enabled | P::AlphaSet | P::map(5, 0, 31)};
    // Row 2 is packed: (1, 2) holds 0xF001 and (3, 2) 0x2223.
    p.packRow(2, {0x0842, 0xF001, 0x1111, 0x2223});
    // (1, 2) is a literal 0 whose chain a literal never runs: 0x0000, all channels 0.
    p.at(1, 2) = {blendD, P::Literal | 0x0000};
    // (1, 1) from packed 0xF001 through (1, 2)'s node 3: red 30 + 1 = 31, green 0, blue 31: 0xF83F;
    // a tint of 0x40 makes green 1 (0xF87F); its addition: red + 5 clamped to 31, green kept in
    // [0, 31], blue 31 - 3 = 28, alpha kept: 0xF879.
    p.at(1, 1) = {P::None, 9, P::Enabled | 0x0040, P::map(5, 0, 31) | P::map(0, 0, 31) << 16,
                  P::Enabled | P::map(-3, 0, 31)};
    // (3, 1) from packed 0x2223 with a tint of 0xFFFF: 0x2222 (red 4, green 8, blue 17, alpha 0).
    p.at(3, 1) = {P::None, 11, P::Enabled | 0xFFFF};
    return p;
}

TEST_F(CpuReplayOnGpu, TheCartridgesOperationsReplayAsWorkedByHand) {
    const std::vector<uint32_t> words = operationsPacket().words();
    constexpr Pixel Black0 = {0, 0, 0, 0};
    // Empty records keep what the target held.
    const std::array<std::array<Pixel, Native>, Native> expected = {{
        {{{8, 8, 8, 255}, {33, 57, 165, 255}, {8, 189, 0, 255}, {0, 0, 8, 0}}},
        {{{123, 16, 255, 255}, {255, 8, 231, 255}, K0, {33, 66, 140, 0}}},
        {{K0, Black0, K0, K0}},
        {{K0, K0, {8, 189, 0, 255}, {33, 57, 165, 255}}},
    }};
    for (uint32_t sampleCount : {1u, 4u}) {
        SCOPED_TRACE(sampleCount);
        auto target = makeTarget(sampleCount);
        RE64::CpuFramebufferRenderer replay;
        ASSERT_TRUE(replay.prepare(*gpu->device, *target, words.data(), words.size(), 1, 0, 0));
        run([&](rhi::RenderCommandList&) {
            replay.capture(worker.get(), *target, 1, *library);
            replay.draw(worker.get(), *target, Native, Native, *library, 1.0f);
        });
        EXPECT_TRUE(dwg::test::images_match(readBack(*target), expand(expected), 0,
                                            "cpu-replay-operations-" + std::to_string(sampleCount)));
    }
}

TEST_F(CpuReplayOnGpu, TheChangePassDrawsOnlyMaskedPixelsOutsideTheCursor) {
    // A cursor layer over native pixel (0, 0); no effect records.
    ReplayPacket packet(2, Native, Native);
    packet.layers[0] = {0, 0, 1, 1, {{ReplayPacket::map(0, 0, 31), ReplayPacket::Enabled | ReplayPacket::map(0, 0, 31)}}};
    const std::vector<uint32_t> words = packet.words();

    // The CPU's pixels, and the mask of those it wrote: (0, 0) under the cursor, (1, 0), (2, 1), (3, 3).
    std::vector<Pixel> cpuPixels(Native * Native);
    for (uint32_t y = 0; y < Native; y++) {
        for (uint32_t x = 0; x < Native; x++) {
            cpuPixels[y * Native + x] = {uint8_t(x * 50 + 10), uint8_t(y * 60 + 5), 200, 255};
        }
    }
    const std::vector<uint8_t> mask = {1, 1, 0, 0, /**/ 0, 0, 7, 0, /**/ 0, 0, 0, 0, /**/ 0, 0, 0, 255};
    std::array<std::array<Pixel, Native>, Native> expected;
    for (auto& row : expected) {
        row.fill(K0);
    }
    expected[3][3] = K1;
    expected[0][1] = cpuPixels[1];
    expected[1][2] = cpuPixels[6];
    expected[3][3] = cpuPixels[15];

    for (uint32_t sampleCount : {1u, 4u}) {
        SCOPED_TRACE(sampleCount);
        auto target = makeTarget(sampleCount);
        RE64::FramebufferChangePool pool;
        RE64::FramebufferChange* change = pool.use(worker.get(), RE64::FramebufferChange::Color, Native, Native, false);
        auto pixelSource = re64_test::uploadBuffer(*gpu->device, cpuPixels.data(), cpuPixels.size() * 4);
        auto maskSource = re64_test::uploadBuffer(*gpu->device, mask.data(), mask.size());
        RE64::CpuFramebufferRenderer replay;
        ASSERT_TRUE(replay.prepare(*gpu->device, *target, words.data(), words.size(), 1, 0, 0));
        run([&](rhi::RenderCommandList& list) {
            re64_test::recordUpload(list, *change->pixelTexture, *pixelSource, rhi::RenderFormat::R8G8B8A8_UNORM,
                                    Native, Native);
            re64_test::recordUpload(list, *change->maskTexture, *maskSource, rhi::RenderFormat::R8_UINT, Native, Native);
            replay.capture(worker.get(), *target, 1, *library);
            replay.copyChanges(worker.get(), *target, *change, Native, Native, *library);
        });
        EXPECT_TRUE(dwg::test::images_match(readBack(*target), expand(expected), 0,
                                            "cpu-replay-changes-" + std::to_string(sampleCount)));
    }
}

// The game side's packet builder at native scale: every pixel of the picture distinct, rain chains,
// sources, tints, additions and all four cursor layers with a displacement; the GPU's replay of the
// cartridge's shader must equal the CPU replayer's, pixel for pixel.
TEST_F(CpuReplayOnGpu, ABuiltPacketReplaysAsTheCpuReplayerAtNativeScale) {
    constexpr uint32_t W = 8, H = 6;
    const auto rgba16 = ReplayPacket::rgba16;
    std::vector<uint16_t> picture(W * H);
    for (uint32_t i = 0; i < W * H; i++) {
        picture[i] = uint16_t(rgba16((i * 5) % 32, (i * 11 + 3) % 32, (31 - i) % 32, 1));
    }

    dwg::framebuffer_effects::Builder builder;
    builder.beginImage(W, H);
    builder.beginCursor(1, -1);
    builder.appendRain(9, 5u << 16 | 20u << 6 | 3u);
    builder.appendRain(20, ReplayPacket::Opaque | 0x1234);
    builder.appendRain(9, 31u << 6 | 30u);
    builder.appendRain(20, 7u << 16 | 1u);
    builder.setSource(2, 9, 0x0040);
    builder.setSource(30, 20, 0);
    builder.setSource(41, ReplayPacket::Literal | 0x0843, 3);
    builder.appendRain(41, 2u << 16 | 9u); // a literal never runs its chain
    builder.addChannels(12, 7, -25, 5, true);
    builder.addChannels(12, 3, 0, 0, false);
    builder.addChannels(9, -10, 20, 0, false);
    for (uint32_t stage = 1; stage <= 4; stage++) {
        builder.setStage(stage);
        builder.addChannels(8 * stage + 3, int32_t(stage) * 4, -6, 2, stage == 3);
        builder.addChannels(8 * stage + 4, -3, 9, -20, false);
    }
    builder.setStage(0);
    builder.sealCursor();
    ASSERT_EQ(builder.words()[1], 2u);

    const native_hud_test::RainArithmetic cartridge{
        [](uint16_t v, uint32_t op) {
            const uint32_t red = ((v >> 11) + (op & 31u)) & 31u;
            const uint32_t green = ((v >> 6) & 31u) ^ ((op >> 16) & 31u);
            return uint16_t(red << 11 | green << 6 | ((op >> 6) & 31u) << 1 | (v & 1u));
        },
        [](uint16_t, uint32_t op) { return uint16_t((op & 0xFFFFu) | 1u); }};
    const std::vector<uint16_t> replayed = native_hud_test::replay(builder.packet(), picture, cartridge);

    // The renderer's replay packet: the built one and a row of conversion history per row, without
    // dithering.
    std::vector<uint32_t> words(builder.packet().begin(), builder.packet().end());
    for (uint32_t y = 0; y < H; y++) {
        words.insert(words.end(), {3u, 0u});
    }

    const auto widened = [](uint16_t v) {
        const auto c = [](uint32_t five) { return uint8_t(five << 3 | five >> 2); };
        return Pixel{c(v >> 11 & 31u), c(v >> 6 & 31u), c(v >> 1 & 31u), uint8_t((v & 1u) != 0 ? 255 : 0)};
    };
    auto target = std::make_unique<RE64::RenderTarget>(0x100000, RE64::Framebuffer::Type::Color, samples(1), false);
    target->setupColor(worker.get(), W, H);
    target->resolutionScale = {1.0f, 1.0f};
    run([&](rhi::RenderCommandList& list) {
        target->setupColorFramebuffer(worker.get());
        const rhi::RenderTextureBarrier toColor{target->texture.get(), rhi::RenderTextureLayout::COLOR_WRITE};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list.setFramebuffer(target->textureFramebuffer.get());
        for (uint32_t i = 0; i < W * H; i++) {
            const rhi::RenderRect pixel{int32_t(i % W), int32_t(i / W), int32_t(i % W + 1), int32_t(i / W + 1)};
            list.clearColor(0, colorOf(widened(picture[i])), &pixel, 1);
        }
    });
    target->markForResolve();

    RE64::CpuFramebufferRenderer replay;
    ASSERT_TRUE(replay.prepare(*gpu->device, *target, words.data(), words.size(), 1, 0, 0));
    run([&](rhi::RenderCommandList&) {
        replay.capture(worker.get(), *target, 1, *library);
        // Weight 0: the cursor layers drawn at the packet's full displacement.
        replay.draw(worker.get(), *target, W, H, *library, 0.0f);
    });
    run([&](rhi::RenderCommandList&) { target->resolveTarget(worker.get(), *library); });
    const dwg::test::Image shown = dwg::test::read_back_image(*gpu->device, *worker->commandQueue,
                                                              *target->getResolvedTexture(),
                                                              rhi::RenderFormat::R8G8B8A8_UNORM, W, H);
    dwg::test::Image expected(W, H);
    for (uint32_t i = 0; i < W * H; i++) {
        const Pixel p = widened(replayed[i]);
        expected.set(i % W, i / W, p[0], p[1], p[2], p[3]);
    }
    EXPECT_NE(replayed, picture) << "the packet changes the picture";
    EXPECT_TRUE(dwg::test::images_match(shown, expected, 0, "cpu-replay-built-packet"));
}

} // namespace cpu_pixels_test

// The renderer without a window on the machine's rasteriser: the cartridge's first-picture list,
// written here into a guest image with a microcode of the test's own, taken through the display-list
// entry, drawn by the render thread and read back from the colour target; then the same list with a
// texture loaded and drawn, uploaded through the renderer's texture cache.

#include "first_picture_list.h"
#include "first_picture_reference.hpp"
#include "headless_renderer.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/state/state.hpp"
#include "re64/textures/texture_cache.hpp"
#include "re64/tmem_hasher.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using re64_test::HeadlessRenderer;

constexpr uint32_t Framebuffer = 0x100000;
constexpr uint32_t ListAddress = 0x200000;
constexpr uint32_t UcodeText = 0x300000;
constexpr uint32_t UcodeData = 0x301000;
constexpr uint32_t SegmentBytes = 0x100;
// The list's 16 x 16 RGBA 16-bit texture.
constexpr uint32_t TextureAddress = 0x140000;
constexpr uint32_t TextureSide = CART_TEXTURE_SIDE;

// Guest memory keeps 32-bit words in host order: the 16-bit value at a console address lies at the
// address with bit 1 flipped.
void writeHalf(std::vector<uint8_t>& rdram, uint32_t address, uint16_t value) {
    std::memcpy(&rdram[address ^ 2], &value, 2);
}
uint16_t readHalf(const std::vector<uint8_t>& rdram, uint32_t address) {
    uint16_t value;
    std::memcpy(&value, &rdram[address ^ 2], 2);
    return value;
}

uint16_t texel(uint32_t x, uint32_t y) { return cart_picture_texel(x, y); }

// Guest memory as a game leaves it when it sends the task: the microcode's two segments, the
// texture and the list (each word in host order, as guest memory holds it).
std::vector<uint8_t> guestImage() {
    std::vector<uint8_t> rdram(HeadlessRenderer::RDRAMSize);
    for (uint32_t i = 0; i < SegmentBytes; ++i) {
        rdram[UcodeText + i] = uint8_t(i * 7 + 3);
        rdram[UcodeData + i] = uint8_t(i * 13 + 5);
    }
    for (uint32_t y = 0; y < TextureSide; ++y) {
        for (uint32_t x = 0; x < TextureSide; ++x) {
            writeHalf(rdram, TextureAddress + (y * TextureSide + x) * 2, texel(x, y));
        }
    }
    uint32_t words[CART_PICTURE_WORDS];
    cart_first_picture_list(words, Framebuffer, TextureAddress);
    std::memcpy(&rdram[ListAddress], words, sizeof(words));
    return rdram;
}

// One F3DEX2 build whose segments are those of guestImage().
RE64::GBIDatabase& microcodes() {
    static const RE64::GBIInstance row{"test build", uint32_t(RE64::GBIFamily::F3DEX2), 0, 0, 0, 0, 0};
    static RE64::GBIDatabase database = [] {
        const std::vector<uint8_t> image = guestImage();
        RE64::GBIDatabase made;
        made.textSegments = {{SegmentBytes, XXH3_64bits(&image[UcodeText], SegmentBytes), {&row}}};
        made.dataSegments = {{SegmentBytes, XXH3_64bits(&image[UcodeData], SegmentBytes), {&row}}};
        return made;
    }();
    return database;
}

HeadlessRenderer::GraphicsTask taskOver(const std::vector<uint8_t>& image, uint32_t commands = CART_PICTURE_COMMANDS) {
    HeadlessRenderer::GraphicsTask task;
    task.ucodeTextAddress = UcodeText | 0x80000000u; // the segment bits are the host's to drop
    task.ucodeDataAddress = UcodeData | 0x80000000u;
    task.dataAddress = ListAddress | 0x80000000u;
    task.displayList = std::span<const uint8_t>(&image[ListAddress], size_t(commands) * 8);
    task.rdram = image;
    return task;
}

// Pixel for pixel.
testing::AssertionResult isFirstPicture(const dwg::test::Image& picture) {
    dwg::test::Image expected(cart_test::kPictureWidth, cart_test::kPictureHeight);
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    std::memcpy(expected.rgba.data(), reference.data(), expected.rgba.size());
    return dwg::test::images_match(picture, expected, 0, "headless_first_picture");
}

// A damaged microcode first (the renderer must not keep refusing its addresses), then the intact one.
TEST(HeadlessRenderer, RefusesAMicrocodeOneByteOffThenDrawsTheIntactTaskAtScaleOne) {
    HeadlessRenderer renderer(microcodes());
    const std::vector<uint8_t> intact = guestImage();
    std::vector<uint8_t> damaged = intact;
    damaged[UcodeText + 0x41] ^= 0x10;

    try {
        renderer.runTask(taskOver(damaged));
        ADD_FAILURE() << "a task whose microcode is unknown was walked";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Display-list task has no supported graphics microcode");
    }
    EXPECT_EQ(renderer.closedWorkloads(), 0u);
    EXPECT_EQ(renderer.miInterrupt(), 0u) << "no interrupt for a refused task";
    EXPECT_FALSE(renderer.hasColorTarget(Framebuffer, CART_PICTURE_WIDTH)) << "nothing was drawn";

    renderer.runTask(taskOver(intact));
    EXPECT_EQ(renderer.closedWorkloads(), 1u) << "the full sync closes the task's one workload";
    EXPECT_EQ(renderer.miInterrupt() & 0x01u, 0x01u) << "the walked list raises SP";
    EXPECT_TRUE(isFirstPicture(renderer.readColorImage(Framebuffer, CART_PICTURE_WIDTH, CART_PICTURE_HEIGHT)));
}

constexpr uint32_t TextureX = 8, TextureY = 8; // where the test's own rectangle puts texel (0, 0)

// The first picture's list up to its full sync, then the same texture drawn a second time, at
// (TextureX, TextureY), by commands of the test's own: one-cycle or copy mode with point sampling,
// the combiner passing texel 0 (colour and alpha), the texture loaded by a load block through tile
// 7, tile 0 over it and a texture rectangle at one texel per pixel; full sync and the end.
constexpr uint32_t TexturedCommands = CART_PICTURE_COMMANDS - 2 + 14 + 2;

// The test's own rectangle at (TextureX, TextureY): its size in pixels, its steps (s5.10), whether
// it is flipped (opcode 0xE5: s runs down and t across) and the size of tile 0 in texels. In copy
// mode the rectangle takes the lower-right pixel in and steps four texels a pixel's group of four,
// dsdx 4.0.
struct TexturedRectangle {
    bool copyMode = false;
    bool flip = false;
    uint32_t width = TextureSide, height = TextureSide;
    uint32_t dsdx = CART_PICTURE_TEXRECT_STEP, dtdy = CART_PICTURE_TEXRECT_STEP;
    uint32_t tileWidth = TextureSide, tileHeight = TextureSide;
};

std::vector<uint8_t> texturedImage(const TexturedRectangle& r = {}) {
    std::vector<uint8_t> rdram = guestImage();
    uint32_t picture[CART_PICTURE_WORDS];
    cart_first_picture_list(picture, Framebuffer, TextureAddress);
    std::vector<uint32_t> words(picture, picture + CART_PICTURE_WORDS - 4);
    uint32_t combine[2], loadTile[2], renderTile[2];
    cart_picture_combine(combine, CART_CC_TEXEL0_D, CART_AC_TEXEL0_D);
    cart_picture_tile(loadTile, CART_TEXTURE_LOAD_TILE, 0);
    cart_picture_tile(renderTile, CART_TEXTURE_RENDER_TILE, CART_TEXTURE_LINE);
    const uint32_t ulx = TextureX * 4, uly = TextureY * 4;
    const uint32_t inclusive = r.copyMode ? 1 : 0;
    const uint32_t lrx = (TextureX + r.width - inclusive) * 4, lry = (TextureY + r.height - inclusive) * 4;
    const uint32_t cycle = r.copyMode ? 2u << 20 : CART_PICTURE_CYCLE_ONE;
    const uint32_t opcode = r.flip ? 0xE5000000u : 0xE4000000u;
    const uint32_t textured[] = {
        0xE7000000u, 0,                                                                   // pipe sync
        0xEF000000u | cycle | CART_PICTURE_DITHER_OFF | CART_PICTURE_CONVERT_OFF | CART_PICTURE_FILTER_POINT, 0,
        combine[0], combine[1],
        0xFD000000u | CART_TEXTURE_FORMAT_RGBA << 21 | CART_TEXTURE_SIZE_16 << 19, TextureAddress,
        loadTile[0], loadTile[1],
        0xE6000000u, 0,                                                                   // load sync
        0xF3000000u, CART_TEXTURE_LOAD_TILE << 24 | (CART_TEXTURE_TEXELS - 1) << 12 | CART_TEXTURE_DXT,
        0xE8000000u, 0,                                                                   // tile sync
        renderTile[0], renderTile[1],
        0xF2000000u, ((r.tileWidth - 1) * 4) << 12 | (r.tileHeight - 1) * 4,             // tile 0 size
        opcode | lrx << 12 | lry, ulx << 12 | uly,                                        // texture rectangle
        0xE1000000u, 0,                                                                   // s, t = 0
        0xF1000000u, r.dsdx << 16 | r.dtdy,                                               // the steps
        0xE7000000u, 0,                                                                   // pipe sync
        0xE9000000u, 0,                                                                   // full sync
        0xDF000000u, 0,                                                                   // end of list
    };
    words.insert(words.end(), std::begin(textured), std::end(textured));
    if (words.size() != TexturedCommands * 2) {
        throw std::logic_error("The textured list's command count is off");
    }
    std::memcpy(&rdram[ListAddress], words.data(), words.size() * 4);
    return rdram;
}

// The texels widened to 8 bits, row by row.
dwg::test::Image widenedTexels() {
    dwg::test::Image texels(TextureSide, TextureSide);
    for (uint32_t y = 0; y < TextureSide; ++y) {
        for (uint32_t x = 0; x < TextureSide; ++x) {
            const cart_test::Rgba8 p = cart_test::widen_5551(texel(x, y));
            texels.set(x, y, p.r, p.g, p.b, p.a);
        }
    }
    return texels;
}

bool insideRectangle(uint32_t x, uint32_t y) {
    return x >= TextureX && x < TextureX + TextureSide && y >= TextureY && y < TextureY + TextureSide;
}

// Drawn through the texture cache: the load reaches it once, decoded into the texels; the picture
// around the rectangle stays the first picture, in the colour target and, rendered to RAM, in the
// colour image; inside it the texels one to a pixel; the same task again finds the texture uploaded.
TEST(HeadlessRenderer, DrawsATextureLoadedByALoadBlockAndUploadsItOnce) {
    HeadlessRenderer renderer(microcodes());
    RE64::Application& app = renderer.application();
    app.emulatorConfig.renderToRAM = true;
    RE64::TextureCache& cache = renderer.textureCache();
    const RE64::State& state = *app.state->state();
    const RE64::TextureManager& manager = state.ownedTextureManager;
    const std::vector<uint8_t> image = texturedImage();

    renderer.runTask(taskOver(image, TexturedCommands));
    ASSERT_EQ(manager.uploadedCount(), 1u) << "one texture";
    RE64::LoadTile tile;
    tile.siz = 2;
    tile.line = TextureSide * 2 / 8;
    tile.lrs = tile.lrt = (TextureSide - 1) * 4;
    const uint64_t hash = RE64::TMEMHasher::hash(state.rdp->tmem.data(), tile, TextureSide, TextureSide, 0, 6);
    ASSERT_TRUE(manager.uploaded(hash)) << "keyed by the tile the rectangle samples";

    // The cache's texture of the load, read back: the texels widened 5 -> 8 bits.
    const auto slot = cache.findTextureSlot(hash);
    ASSERT_TRUE(slot.has_value());
    RE64::Texture* texture = slot->texture;
    ASSERT_NE(texture->texture, nullptr);

    // Around the rectangle the first picture, pixel for pixel; inside it texels, not the background.
    const dwg::test::Image picture = renderer.readColorImage(Framebuffer, CART_PICTURE_WIDTH, CART_PICTURE_HEIGHT);
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    const cart_test::Rgba8 background = cart_test::widen_5551(CART_PICTURE_BACKGROUND);
    // The primitive colour's top five bits a channel, coverage from its alpha.
    const uint32_t prim = CART_PICTURE_PRIMITIVE;
    const uint16_t primitive5551 = uint16_t((prim >> 27) << 11 | ((prim >> 19) & 31) << 6 | ((prim >> 11) & 31) << 1 |
                                            ((prim & 0xFF) != 0 ? 1 : 0));
    uint32_t outsideDiffering = 0, insideBackground = 0;
    for (uint32_t y = 0; y < CART_PICTURE_HEIGHT; ++y) {
        for (uint32_t x = 0; x < CART_PICTURE_WIDTH; ++x) {
            const uint8_t* p = picture.pixel(x, y);
            const cart_test::Rgba8 drawn{p[0], p[1], p[2], p[3]};
            if (insideRectangle(x, y)) {
                insideBackground += drawn == background ? 1 : 0;
            } else {
                outsideDiffering += drawn == reference[y * CART_PICTURE_WIDTH + x] ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(outsideDiffering, 0u);
    EXPECT_EQ(insideBackground, 0u);
    // Inside it, texel (i, j) at pixel (x0 + i, y0 + j): the rectangle's s, t at a pixel are its
    // origin plus whole steps, sampled where they fall, on a texel's left and top edge.
    uint32_t texelsDiffering = 0;
    for (uint32_t j = 0; j < TextureSide; ++j) {
        for (uint32_t i = 0; i < TextureSide; ++i) {
            const uint8_t* p = picture.pixel(TextureX + i, TextureY + j);
            const cart_test::Rgba8 drawn{p[0], p[1], p[2], p[3]};
            const cart_test::Rgba8 expected = cart_test::widen_5551(texel(i, j));
            if (drawn != expected) {
                ADD_FAILURE() << "pixel of texel " << i << ", " << j << ": " << int(drawn.r) << " " << int(drawn.g)
                              << " " << int(drawn.b) << " " << int(drawn.a) << ", not " << int(expected.r) << " "
                              << int(expected.g) << " " << int(expected.b) << " " << int(expected.a);
                ++texelsDiffering;
            }
        }
    }
    EXPECT_EQ(texelsDiffering, 0u);
    // Rendered to RAM: the colour image holds the first picture's 5-5-5-1 pixels around it.
    const struct {
        uint32_t x, y;
        uint16_t pixel;
    } around[] = {{0, 0, CART_PICTURE_BACKGROUND}, {50, 50, CART_PICTURE_PANEL}, {250, 190, primitive5551}};
    for (const auto& at : around) {
        SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
        EXPECT_EQ(readHalf(renderer.rdram(), Framebuffer + (at.y * CART_PICTURE_WIDTH + at.x) * 2), at.pixel);
    }
    // And the texels themselves, undithered (the rectangle's dither is off; the fills never dither).
    uint32_t storedDiffering = 0;
    for (uint32_t j = 0; j < TextureSide; ++j) {
        for (uint32_t i = 0; i < TextureSide; ++i) {
            const uint32_t at = Framebuffer + ((TextureY + j) * CART_PICTURE_WIDTH + TextureX + i) * 2;
            const uint16_t stored = readHalf(renderer.rdram(), at);
            if (stored != texel(i, j)) {
                ADD_FAILURE() << "stored texel " << i << ", " << j << ": " << std::hex << stored << ", not "
                              << texel(i, j);
                ++storedDiffering;
            }
        }
    }
    EXPECT_EQ(storedDiffering, 0u);

    // Again: the same TMEM contents, nothing queued, the slot as it was.
    // A texture uploaded twice would end retired, destroyed or recycled.
    const auto retired = [&] {
        const RE64::TextureCache::TextureLifetimeState lifetime = cache.textureLifetimeState();
        return std::array<uint64_t, 4>{lifetime.residentTextures, lifetime.retiredTextures.size(),
                                       lifetime.reclaimedTextures, lifetime.recycledBytes};
    };
    const std::array<uint64_t, 4> before = retired();
    renderer.runTask(taskOver(image, TexturedCommands));
    EXPECT_EQ(renderer.closedWorkloads(), 2u);
    EXPECT_EQ(manager.uploadedCount(), 1u);
    EXPECT_EQ(retired(), before);
    {
        const auto again = cache.findTextureSlot(hash);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->texture, texture) << "the first task's texture";
    }
    EXPECT_EQ(cache.uploadQueueState().uploads, 0u);

    // Copy mode: the same texels from the same texture, one to a pixel, in the target and in memory.
    renderer.runTask(taskOver(texturedImage({.copyMode = true, .dsdx = 0x1000}), TexturedCommands));
    EXPECT_EQ(manager.uploadedCount(), 1u);
    const dwg::test::Image copied = renderer.readColorImage(Framebuffer, CART_PICTURE_WIDTH, CART_PICTURE_HEIGHT);
    uint32_t copiedDiffering = 0;
    for (uint32_t j = 0; j < TextureSide; ++j) {
        for (uint32_t i = 0; i < TextureSide; ++i) {
            const uint8_t* p = copied.pixel(TextureX + i, TextureY + j);
            const cart_test::Rgba8 expected = cart_test::widen_5551(texel(i, j));
            const uint32_t at = Framebuffer + ((TextureY + j) * CART_PICTURE_WIDTH + TextureX + i) * 2;
            const uint16_t stored = readHalf(renderer.rdram(), at);
            if (p[0] != expected.r || p[1] != expected.g || p[2] != expected.b || stored != texel(i, j)) {
                ADD_FAILURE() << "copied texel " << i << ", " << j << ": " << int(p[0]) << " " << int(p[1]) << " "
                              << int(p[2]) << ", stored " << std::hex << stored << ", not " << texel(i, j);
                ++copiedDiffering;
            }
        }
    }
    EXPECT_EQ(copiedDiffering, 0u);
    EXPECT_EQ(copied.pixel(TextureX + TextureSide, TextureY)[0], background.r) << "nothing right of the rectangle";

    // Last, as the read-back leaves the texture in the copy layout: the cache's texture of the load
    // holds the texels widened 5 -> 8 bits.
    EXPECT_TRUE(dwg::test::images_match(
        dwg::test::read_back_image(*app.device, *app.framebufferGraphicsWorker->commandQueue(), *texture->texture,
                                   rhi::RenderFormat::R8G8B8A8_UNORM, TextureSide, TextureSide),
        widenedTexels(), 0, "headless_decoded_texture"));
}

// A flipped rectangle taller than wide, over a tile wider than tall, with unequal steps: s goes down
// the rectangle by dsdx a row and t across by dtdy a column, so pixel (i, j) of the rectangle
// samples texel (s, t) = (j × 1, i × 2): down its 16 rows every texel of a tile row, across its 4
// columns the tile's even rows 0, 2, 4 and 6.
TEST(HeadlessRenderer, AFlippedRectangleStepsSDownTheRowsAndTAcrossTheColumns) {
    HeadlessRenderer renderer(microcodes());
    const TexturedRectangle flipped{.flip = true, .width = 4, .height = 16, .dsdx = 0x400, .dtdy = 0x800,
                                    .tileWidth = 16, .tileHeight = 8};
    renderer.runTask(taskOver(texturedImage(flipped), TexturedCommands));
    const dwg::test::Image picture = renderer.readColorImage(Framebuffer, CART_PICTURE_WIDTH, CART_PICTURE_HEIGHT);
    uint32_t differing = 0;
    for (uint32_t j = 0; j < flipped.height; ++j) {
        for (uint32_t i = 0; i < flipped.width; ++i) {
            const uint8_t* p = picture.pixel(TextureX + i, TextureY + j);
            const cart_test::Rgba8 drawn{p[0], p[1], p[2], p[3]};
            const cart_test::Rgba8 expected = cart_test::widen_5551(texel(j, 2 * i));
            if (drawn != expected) {
                ADD_FAILURE() << "pixel " << i << ", " << j << ": " << int(drawn.r) << " " << int(drawn.g) << " "
                              << int(drawn.b) << ", not texel " << j << ", " << 2 * i;
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0u);
    // Right of it and below it, the first picture.
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    for (const auto& [x, y] : {std::pair{TextureX + flipped.width, TextureY}, std::pair{TextureX, TextureY + flipped.height}}) {
        const uint8_t* p = picture.pixel(x, y);
        EXPECT_EQ((cart_test::Rgba8{p[0], p[1], p[2], p[3]}), reference[y * CART_PICTURE_WIDTH + x]) << x << ", " << y;
    }
}

} // namespace

// The renderer without a window on the machine's rasteriser: the cartridge's first-picture list,
// written here into a guest image with a microcode of the test's own, taken through the display-list
// entry, drawn by the render thread and read back from the colour target.

#include "first_picture_list.h"
#include "first_picture_reference.hpp"
#include "headless_renderer.hpp"

#include "re64/gbi.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using re64_test::HeadlessRenderer;

constexpr uint32_t Framebuffer = 0x100000;
constexpr uint32_t ListAddress = 0x200000;
constexpr uint32_t UcodeText = 0x300000;
constexpr uint32_t UcodeData = 0x301000;
constexpr uint32_t SegmentBytes = 0x100;

// Guest memory as a game leaves it when it sends the task: the microcode's two segments and the
// list (each word in host order, as guest memory holds it).
std::vector<uint8_t> guestImage() {
    std::vector<uint8_t> rdram(HeadlessRenderer::RDRAMSize);
    for (uint32_t i = 0; i < SegmentBytes; ++i) {
        rdram[UcodeText + i] = uint8_t(i * 7 + 3);
        rdram[UcodeData + i] = uint8_t(i * 13 + 5);
    }
    uint32_t words[CART_PICTURE_WORDS];
    cart_first_picture_list(words, Framebuffer);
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

HeadlessRenderer::GraphicsTask taskOver(const std::vector<uint8_t>& image) {
    HeadlessRenderer::GraphicsTask task;
    task.ucodeTextAddress = UcodeText | 0x80000000u; // the segment bits are the host's to drop
    task.ucodeDataAddress = UcodeData | 0x80000000u;
    task.dataAddress = ListAddress | 0x80000000u;
    task.displayList = std::span<const uint8_t>(&image[ListAddress], CART_PICTURE_COMMANDS * 8);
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

} // namespace

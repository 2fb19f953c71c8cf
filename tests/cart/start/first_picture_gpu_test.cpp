// The cartridge's first picture end to end: the game runs (from the module built once) while the
// renderer double saves the graphics task it sends; the saved task goes through the renderer
// without a window, its microcode identified by the cartridge profile's own row and its texture
// through the renderer's texture cache, and the colour image comes back from the render thread
// equal, pixel for pixel, to what the console's rules draw from the list's constants.

#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "first_picture_reference.hpp"
#include "headless_renderer.hpp"
#include "profile_microcode.hpp"
#include "saved_task.hpp"
#include "seeded_run.hpp"

#include "re64/gbi.hpp"
#include "re64/interpreter.hpp"
#include "re64/state.hpp"
#include "re64/texture_manager.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using re64_test::HeadlessRenderer;

// The renderer's database with the cartridge profile's microcode builds added.
RE64::GBIDatabase& cartMicrocodes() {
    static RE64::GBIDatabase database = RE64::withMicrocodeRows(
        RE64::productionGBIDatabase(), cart_test::microcode_rows(cart_test::cart_profile()));
    return database;
}

HeadlessRenderer::GraphicsTask taskOf(const renderer_double::SavedTask& saved, const std::vector<uint8_t>& rdram) {
    HeadlessRenderer::GraphicsTask task;
    task.ucodeTextAddress = saved.task.ucode;
    task.ucodeDataAddress = saved.task.ucode_data;
    task.dataAddress = saved.task.data_ptr;
    task.displayList = saved.display_list;
    task.rdram = rdram;
    return task;
}

// The reference picture as an image.
dwg::test::Image referencePicture() {
    dwg::test::Image expected(cart_test::kPictureWidth, cart_test::kPictureHeight);
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    std::memcpy(expected.rgba.data(), reference.data(), expected.rgba.size());
    return expected;
}

// The damaged image first: a refused microcode must not keep its addresses refused. Then, in the
// same renderer, the image with one texel changed: a texture of its own, differing at that texel's
// pixel alone; then the intact image again, its texture still cached.
TEST(CartFirstPicture, AMicrocodeOneByteOffIsRefusedThenThePictureAndAChangedTexelDrawThroughTheCache) {
    cart_test::TempFolder folder;
    const std::vector<std::filesystem::path> files = cart_test::run_cartridge_saving_tasks(folder.path());
    ASSERT_FALSE(files.empty()) << "the game sent no graphics task";
    const renderer_double::SavedTask saved = renderer_double::load_saved_task(files[0]);

    const std::span<const dwg::profile::GraphicsMicrocode> builds = cart_test::cart_profile().graphics_microcode;
    ASSERT_FALSE(builds.empty());
    std::vector<uint8_t> damaged = saved.rdram;
    // A byte inside the digested text, in the middle.
    damaged.at((saved.task.ucode & 0x3FFFFFF) + builds[0].text_size / 2) ^= 0x01;
    const uint32_t colorImage = cart_test::color_image_of(saved.display_list);
    const dwg::test::Image reference = referencePicture();

    HeadlessRenderer renderer(cartMicrocodes());
    const auto drawn = [&] {
        return renderer.readColorImage(colorImage, cart_test::kPictureWidth, cart_test::kPictureHeight);
    };
    const RE64::TextureManager& textures = renderer.application().state->state()->ownedTextureManager;
    try {
        renderer.runTask(taskOf(saved, damaged));
        ADD_FAILURE() << "a task whose microcode is unknown was walked";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Display-list task has no supported graphics microcode");
    }
    EXPECT_EQ(renderer.closedWorkloads(), 0u);
    EXPECT_EQ(renderer.miInterrupt(), 0u) << "no interrupt for a refused task";
    EXPECT_FALSE(renderer.hasColorTarget(colorImage, cart_test::kPictureWidth)) << "nothing was drawn";
    EXPECT_EQ(textures.uploadedCount(), 0u);

    renderer.runTask(taskOf(saved, saved.rdram));
    const RE64::GBI* table = renderer.application().interpreter->currentGBI;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->family, uint32_t(RE64::GBIFamily::F3DEX2)) << "the profile's row is of the F3DEX2 family";
    EXPECT_EQ(renderer.closedWorkloads(), 1u);
    EXPECT_TRUE(dwg::test::images_match(drawn(), reference, 0, "cart_first_picture"));
    EXPECT_EQ(textures.uploadedCount(), 1u) << "the texture";

    // Texel (5, 9) with its top red bit flipped, at its console address (the image keeps 32-bit
    // words in host order, so the 16-bit texel lies at the address with bit 1 flipped).
    const uint32_t i = 5, j = 9;
    const uint16_t changedTexel = cart_picture_texel(i, j) ^ 0x8000u;
    std::vector<uint8_t> changed = saved.rdram;
    const uint32_t at = cart_test::texture_image_of(saved.display_list) + (j * CART_TEXTURE_SIDE + i) * 2;
    uint16_t stored = 0;
    std::memcpy(&stored, &changed.at(at ^ 2), 2);
    ASSERT_EQ(stored, cart_picture_texel(i, j)) << "the saved image holds the texel there";
    std::memcpy(&changed.at(at ^ 2), &changedTexel, 2);
    renderer.runTask(taskOf(saved, changed));
    EXPECT_EQ(textures.uploadedCount(), 2u) << "the changed texture hashes anew and is uploaded";
    dwg::test::Image withChangedTexel = reference;
    const cart_test::Rgba8 texel = cart_test::widen_5551(changedTexel);
    withChangedTexel.set(CART_PICTURE_TEXTURE_X + i, CART_PICTURE_TEXTURE_Y + j, texel.r, texel.g, texel.b, texel.a);
    ASSERT_NE(withChangedTexel.rgba, reference.rgba);
    EXPECT_TRUE(dwg::test::images_match(drawn(), withChangedTexel, 0, "cart_first_picture_changed_texel"));

    renderer.runTask(taskOf(saved, saved.rdram));
    EXPECT_EQ(renderer.closedWorkloads(), 3u);
    EXPECT_EQ(textures.uploadedCount(), 2u) << "the intact texture is still cached";
    EXPECT_TRUE(dwg::test::images_match(drawn(), reference, 0, "cart_first_picture_again"));
}

} // namespace

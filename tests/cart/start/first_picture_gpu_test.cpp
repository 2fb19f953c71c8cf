// The cartridge's first picture end to end: the game runs (from the module built once) while the
// renderer double saves the graphics task it sends; the saved task goes through the renderer
// without a window, its microcode identified by the cartridge profile's own row, and the colour
// image comes back from the render thread equal, pixel for pixel, to what the console's rules
// draw from the list's constants.

#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "first_picture_reference.hpp"
#include "headless_renderer.hpp"
#include "profile_microcode.hpp"
#include "saved_task.hpp"
#include "seeded_run.hpp"

#include "re64/gbi.hpp"
#include "re64/interpreter.hpp"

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

testing::AssertionResult isFirstPicture(const dwg::test::Image& picture) {
    dwg::test::Image expected(cart_test::kPictureWidth, cart_test::kPictureHeight);
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    std::memcpy(expected.rgba.data(), reference.data(), expected.rgba.size());
    return dwg::test::images_match(picture, expected, 0, "cart_first_picture");
}

// The damaged image first: a refused microcode must not keep its addresses refused.
TEST(CartFirstPicture, AMicrocodeOneByteOffIsRefusedThenTheIntactTaskDrawsTheConsolesPicture) {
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

    HeadlessRenderer renderer(cartMicrocodes());
    try {
        renderer.runTask(taskOf(saved, damaged));
        ADD_FAILURE() << "a task whose microcode is unknown was walked";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Display-list task has no supported graphics microcode");
    }
    EXPECT_EQ(renderer.closedWorkloads(), 0u);
    EXPECT_EQ(renderer.miInterrupt(), 0u) << "no interrupt for a refused task";
    EXPECT_FALSE(renderer.hasColorTarget(colorImage, cart_test::kPictureWidth)) << "nothing was drawn";

    renderer.runTask(taskOf(saved, saved.rdram));
    const RE64::GBI* table = renderer.application().interpreter->currentGBI;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->family, uint32_t(RE64::GBIFamily::F3DEX2)) << "the profile's row is of the F3DEX2 family";
    EXPECT_EQ(renderer.closedWorkloads(), 1u);
    EXPECT_TRUE(
        isFirstPicture(renderer.readColorImage(colorImage, cart_test::kPictureWidth, cart_test::kPictureHeight)));
}

} // namespace

// The cartridge's first picture end to end: the game runs (from the module built once) while the
// renderer double saves the graphics tasks it sends; the saved task goes through the renderer
// without a window, its microcode identified by the cartridge profile's own row and its texture
// through the renderer's texture cache, and the colour image comes back from the render thread
// equal, pixel for pixel, to what the console's rules draw from the list's constants; with the
// texture packs the run's start-up queued, through the renderer bridge, its texture replaced. The
// same run, with the modern health option on, sends the game's HUD frame, whose health routine the
// native display replaces through the hook text at its entry.

#include "game_profile/microcode.hpp"
#include "cart_files.hpp"
#include "hud_frame.h"
#include "cart_profile.hpp"
#include "first_picture_reference.hpp"
#include "frame_loop_reference.hpp"
#include "replacement_pack.hpp"
#include "headless_renderer.hpp"
#include "saved_task.hpp"
#include "seeded_run.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/state.hpp"
#include "re64/textures/texture_cache.hpp"
#include "re64/textures/texture_manager.hpp"

#include "native_hud/options.hpp"
#include "texture_packs/font_pack.hpp"
#include "stream_checker.hpp"

#include "test_support/bounded_wait.hpp"

#include <dazaredovir/renderer.hpp>
#include <vorezadi/renderer/texture_packs.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using re64_test::HeadlessRenderer;

// The renderer's database with the cartridge profile's microcode builds added.
RE64::GBIDatabase& cartMicrocodes() {
    static RE64::GBIDatabase database = RE64::withMicrocodeRows(
        RE64::productionGBIDatabase(), dwg::profile::microcode_rows(dwg::test_cartridge::cart_profile()));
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

// `folder` packed into the archive `archive` by Python's zipfile, as pack makers do.
void zipPack(const std::filesystem::path& folder, const std::filesystem::path& archive) {
    std::filesystem::create_directories(archive.parent_path());
    cart_test::run_python({RE64_MAKE_PACK_ZIP, folder.string(), archive.string(), "deflated"});
}

// Runs in the given folder until destroyed: the start-up's relative pack paths resolve against the
// working directory, which the program sets to the application folder.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

// One seeded run of the cartridge for every test of the suite, with the modern health option on (the
// forked run takes the option as this process holds it) and the stick held right: its first saved
// graphics task, its HUD frame's, the frames of its loop after them and the texture-pack lists its
// start-up queued.
class CartFirstPicture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new cart_test::TempFolder;
        const bool modernHealth = dwg::hud::options().modern_health;
        dwg::hud::set_modern_health(true);
        // The stick held right: the loop's frames move the sprite.
        run = new cart_test::SavedRun(cart_test::run_cartridge_saving_run(folder->path(), 1.0f));
        dwg::hud::set_modern_health(modernHealth);
        if (!run->tasks.empty()) {
            saved = new renderer_double::SavedTask(renderer_double::load_saved_task(run->tasks[0]));
        }
        if (run->tasks.size() > 1) {
            hudFrame = new renderer_double::SavedTask(renderer_double::load_saved_task(run->tasks[1]));
        }
    }
    static void TearDownTestSuite() {
        delete hudFrame;
        delete saved;
        delete run;
        delete folder;
        hudFrame = nullptr;
        saved = nullptr;
        run = nullptr;
        folder = nullptr;
    }
    void SetUp() override { ASSERT_NE(saved, nullptr) << "the game sent no graphics task"; }

    // The application folder the run's start-up was given.
    static std::filesystem::path appFolder() { return folder->path() / "run" / "app"; }

    static cart_test::TempFolder* folder;
    static cart_test::SavedRun* run;
    static renderer_double::SavedTask* saved;
    static renderer_double::SavedTask* hudFrame;
};

cart_test::TempFolder* CartFirstPicture::folder = nullptr;
cart_test::SavedRun* CartFirstPicture::run = nullptr;
renderer_double::SavedTask* CartFirstPicture::saved = nullptr;
renderer_double::SavedTask* CartFirstPicture::hudFrame = nullptr;

// The damaged image first: a refused microcode must not keep its addresses refused. Then, in the
// same renderer, the image with one texel changed: a texture of its own, differing at that texel's
// pixel alone; then the intact image again, its texture still cached.
TEST_F(CartFirstPicture, AMicrocodeOneByteOffIsRefusedThenThePictureAndAChangedTexelDrawThroughTheCache) {

    const std::span<const dwg::profile::GraphicsMicrocode> builds =
        dwg::test_cartridge::cart_profile().graphics_microcode;
    ASSERT_FALSE(builds.empty());
    std::vector<uint8_t> damaged = saved->rdram;
    // A byte inside the digested text, in the middle.
    damaged.at((saved->task.ucode & 0x3FFFFFF) + builds[0].text_size / 2) ^= 0x01;
    const uint32_t colorImage = cart_test::color_image_of(saved->display_list);
    const dwg::test::Image reference = referencePicture();

    HeadlessRenderer renderer(cartMicrocodes());
    const auto drawn = [&] {
        return renderer.readColorImage(colorImage, cart_test::kPictureWidth, cart_test::kPictureHeight);
    };
    const RE64::TextureManager& textures = renderer.application().state->state()->ownedTextureManager;
    try {
        renderer.runTask(taskOf(*saved, damaged));
        ADD_FAILURE() << "a task whose microcode is unknown was walked";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Display-list task has no supported graphics microcode");
    }
    EXPECT_EQ(renderer.closedWorkloads(), 0u);
    EXPECT_EQ(renderer.miInterrupt(), 0u) << "no interrupt for a refused task";
    EXPECT_FALSE(renderer.hasColorTarget(colorImage, cart_test::kPictureWidth)) << "nothing was drawn";
    EXPECT_EQ(textures.uploadedCount(), 0u);

    renderer.runTask(taskOf(*saved, saved->rdram));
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
    std::vector<uint8_t> changed = saved->rdram;
    const uint32_t at = cart_test::texture_image_of(saved->display_list) + (j * CART_TEXTURE_SIDE + i) * 2;
    uint16_t stored = 0;
    std::memcpy(&stored, &changed.at(at ^ 2), 2);
    ASSERT_EQ(stored, cart_picture_texel(i, j)) << "the saved image holds the texel there";
    std::memcpy(&changed.at(at ^ 2), &changedTexel, 2);
    renderer.runTask(taskOf(*saved, changed));
    EXPECT_EQ(textures.uploadedCount(), 2u) << "the changed texture hashes anew and is uploaded";
    dwg::test::Image withChangedTexel = reference;
    const cart_test::Rgba8 texel = cart_test::widen_5551(changedTexel);
    withChangedTexel.set(CART_PICTURE_TEXTURE_X + i, CART_PICTURE_TEXTURE_Y + j, texel.r, texel.g, texel.b, texel.a);
    ASSERT_NE(withChangedTexel.rgba, reference.rgba);
    EXPECT_TRUE(dwg::test::images_match(drawn(), withChangedTexel, 0, "cart_first_picture_changed_texel"));

    renderer.runTask(taskOf(*saved, saved->rdram));
    EXPECT_EQ(renderer.closedWorkloads(), 3u);
    EXPECT_EQ(textures.uploadedCount(), 2u) << "the intact texture is still cached";
    EXPECT_TRUE(dwg::test::images_match(drawn(), reference, 0, "cart_first_picture_again"));
}

// The base packs the start-up queued in the run, handed to the renderer bridge as the shell does,
// applied by the bridge's action check before the saved task is drawn: "assets/branding" keys a
// 16 x 16 image of other colours by the texture's hash and replaces it one texel a pixel, the rest
// of the picture unchanged. Switching the pack off and on and the replacement switch (F4) take the
// native texels and back; the same pack as an archive draws the same; a key one bit off draws the
// native texels; a set whose second pack's database is broken is refused, the set in use staying.
TEST_F(CartFirstPicture, TheStartUpsBasePacksReplaceTheTextureThroughTheBridge) {
    ASSERT_EQ(run->pack_lists.size(), 1u) << "one base pack list";
    const std::vector<std::filesystem::path> basePacks = run->pack_lists[0];
    ASSERT_EQ(basePacks.size(), 2u);
    EXPECT_EQ(basePacks[0], std::filesystem::path("assets/branding"));
    // The native font pack the start-up wrote from the cartridge's fonts.
    const std::filesystem::path fontPack = basePacks[1];
    ASSERT_TRUE(std::filesystem::is_regular_file(fontPack)) << fontPack;

    const std::filesystem::path app = appFolder();
    const uint64_t key = cart_test::cart_texture_key();
    cart_test::write_replacement_pack(app / "assets" / "branding", key);
    cart_test::write_replacement_pack(folder->path() / "sources" / "one-bit-off", key ^ 1);
    zipPack(app / "assets" / "branding", app / "assets" / "branding.rtz");
    cart_test::write_text(app / "assets" / "broken" / "re64.json", "{\"configuration\": ");
    const WorkingDirectory inApp(app);

    const dwg::test::Image reference = referencePicture();
    dwg::test::Image replaced = reference;
    for (uint32_t y = 0; y < CART_TEXTURE_SIDE; y++) {
        for (uint32_t x = 0; x < CART_TEXTURE_SIDE; x++) {
            const cart_test::Rgba8 texel = cart_test::replacement_texel(x, y);
            replaced.set(CART_PICTURE_TEXTURE_X + x, CART_PICTURE_TEXTURE_Y + y, texel.r, texel.g, texel.b, texel.a);
        }
    }

    HeadlessRenderer renderer(cartMicrocodes());
    RE64::TextureCacheComponent& textures = *renderer.application().textureCache;
    RE64::TextureCache& cache = renderer.textureCache();
    vorezadi::renderer::TexturePackState packState;
    dazaredovir::renderer::GraphicsConfig applied;
    const uint32_t colorImage = cart_test::color_image_of(saved->display_list);
    // The bridge's check as the context makes it before a display list; what it printed.
    const auto applyQueuedPacks = [&] {
        testing::internal::CaptureStderr();
        vorezadi::renderer::check_texture_pack_actions(packState, textures, false, applied);
        return testing::internal::GetCapturedStderr();
    };
    // The upload thread's next pass done, the task drawn and read back.
    const auto draw = [&] {
        auto idle = std::async(std::launch::async, [&] { cache.waitForUploadThreadIdle(); });
        dwg::test::wait_for_future(idle, "the texture cache's upload thread to go idle");
        renderer.runTask(taskOf(*saved, saved->rdram));
        return renderer.readColorImage(colorImage, cart_test::kPictureWidth, cart_test::kPictureHeight);
    };
    const std::string loadedLine = "DWG_GRAPHICS builtin_pack path=\"\" enabled=0 loaded=1\n";

    vorezadi::renderer::set_base_texture_pack_paths(basePacks);
    EXPECT_EQ(applyQueuedPacks(), loadedLine);
    EXPECT_TRUE(packState.texture_packs_applied);
    const std::vector<RE64::ReplacementDirectory> loaded = cache.loadedReplacementDirectories();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].path, basePacks[0]);
    EXPECT_EQ(loaded[1].path, fontPack);
    EXPECT_TRUE(dwg::test::images_match(draw(), replaced, 0, "cart_packs_replaced"));

    EXPECT_TRUE(textures.queueReplacementDirectoryEnabled("assets/branding", false));
    EXPECT_TRUE(dwg::test::images_match(draw(), reference, 0, "cart_packs_branding_off"));
    EXPECT_FALSE(cache.loadedReplacementDirectories()[0].active);
    EXPECT_TRUE(textures.queueReplacementDirectoryEnabled("assets/branding", true));
    EXPECT_TRUE(dwg::test::images_match(draw(), replaced, 0, "cart_packs_branding_on"));

    textures.replacementMapEnabled() = false; // as F4 flips it
    EXPECT_TRUE(dwg::test::images_match(draw(), reference, 0, "cart_packs_switch_off"));
    textures.replacementMapEnabled() = true;
    EXPECT_TRUE(dwg::test::images_match(draw(), replaced, 0, "cart_packs_switch_on"));

    vorezadi::renderer::set_base_texture_pack_paths({folder->path() / "sources" / "one-bit-off", fontPack});
    EXPECT_EQ(applyQueuedPacks(), loadedLine);
    EXPECT_TRUE(dwg::test::images_match(draw(), reference, 0, "cart_packs_one_bit_off"));

    vorezadi::renderer::set_base_texture_pack_paths({"assets/branding.rtz", fontPack});
    EXPECT_EQ(applyQueuedPacks(), loadedLine);
    EXPECT_TRUE(dwg::test::images_match(draw(), replaced, 0, "cart_packs_archive"));

    vorezadi::renderer::set_base_texture_pack_paths({"assets/branding.rtz", "assets/broken"});
    EXPECT_EQ(applyQueuedPacks(),
              "Failed to load configured texture packs.\nDWG_GRAPHICS builtin_pack path=\"\" enabled=0 loaded=0\n");
    EXPECT_EQ(textures.replacementLoadError().rfind("Texture pack assets/broken: ", 0), 0u)
        << textures.replacementLoadError();
    EXPECT_EQ(packState.base_texture_pack_paths,
              (std::vector<std::filesystem::path>{"assets/branding.rtz", fontPack}))
        << "the bridge put the set in use back";
    ASSERT_EQ(cache.loadedReplacementDirectories().size(), 2u);
    EXPECT_EQ(cache.loadedReplacementDirectories()[0].path, std::filesystem::path("assets/branding.rtz"));
    EXPECT_TRUE(dwg::test::images_match(draw(), replaced, 0, "cart_packs_broken_set_refused"));
}

// The start-up prepared the real native font pack from the cartridge's ROM under the application
// folder and queued it after the branding; a second preparation over that folder reuses the file
// (same inode and time). The game's font routine built its tile list and the font-tile hook clamped
// its render tiles in guest memory: word for word the list of the qemu reference.
TEST_F(CartFirstPicture, TheStartUpWritesTheNativeFontPackAndTheFontHookClampsTheGamesTiles) {
    const std::filesystem::path pack = appFolder() / "cache" / "textures" / "native-fonts-v2.rtz";
    ASSERT_EQ(run->pack_lists.size(), 1u);
    EXPECT_EQ(run->pack_lists[0], (std::vector<std::filesystem::path>{"assets/branding", pack}));
    const dwg::profile::GameProfile& profile = dwg::test_cartridge::cart_profile();
    ASSERT_TRUE(profile.font_pack.has_value());
    struct stat written {};
    ASSERT_EQ(::stat(pack.c_str(), &written), 0) << pack;
    EXPECT_EQ(static_cast<uint64_t>(written.st_size), profile.font_pack->size);

    const std::vector<uint8_t> rom = cart_test::read_bytes(cart_test::cart_dir() / "cart.z64");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dwg::textures::prepare_font_pack(profile, rom, appFolder()), pack);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    struct stat again {};
    ASSERT_EQ(::stat(pack.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, written.st_ino) << "the pack was written again";
    EXPECT_EQ(again.st_mtim.tv_sec, written.st_mtim.tv_sec);
    EXPECT_EQ(again.st_mtim.tv_nsec, written.st_mtim.tv_nsec);

    // "font=<hex>" lines, two a command.
    std::vector<uint32_t> reference;
    std::istringstream table(cart_test::read_text(cart_test::cart_dir() / "font.table"));
    for (std::string line; std::getline(table, line);) {
        ASSERT_EQ(line.rfind("font=", 0), 0u) << line;
        reference.push_back(static_cast<uint32_t>(std::stoul(line.substr(5), nullptr, 16)));
    }
    ASSERT_EQ(reference.size(), 20u);
    EXPECT_EQ(run->font_list_words, reference);
    // The reference's clamped render tiles differ from what the game built: the hook ran.
    EXPECT_EQ(reference[11] & 0x0003C0F0u, 0u) << "tile 0's masks";
    EXPECT_EQ(reference[11] & 0x00080200u, 0x00080200u) << "tile 0's clamps";
}

// The HUD frame's list: the colour image and scissor, then the health routine's output, then a full
// sync and the end. With the option on and the gate byte 1 the hook text drew the native display and
// the routine returned before its own bar: one block, balanced for the stream checker, whose fill
// rectangles are the test game's font cells of "35%" at (43, 8) and the four boxes, the first filled
// (600 health with one reserve container). The renderer identifies the frame's microcode by the
// profile's second row and walks the block through its extended command set to the frame's end; the
// same list with a second scope pop in place of the full sync is refused at that pop.
TEST_F(CartFirstPicture, TheHudFramesHealthRoutineSendsTheModernDisplayInABalancedBlock) {
    ASSERT_GE(run->tasks.size(), 2u) << "the first picture and the HUD frame";
    ASSERT_NE(hudFrame, nullptr);
    std::vector<hook_harness::StreamCommand> list(hudFrame->display_list.size() / 8);
    for (size_t i = 0; i < list.size(); ++i) {
        std::memcpy(&list[i].w0, hudFrame->display_list.data() + 8 * i, 4);
        std::memcpy(&list[i].w1, hudFrame->display_list.data() + 8 * i + 4, 4);
    }
    ASSERT_GE(list.size(), 8u);
    const hook_harness::StreamReport report = hook_harness::check_stream(list);
    EXPECT_TRUE(report.balanced()) << testing::PrintToString(report.defects);

    const auto isHook = [](const hook_harness::StreamCommand& c, uint32_t w1) {
        return c.w0 == 0x00525464u && c.w1 == w1;
    };
    const size_t n = list.size();
    EXPECT_EQ(list[1].w0, 0xFF10013Fu) << "the colour image";
    EXPECT_TRUE(isHook(list[3], 0x50000064u)) << "the block opens right after the scissor";
    EXPECT_TRUE(isHook(list[n - 3], 0x60000000u)) << "and closes right before the full sync";
    EXPECT_EQ(list[n - 2].w0, 0xE9000000u);
    EXPECT_EQ(list[n - 1].w0, 0xB8000000u) << "the game's own family ends the list with 0xB8";
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& c) { return c.w0 == 0x00525464u; }), 2)
        << "one block";

    struct Rect {
        uint16_t colour;
        uint32_t x0, y0, x1, y1;
        bool operator==(const Rect&) const = default;
    };
    std::vector<Rect> drawn;
    uint16_t colour = 0;
    for (const hook_harness::StreamCommand& c : list) {
        if (c.w0 >> 24 == 0xF7) colour = uint16_t(c.w1);
        if (c.w0 >> 24 == 0xF6) {
            drawn.push_back({colour, (c.w1 >> 12 & 0xFFF) / 4, (c.w1 & 0xFFF) / 4, (c.w0 >> 12 & 0xFFF) / 4,
                             (c.w0 & 0xFFF) / 4});
        }
    }
    // (128, 255, 192) as 5-5-5-1.
    constexpr uint16_t text = 16 << 11 | 31 << 6 | 24 << 1 | 1;
    std::vector<Rect> expected = {{text, 43, 8, 45, 12}, {text, 47, 8, 49, 12}, {text, 51, 8, 53, 12}};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t left = 48 + 8 * i, right = 53 + 8 * i;
        expected.insert(expected.end(), {{0xFE93, left, 5, right, 5},
                                         {0xFE93, left, 10, right, 10},
                                         {0xFE93, left, 6, left, 9},
                                         {0xFE93, right, 6, right, 9}});
        if (i < 1) expected.push_back({0xFE93, left + 1, 6, right - 1, 9});
    }
    EXPECT_EQ(drawn.size(), expected.size());
    EXPECT_TRUE(drawn == expected) << "the game's own bar (colour " << CART_HUD_OWN_BAR << ") is not drawn";

    HeadlessRenderer renderer(cartMicrocodes());
    EXPECT_NO_THROW(renderer.runTask(taskOf(*hudFrame, hudFrame->rdram)));
    const RE64::GBI* table = renderer.application().interpreter->currentGBI;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->family, uint32_t(RE64::GBIFamily::F3DQRN)) << "the profile's HUD row";
    EXPECT_EQ(renderer.closedWorkloads(), 1u) << "the walk reached the full sync";

    // The list as the task hands it over and as it lies in RDRAM.
    renderer_double::SavedTask poppedTwice = *hudFrame;
    const uint32_t pop[2] = {0x00525464u, 0x60000000u};
    std::memcpy(&poppedTwice.display_list.at(8 * (n - 2)), pop, sizeof pop);
    std::memcpy(&poppedTwice.rdram.at((hudFrame->task.data_ptr & 0x7FFFFFu) + 8 * uint32_t(n - 2)), pop, sizeof pop);
    try {
        renderer.runTask(taskOf(poppedTwice, poppedTwice.rdram));
        ADD_FAILURE() << "a second pop was walked";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unbalanced extended GBI pop");
    }
}

// The loop's first three frames, each drawn in its own framebuffer by the same renderer: frame n
// reads the stick held right, so its sprite stands CART_SPRITE_STEP pixels a frame further right
// from its start, and turns the shape to step n + 1; A is held from the start, so no press is
// counted. Each picture is the backdrop with the sprite's texels one a pixel at that place and the
// shape's triangles over every pixel their projected vertices bound (those within a pixel of an
// edge left to the rasteriser), through the microcode's viewport, matrix, vertex and triangle
// commands. From the second frame on, the first calls, which sample no tile, carry the tile index
// the previous frame's sprite left; the backdrop's texture still comes from its own load.
TEST_F(CartFirstPicture, TheLoopsFramesDrawTheMovedSpriteAndTheTurnedShapeOverTheBackdrop) {
    ASSERT_GE(run->tasks.size(), 5u) << "the first picture, the HUD frame and three frames of the loop";
    HeadlessRenderer renderer(cartMicrocodes());
    uint32_t previousImage = 0;
    for (uint32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const renderer_double::SavedTask frame = renderer_double::load_saved_task(run->tasks[2 + n]);
        const uint32_t colorImage = cart_test::color_image_of(frame.display_list);
        EXPECT_NE(colorImage, previousImage) << "each frame draws into the framebuffer not shown";
        previousImage = colorImage;
        renderer.runTask(taskOf(frame, frame.rdram));
        const dwg::test::Image drawn =
            renderer.readColorImage(colorImage, cart_test::kPictureWidth, cart_test::kPictureHeight);
        const uint32_t spriteX = CART_SPRITE_START_X + CART_SPRITE_STEP * (n + 1);
        const auto expected = cart_test::frame_reference(spriteX, CART_SPRITE_START_Y, n + 1, 0);
        dwg::test::Image reference(cart_test::kPictureWidth, cart_test::kPictureHeight);
        const auto points = cart_test::shape_on_screen(n + 1);
        uint32_t open = 0, shape = 0;
        for (uint32_t y = 0; y < cart_test::kPictureHeight; ++y) {
            for (uint32_t x = 0; x < cart_test::kPictureWidth; ++x) {
                const std::optional<cart_test::Rgba8>& pixel = expected[size_t{y} * cart_test::kPictureWidth + x];
                const uint8_t* actual = drawn.pixel(x, y);
                if (pixel) {
                    reference.set(x, y, pixel->r, pixel->g, pixel->b, pixel->a);
                } else {
                    reference.set(x, y, actual[0], actual[1], actual[2], actual[3]);
                    ++open;
                }
                const int triangle = cart_test::shape_triangle_at(points, x, y);
                shape += triangle >= 0 && triangle < int(CART_SHAPE_TRIANGLES);
            }
        }
        EXPECT_GT(shape, open) << "most of the shape's pixels are decided";
        EXPECT_TRUE(dwg::test::images_match(drawn, reference, 0, "cart_loop_frame_" + std::to_string(n)));
    }
    EXPECT_EQ(renderer.closedWorkloads(), 3u);
}

} // namespace

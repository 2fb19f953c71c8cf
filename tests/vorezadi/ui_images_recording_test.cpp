// Named images and UI textures on the recording driver: registration order, releases, the size
// checks of raw images and the size caps of image files, retirement of names and textures.
#include "ui_images_support.hpp"

#include "vorezadi/ui_render.hpp"
#include "vorezadi/ui_render_impl.hpp"

#include "uikit/uikit.hpp"

#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RecordingObjectKind;
using vorezadi::RmlRenderInterface_RE64;
using vorezadi::RmlRenderInterface_RE64_impl;

struct ImageRig {
    ImageRig() {
        device_owner = render_interface.createDevice("");
        device = static_cast<rhi::RecordingDevice*>(device_owner.get());
        owner.init(&render_interface, device);
        ui = owner.implementation();
    }
    ~ImageRig() { owner.reset(); }

    struct Loaded {
        bool result = false;
        uikit::TextureHandle handle = 99;
        uikit::Vector2i size{-1, -1};
        std::vector<std::string> printed;
    };
    Loaded load(const std::string& name) {
        Loaded loaded;
        testing::internal::CaptureStderr();
        loaded.result = ui->LoadTexture(loaded.handle, loaded.size, name);
        std::istringstream in(testing::internal::GetCapturedStderr());
        for (std::string line; std::getline(in, line);) {
            loaded.printed.push_back(line);
        }
        return loaded;
    }

    rhi::RecordingInterface render_interface;
    std::unique_ptr<rhi::RenderDevice> device_owner;
    rhi::RecordingDevice* device = nullptr;
    RmlRenderInterface_RE64 owner;
    RmlRenderInterface_RE64_impl* ui = nullptr;
};

std::vector<uint8_t> rgba(uint32_t width, uint32_t height, uint8_t value) {
    return std::vector<uint8_t>(size_t(width) * height * 4, value);
}

std::string thrown_invalid(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(UiImagesRecording, TheFirstImageOfANameWinsUntilTheNameIsReleased) {
    ImageRig rig;
    rig.owner.queue_image_from_bytes_rgba32("a", rgba(2, 1, 10), 2, 1);
    rig.owner.queue_image_from_bytes_rgba32("a", rgba(3, 1, 20), 3, 1);
    ImageRig::Loaded first = rig.load("a");
    ASSERT_TRUE(first.result);
    EXPECT_GE(first.handle, 2u);
    EXPECT_EQ(first.size.x, 2);
    EXPECT_EQ(first.size.y, 1);
    EXPECT_TRUE(first.printed.empty());
    ASSERT_EQ(rig.ui->textures.count(first.handle), 1u);

    // Loaded again: a new texture under a new handle; the name stays registered.
    const ImageRig::Loaded again = rig.load("a");
    EXPECT_EQ(again.handle, first.handle + 1);
    EXPECT_EQ(again.size.x, 2);

    // Released and registered again by the same thread before the next flush: the new image.
    rig.owner.release_image("a");
    rig.owner.queue_image_from_bytes_rgba32("a", rgba(3, 1, 20), 3, 1);
    const ImageRig::Loaded renewed = rig.load("a");
    ASSERT_TRUE(renewed.result);
    EXPECT_EQ(renewed.size.x, 3) << "the release was applied before the new registration, not after it";
    EXPECT_GT(renewed.handle, again.handle);
}

TEST(UiImagesRecording, AnUnknownNameIsTheTransparentTextureOfOnePixel) {
    ImageRig rig;
    const uint32_t textures = rig.device->creationCount(RecordingObjectKind::Texture);
    const ImageRig::Loaded loaded = rig.load("never/queued");
    EXPECT_TRUE(loaded.result);
    EXPECT_EQ(loaded.handle, 1u);
    EXPECT_EQ(loaded.size.x, 1);
    EXPECT_EQ(loaded.size.y, 1);
    EXPECT_EQ(rig.device->creationCount(RecordingObjectKind::Texture), textures);
}

TEST(UiImagesRecording, RawImagesOfBadSizeOrByteCountAreRefusedOnTheCallersThread) {
    ImageRig rig;
    const std::string dimensions = "UI image dimensions must be between 1 and 16384";
    const std::string count = "UI RGBA image byte count disagrees with its dimensions";
    struct Case {
        uint32_t width, height;
        int64_t byte_delta;
        const std::string& text;
    };
    const Case cases[] = {
        {0, 4, 0, dimensions},       {4, 0, 0, dimensions},      {16385, 1, 0, dimensions},
        {1, 16385, 0, dimensions},   {4294967295u, 1, 0, dimensions}, {1, 4294967295u, 0, dimensions},
        {5, 3, -1, count},           {5, 3, 1, count},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + std::to_string(c.byte_delta));
        const uint64_t sized = c.width <= 16384 && c.height <= 16384 ? uint64_t(c.width) * c.height * 4 : 16;
        const std::vector<uint8_t> bytes(size_t(int64_t(sized) + c.byte_delta), 1);
        EXPECT_EQ(thrown_invalid([&] { rig.owner.queue_image_from_bytes_rgba32("bad", bytes, c.width, c.height); }),
                  c.text);
    }
    const ImageRig::Loaded loaded = rig.load("bad");
    EXPECT_EQ(loaded.handle, 1u) << "nothing was queued";
    EXPECT_EQ(rig.ui->named_images.registered(), 0u);
}

TEST(UiImagesRecording, NamesAndTexturesRetireOverManyFreshNames) {
    ImageRig rig;
    const size_t textures_before = rig.ui->textures.size();
    for (int i = 0; i < 32; i++) {
        SCOPED_TRACE(i);
        const std::string name = "?/game/g" + std::to_string(i) + "/thumb";
        rig.owner.queue_image_from_bytes_rgba32(name, rgba(1 + i, 2, uint8_t(i)), 1 + i, 2);
        const ImageRig::Loaded loaded = rig.load(name);
        ASSERT_TRUE(loaded.result);
        EXPECT_EQ(loaded.size.x, 1 + i);
        std::weak_ptr<vorezadi::TextureHandle> texture = rig.ui->textures.at(loaded.handle);
        rig.ui->ReleaseTexture(loaded.handle);
        rig.owner.release_image(name);
        EXPECT_TRUE(texture.expired()) << "no draw holds it";
        EXPECT_EQ(rig.load(name).handle, 1u);
        // Queued and released again before any load: nothing stays.
        rig.owner.queue_image_from_bytes_rgba32(name, rgba(1, 1, 0), 1, 1);
        rig.owner.release_image(name);
        EXPECT_EQ(rig.load(name).handle, 1u);
    }
    EXPECT_EQ(rig.ui->textures.size(), textures_before);
    EXPECT_EQ(rig.ui->named_images.registered(), 0u);
}

TEST(UiImagesRecording, ImageFilesLargerThanTheirCapAreRefusedBeforeDecoding) {
    ImageRig rig;
    struct Case {
        const char* what;
        std::string name;
        std::vector<uint8_t> bytes;
        bool loads;
        int width, height;
    };
    const std::vector<Case> cases = {
        {"a PNG header claiming 16384 x 16384", "pics/huge.png", vorezadi_test::png_header_claiming(16384, 16384),
         false, 0, 0},
        {"a DDS claiming 4097 x 1", "pics/wide.dds", vorezadi_test::dds_rgba(vorezadi_test::pattern(4097, 1, 1)), false,
         0, 0},
        {"a file of 4096 x 1", "pics/wide.png", vorezadi_test::png_bytes(vorezadi_test::pattern(4096, 1, 2)), true,
         4096, 1},
        {"a game thumbnail of 1024 x 1024", "?/game/g1/thumb",
         vorezadi_test::png_bytes(vorezadi_test::pattern(1024, 1024, 3)), true, 1024, 1024},
        {"a game thumbnail of 1025 x 1", "?/game/g2/thumb", vorezadi_test::png_bytes(vorezadi_test::pattern(1025, 1, 4)),
         false, 0, 0},
        {"a mod thumbnail of 1 x 1025", "?/mods/m1/thumb", vorezadi_test::png_bytes(vorezadi_test::pattern(1, 1025, 5)),
         false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.owner.queue_image_from_bytes_file(c.name, c.bytes);
        const uint32_t textures = rig.device->creationCount(RecordingObjectKind::Texture);
        const uint32_t buffers = rig.device->creationCount(RecordingObjectKind::Buffer);
        const ImageRig::Loaded loaded = rig.load(c.name);
        EXPECT_EQ(loaded.result, c.loads);
        if (c.loads) {
            EXPECT_EQ(loaded.size.x, c.width);
            EXPECT_EQ(loaded.size.y, c.height);
            EXPECT_TRUE(loaded.printed.empty());
            continue;
        }
        ASSERT_EQ(loaded.printed.size(), 1u);
        EXPECT_NE(loaded.printed[0].find("\"" + c.name + "\""), std::string::npos) << loaded.printed[0];
        EXPECT_EQ(rig.device->creationCount(RecordingObjectKind::Texture), textures) << "nothing made";
        EXPECT_EQ(rig.device->creationCount(RecordingObjectKind::Buffer), buffers) << "nothing made";
    }
    EXPECT_EQ(RmlRenderInterface_RE64_impl::max_file_side_for("?/game//thumb"), 4096u) << "no game id";
    EXPECT_EQ(RmlRenderInterface_RE64_impl::max_file_side_for("?/mods/x/thumbnail"), 4096u);
}

TEST(UiImagesRecording, AFileThatDoesNotDecodeOrCannotBeMadeGivesNoTextureAndOneLine) {
    ImageRig rig;
    rig.owner.queue_image_from_bytes_file("bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    ImageRig::Loaded loaded = rig.load("bad.png");
    EXPECT_FALSE(loaded.result);
    ASSERT_EQ(loaded.printed.size(), 1u);
    EXPECT_EQ(loaded.printed[0], "UI image \"bad.png\" could not be decoded into a texture");

    // The descriptor set cannot be made: no texture, no exception.
    rig.owner.queue_image_from_bytes_file("ok.png", vorezadi_test::png_bytes(vorezadi_test::pattern(3, 3, 6)));
    rig.device->failCreation(RecordingObjectKind::DescriptorSet,
                             rig.device->creationCount(RecordingObjectKind::DescriptorSet) + 1);
    const size_t textures = rig.ui->textures.size();
    loaded = rig.load("ok.png");
    EXPECT_FALSE(loaded.result);
    ASSERT_FALSE(loaded.printed.empty());
    EXPECT_EQ(loaded.printed.back().rfind("UI image \"ok.png\": Cannot create UI image descriptors: ", 0), 0u)
        << loaded.printed.back();
    EXPECT_EQ(rig.ui->textures.size(), textures);
    // The next load of the name works.
    EXPECT_TRUE(rig.load("ok.png").result);
}

TEST(UiImagesRecording, GeneratedTexturesAndReleasesDuringAFrame) {
    ImageRig rig;
    uikit::TextureHandle handle = 99;
    EXPECT_TRUE(rig.ui->GenerateTexture(handle, nullptr, {0, 5}));
    EXPECT_EQ(handle, 0u);
    const std::vector<uint8_t> pixels = rgba(17, 2, 3);
    ASSERT_TRUE(rig.ui->GenerateTexture(handle, pixels.data(), {17, 2}));
    EXPECT_GE(handle, 2u);
    std::weak_ptr<vorezadi::TextureHandle> texture = rig.ui->textures.at(handle);

    // Released while a draw of the frame uses it: drawn in that frame, gone at the next prepare.
    rig.owner.prepare(32, 32);
    const uikit::Vertex vertices[3] = {{{0, 0}, {255, 255, 255, 255}, {0, 0}},
                                       {{8, 0}, {255, 255, 255, 255}, {1, 0}},
                                       {{0, 8}, {255, 255, 255, 255}, {0, 1}}};
    const int indices[3] = {0, 1, 2};
    rig.ui->RenderGeometry(vertices, 3, indices, 3, handle, {0, 0});
    rig.ui->ReleaseTexture(handle);
    rig.owner.finish_prepare();
    EXPECT_FALSE(texture.expired());
    ASSERT_EQ(rig.ui->prepared_draws.size(), 1u);
    EXPECT_EQ(rig.ui->prepared_draws[0].texture, texture.lock());
    rig.owner.prepare(32, 32);
    rig.owner.finish_prepare();
    EXPECT_TRUE(texture.expired());

    // Built-ins and unknown handles.
    rig.ui->ReleaseTexture(0);
    rig.ui->ReleaseTexture(1);
    rig.ui->ReleaseTexture(123456);
}

TEST(UiImagesRecording, AReleaseWithoutAnOwnerIsAnError) {
    RmlRenderInterface_RE64 owner;
    try {
        owner.release_image("a");
        FAIL() << "nothing thrown";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "UI image release has no renderer owner");
    }
}

// A rebuilt thumbnail list: the UI releases a name (the engine's texture, then the registration)
// and registers a new image under it before the next frame. The element shows the new image within
// two frames and never the transparent placeholder.
TEST(UiImagesRecording, AReleasedAndReRegisteredNameShowsTheNewImageAndNeverThePlaceholder) {
    ImageRig rig;
    uikit::SystemInterface system;
    uikit::Engine engine;
    engine.set_system_interface(&system);
    uikit::set_render_interface(engine, rig.ui);
    engine.initialise();
    uikit::Context* context = engine.create_context("main", {64, 32});
    const std::string name = "?/game/g7/thumb";
    rig.owner.queue_image_from_bytes_rgba32(name, rgba(2, 1, 50), 2, 1);
    uikit::Document* document = context->load_document_from_memory(
        "<rml><head><style>img { display: block; }</style></head><body><img src=\"" + name + "\"/></body></rml>",
        "page.rml");
    ASSERT_NE(document, nullptr);
    document->show();

    // The handle of the texture the frame's one image draw uses.
    const auto frame = [&] {
        rig.owner.prepare(64, 32);
        context->update();
        uikit::render(*context);
        rig.owner.finish_prepare();
        uint64_t shown = 0;
        for (const vorezadi::PreparedDraw& draw : rig.ui->prepared_draws) {
            for (const auto& [handle, texture] : rig.ui->textures) {
                if (texture == draw.texture && handle != RmlRenderInterface_RE64_impl::white_texture) {
                    shown = handle;
                }
            }
        }
        return shown;
    };
    const uint64_t first = frame();
    EXPECT_GE(first, 2u);
    EXPECT_FLOAT_EQ(uikit::box_size(*document->child(0), uikit::BoxArea::content).x, 2.0f);

    EXPECT_TRUE(uikit::release_texture(engine, name));
    rig.owner.release_image(name);
    rig.owner.queue_image_from_bytes_rgba32(name, rgba(3, 1, 90), 3, 1);
    const uint64_t second = frame();
    const uint64_t third = frame();
    for (uint64_t shown : {second, third}) {
        EXPECT_NE(shown, RmlRenderInterface_RE64_impl::transparent_texture);
    }
    EXPECT_GT(third, first) << "a new texture";
    EXPECT_NE(third, RmlRenderInterface_RE64_impl::transparent_texture);
    const auto& shown = static_cast<const rhi::RecordingTexture&>(*rig.ui->textures.at(third)->texture);
    EXPECT_EQ(shown.desc.width, 3u) << "the new image";
    engine.shutdown();
}

} // namespace

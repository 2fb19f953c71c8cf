// The texture and image-view exports, called as a mod calls them, over recording UI-state calls:
// ids and names, the guest bytes as the UI core receives them, the size and window refusals taken
// through the misuse path, destruction, and image views.

#include "mod_ui_api_world.hpp"

#include <vorezadi/label.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <uikit/element.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vorezadi::Element;
using vorezadi::ResourceId;

struct Queued {
    std::string kind; // "rgba" or "file"
    std::string name;
    std::vector<char> bytes;
    uint32_t width = 0;
    uint32_t height = 0;
};

class ModUiImages : public vorezadi_test::ModUiApiTest<ModUiImages> {
protected:
    void SetUp() override {
        ModUiApiTest::SetUp();
        previous_ = vorezadi::installed_ui_state_calls();
        vorezadi::UiStateCalls calls = previous_;
        calls.queue_image_from_bytes_rgba32 = [this](const std::string& name, const std::vector<char>& bytes,
                                                     uint32_t width, uint32_t height) {
            if (refuse_) throw std::runtime_error("Image exceeds the UI's size limit");
            queued.push_back({"rgba", name, bytes, width, height});
        };
        calls.queue_image_from_bytes_file = [this](const std::string& name, const std::vector<char>& bytes) {
            queued.push_back({"file", name, bytes});
        };
        calls.release_image = [this](const std::string& name) { released.push_back(name); };
        vorezadi::install_ui_state_calls(std::move(calls));
    }
    void TearDown() override {
        vorezadi::install_ui_state_calls(previous_);
        ModUiApiTest::TearDown();
    }

    uint32_t create_rgba(uint32_t address, uint32_t width, uint32_t height) {
        args({address, width, height});
        call("vorezadi_create_texture_rgba32");
        return result();
    }
    uint32_t create_file(uint32_t address, uint32_t count) {
        args({address, count});
        call("vorezadi_create_texture_image_bytes");
        return result();
    }
    void destroy(uint32_t id) {
        args({id});
        call("vorezadi_destroy_texture");
    }
    static std::string src_of(uint32_t handle) {
        const std::string* src = ResourceId{handle}.as_element()->get_base()->attribute("src");
        return src != nullptr ? *src : "(none)";
    }

    std::vector<Queued> queued;
    std::vector<std::string> released;
    bool refuse_ = false;

private:
    vorezadi::UiStateCalls previous_;
};

// Ids count up from 0 and are never reused; the guest's bytes arrive in guest order whatever the
// host memory order; a count of 0 queues an empty file.
TEST_F(ModUiImages, IdsCountUpNamesAreTheirKeysAndBytesArriveInGuestOrder) {
    const uint32_t pixels = vorezadi_test::guest_data;
    for (uint32_t k = 0; k < 8; ++k) write_byte(pixels + k, static_cast<uint8_t>(0x11 * (k + 1)));
    EXPECT_EQ(create_rgba(pixels, 2, 1), 0u);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, "rgba");
    EXPECT_EQ(queued[0].name, "?/mod_api/0");
    EXPECT_EQ(queued[0].bytes, (std::vector<char>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, char(0x88)}));
    EXPECT_EQ(queued[0].width, 2u);
    EXPECT_EQ(queued[0].height, 1u);

    destroy(0);
    EXPECT_EQ(released, std::vector<std::string>{"?/mod_api/0"});
    EXPECT_EQ(create_file(pixels + 1, 3), 1u) << "a destroyed id is not reused";
    EXPECT_EQ(queued.back().kind, "file");
    EXPECT_EQ(queued.back().bytes, (std::vector<char>{0x22, 0x33, 0x44}));
    EXPECT_EQ(create_file(0xA0000000u, 0), 2u) << "no bytes, at the window's end";
    EXPECT_TRUE(queued.back().bytes.empty());
    // Starting inside a word, running over whole words, ending inside one.
    create_file(pixels + 1, 6);
    EXPECT_EQ(queued.back().bytes, (std::vector<char>{0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));

    for (uint32_t id = 4; id < 4096; ++id) create_rgba(pixels, 1, 1);
    EXPECT_EQ(create_rgba(pixels, 1, 1), 4096u);
    EXPECT_EQ(queued.back().name, "?/mod_api/4096");
}

// The largest side, and data that ends exactly where the window does.
TEST_F(ModUiImages, TheLimitsThemselvesAreAccepted) {
    create_rgba(vorezadi_test::guest_data, 16384, 1);
    EXPECT_EQ(queued.back().bytes.size(), 16384u * 4u);
    create_rgba(0xA0000000u - 4u, 1, 1);
    EXPECT_EQ(queued.back().width, 1u);
    create_file(0xA0000000u - 16u, 16);
    EXPECT_EQ(queued.back().bytes.size(), 16u);
}

// Refusals end the program through the misuse path (never an exception into guest code), before an
// id is taken; so does a refusal of the UI core.
TEST_F(ModUiImages, BadSizesDataOutsideTheWindowAndRefusalsAreFatalMisuse) {
    const char* sizes = "UI image dimensions must be between 1 and 16384";
    const char* window = "UI image data is outside mapped RDRAM";
    const uint32_t data = vorezadi_test::guest_data;
    // Ids count on across the program's tests: this one starts from the next id.
    const uint32_t first = create_rgba(data, 1, 1) + 1;
    const Misuse cases[] = {
        {sizes, "vorezadi_create_texture_rgba32", [&] { create_rgba(data, 0, 1); }},
        {sizes, "vorezadi_create_texture_rgba32", [&] { create_rgba(data, 16385, 1); }},
        {sizes, "vorezadi_create_texture_rgba32", [&] { create_rgba(data, 1, 0); }},
        {window, "vorezadi_create_texture_rgba32", [&] { create_rgba(0x00100000u, 1, 1); }},
        {window, "vorezadi_create_texture_rgba32", [&] { create_rgba(0xA0000000u, 1, 1); }},
        {window, "vorezadi_create_texture_rgba32", [&] { create_rgba(0xA0000000u - 3u, 1, 1); }},
        {window, "vorezadi_create_texture_image_bytes", [&] { create_file(0xA0000000u - 15u, 16); }},
        {window, "vorezadi_create_texture_image_bytes", [&] { create_file(0xA0000004u, 0); }},
        {"Image exceeds the UI's size limit", "vorezadi_create_texture_rgba32",
         [&] {
             refuse_ = true;
             create_rgba(data, 1, 1);
         }},
        {"attempted to destroy texture that doesn't exist!", "release_texture", [&] { destroy(first + 77); }},
        {"attempted to destroy texture that doesn't exist!", "release_texture",
         [&] {
             const uint32_t id = create_rgba(data, 1, 1);
             destroy(id);
             destroy(id);
         }},
        {"attempted to set texture of non-element", "vorezadi_set_imageview_texture",
         [&] {
             args({vorezadi_test::no_parent, 0});
             call("vorezadi_set_imageview_texture");
         }},
    };
    expect_each_misuse_fatal(cases);
    EXPECT_EQ(create_rgba(data, 1, 1), first) << "the parent took no id";
}

// An image view names its texture whether or not it exists; any element can be given one.
TEST_F(ModUiImages, ImageViewsShowTheirTextureByName) {
    args({context.slot_id, vorezadi_test::guest_root, 12345});
    call("vorezadi_create_imageview");
    const uint32_t view = result();
    EXPECT_EQ(ResourceId{view}.as_element()->get_type_name(), "ImageView");
    EXPECT_EQ(ResourceId{view}.as_element()->get_parent(), root);
    EXPECT_EQ(src_of(view), "?/mod_api/12345");

    const uint32_t texture = create_rgba(vorezadi_test::guest_data, 1, 1);
    args({view, texture});
    call("vorezadi_set_imageview_texture");
    EXPECT_EQ(src_of(view), "?/mod_api/" + std::to_string(texture));

    args({context.slot_id, vorezadi_test::guest_root, guest_string("label"), 0});
    call("vorezadi_create_label");
    const uint32_t label = result();
    args({label, 7});
    call("vorezadi_set_imageview_texture");
    EXPECT_EQ(src_of(label), "?/mod_api/7");
}

} // namespace

// The UI renderer drawing on the machine's software rasteriser with validation on: each scene is
// drawn through the engine's render interface into a B8G8R8A8 target over a known background,
// read back, and compared with the engine kit's CPU rasteriser fed the same calls (one step per
// channel allowed). Faults are injected through the render interface's entry-point seam.
#include "vorezadi/ui_render_impl.hpp"

#include "ui_images_support.hpp"

#include "seams/device_seams.hpp"
#include "seams/entry_point_swap.hpp"
#include "test_support/images.hpp"
#include "test_support/vulkan_validation.hpp"
#include "uikit/recording_render.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vorezadi::RmlRenderInterface_RE64_impl;

constexpr int frame_width = 48;
constexpr int frame_height = 32;
const uikit::Colour background{40, 80, 120, 128};

// Scripted driver answers: each counter is the number of next calls that fail.
struct DriverFaults {
    std::atomic<int> create_buffer{0};
    std::atomic<int> create_image{0};
    std::atomic<int> invalidate{0}; // every rhi map of this device's memory invalidates once
    std::atomic<int> flush{0};      // every rhi unmap flushes once
    std::atomic<int> skip_invalidates{0}; // calls let through before an invalidate fault counts
    std::atomic<uint32_t> buffers_created{0};
    std::atomic<uint32_t> invalidates{0};
    std::atomic<uint32_t> flushes{0};
};

bool take(std::atomic<int>& counter) {
    int left = counter.load();
    while (left > 0) {
        if (counter.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

using CreateBufferSwap = rhi_test::EntryPointSwap<vkCreateBuffer>;
using CreateImageSwap = rhi_test::EntryPointSwap<vkCreateImage>;
using InvalidateSwap = rhi_test::EntryPointSwap<vkInvalidateMappedMemoryRanges>;
using FlushSwap = rhi_test::EntryPointSwap<vkFlushMappedMemoryRanges>;

// One device for the program. Its host-visible memory is reported non-coherent, so every map and
// unmap of an upload buffer reaches the driver (invalidate, flush) where a fault can be injected;
// the swaps are in place before the device is made, because its allocator keeps the entry points
// it finds then, and they stay for the device's life.
struct UiGpu {
    DriverFaults faults;
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    std::unique_ptr<rhi::RenderInterface> render_interface;
    std::unique_ptr<CreateBufferSwap> create_buffer_swap;
    std::unique_ptr<CreateImageSwap> create_image_swap;
    std::unique_ptr<InvalidateSwap> invalidate_swap;
    std::unique_ptr<FlushSwap> flush_swap;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    std::unique_ptr<rhi::RenderTexture> target;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    std::unique_ptr<RmlRenderInterface_RE64_impl> one_sample;
    std::unique_ptr<RmlRenderInterface_RE64_impl> four_samples;

    static UiGpu*& instance() {
        static UiGpu* gpu = nullptr;
        return gpu;
    }

    static UiGpu& get() {
        if (instance() == nullptr) {
            setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
            // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
            dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
            auto gpu = std::make_unique<UiGpu>();
            gpu->build();
            instance() = gpu.release();
        }
        return *instance();
    }

    static void release() {
        delete instance();
        instance() = nullptr;
    }

    void build() {
        messenger = dwg::test::validation_messenger_info();
        render_interface = rhi::CreateVulkanInterface(nullptr, &messenger);
        if (render_interface == nullptr) {
            throw std::runtime_error("no Vulkan interface");
        }
        create_buffer_swap = std::make_unique<CreateBufferSwap>(
            [this](VkDevice d, const VkBufferCreateInfo* info, const VkAllocationCallbacks* callbacks, VkBuffer* buffer) {
                faults.buffers_created++;
                return take(faults.create_buffer) ? VK_ERROR_OUT_OF_DEVICE_MEMORY
                                                  : CreateBufferSwap::original()(d, info, callbacks, buffer);
            });
        create_image_swap = std::make_unique<CreateImageSwap>(
            [this](VkDevice d, const VkImageCreateInfo* info, const VkAllocationCallbacks* callbacks, VkImage* image) {
                return take(faults.create_image) ? VK_ERROR_OUT_OF_DEVICE_MEMORY
                                                 : CreateImageSwap::original()(d, info, callbacks, image);
            });
        invalidate_swap = std::make_unique<InvalidateSwap>([this](VkDevice d, uint32_t n, const VkMappedMemoryRange* r) {
            faults.invalidates++;
            if (!take(faults.skip_invalidates) && take(faults.invalidate)) {
                return VK_ERROR_MEMORY_MAP_FAILED;
            }
            return InvalidateSwap::original()(d, n, r);
        });
        flush_swap = std::make_unique<FlushSwap>([this](VkDevice d, uint32_t n, const VkMappedMemoryRange* r) {
            faults.flushes++;
            return take(faults.flush) ? VK_ERROR_OUT_OF_HOST_MEMORY : FlushSwap::original()(d, n, r);
        });
        device = rhi_test::createDeviceWithMemory(*render_interface, [](VkPhysicalDeviceMemoryProperties& memory) {
            for (uint32_t i = 0; i < memory.memoryTypeCount; i++) {
                memory.memoryTypes[i].propertyFlags &= ~VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            }
        });
        if (device == nullptr) {
            throw std::runtime_error("no Vulkan device");
        }
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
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
        one_sample = std::make_unique<RmlRenderInterface_RE64_impl>(render_interface.get(), device.get());
        four_samples = std::make_unique<RmlRenderInterface_RE64_impl>(render_interface.get(), device.get(),
                                                                      rhi::RenderSampleCount::COUNT_4);
    }

    ~UiGpu() {
        four_samples.reset();
        one_sample.reset();
        framebuffer.reset();
        target.reset();
        queue.reset();
        device.reset();
    }

    // Clears the target to the background, records the prepared UI frame over it as the present
    // does, and reads the target back.
    dwg::test::Image draw_prepared(RmlRenderInterface_RE64_impl& ui) {
        auto list = queue->createCommandList();
        auto fence = device->createCommandFence();
        list->begin();
        const rhi::RenderTextureBarrier to_target{target.get(), rhi::RenderTextureLayout::COLOR_WRITE};
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_target, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, {background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, background.a / 255.0f});
        ui.record_frame(list.get(), framebuffer.get());
        list->end();
        const rhi::RenderCommandList* lists[] = {list.get()};
        if (queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()) == 0) {
            throw std::runtime_error("submission refused");
        }
        queue->waitForCommandFence(fence.get());
        return dwg::test::read_back_image(*device, *queue, *target, rhi::RenderFormat::B8G8R8A8_UNORM, frame_width,
                                          frame_height);
    }
};

class UiGpuEnvironment : public testing::Environment {
public:
    void TearDown() override { UiGpu::release(); }
};
const testing::Environment* const ui_gpu_environment = testing::AddGlobalTestEnvironment(new UiGpuEnvironment);

// A scene is a sequence of the engine's calls; it runs against either renderer.
using Scene = std::function<void(uikit::RenderInterface&)>;

void quad(uikit::RenderInterface& ui, float left, float top, float right, float bottom, uikit::Colour colour,
          uikit::TextureHandle texture = 0, uikit::Vector2f translation = {0, 0}) {
    const uikit::Vertex vertices[4] = {
        {{left, top}, colour, {0, 0}},
        {{right, top}, colour, {1, 0}},
        {{right, bottom}, colour, {1, 1}},
        {{left, bottom}, colour, {0, 1}},
    };
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    ui.RenderGeometry(vertices, 4, indices, 6, texture, translation);
}

// The CPU rasteriser draws only textures its recorder still holds; the device renderer draws a
// texture released during the frame in that frame, so the reference keeps them too.
class FrameRecorder : public uikit::testing::RecordingRenderInterface {
public:
    void ReleaseTexture(uikit::TextureHandle) override {}
};

dwg::test::Image reference(const Scene& scene) {
    FrameRecorder recorded;
    scene(recorded);
    dwg::test::Image image(frame_width, frame_height);
    image.rgba = uikit::testing::rasterise(recorded, {frame_width, frame_height}, background);
    return image;
}

dwg::test::Image drawn(RmlRenderInterface_RE64_impl& ui, const Scene& scene) {
    // Scissor and transform persist across frames: every scene starts without either.
    ui.EnableScissorRegion(false);
    ui.SetTransform(nullptr);
    ui.prepare(frame_width, frame_height);
    scene(ui);
    ui.finish_prepare();
    return UiGpu::get().draw_prepared(ui);
}

const uikit::Colour red{255, 0, 0, 255};
const uikit::Colour green{0, 255, 0, 255};
const uikit::Colour blue{0, 0, 255, 255};

void solid_scene(uikit::RenderInterface& ui) {
    quad(ui, 2, 2, 20, 12, red);
    quad(ui, 10, 6, 30, 26, green);
    quad(ui, 28, 1, 47, 31, blue);
}

// A 4 x 4 texture of distinct texels, drawn texel for pixel (tinted once), so that the device's
// filtering reads texel centres only.
void textured_scene(uikit::RenderInterface& ui) {
    uint8_t pixels[4 * 4 * 4];
    for (int i = 0; i < 16; i++) {
        pixels[i * 4 + 0] = uint8_t(i * 16);
        pixels[i * 4 + 1] = uint8_t(255 - i * 16);
        pixels[i * 4 + 2] = uint8_t((i * 37) & 255);
        pixels[i * 4 + 3] = uint8_t(i % 2 ? 255 : 160);
    }
    uikit::TextureHandle texture = 0;
    if (!ui.GenerateTexture(texture, pixels, {4, 4})) {
        throw std::runtime_error("no texture");
    }
    quad(ui, 3, 5, 7, 9, {255, 255, 255, 255}, texture);
    quad(ui, 20, 10, 24, 14, {255, 128, 64, 200}, texture);
    ui.ReleaseTexture(texture);
}

void scissored_scene(uikit::RenderInterface& ui) {
    ui.EnableScissorRegion(true);
    ui.SetScissorRegion(5, 4, 20, 10);
    quad(ui, 0, 0, 48, 32, red);
    ui.SetScissorRegion(-10, -10, 16, 30); // clamped to (0, 0)-(6, 20)
    quad(ui, 0, 0, 48, 32, green);
    ui.SetScissorRegion(40, 20, 100, 100); // clamped to the frame's corner
    quad(ui, 0, 0, 48, 32, blue);
    ui.SetScissorRegion(60, 0, 5, 5); // outside: nothing
    quad(ui, 0, 0, 48, 32, {255, 255, 255, 255});
    ui.EnableScissorRegion(false);
}

void translated_scene(uikit::RenderInterface& ui) {
    quad(ui, 0, 0, 6, 4, red, 0, {10, 7});
    quad(ui, 0, 0, 6, 4, green, 0, {-3, 20});
    quad(ui, 0, 0, 6, 4, blue, 0, {44, 30});
}

void transformed_scene(uikit::RenderInterface& ui) {
    // Scale by 2 about the origin, then move by (4, 2).
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 4, 2, 0, 1};
    ui.SetTransform(scale);
    quad(ui, 1, 1, 5, 4, red, 0, {1, 0});
    // A quarter turn: (x, y) -> (40 - y, x).
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 40, 0, 0, 1};
    ui.SetTransform(turn);
    quad(ui, 3, 2, 20, 9, green);
    ui.SetTransform(nullptr);
    quad(ui, 0, 28, 4, 32, blue);
}

// Colours with alphas from 0 to 255 over the translucent background, and over one another.
void alpha_scene(uikit::RenderInterface& ui) {
    const uikit::Colour pairs[] = {
        {255, 0, 0, 0}, {255, 0, 0, 64}, {255, 0, 0, 128}, {0, 255, 0, 191}, {0, 0, 255, 255},
        {255, 255, 255, 32}, {10, 200, 90, 100}, {0, 0, 0, 128},
    };
    float x = 0;
    for (const uikit::Colour& colour : pairs) {
        quad(ui, x, 0, x + 6, 20, colour);
        x += 6;
    }
    quad(ui, 0, 12, 48, 32, {200, 100, 50, 77});
}

struct NamedScene {
    const char* name;
    Scene scene;
};

const NamedScene scenes[] = {
    {"solid", solid_scene},           {"textured", textured_scene},       {"scissored", scissored_scene},
    {"translated", translated_scene}, {"transformed", transformed_scene}, {"alpha", alpha_scene},
};

class UiRenderGpu : public testing::Test {
protected:
    static void SetUpTestSuite() { UiGpu::get(); }
    UiGpu& gpu = UiGpu::get();
};

TEST_F(UiRenderGpu, ScenesMatchTheCpuRasteriser) {
    for (const NamedScene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        EXPECT_TRUE(dwg::test::images_match(drawn(*gpu.one_sample, scene.scene), reference(scene.scene), 1,
                                            std::string("ui-render-") + scene.name));
    }
}

// Pixels worked by hand from the blend equations: colour = src x a + dst x (1 - a), alpha = a +
// dst alpha x (1 - a), over the background (40, 80, 120, 128).
TEST_F(UiRenderGpu, BlendedPixelsAreTheStraightAlphaOverOperator) {
    const dwg::test::Image image = drawn(*gpu.one_sample, alpha_scene);
    struct Pixel {
        uint32_t x, y;
        uint8_t rgba[4];
    };
    const Pixel pixels[] = {
        {2, 5, {40, 80, 120, 128}},  // alpha 0 changes nothing
        {8, 5, {94, 60, 90, 160}},   // red at 64: 255 x 0.251 + 40 x 0.749 = 94; 0.251 + 0.502 x 0.749 = 0.627
        {14, 5, {148, 40, 60, 192}}, // red at 128
        {26, 5, {0, 0, 255, 255}},   // opaque blue
        {46, 30, {88, 86, 99, 166}}, // (200, 100, 50) at 77 over the background alone
        {8, 15, {126, 72, 78, 189}}, // (200, 100, 50) at 77 over red at 64 over the background
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        const uint8_t* actual = image.pixel(p.x, p.y);
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(actual[c], p.rgba[c], 1) << "channel " << c;
        }
    }
}

// Interior pixels (all eight neighbours alike in the one-sample picture) are compared: at an edge
// the rasteriser's multisampled coverage may differ from its one-sample coverage.
TEST_F(UiRenderGpu, FourSamplesDrawTheSameInteriorPixelsAsOne) {
    ASSERT_EQ(gpu.four_samples->multisampling.sampleCount, rhi::RenderSampleCount::COUNT_4)
        << "the rasteriser offers 4 samples for B8G8R8A8 targets";
    for (const NamedScene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const dwg::test::Image one = drawn(*gpu.one_sample, scene.scene);
        const dwg::test::Image four = drawn(*gpu.four_samples, scene.scene);
        uint32_t interior = 0, differing = 0;
        for (uint32_t y = 1; y + 1 < one.height; y++) {
            for (uint32_t x = 1; x + 1 < one.width; x++) {
                bool alike = true;
                for (int dy = -1; dy <= 1; dy++) {
                    for (int dx = -1; dx <= 1; dx++) {
                        alike = alike && std::memcmp(one.pixel(x + dx, y + dy), one.pixel(x, y), 4) == 0;
                    }
                }
                if (!alike) {
                    continue;
                }
                interior++;
                for (int c = 0; c < 4; c++) {
                    if (std::abs(int(four.pixel(x, y)[c]) - int(one.pixel(x, y)[c])) > 1) {
                        differing++;
                        ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": " << int(four.pixel(x, y)[c])
                                      << " with 4 samples, " << int(one.pixel(x, y)[c]) << " with one";
                        break;
                    }
                }
            }
        }
        EXPECT_GT(interior, uint32_t(frame_width * frame_height / 2));
        EXPECT_EQ(differing, 0u);
    }
}

// Fills the vertex buffer to 40 bytes short of its capacity with a first batch (two quads and
// unused vertices), so the next quad's 80 bytes need a new buffer.
void overflow_scene(uikit::RenderInterface& ui, uint32_t capacity) {
    std::vector<uikit::Vertex> vertices(capacity / 20 - 2);
    const uikit::Vertex first[8] = {
        {{1, 1}, red, {0, 0}},   {{9, 1}, red, {0, 0}},   {{9, 9}, red, {0, 0}},   {{1, 9}, red, {0, 0}},
        {{12, 3}, green, {0, 0}}, {{30, 3}, green, {0, 0}}, {{30, 20}, green, {0, 0}}, {{12, 20}, green, {0, 0}},
    };
    std::copy(std::begin(first), std::end(first), vertices.begin());
    const int indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ui.RenderGeometry(vertices.data(), int(vertices.size()), indices, 12, 0, {0, 0});
    quad(ui, 20, 10, 44, 30, {0, 0, 255, 160});
}

TEST_F(UiRenderGpu, AnOverflowingBatchLandsInANewBufferAndEarlierDrawsKeepTheirGeometry) {
    RmlRenderInterface_RE64_impl& ui = *gpu.one_sample;
    const uint32_t capacity = ui.vertex_buffer.capacity;
    const Scene scene = [capacity](uikit::RenderInterface& r) { overflow_scene(r, capacity); };
    const dwg::test::Image image = drawn(ui, scene);
    // The quad needed capacity + 40 bytes: it starts a buffer of half again that.
    ASSERT_EQ(ui.prepared_draws.size(), 2u);
    EXPECT_EQ(ui.vertex_buffer.capacity, (uint64_t(capacity) + 40) * 3 / 2);
    EXPECT_EQ(ui.prepared_draws[1].vertex_view.buffer.offset, 0u);
    EXPECT_EQ(ui.prepared_draws[1].vertex_view.buffer.ref, ui.vertex_buffer.buffer.get());
    EXPECT_NE(ui.prepared_draws[0].vertex_view.buffer.ref, ui.vertex_buffer.buffer.get());
    EXPECT_TRUE(dwg::test::images_match(image, reference(scene), 1, "ui-render-overflow"));

    // A steady frame makes no buffer once the UI has warmed up.
    const Scene steady = [](uikit::RenderInterface& r) {
        solid_scene(r);
        textured_scene(r);
        alpha_scene(r);
    };
    drawn(ui, steady);
    const uint32_t created = gpu.faults.buffers_created.load();
    for (int frame = 0; frame < 3; frame++) {
        ui.EnableScissorRegion(false);
        ui.prepare(frame_width, frame_height);
        steady(ui);
        ui.finish_prepare();
    }
    EXPECT_EQ(gpu.faults.buffers_created.load(), created);
}

// What a fault leaves: the calls that reached the driver, and the next frame's pixels.
struct FaultCase {
    const char* name;
    std::function<void(DriverFaults&)> arm;
    std::function<std::string(RmlRenderInterface_RE64_impl&)> frame; // the failing frame; its message
    const char* message;
    uint32_t invalidates; // maps tried
    uint32_t flushes;     // unmaps made
};

TEST_F(UiRenderGpu, FailedMapsAndBuffersLeaveNothingMappedAndTheNextFrameDraws) {
    RmlRenderInterface_RE64_impl& ui = *gpu.one_sample;
    // The built-in texture exists before counting, so only the frame's buffers reach the driver.
    drawn(ui, solid_scene);
    const auto thrown = [](const std::function<void()>& body) -> std::string {
        try {
            body();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(nothing thrown)";
    };
    const auto overflowing_frame = [&thrown](RmlRenderInterface_RE64_impl& r) {
        r.prepare(frame_width, frame_height);
        quad(r, 1, 1, 5, 5, red);
        const uint32_t capacity = r.vertex_buffer.capacity;
        std::vector<uikit::Vertex> vertices(capacity / 20 + 1);
        const int indices[3] = {0, 1, 2};
        std::string text = thrown([&] { r.RenderGeometry(vertices.data(), int(vertices.size()), indices, 3, 0, {0, 0}); });
        // Later batches of the broken frame are refused or drawn, never written through a stale mapping.
        thrown([&] { quad(r, 1, 1, 5, 5, red); });
        r.finish_prepare();
        return text;
    };
    const FaultCase cases[] = {
        {"vertex map", [](DriverFaults& f) { f.invalidate = 1; },
         [&thrown](RmlRenderInterface_RE64_impl& r) { return thrown([&] { r.prepare(frame_width, frame_height); }); },
         "Cannot map UI upload buffer: Vulkan vmaInvalidateAllocation failed (VkResult -5)", 1, 0},
        {"index map after the vertex map", [](DriverFaults& f) { f.skip_invalidates = 1, f.invalidate = 1; },
         [&thrown](RmlRenderInterface_RE64_impl& r) { return thrown([&] { r.prepare(frame_width, frame_height); }); },
         "Cannot map UI upload buffer: Vulkan vmaInvalidateAllocation failed (VkResult -5)", 2, 1},
        {"growth buffer", [](DriverFaults& f) { f.create_buffer = 1; }, overflowing_frame,
         "Cannot allocate UI upload buffer: Vulkan vmaCreateBuffer failed (VkResult -2)", 2, 2},
        {"growth map", [](DriverFaults& f) { f.skip_invalidates = 2, f.invalidate = 1; }, overflowing_frame,
         "Cannot map replacement UI upload buffer: Vulkan vmaInvalidateAllocation failed (VkResult -5)", 3, 2},
        {"both unmaps", [](DriverFaults& f) { f.flush = 2; },
         [&thrown](RmlRenderInterface_RE64_impl& r) {
             r.prepare(frame_width, frame_height);
             quad(r, 1, 1, 5, 5, red);
             testing::internal::CaptureStderr();
             std::string text = thrown([&] { r.finish_prepare(); });
             const std::string errors = testing::internal::GetCapturedStderr();
             EXPECT_NE(errors.find("Additional UI upload cleanup failure: Failed to flush Vulkan host writes\n"),
                       std::string::npos)
                 << errors;
             return text;
         },
         "Failed to flush Vulkan host writes", 2, 2},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        gpu.faults.invalidates = 0;
        gpu.faults.flushes = 0;
        c.arm(gpu.faults);
        EXPECT_EQ(c.frame(ui), c.message);
        EXPECT_EQ(gpu.faults.invalidates.load(), c.invalidates);
        EXPECT_EQ(gpu.faults.flushes.load(), c.flushes);
        EXPECT_EQ(ui.vertex_buffer.mapped, nullptr);
        EXPECT_EQ(ui.index_buffer.mapped, nullptr);
        gpu.faults.create_buffer = 0, gpu.faults.invalidate = 0, gpu.faults.skip_invalidates = 0, gpu.faults.flush = 0;
        EXPECT_TRUE(dwg::test::images_match(drawn(ui, alpha_scene), reference(alpha_scene), 1,
                                            std::string("ui-render-after-") + c.name));
    }
}

// A new frame size needs new multisampled screen targets: when the driver refuses them the
// preparation throws, maps nothing, and the next frame draws as before with the targets it had.
TEST_F(UiRenderGpu, AFailedScreenTargetResizeKeepsTheOldTargetsAndTheNextFrameDraws) {
    RmlRenderInterface_RE64_impl& ui = *gpu.four_samples;
    ASSERT_EQ(ui.multisampling.sampleCount, rhi::RenderSampleCount::COUNT_4);
    const dwg::test::Image before = drawn(ui, solid_scene);
    const rhi::RenderTexture* target = ui.multisampled_target.get();
    gpu.faults.create_image = 1;
    std::string thrown = "(nothing thrown)";
    try {
        ui.prepare(frame_width * 2, frame_height * 3);
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    gpu.faults.create_image = 0;
    EXPECT_EQ(thrown.rfind("Cannot allocate UI screen targets", 0), 0u) << thrown;
    EXPECT_EQ(ui.vertex_buffer.mapped, nullptr);
    EXPECT_EQ(ui.index_buffer.mapped, nullptr);
    EXPECT_EQ(ui.multisampled_target.get(), target);
    EXPECT_TRUE(dwg::test::images_match(drawn(ui, solid_scene), before, 0, "ui-render-after-target-fault"));
}

// UI textures read back texel for texel: generated and named RGBA images of odd width (rows of
// 68 bytes padded to 256 in the upload), and PNG and DDS files decoded through the texture cache.
TEST_F(UiRenderGpu, GeneratedAndNamedTexturesReadBackByteExact) {
    RmlRenderInterface_RE64_impl& ui = *gpu.one_sample;
    const auto read_back = [&](uikit::TextureHandle handle, uint32_t width, uint32_t height) {
        return dwg::test::read_back_image(*gpu.device, *gpu.queue, *ui.textures.at(handle)->texture,
                                          rhi::RenderFormat::R8G8B8A8_UNORM, width, height);
    };
    const dwg::test::Image odd = vorezadi_test::pattern(17, 2, 9);
    ASSERT_EQ(odd.rgba.size(), 136u);
    uikit::TextureHandle generated = 0;
    ASSERT_TRUE(ui.GenerateTexture(generated, odd.rgba.data(), {17, 2}));
    EXPECT_EQ(read_back(generated, 17, 2).rgba, odd.rgba);
    ui.ReleaseTexture(generated);

    struct Case {
        const char* name;
        dwg::test::Image image;
        std::vector<uint8_t> file; // empty: queued as raw RGBA
    };
    const dwg::test::Image one = vorezadi_test::pattern(1, 1, 1);
    const dwg::test::Image wide = vorezadi_test::pattern(300, 7, 2);
    const dwg::test::Image dds = vorezadi_test::pattern(5, 3, 3);
    const Case cases[] = {
        {"raw/odd", odd, {}},
        {"png/one", one, vorezadi_test::png_bytes(one)},
        {"png/wide", wide, vorezadi_test::png_bytes(wide)},
        {"dds/small", dds, vorezadi_test::dds_rgba(dds)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file.empty()) {
            ui.queue_image_from_bytes_rgba32(c.name, c.image.rgba, c.image.width, c.image.height);
        } else {
            ui.queue_image_from_bytes_file(c.name, c.file);
        }
        uikit::TextureHandle handle = 0;
        uikit::Vector2i size{0, 0};
        ASSERT_TRUE(ui.LoadTexture(handle, size, c.name));
        EXPECT_EQ(size.x, int(c.image.width));
        EXPECT_EQ(size.y, int(c.image.height));
        EXPECT_EQ(read_back(handle, c.image.width, c.image.height).rgba, c.image.rgba);
        ui.ReleaseTexture(handle);
        ui.queue_image_release(c.name);
    }
}

} // namespace

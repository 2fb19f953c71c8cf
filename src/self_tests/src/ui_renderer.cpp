#include "self_tests/ui_renderer.hpp"

#include "fault_device.hpp"
#include "state_samples.hpp"

#include "self_tests/harness.hpp"
#include "self_tests/ui_fault_rules.hpp"

#include "vorezadi/ui_render.hpp"

#include "re64/gpu/render_worker.hpp"
#include "rhi/vulkan_interface.hpp"

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dwg::self_tests {
namespace {

constexpr uint32_t fixture_side = 64;
constexpr uint64_t readback_bytes = uint64_t(fixture_side) * fixture_side * 4;
constexpr rhi::RenderFormat fixture_format = rhi::RenderFormat::B8G8R8A8_UNORM;
constexpr char ignored_failure[] = "UI accepted an invalid extent or ignored injected resource failure";

// SDL's video with the hidden Vulkan window the interface is made on; quits SDL last.
class FixtureWindow {
public:
    FixtureWindow() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error("Cannot create UI fixture window");
        window_ = SDL_CreateWindow("UI renderer fixture", 0, 0, 128, 128, SDL_WINDOW_HIDDEN | SDL_WINDOW_VULKAN);
        if (window_ == nullptr) {
            SDL_Quit();
            throw std::runtime_error("Cannot create UI fixture window");
        }
    }
    ~FixtureWindow() {
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    FixtureWindow(const FixtureWindow&) = delete;
    FixtureWindow& operator=(const FixtureWindow&) = delete;

    SDL_Window* get() const { return window_; }

private:
    SDL_Window* window_ = nullptr;
};

// The red triangle every frame draws: it covers the pixel the readback checks.
std::vector<uikit::Vertex> fixture_vertices() {
    const uikit::Colour red{255, 0, 0, 255};
    return {{{0, 0}, red, {0, 0}}, {{32, 0}, red, {0, 0}}, {{0, 32}, red, {0, 0}}};
}
constexpr int fixture_indices[3] = {0, 1, 2};

// The target, its framebuffer and the readback buffer one frame is drawn into and read from.
struct FrameResources {
    std::unique_ptr<RE64::RenderWorker> worker;
    std::unique_ptr<rhi::RenderTexture> target;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    std::unique_ptr<rhi::RenderBuffer> readback;

    explicit FrameResources(FaultDevice& device) {
        worker = std::make_unique<RE64::RenderWorker>(&device, "UI fixture", rhi::RenderCommandListType::DIRECT);
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
        desc.width = fixture_side;
        desc.height = fixture_side;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = fixture_format;
        desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
        target = device.createTexture(desc);
        const rhi::RenderTexture* attachments[] = {target.get()};
        rhi::RenderFramebufferDesc framebuffer_desc;
        framebuffer_desc.colorAttachments = attachments;
        framebuffer_desc.colorAttachmentsCount = 1;
        framebuffer = device.createFramebuffer(framebuffer_desc);
        readback = device.createBuffer({readback_bytes, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
    }
    // Released in reverse order of creation.
    ~FrameResources() {
        readback.reset();
        framebuffer.reset();
        target.reset();
        worker.reset();
    }
};

// One UI frame of `vertices` into the target, read back: the pixel at row 8, column 8 must be the
// triangle's opaque red.
void render_and_read_back(vorezadi::RmlRenderInterface_RE64& ui, const std::vector<uikit::Vertex>& vertices,
                          FrameResources& frame) {
    ui.prepare(fixture_side, fixture_side);
    ui.get_rml_interface()->RenderGeometry(vertices.data(), int(vertices.size()), fixture_indices, 3, 0, {0, 0});
    ui.finish_prepare();

    rhi::RenderCommandList* list = frame.worker->commandList.get();
    list->begin();
    const rhi::RenderTextureBarrier to_target{frame.target.get(), rhi::RenderTextureLayout::COLOR_WRITE};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_target, 1);
    list->setFramebuffer(frame.framebuffer.get());
    list->clearColor(0, {0, 0, 0, 0});
    ui.draw(list, frame.framebuffer.get());
    const rhi::RenderTextureBarrier to_copy{frame.target.get(), rhi::RenderTextureLayout::COPY_SOURCE};
    list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &to_copy, 1);
    list->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(frame.readback.get(), fixture_format,
                                                                             fixture_side, fixture_side, 1, fixture_side),
                            rhi::RenderTextureCopyLocation::Subresource(frame.target.get()));
    list->end();
    require(frame.worker->execute() != 0, "UI fixture submission failed");
    frame.worker->wait();

    const rhi::RenderRange all{0, readback_bytes};
    const auto* pixels = static_cast<const uint8_t*>(frame.readback->map(0, &all));
    require(pixels != nullptr, "Cannot map UI fixture pixels");
    uint8_t pixel[4];
    std::memcpy(pixel, pixels + 8 * fixture_side * 4 + 8 * 4, sizeof(pixel));
    const rhi::RenderRange nothing_written{0, 0};
    frame.readback->unmap(0, &nothing_written);
    require(pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 255 && pixel[3] == 255,
            "UI recovery did not preserve rendered pixels");
}

int run_bounds(vorezadi::RmlRenderInterface_RE64& ui) {
    const struct {
        uint32_t width, height;
    } bad_extents[] = {{0, 1}, {1, 0}, {4294967295u, 4294967295u}, {16385, 1}};
    for (const auto& extent : bad_extents) {
        require_failure([&] { ui.queue_image_from_bytes_rgba32("bad", {}, extent.width, extent.height); });
    }
    require_failure([&] { ui.queue_image_from_bytes_rgba32("short", std::vector<uint8_t>(3), 1, 1); });
    require_failure([&] { ui.queue_image_from_bytes_rgba32("long", std::vector<uint8_t>(5), 1, 1); });

    // An odd width: the upload's rows are padded, the image is not.
    ui.queue_image_from_bytes_rgba32("valid", std::vector<uint8_t>(17 * 2 * 4, 255), 17, 2);
    uikit::RenderInterface& rml = *ui.get_rml_interface();
    uikit::TextureHandle handle = 0;
    uikit::Vector2i size{0, 0};
    const bool loaded = rml.LoadTexture(handle, size, "valid");
    require(loaded && handle != 0 && size.x == 17 && size.y == 2, "Valid padded UI upload changed");
    rml.ReleaseTexture(handle);
    print_pass_line("DWG-144-A2 raw UI image extents and valid padded upload PASS");
    return passed;
}

int run_retirement(vorezadi::RmlRenderInterface_RE64& ui) {
    const std::vector<uint8_t> pixels(17 * 2 * 4, 255);
    uikit::RenderInterface& rml = *ui.get_rml_interface();
    auto load = [&](const std::string& name, uikit::Vector2i& size) {
        uikit::TextureHandle handle = 0;
        size = {0, 0};
        rml.LoadTexture(handle, size, name);
        return handle;
    };
    for (int i = 0; i < 32; ++i) {
        const std::string name = "released-" + std::to_string(i);
        uikit::Vector2i size;
        ui.queue_image_from_bytes_rgba32(name, pixels, 17, 2);
        const uikit::TextureHandle handle = load(name, size);
        require(handle > 1 && size.x == 17 && size.y == 2, "UI provider registration failed");
        rml.ReleaseTexture(handle);
        ui.release_image(name);
        require(load(name, size) == 1 && size.x == 1 && size.y == 1,
                "DWG-145-A1 released image was recreated from its retained CPU provider");

        ui.queue_image_from_bytes_rgba32(name, pixels, 17, 2);
        ui.release_image(name);
        require(load(name, size) == 1 && size.x == 1 && size.y == 1,
                "DWG-145-A1 pending image registration resurrected after release");
    }
    print_pass_line("DWG-145-A1 loaded/pending UI image retirement and repeated reuse PASS");
    return passed;
}

// A failed preparation, resize or growth; false for a mode this device cannot run.
bool run_recovery_mode(const std::string& mode, FaultDevice& device, vorezadi::RmlRenderInterface_RE64& ui,
                       const std::vector<uikit::Vertex>& vertices) {
    if (mode == "mapping") {
        // The preparation's second map fails.
        device.faults.map_failure_countdown = 2;
        require_failure([&] { ui.prepare(fixture_side, fixture_side); });
        device.faults.clear();
    } else if (mode == "resize") {
        if ((device.getSampleCountsSupported(fixture_format) & rhi::RenderSampleCount::COUNT_8) == 0) {
            std::printf("UI MSAA resize recovery requires supported8x samples\n");
            std::fflush(stdout);
            return false;
        }
        // A new output size needs new screen targets.
        device.faults.fail_textures = true;
        require_failure([&] { ui.prepare(96, 96); });
        device.faults.clear();
    } else if (mode == "growth") {
        // 40,960 bytes of vertices outgrow the upload buffer.
        std::vector<uikit::Vertex> grown = vertices;
        grown.resize(2048, uikit::Vertex{});
        ui.prepare(fixture_side, fixture_side);
        device.faults.fail_buffers = true;
        require_failure([&] {
            ui.get_rml_interface()->RenderGeometry(grown.data(), int(grown.size()), fixture_indices, 3, 0, {0, 0});
        });
        device.faults.clear();
        ui.finish_prepare();
    } else {
        throw std::invalid_argument("Unknown UI fixture mode");
    }
    return true;
}

int run_mode(const std::string& mode) {
    FixtureWindow window;
    rhi::VulkanInterface render_interface(window.get());
    require(render_interface.isValid(), "Vulkan interface unavailable for UI fixture");
    FaultDevice device(&render_interface, "");
    require(device.isValid(), "Vulkan device unavailable for UI fixture");
    if (mode == "state") return run_state_samples(device);

    vorezadi::RmlRenderInterface_RE64 ui;
    ui.init(&render_interface, &device);
    if (mode == "bounds") return run_bounds(ui);
    if (mode == "retirement") return run_retirement(ui);

    const std::vector<uikit::Vertex> vertices = fixture_vertices();
    FrameResources frame(device);
    render_and_read_back(ui, vertices, frame);
    if (!run_recovery_mode(mode, device, ui, vertices)) return skipped;
    render_and_read_back(ui, vertices, frame);
    std::printf("DWG-144-A2 native UI %s failure recovery and pixel readback PASS\n", mode.c_str());
    std::fflush(stdout);
    return passed;
}

} // namespace
} // namespace dwg::self_tests

int dwg_test_ui_renderer(const char* mode) {
    const std::string chosen = mode;
    return dwg::self_tests::run_scenario("DWG-144-A2: %s\n", [&] { return dwg::self_tests::run_mode(chosen); });
}

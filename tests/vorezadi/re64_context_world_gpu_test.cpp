// The renderer context in the console OS layer's guest world, on the machine's software rasteriser
// under the virtual X server: the Gfx thread creates it through a factory shaped like the
// application's, a guest thread sets the VI registers as a game does and sends the test
// cartridge's first graphics task (its RDRAM image saved by one seeded run of the game), VI ticks
// hand the renderer the VI that shows it, and the picture presented in the window is read back at
// the centres of its regions while a VI pause keeps redrawing it; a render admission is granted, a
// graphics-configuration change is applied and the renderer ends once. The scenario runs in a child
// process: the layer starts once per process.
#include "game_profile/microcode.hpp"
#include "cart_files.hpp"
#include "launcher_game.hpp"
#include "cart_profile.hpp"
#include "first_picture_reference.hpp"
#include "guest_world.hpp"
#include "headless_components.hpp"
#include "saved_task.hpp"
#include "seeded_run.hpp"
#include "ui_assets_tree.hpp"
#include "ui_host_links.hpp"

#include "re64/gbi/gbi_database.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/vulkan_validation.hpp"

#include <re64/host/re64_context.hpp>
#include <vorezadi/render_hooks.hpp>

#include <dazaredovir/dazaredovir.hpp>
#include <dazaredovir/events.hpp>
#include <dazaredovir/message_queues.hpp>
#include <dazaredovir/renderer.hpp>
#include <dazaredovir/renderer_operations.hpp>
#include <dazaredovir/rsp.hpp>
#include <dazaredovir/threads.hpp>
#include <dazaredovir/vi.hpp>
#include <recomp/config_path.hpp>
#include <recomp/game_status.hpp>
#include <recomp/start.hpp>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Last: the X headers define macros (None, Status, ...) that clash with names in the others.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace dazaredovir;
namespace dr = dazaredovir::renderer;
using guest_test::GuestMemory;

// Guest records above the cartridge's heap and below the VI's own dummy framebuffers.
constexpr uint32_t t_idle = 0x80680000;
constexpr uint32_t t_main = 0x80680100;
constexpr uint32_t f_idle = 0x80001000;
constexpr uint32_t f_main = 0x80001010;
constexpr uint32_t stack_top = 0x806F0000;
constexpr uint32_t admission_storage = 0x80690000;
constexpr uint32_t mode_address = 0x80691000;
constexpr uint32_t dp_queue = 0x80692000;
constexpr uint32_t dp_messages = 0x80692100;
constexpr uint32_t dp_received = 0x80692200;
constexpr uint32_t task_address = 0x80693000;
constexpr uint32_t vi_queue = 0x80694000;
constexpr uint32_t vi_messages = 0x80694100;
constexpr uint32_t vi_received = 0x80694200;
constexpr uint32_t dp_event = 9;

// A console's 320 × 240 16-bit mode: the registers of the layer's own start-up mode.
constexpr uint32_t mode_words[20] = {
    0x02000000,                                                     // type
    0x0000311E, 0x00000140, 0x03E52239, 0x0000020D, 0x00000C15,     // control, width, burst, v sync, h sync
    0x0C150C15, 0x006C02EC, 0x00000200, 0x00000000,                 // leap, h start, x scale, v current
    0x00000280, 0x00000400, 0x002501FF, 0x000E0204, 0x00000002,     // field 1: origin, y scale, v start, burst, intr
    0x00000280, 0x00000400, 0x002501FF, 0x000E0204, 0x00000002,     // field 2
};

// Set by the child before the layer starts; read by the guest thread and the factory.
renderer_double::SavedTask* cart_task = nullptr;
uint32_t color_image = 0;

// Counts what the Gfx thread asks of the context, then lets the renderer context do it.
class WatchedContext final : public dr::RendererContext {
public:
    explicit WatchedContext(std::unique_ptr<dr::RendererContext> inner) : inner(std::move(inner)) {
        setup_result = this->inner->get_setup_result();
        chosen_api = this->inner->get_chosen_api();
    }
    bool valid() override { return inner->valid(); }
    bool update_config(const dr::GraphicsConfig& previous, const dr::GraphicsConfig& current) override {
        return inner->update_config(previous, current);
    }
    dr::GraphicsConfig get_applied_config() const override { return inner->get_applied_config(); }
    void enable_instant_present() override { inner->enable_instant_present(); }
    void enable_cpu_framebuffer_completion() override { inner->enable_cpu_framebuffer_completion(); }
    void install_cpu_framebuffer_shader(std::span<const uint8_t> spirv, std::span<const uint8_t> dxil) override {
        inner->install_cpu_framebuffer_shader(spirv, dxil);
    }
    void complete_cpu_framebuffer(uint32_t address, std::span<const uint32_t> operands) override {
        inner->complete_cpu_framebuffer(address, operands);
    }
    bool cpu_framebuffer_pending() const override { return inner->cpu_framebuffer_pending(); }
    bool prepare_render_admission(bool argument) override {
        const bool granted = inner->prepare_render_admission(argument);
        admissions += granted ? 1 : 0;
        return granted;
    }
    void send_dl(const OSTask* task, const uint8_t* display_list, uint64_t a, uint64_t b, uint64_t c, uint64_t d,
                 uint64_t e, uint32_t f, uint32_t g, uint64_t h, uint64_t generation, bool is_frame,
                 uint32_t framebuffer, const dr::GraphicsTaskMetadata& metadata, void (*completion)(void*),
                 void* user) override {
        inner->send_dl(task, display_list, a, b, c, d, e, f, g, h, generation, is_frame, framebuffer, metadata,
                       completion, user);
        ++tasks;
    }
    void send_dummy_workload(uint32_t framebuffer) override { inner->send_dummy_workload(framebuffer); }
    void update_screen(bool redraw) override {
        inner->update_screen(redraw);
        ++(redraw ? redraws : updates);
    }
    void run_state_operation(void (*function)(void*), void* user) override { inner->run_state_operation(function, user); }
    std::vector<uint8_t> capture_state() override { return inner->capture_state(); }
    std::unique_ptr<dr::PreparedRendererState> prepare_state(const std::vector<uint8_t>& state) override {
        return inner->prepare_state(state);
    }
    void shutdown() override {
        inner->shutdown();
        ++shutdowns;
    }
    uint32_t get_display_framerate() const override { return inner->get_display_framerate(); }
    float get_resolution_scale() const override { return inner->get_resolution_scale(); }

    static inline std::atomic<int> tasks{0};
    static inline std::atomic<int> updates{0};
    static inline std::atomic<int> redraws{0};
    static inline std::atomic<int> admissions{0};
    static inline std::atomic<int> shutdowns{0};

private:
    std::unique_ptr<dr::RendererContext> inner;
};

// As the application's factory: presentation mode 2, the CPU-framebuffer completion switched on
// for a valid context. The texture cache is the renderer's own (the task draws a texture);
// presents go to the window.
std::unique_ptr<dr::RendererContext> shell_like_factory(uint8_t* rdram, SDL_Window* window, bool developer_mode) {
    std::unique_ptr<dr::RendererContext> context = RE64::create_render_context(
        rdram, window, dr::PresentationMode::PresentEarly, developer_mode,
        [] { return re64_test::makeWindowComponents(nullptr); }, vorezadi_test::ui_host_links());
    if (context->valid()) {
        context->enable_cpu_framebuffer_completion();
    }
    return std::make_unique<WatchedContext>(std::move(context));
}

void idle_entry(uint8_t* rdram, recomp_context*) { pause_self(rdram); }

// The game's part: a video mode and the framebuffer to show, the graphics task with the DP event
// routed to a queue, then the native drawing's admission.
void game_main(uint8_t* rdram, recomp_context*) {
    osStartThread(rdram, t_idle);
    osCreateMesgQueue(rdram, dp_queue, dp_messages, 4);
    osSetEventMesg(rdram, dp_event, dp_queue, 0xD0);
    std::memcpy(guest_ptr(rdram, mode_address), mode_words, sizeof(mode_words));
    // Retrace messages come only once the VI thread takes the game as running, and from then on it
    // leaves the VI registers to the game.
    osCreateMesgQueue(rdram, vi_queue, vi_messages, 4);
    osViSetEvent(rdram, vi_queue, 0xE0, 1);
    osRecvMesg(rdram, vi_queue, vi_received, 1);
    osViSetMode(rdram, mode_address);
    osViSwapBuffer(rdram, 0x80000000u | color_image);
    osViBlack(0);
    // Presents go out with the full sync, so the picture is drawn once the renderer has the VI
    // showing its framebuffer: a retrace latches the new registers and the next hands them to the
    // renderer; one more for a retrace that was under way while they were set.
    for (int retrace = 0; retrace < 3; ++retrace) {
        osRecvMesg(rdram, vi_queue, vi_received, 1);
    }

    std::memcpy(guest_ptr(rdram, task_address), &cart_task->task, sizeof(OSTask));
    submit_rsp_task(rdram, static_cast<int32_t>(task_address));
    osRecvMesg(rdram, dp_queue, dp_received, 1);
    guest_test::trace("dp");
    renderer::wait_for_render_admission(rdram, admission_storage, false);
    guest_test::trace("admitted");
    guest_test::done().release();
    pause_self(rdram);
}

// The window's pixel at (x, y) as the X server holds it, RGB.
struct WindowReader {
    explicit WindowReader(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
            throw std::runtime_error("The window is not an X11 window");
        }
        display = info.info.x11.display;
        handle = info.info.x11.window;
    }
    cart_test::Rgba8 pixel(int x, int y) const {
        XImage* image = XGetImage(display, handle, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            throw std::runtime_error("XGetImage failed");
        }
        const unsigned long value = XGetPixel(image, 0, 0);
        const auto channel = [value](unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++shift;
            }
            return static_cast<uint8_t>((value >> shift) & mask);
        };
        const cart_test::Rgba8 rgb{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask),
                                   255};
        XDestroyImage(image);
        return rgb;
    }
    Display* display = nullptr;
    ::Window handle = 0;
};

// The window's swap chain keeps sRGB-encoded pixels: a channel value of the picture as it lands
// there.
uint8_t srgb_encoded(uint8_t value) {
    const double linear = value / 255.0;
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(encoded * 255.0));
}

// Shown as the picture's pixel, give or take rounding.
bool close_to(cart_test::Rgba8 shown, cart_test::Rgba8 picture) {
    const auto near = [](uint8_t x, uint8_t y) { return std::abs(int(x) - int(srgb_encoded(y))) <= 2; };
    return near(shown.r, picture.r) && near(shown.g, picture.g) && near(shown.b, picture.b);
}

// The picture's pixels the test reads back: one inside each region, at its centre.
struct Region {
    const char* name;
    uint32_t x, y;
};
constexpr Region regions[] = {{"background", 290, 220}, {"panel", 70, 90}, {"rectangle", 180, 140}};

// "name r,g,b" per region as the window shows it, and whether each matches the reference.
std::string read_regions(const WindowReader& reader, int width, int height, bool& all_match) {
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    std::string text;
    all_match = true;
    for (const Region& region : regions) {
        const int x = int((region.x + 0.5) * width / cart_test::kPictureWidth);
        const int y = int((region.y + 0.5) * height / cart_test::kPictureHeight);
        const cart_test::Rgba8 shown = reader.pixel(x, y);
        const cart_test::Rgba8 expected = reference[size_t(region.y) * cart_test::kPictureWidth + region.x];
        all_match = all_match && close_to(shown, expected);
        text += std::string(region.name) + " " + std::to_string(shown.r) + "," + std::to_string(shown.g) + "," +
                std::to_string(shown.b) + (close_to(shown, expected) ? " ok" : " differs") + "\n";
    }
    return text;
}

TEST(RE64ContextWorld, TheGuestsTaskIsShownInTheWindowRedrawnWhilePausedAndTheRendererEndsOnce) {
    cart_test::TempFolder folder;
    const std::vector<std::filesystem::path> files = cart_test::run_cartridge_saving_tasks(folder.path() / "run");
    ASSERT_FALSE(files.empty()) << "the game sent no graphics task";

    const guest_test::ScenarioResult result = guest_test::run_scenario([&](GuestMemory& memory) {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(SDL_GetError());
        }
        SDL_Window* window = SDL_CreateWindow("game", 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        if (window == nullptr) {
            throw std::runtime_error(SDL_GetError());
        }
        recomp::register_config_path(folder.path());
        // The renderer's set-up builds the UI on the game window with the build's assets.
        const vorezadi_test::AssetsTree assets;
        vorezadi_test::register_fonts();
        vorezadi_test::offer_launcher_game();
        vorezadi::window = window;
        dwg::profile::register_graphics_microcode(dwg::test_cartridge::cart_profile());

        static renderer_double::SavedTask saved = renderer_double::load_saved_task(files[0]);
        cart_task = &saved;
        color_image = cart_test::color_image_of(saved.display_list);
        std::memcpy(memory.rdram(), saved.rdram.data(), std::min(saved.rdram.size(), guest_test::memory_size));

        renderer::set_callbacks({shell_like_factory, nullptr});
        events::set_callbacks(events::callbacks_t{});
        init_events(memory.rdram(), window);
        // The VI thread shows its own empty frames until the runtime reports the game running.
        recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::Running));
        guest_test::register_function(f_idle, idle_entry);
        guest_test::register_function(f_main, game_main);
        osCreateThread(memory.rdram(), t_idle, 1, f_idle, 0, stack_top, 0);
        osCreateThread(memory.rdram(), t_main, 2, f_main, 0, stack_top - 0x4000, 10);
        osStartThread(memory.rdram(), t_main);
        guest_test::done().acquire();

        // The task's full sync presented the picture (the factory's presentation mode presents early,
        // so VI ticks only hand the renderer the VI). A parked VI keeps redrawing that picture: the
        // window shows it even when the X server dropped the first present of a window it was still
        // mapping.
        const WindowReader reader(window);
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(window, &width, &height);
        {
            state::VideoPause pause(true);
            const int before = WatchedContext::redraws.load();
            bool shown = false;
            std::string regions_text;
            dwg::test::wait_until(
                [&] {
                    if (WatchedContext::redraws.load() < before + 2) {
                        return false;
                    }
                    regions_text = read_regions(reader, width, height, shown);
                    return shown;
                },
                "two redraws and the window showing the cartridge's picture", std::chrono::milliseconds(20));
            std::printf("shown while paused:\n%s", regions_text.c_str());
        }

        dr::GraphicsConfig changed = dr::get_graphics_config();
        changed.ar_option = dr::AspectRatio::Expand;
        dr::set_graphics_config(changed);
        dwg::test::wait_until([&] { return dr::get_applied_graphics_config() == changed; },
                              "the applied graphics configuration");
        std::printf("configuration applied\n");

        quit();
        recomp::graphics_shutdown_ready.signal();
        join_event_threads();
        OSMesgQueue* queue = memory.queue(dp_queue);
        std::printf("tasks=%d dp pending=%d admissions=%d shutdowns=%d updates>0=%d\n", WatchedContext::tasks.load(),
                    queue->validCount, WatchedContext::admissions.load(), WatchedContext::shutdowns.load(),
                    int(WatchedContext::updates.load() > 0));
        vorezadi::window = nullptr;
        SDL_DestroyWindow(window);
        SDL_Quit();
        recomp::register_config_path({});
    });
    ASSERT_TRUE(result.child.exited) << result.child.err;
    EXPECT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_EQ(result.failure, "");
    // The child's validation messages fail no test of this process: they are looked for here.
    EXPECT_EQ(result.child.out.find("Vulkan validation error"), std::string::npos) << result.child.out;
    EXPECT_EQ(result.trace, "dp;admitted;");
    EXPECT_NE(result.child.out.find("shown while paused:\nbackground"), std::string::npos) << result.child.out;
    EXPECT_EQ(result.child.out.find("differs"), std::string::npos) << result.child.out;
    EXPECT_NE(result.child.out.find("configuration applied\n"
                                    "tasks=1 dp pending=0 admissions=1 shutdowns=1 updates>0=1\n"),
              std::string::npos)
        << result.child.out;
}

} // namespace

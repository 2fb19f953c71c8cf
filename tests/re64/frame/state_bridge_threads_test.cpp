// Renderer state capture and the two-phase restore served through the console OS layer: a renderer
// context on the real Gfx thread answers capture_state and prepare_state with the frame state's
// own, and a host thread runs them as renderer operations while the VI is parked. Each scenario
// runs in a child process (the layer starts once per process).

#include "state_capture_rig.hpp"

#include "re64/host/prepared_renderer_state.hpp"
#include "recording/recording_device.hpp"

#include "dazaredovir/events.hpp"
#include "dazaredovir/renderer.hpp"
#include "dazaredovir/renderer_operations.hpp"
#include "dazaredovir/vi.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace state_bridge_threads_test {

using namespace dazaredovir;

// The renderer the context hosts, made on the Gfx thread with the context.
class FrameStateContext final : public renderer::RendererContext {
public:
    explicit FrameStateContext(uint8_t* rdram) : rig(rdram, maker, queue, device) {}

    bool valid() override { return true; }
    bool update_config(const renderer::GraphicsConfig&, const renderer::GraphicsConfig&) override { return false; }
    renderer::GraphicsConfig get_applied_config() const override { return {}; }
    void enable_instant_present() override {}
    void enable_cpu_framebuffer_completion() override {}
    void install_cpu_framebuffer_shader(std::span<const uint8_t>, std::span<const uint8_t>) override {}
    void complete_cpu_framebuffer(uint32_t, std::span<const uint32_t>) override {}
    bool cpu_framebuffer_pending() const override { return false; }
    bool prepare_render_admission(bool argument) override { return argument; }
    void send_dl(const OSTask*, const uint8_t*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint32_t, uint32_t,
                 uint64_t, uint64_t, bool, uint32_t, const renderer::GraphicsTaskMetadata&, void (*completion)(void*),
                 void* completion_user) override {
        completion(completion_user);
    }
    void send_dummy_workload(uint32_t) override {}
    void update_screen(bool) override {}
    void run_state_operation(void (*function)(void*), void* user) override { function(user); }
    std::vector<uint8_t> capture_state() override { return RE64::captureRendererState(rig.state); }
    std::unique_ptr<renderer::PreparedRendererState> prepare_state(const std::vector<uint8_t>& image) override {
        return std::make_unique<RE64::BridgePreparedRendererState>(rig.state, image);
    }
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }

    rhi::RecordingDevice device;
    re64_test::PlainStateGPUMaker maker;
    re64_test::FreeWorkloadQueue queue;
    re64_test::StateCaptureRig rig;
};

std::unique_ptr<renderer::RendererContext> create(uint8_t* rdram, SDL_Window*, bool) {
    return std::make_unique<FrameStateContext>(rdram);
}

FrameStateContext& frameState(renderer::RendererContext& context) { return dynamic_cast<FrameStateContext&>(context); }

struct Exchange {
    std::vector<uint8_t> image;
    std::unique_ptr<renderer::PreparedRendererState> prepared;
    uint32_t value = 0;
};

void print_outcome(const char* label, void (*function)(renderer::RendererContext&, void*), Exchange& exchange) {
    try {
        state::run_renderer_operation(function, &exchange);
        std::printf("%s: returned\n", label);
    } catch (const std::runtime_error& error) {
        std::printf("%s: runtime_error %s\n", label, error.what());
    } catch (const std::logic_error& error) {
        std::printf("%s: logic_error %s\n", label, error.what());
    }
    std::fflush(stdout);
}

TEST(StateBridge, CaptureAndTheTwoPhaseRestoreRunAsRendererOperations) {
    auto child = dwg::test::run_in_child([] {
        renderer::set_callbacks({create, nullptr});
        std::unique_ptr<uint8_t[]> memory(new uint8_t[0x800000]());
        init_events(memory.get(), nullptr);
        Exchange exchange;
        print_outcome("capture while the VI runs", [](renderer::RendererContext& c, void* user) {
            static_cast<Exchange*>(user)->image = c.capture_state();
        }, exchange);
        {
            state::VideoPause pause(false);
            print_outcome("set", [](renderer::RendererContext& c, void*) { frameState(c).rig.state.rdpHalf1 = 0x118; },
                          exchange);
            print_outcome("capture", [](renderer::RendererContext& c, void* user) {
                static_cast<Exchange*>(user)->image = c.capture_state();
            }, exchange);
            std::printf("image bytes %zu\n", exchange.image.size());
            print_outcome("change", [](renderer::RendererContext& c, void*) {
                frameState(c).rig.state.rdpHalf1 = 7;
                frameState(c).rig.dmem[0] = 9;
            }, exchange);
            print_outcome("prepare", [](renderer::RendererContext& c, void* user) {
                auto& e = *static_cast<Exchange*>(user);
                e.prepared = c.prepare_state(e.image);
                e.value = frameState(c).rig.state.rdpHalf1;
            }, exchange);
            std::printf("before commit %u\n", exchange.value);
            print_outcome("commit", [](renderer::RendererContext& c, void* user) {
                auto& e = *static_cast<Exchange*>(user);
                e.prepared->commit();
                e.prepared.reset();
                e.value = frameState(c).rig.state.rdpHalf1 + frameState(c).rig.dmem[0];
            }, exchange);
            std::printf("after commit %u\n", exchange.value);
            exchange.image.pop_back();
            print_outcome("prepare a truncated image", [](renderer::RendererContext& c, void* user) {
                auto& e = *static_cast<Exchange*>(user);
                e.prepared = c.prepare_state(e.image);
            }, exchange);
            std::printf("prepared %s\n", exchange.prepared ? "kept" : "none");
        }
        quit();
        recomp::graphics_shutdown_ready.signal();
        join_event_threads();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "capture while the VI runs: logic_error Renderer checkpoint requires paused VI\n"
                         "set: returned\n"
                         "capture: returned\n"
                         "image bytes 175208\n"
                         "change: returned\n"
                         "prepare: returned\n"
                         "before commit 7\n"
                         "commit: returned\n"
                         "after commit 280\n"
                         "prepare a truncated image: runtime_error Truncated renderer save-state scalar\n"
                         "prepared none\n");
}

} // namespace state_bridge_threads_test

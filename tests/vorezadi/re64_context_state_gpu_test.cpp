// The renderer context's state operations on the shared lavapipe context: the barrier holds the
// render and present threads, capture and preparation only inside it, every refusal from its
// condition, the save-state self-check, and the CPU-framebuffer shader installed at the barrier.
#include "re64_context_frames.hpp"
#include "re64_context_lavapipe.hpp"

#include "re64/app/application.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/state/workload_queue.hpp"
#include "test_support/bounded_wait.hpp"

#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using RE64::RE64Context;
using vorezadi_test::RE64ContextLavapipe;
using namespace vorezadi_test;
namespace dr = dazaredovir::renderer;

// fill_frame, returning once its present was shown.
void draw_frame(RE64::Application& app) {
    RE64::State& state = *app.state->state();
    const uint64_t before = state.lastPresentId;
    fill_frame(app);
    ASSERT_GT(state.lastPresentId, before);
    RE64::PresentQueue& presents = *app.presentQueue->presentQueue();
    const uint64_t id = state.lastPresentId;
    dwg::test::wait_until([&] { return presented(presents) >= id; }, "the frame's present");
}

// Whether another thread can take the mutex now; it lets go of it at once.
bool free_for_another_thread(std::mutex& mutex) {
    return std::async(std::launch::async, [&] {
               if (!mutex.try_lock()) {
                   return false;
               }
               mutex.unlock();
               return true;
           }).get();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Retained images with a texture: the frame state's and the shared resources' targets and copies.
size_t retained_images(RE64::Application& app) {
    size_t count = 0;
    const auto targets = [&](const RE64::RenderTargetManager* manager) {
        for (const auto& [key, target] : manager->targets) {
            count += target->texture != nullptr;
        }
    };
    const auto copies = [&](const RE64::FramebufferManager& manager) {
        for (const auto& [id, copy] : manager.tileCopies) {
            count += copy.texture != nullptr;
        }
    };
    RE64::State& state = *app.state->state();
    targets(state.renderTargetManager.get());
    copies(state.framebufferManager);
    targets(app.sharedQueueResources->renderTargetManager);
    copies(*app.sharedQueueResources->framebufferManager);
    return count;
}

TEST_F(RE64ContextLavapipe, StateOperationsHoldTheRendererAtRest) {
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->valid());
    RE64::Application& app = *context->application();
    RE64::State& state = *app.state->state();
    RE64::WorkloadQueue& workloads = *app.workloadQueue->workloadQueue();
    RE64::PresentQueue& presents = *app.presentQueue->presentQueue();
    show_framebuffer(app);
    draw_frame(app);

    // Outside a state operation nothing is captured or prepared.
    EXPECT_EQ(refusal([&] { context->capture_state(); }), "Renderer state capture requires owner barrier");
    EXPECT_EQ(refusal([&] { context->prepare_state({1, 2, 3}); }), "Renderer state preparation requires owner barrier");

    // At the barrier: the threads' work mutexes are held, one texture read is open, and a nested
    // operation is refused while the outer one goes on. A prepared state dropped without commit
    // leaves the renderer as it was; damaged captures are refused with the frame state's messages.
    bool ran = false;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
    run_at_barrier(*context, [&] {
        ran = true;
        EXPECT_FALSE(free_for_another_thread(workloads.workMutex));
        EXPECT_FALSE(free_for_another_thread(presents.presentMutex));
        EXPECT_TRUE(free_for_another_thread(workloads.cursorMutex));
        EXPECT_EQ(textures->openReads(), 1u);
        bool inner = false;
        EXPECT_EQ(refusal([&] { run_at_barrier(*context, [&] { inner = true; }); }), "Nested renderer state operation");
        EXPECT_FALSE(inner);
        EXPECT_EQ(refusal([&] { context->install_cpu_framebuffer_shader({}, {}); }),
                  "Nested renderer state operation");

        before = context->capture_state();
        ASSERT_FALSE(before.empty());
        context->prepare_state(before).reset();
        std::vector<uint8_t> truncated(before.begin(), before.begin() + before.size() / 2);
        EXPECT_NE(refusal([&] { context->prepare_state(truncated); }), "");
        std::vector<uint8_t> mutated = before;
        mutated[0] ^= 0xFF;
        EXPECT_NE(refusal([&] { context->prepare_state(mutated); }), "");
        after = context->capture_state();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(after, before);
    EXPECT_EQ(textures->openReads(), 0u);
    EXPECT_TRUE(free_for_another_thread(workloads.workMutex));
    EXPECT_TRUE(free_for_another_thread(presents.presentMutex));
    EXPECT_EQ(refusal([&] { context->capture_state(); }), "Renderer state capture requires owner barrier");

    // A throwing function: the exception passes, the barrier is released and a frame presents.
    EXPECT_EQ(refusal([&] { run_at_barrier(*context, [] { throw std::runtime_error("inside"); }); }), "inside");
    EXPECT_EQ(refusal([&] { context->capture_state(); }), "Renderer state capture requires owner barrier");
    EXPECT_EQ(textures->openReads(), 0u);
    draw_frame(app);

    // The refusals before the barrier, each from its condition, leaving the renderer running.
    EXPECT_EQ(refusal([&] { context->run_state_operation(nullptr, nullptr); }), "Invalid renderer state operation");
    state.cpuFramebufferPending = true;
    EXPECT_EQ(refusal([&] { run_at_barrier(*context, [] {}); }),
              "CPU framebuffer image is unfinished at save-state boundary");
    state.cpuFramebufferPending = false;
    state.taskCompletionCallback = [](void*) {};
    EXPECT_EQ(refusal([&] { run_at_barrier(*context, [] {}); }),
              "Renderer task is still active at save-state boundary");
    state.taskCompletionCallback = nullptr;
    EXPECT_TRUE(free_for_another_thread(workloads.workMutex));
    EXPECT_TRUE(free_for_another_thread(presents.presentMutex));
    draw_frame(app);

    // The self-check: one line per retained image, their count, and the whole state prepared aside.
    const size_t images = retained_images(app);
    EXPECT_GT(images, 0u);
    setenv("DWG_STATE_RENDEZVOUS_VI", "1", 1);
    testing::internal::CaptureStderr();
    std::string check_refusal = refusal([&] { run_at_barrier(*context, [] {}); });
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("DWG_STATE_RENDEZVOUS_VI");
    EXPECT_EQ(check_refusal, "");
    std::istringstream lines(err);
    std::string line;
    size_t textures_seen = 0;
    bool count_seen = false;
    bool bytes_seen = false;
    const std::regex texture_line(R"(DWG_STATE_GPU texture=([0-9]+) width=[1-9][0-9]* height=[1-9][0-9]* )"
                                  R"(samples=(1|2|4|8) exact=1 no_live_restore=1)");
    const std::regex count_line(R"(DWG_STATE_GPU retained_textures=([0-9]+) no_live_restore=1)");
    const std::regex bytes_line(
        R"(DWG_STATE_GPU renderer_bytes=[1-9][0-9]* complete_owner_prepared=1 no_live_restore=1)");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, texture_line)) {
            EXPECT_EQ(match[1].str(), std::to_string(++textures_seen));
        } else if (std::regex_match(line, match, count_line)) {
            EXPECT_EQ(match[1].str(), std::to_string(images));
            count_seen = true;
        } else if (std::regex_match(line, bytes_line)) {
            bytes_seen = true;
        }
    }
    EXPECT_EQ(textures_seen, images) << err;
    EXPECT_TRUE(count_seen) << err;
    EXPECT_TRUE(bytes_seen) << err;

    // The test cartridge's effects shader installs at the barrier, and again; a DXIL-only module and
    // one of the wrong format are refused on the calling thread, the installed one stays.
    const std::vector<uint8_t> spirv = read_bytes(std::string(DWG_CART_EFFECT_DIR) + "/effects.spirv");
    ASSERT_GE(spirv.size(), 20u);
    const RE64::ShaderLibrary& library = *app.shaderLibrary->shaderLibrary();
    context->install_cpu_framebuffer_shader(spirv, {});
    EXPECT_EQ(library.cpuFramebufferShaderBytes, spirv);
    EXPECT_NE(library.cpuFramebufferEffects.pipeline, nullptr);
    context->install_cpu_framebuffer_shader(spirv, {});
    EXPECT_EQ(library.cpuFramebufferShaderBytes, spirv);
    EXPECT_NE(library.cpuFramebufferEffects.pipeline, nullptr);
    EXPECT_EQ(refusal([&] { context->install_cpu_framebuffer_shader({}, spirv); }),
              "Invalid user-local CPU framebuffer shader");
    std::vector<uint8_t> wrong = spirv;
    wrong[0] ^= 0xFF;
    EXPECT_EQ(refusal([&] { context->install_cpu_framebuffer_shader(wrong, {}); }),
              "User-local shader format mismatch");
    EXPECT_EQ(library.cpuFramebufferShaderBytes, spirv);
    EXPECT_EQ(textures->openReads(), 0u);
    draw_frame(app);

    // A published present nobody will take: the present consumer stops while one present waits.
    const std::function<void()> stop_presents_with_one_queued = [&] {
        std::promise<void> held;
        std::promise<void> release;
        std::thread holder([&] {
            std::lock_guard lock(presents.presentMutex);
            held.set_value();
            release.get_future().wait();
        });
        std::future<void> held_future = held.get_future();
        dwg::test::wait_for_future(held_future, "the present mutex held");
        const uint64_t first = state.lastPresentId + 1;
        // The consumer takes the first present and waits for the mutex; the second stays queued.
        fill_frame(app);
        ASSERT_EQ(state.lastPresentId, first);
        dwg::test::wait_until(
            [&] {
                std::lock_guard lock(presents.cursorMutex);
                return presents.readCursor == presents.writeCursor;
            },
            "the first present taken");
        fill_frame(app);
        app.presentQueue->requestShutdown();
        release.set_value();
        holder.join();
        app.presentQueue->waitForShutdown();
    };
    stop_presents_with_one_queued();
    EXPECT_EQ(refusal([&] { run_at_barrier(*context, [] {}); }),
              "Renderer producer advanced during save-state retirement");
    EXPECT_TRUE(free_for_another_thread(workloads.workMutex));
    EXPECT_TRUE(free_for_another_thread(presents.presentMutex));

    // A stopped renderer: the full sync closing the open workload finds no slot for the next one.
    app.workloadQueue->requestShutdown();
    fill_frame(app);
    EXPECT_EQ(refusal([&] { run_at_barrier(*context, [] {}); }), "Renderer stopped before save-state preparation");
    EXPECT_EQ(textures->openReads(), 0u);
    context->shutdown();
    context.reset();
}

} // namespace

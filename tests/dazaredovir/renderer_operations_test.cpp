// Renderer operations from host threads, and the CPU framebuffer and render admission requests from
// guest threads, served by the real Gfx thread against the renderer double. Each scenario runs in a
// child process (the layer starts once per process and the exit flag cannot be cleared).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/renderer_operations.hpp"
#include "dazaredovir/vi.hpp"
#include "events_internal.hpp"
#include "guest_world.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "renderer_double.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"

namespace renderer_operations_test {

using namespace dazaredovir;
namespace rd = renderer_double;
using guest_test::GuestMemory;
using guest_test::trace;

std::counting_semaphore<64> audio_done{0};
std::binary_semaphore audio_gate{0};

void install() {
    renderer::set_callbacks({rd::create, nullptr});
    events::callbacks_t hooks{};
    hooks.on_rsp_task_event = [](events::RspTaskEvent event, uint64_t, uint32_t) {
        if (event == events::RspTaskEvent::AudioComplete) {
            audio_done.release();
        }
    };
    events::set_callbacks(hooks);
    rsp::set_callbacks({nullptr, [](uint8_t*, const OSTask*) {
                            audio_gate.acquire();
                            return true;
                        }});
}

// The runtime core's part of shutdown for the event threads.
void stop_layer() {
    quit();
    recomp::graphics_shutdown_ready.signal();
    join_event_threads();
}

// The renderer double's calls, without the VI thread's own work (dummy frames and their updates).
void print_renderer_log() {
    const std::string vi_work[] = {"create dev 0", "screen origin 00000000", "screen origin 00700280",
                                   "screen origin 00725A80"};
    for (const auto& line : rd::log_lines()) {
        bool skipped = line.rfind("dummy 807", 0) == 0;
        for (const auto& known : vi_work) {
            skipped |= line == known;
        }
        if (!skipped) {
            std::printf("%s\n", line.c_str());
        }
    }
}

void wait_for_queue_size(size_t size) {
    while (detail::events_context.action_queue.size() != size) {
        std::this_thread::yield();
    }
}

template <typename Call>
void print_outcome(const char* label, Call call) {
    try {
        call();
        std::printf("%s: returned\n", label);
    } catch (const std::logic_error& error) {
        std::printf("%s: logic_error %s\n", label, error.what());
    } catch (const std::runtime_error& error) {
        std::printf("%s: runtime_error %s\n", label, error.what());
    } catch (const thread_terminated&) {
        std::printf("%s: thread_terminated\n", label);
    }
    std::fflush(stdout);
}

void log_operation(renderer::RendererContext&, void* user) {
    rd::log(std::string("state operation ") + static_cast<const char*>(user));
}

void failing_operation(renderer::RendererContext&, void*) {
    rd::log("failing operation");
    throw std::runtime_error("capture refused");
}

TEST(RendererOperations, RunAfterQueuedActionsOnlyWhileTheViIsParked) {
    auto child = dwg::test::run_in_child([] {
        install();
        std::unique_ptr<uint8_t[]> memory(new uint8_t[0x800000]());
        init_events(memory.get(), nullptr);
        print_outcome("unpaused", [] { state::run_renderer_operation(log_operation, const_cast<char*>("unpaused")); });
        {
            state::VideoPause pause(false);
            print_outcome("null function", [] { state::run_renderer_operation(nullptr, nullptr); });
            // Nothing new is queued while the VI is parked; hold the Gfx thread in an update and
            // queue two workloads behind it before the operation.
            wait_for_queue_size(0);
            rd::script().hold_screen_updates.store(true);
            detail::ScreenUpdateAction update;
            update.registers[1] = 0xAB01;
            detail::push_gfx_action(update);
            rd::script().held.acquire();
            detail::push_gfx_action(detail::DummyWorkloadAction{0x100});
            detail::push_gfx_action(detail::DummyWorkloadAction{0x200});
            std::thread caller([] {
                print_outcome("queued", [] { state::run_renderer_operation(log_operation, const_cast<char*>("first")); });
            });
            wait_for_queue_size(3);
            rd::script().gate.release();
            caller.join();
            print_outcome("throwing", [] { state::run_renderer_operation(failing_operation, nullptr); });
            print_outcome("after the failure",
                          [] { state::run_renderer_operation(log_operation, const_cast<char*>("second")); });
        }
        stop_layer();
        print_renderer_log();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "unpaused: logic_error Renderer checkpoint requires paused VI\n"
                         "null function: logic_error Invalid renderer checkpoint operation\n"
                         "queued: returned\n"
                         "throwing: runtime_error capture refused\n"
                         "after the failure: returned\n"
                         "screen origin 0000AB01\n"
                         "dummy 00000100\n"
                         "dummy 00000200\n"
                         "state operation first\n"
                         "failing operation\n"
                         "state operation second\n"
                         "shutdown\n");
}

std::binary_semaphore inside{0};
std::binary_semaphore leave{0};

void nesting_operation(renderer::RendererContext&, void*) {
    print_outcome("from inside", [] { state::run_renderer_operation(log_operation, const_cast<char*>("inner")); });
    inside.release();
    leave.acquire();
}

TEST(RendererOperations, RefuseNestingAClosedRendererAndAnSpOwner) {
    auto child = dwg::test::run_in_child([] {
        install();
        std::unique_ptr<uint8_t[]> memory(new uint8_t[0x800000]());
        uint8_t* rdram = memory.get();
        init_events(rdram, nullptr);
        state::VideoPause pause(false);

        std::thread outer([] { print_outcome("outer", [] { state::run_renderer_operation(nesting_operation, nullptr); }); });
        inside.acquire();
        print_outcome("second caller", [] { state::run_renderer_operation(log_operation, const_cast<char*>("second")); });
        leave.release();
        outer.join();

        {
            std::lock_guard lock(detail::gfx_action_shutdown_mutex);
            detail::gfx_actions_open = false; // as after the Gfx thread closed its queue
        }
        print_outcome("closed", [] { state::run_renderer_operation(log_operation, const_cast<char*>("closed")); });
        {
            std::lock_guard lock(detail::gfx_action_shutdown_mutex);
            detail::gfx_actions_open = true;
        }

        // An audio task owns the SP: the operation fails when it is served and the caller gets the error.
        OSTask audio{};
        audio.type = 2;
        std::memcpy(guest_ptr(rdram, 0x80100040), &audio, sizeof(audio));
        submit_rsp_task(rdram, static_cast<int32_t>(0x80100040));
        print_outcome("sp owned", [] { state::run_renderer_operation(log_operation, const_cast<char*>("sp")); });
        audio_gate.release();
        audio_done.acquire();
        print_outcome("sp retired", [] { state::run_renderer_operation(log_operation, const_cast<char*>("retired")); });

        // From the Gfx thread itself (a screen update's callback) the operation would wait for the
        // thread that must serve it: refused at once.
        rd::script().on_update_screen.store([] {
            print_outcome("gfx thread",
                          [] { state::run_renderer_operation(log_operation, const_cast<char*>("gfx")); });
        });
        detail::ScreenUpdateAction update;
        update.registers[1] = 0xCD02;
        detail::push_gfx_action(update);
        // Waits for the update's own log line rather than for the double's update count: a count
        // left over from elsewhere would end the wait before this update ran.
        dwg::test::wait_until(
            [] {
                for (const std::string& line : rd::log_lines()) {
                    if (line == "screen origin 0000CD02") return true;
                }
                return false;
            },
            "the Gfx thread's screen update");

        stop_layer();
        print_renderer_log();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "from inside: logic_error Invalid renderer checkpoint operation\n"
                         "second caller: logic_error Nested renderer checkpoint\n"
                         "outer: returned\n"
                         "closed: runtime_error Renderer stopped before checkpoint\n"
                         "sp owned: logic_error Save-state boundary retains an SP task owner\n"
                         "sp retired: returned\n"
                         "gfx thread: logic_error Invalid renderer checkpoint operation\n"
                         "state operation retired\n"
                         "screen origin 0000CD02\n"
                         "shutdown\n");
}

TEST(RendererOperations, AnOperationQueuedAtShutdownEndsItsCallerWithThreadTerminated) {
    auto child = dwg::test::run_in_child([] {
        install();
        std::unique_ptr<uint8_t[]> memory(new uint8_t[0x800000]());
        init_events(memory.get(), nullptr);
        {
            state::VideoPause pause(false);
            wait_for_queue_size(0);
            rd::script().hold_screen_updates.store(true);
            detail::push_gfx_action(detail::ScreenUpdateAction{});
            rd::script().held.acquire();
            std::thread caller([] {
                print_outcome("queued", [] { state::run_renderer_operation(log_operation, const_cast<char*>("late")); });
            });
            wait_for_queue_size(1);
            quit();
            rd::script().gate.release();
            caller.join();
        }
        recomp::graphics_shutdown_ready.signal();
        join_event_threads();
        print_renderer_log();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "queued: thread_terminated\nshutdown\n");
}

// Guest threads: an idle thread and a main thread that makes the requests.
constexpr uint32_t t_idle = 0x80100000;
constexpr uint32_t t_main = 0x80100100;
constexpr uint32_t f_idle = 0x80001000;
constexpr uint32_t f_main = 0x80001010;
constexpr uint32_t stack_top = 0x80600000;
constexpr uint32_t last_storage = 0x807FFFE0;
constexpr uint32_t storage = 0x80400000;

void idle_entry(uint8_t* rdram, recomp_context*) {
    pause_self(rdram);
}

// Starts the two guest threads; main starts idle, then runs `main_entry`.
void start_threads(GuestMemory& memory, recomp_func_t* main_entry) {
    guest_test::register_function(f_idle, idle_entry);
    guest_test::register_function(f_main, main_entry);
    osCreateThread(memory.rdram(), t_idle, 1, f_idle, 0, stack_top, 0);
    osCreateThread(memory.rdram(), t_main, 2, f_main, 0, stack_top - 0x1000, 10);
    threads::set_state_idle_callback(guest_test::post_idle_reached);
    osStartThread(memory.rdram(), t_main);
}

template <typename Call>
void trace_outcome(const std::string& label, Call call) {
    try {
        call();
        trace(label + ": returned");
    } catch (const std::invalid_argument& error) {
        trace(label + ": invalid_argument " + error.what());
    } catch (const std::runtime_error& error) {
        trace(label + ": runtime_error " + error.what());
    }
}

const uint32_t operands[2] = {0x11, 0x22};

void requesting_main(uint8_t* rdram, recomp_context*) {
    osStartThread(rdram, t_idle);
    struct FramebufferCase {
        const char* label;
        uint8_t* rdram;
        uint32_t storage;
        uint32_t address;
    };
    const FramebufferCase framebuffer_cases[] = {
        {"last address, last storage", rdram, last_storage, 0x7FFFFE},
        {"address past RAM", rdram, last_storage, 0x800000},
        {"odd address", rdram, storage, 0x101},
        {"storage past the end", rdram, 0x807FFFE8, 0x100},
        {"unaligned storage", rdram, storage + 4, 0x100},
        {"storage below RAM", rdram, 0x7FFFFFF8, 0x100},
        {"no memory", nullptr, storage, 0x100},
        {"renderer failure", rdram, storage, 0x1234},
    };
    for (const auto& c : framebuffer_cases) {
        trace_outcome(c.label, [&] { renderer::complete_cpu_framebuffer(c.rdram, c.storage, c.address, operands); });
    }
    struct AdmissionCase {
        const char* label;
        uint8_t* rdram;
        uint32_t storage;
        bool argument;
    };
    const AdmissionCase admission_cases[] = {
        {"granted", rdram, last_storage, true},
        {"refused", rdram, storage, false},
        {"renderer threw", rdram, storage, false},
        {"admission storage past the end", rdram, 0x807FFFE8, true},
        {"admission unaligned storage", rdram, storage + 2, true},
        {"admission without memory", nullptr, storage, true},
    };
    for (const auto& c : admission_cases) {
        trace_outcome(c.label, [&] { renderer::wait_for_render_admission(c.rdram, c.storage, c.argument); });
    }
    guest_test::done().release();
}

TEST(GuestRendererRequests, AnsweredByTheRendererAndRefusedBeforeQueueingWhenInvalid) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        install();
        init_events(memory.rdram(), nullptr);
        start_threads(memory, requesting_main);
        guest_test::done().acquire();
        // The reply queue the layer built in the lent storage: one slot right behind it, emptied by
        // the receive, whose message landed at +28.
        OSMesgQueue* reply = memory.queue(last_storage);
        std::printf("reply queue count=%d valid=%d ring=%08X message=%u\n", reply->msgCount, reply->validCount,
                    reply->msg, memory.word(last_storage + 28));
        stop_layer();
        print_renderer_log();
    });
    ASSERT_TRUE(result.child.exited);
    EXPECT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.trace,
              "last address, last storage: returned;"
              "address past RAM: invalid_argument Invalid native CPU framebuffer address;"
              "odd address: invalid_argument Invalid native CPU framebuffer address;"
              "storage past the end: invalid_argument Invalid native CPU image completion queue storage;"
              "unaligned storage: invalid_argument Invalid native CPU image completion queue storage;"
              "storage below RAM: invalid_argument Invalid native CPU image completion queue storage;"
              "no memory: invalid_argument Invalid native CPU image completion queue storage;"
              "renderer failure: runtime_error CPU image completion failed; renderer error recorded above;"
              "granted: returned;"
              "refused: runtime_error Renderer did not grant native producer ownership;"
              "renderer threw: runtime_error Renderer did not grant native producer ownership;"
              "admission storage past the end: invalid_argument Invalid native render admission queue storage;"
              "admission unaligned storage: invalid_argument Invalid native render admission queue storage;"
              "admission without memory: invalid_argument Invalid native render admission queue storage;");
    // Only the valid requests reached the renderer.
    EXPECT_NE(result.child.out.find("reply queue count=1 valid=0 ring=807FFFF8 message=1\n"
                                    "cpu_framebuffer 007FFFFE operands 2\n"
                                    "cpu_framebuffer 00001234 operands 2\n"
                                    "admission 1\nadmission 0\nadmission 0\n"
                                    "shutdown\n"),
              std::string::npos)
        << result.child.out;
    EXPECT_EQ(result.child.err, "CPU framebuffer completion 00001234 failed: bad image\nRender admission failed: refused\n");
}

bool wait_for_admission = false; // which request the waiting main makes; set before the game starts

void waiting_main(uint8_t* rdram, recomp_context*) {
    osStartThread(rdram, t_idle);
    trace("waiting");
    try {
        if (wait_for_admission) {
            renderer::wait_for_render_admission(rdram, storage, true);
        } else {
            renderer::complete_cpu_framebuffer(rdram, storage, 0x100, operands);
        }
        trace("returned");
    } catch (const thread_terminated&) {
        guest_test::terminated.fetch_add(1);
        throw;
    }
}

TEST(GuestRendererRequests, AGuestThreadWaitingAtQuitEndsWithThreadTerminated) {
    for (bool admission : {false, true}) {
        auto result = guest_test::run_scenario([&](GuestMemory& memory) {
            wait_for_admission = admission;
            // The request waits behind a screen update the Gfx thread is held in.
            install();
            rd::script().hold_screen_updates.store(true);
            init_events(memory.rdram(), nullptr);
            rd::script().held.acquire();
            start_threads(memory, waiting_main);
            guest_test::idle_reached().acquire(); // main is blocked on its reply
            quit();
            rd::script().gate.release();
            recomp::graphics_shutdown_ready.signal();
            join_event_threads();
        });
        ASSERT_TRUE(result.child.exited) << admission;
        EXPECT_EQ(result.child.status, 0) << result.child.err;
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(result.trace, "waiting;") << admission;
        EXPECT_EQ(result.terminated, 1) << admission;
        EXPECT_EQ(result.remaining, 0);
    }
}

TEST(GuestRendererRequests, AfterShutdownBothRequestsEndWithThreadTerminated) {
    auto child = dwg::test::run_in_child([] {
        install();
        std::unique_ptr<uint8_t[]> memory(new uint8_t[0x800000]());
        uint8_t* rdram = memory.get();
        init_events(rdram, nullptr);
        stop_layer();
        print_outcome("completion",
                      [&] { renderer::complete_cpu_framebuffer(rdram, storage, 0x100, operands); });
        print_outcome("admission", [&] { renderer::wait_for_render_admission(rdram, storage, true); });
        print_renderer_log();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "completion: thread_terminated\nadmission: thread_terminated\nshutdown\n");
}

} // namespace renderer_operations_test

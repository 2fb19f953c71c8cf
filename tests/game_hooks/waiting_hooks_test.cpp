// The waiting hooks on a guest thread with the real Gfx thread, the renderer double, the capture
// double and the recorder double. Each scenario plays the game-start thread in a child process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_double.hpp"
#include "dazaredovir/dazaredovir.hpp"
#include "game_hooks/game_hooks.hpp"
#include "guest_world.hpp"
#include "native_hud/effects_capture.hpp"
#include "re64/performance_profiler.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "recorder_double.hpp"
#include "renderer_double.hpp"

namespace {

using namespace dazaredovir;
namespace rd = renderer_double;
using guest_test::GuestMemory;
using guest_test::trace;

constexpr uint32_t t_idle = 0x80100000, t_main = 0x80100100;
constexpr uint32_t f_idle = 0x80001000, f_main = 0x80001010;
constexpr uint32_t thread_stack = 0x80600000;
constexpr uint64_t guest_sp = 0xFFFFFFFF80500000ull; // the hooks' stack pointer, sign-extended
constexpr uint32_t reply_storage = 0x80500000 - 64;
constexpr uint32_t image = 0x80100000;

RecorderDouble recorder(1, true);

void idle_entry(uint8_t* rdram, recomp_context*) {
    pause_self(rdram);
}

// Installs the doubles and starts the event threads; the Gfx thread is held in its first screen
// update when `hold` is set.
void start_layer(GuestMemory& memory, bool hold) {
    renderer::set_callbacks({rd::create, nullptr});
    RE64::PerformanceProfiler::installRecorder(&recorder);
    capture_double::install();
    rd::script().hold_screen_updates.store(hold);
    init_events(memory.rdram(), nullptr);
    if (hold) {
        rd::script().held.acquire();
    }
}

void start_threads(GuestMemory& memory, recomp_func_t* main_entry) {
    guest_test::register_function(f_idle, idle_entry);
    guest_test::register_function(f_main, main_entry);
    osCreateThread(memory.rdram(), t_idle, 1, f_idle, 0, thread_stack, 0);
    osCreateThread(memory.rdram(), t_main, 2, f_main, 0, thread_stack - 0x1000, 10);
    threads::set_state_idle_callback(guest_test::post_idle_reached);
    osStartThread(memory.rdram(), t_main);
}

void stop_layer() {
    quit();
    recomp::graphics_shutdown_ready.signal();
    join_event_threads();
}

std::string joined(const std::vector<std::string>& lines, const char* prefix = "") {
    std::string text;
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            text += line + ";";
        }
    }
    return text;
}

void completing_main(uint8_t* rdram, recomp_context*) {
    osStartThread(rdram, t_idle);
    recomp_context ctx{};
    ctx.r29 = guest_sp;
    // The capture reports its frame in guest (KSEG0) form or physically; the renderer gets it physically.
    for (uint32_t frame : {0x80200000u, 0x00200000u}) {
        capture_double::open_frame(frame);
        capture_double::seal(image, {1, 2, 3});
        dwg_complete_cpu_framebuffer(rdram, &ctx, image);
        trace("completed, frame open=" + std::to_string(capture_double::frame_open()));
    }
    ctx.r6 = 0xFFFFFFFF00000004ull;
    dwg_wait_render_admission(rdram, &ctx);
    trace("admitted");
    guest_test::done().release();
}

TEST(WaitingHooks, HandTheFrameOverInBothFormsAndWaitForAdmission) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        start_layer(memory, false);
        start_threads(memory, completing_main);
        guest_test::done().acquire();
        OSMesgQueue* reply = memory.queue(reply_storage);
        std::printf("reply queue count=%d ring=%08X message=%u\n", reply->msgCount, reply->msg,
                    memory.word(reply_storage + 28));
        stop_layer();
        std::printf("renderer=%s%s\ncapture=%s\nprofiler=%s\n", joined(rd::log_lines(), "cpu_framebuffer").c_str(),
                    joined(rd::log_lines(), "admission").c_str(), joined(capture_double::log_lines()).c_str(),
                    joined(recorder.lines()).c_str());
    });
    ASSERT_TRUE(result.child.exited);
    EXPECT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.trace, "completed, frame open=0;completed, frame open=0;admitted;");
    EXPECT_NE(result.child.out.find("reply queue count=1 ring=804FFFD8 message=1\n"
                                    "renderer=cpu_framebuffer 00200000 operands 3;cpu_framebuffer 00200000 operands 3;"
                                    "admission 1;\n"
                                    "capture=pending 80100000 packet 3;frame_address 80200000;completed;"
                                    "pending 80100000 packet 3;frame_address 00200000;completed;\n"
                                    "profiler=duration 3 Guest.RenderAdmission 1000..2000 0 0 0;\n"),
              std::string::npos)
        << result.child.out;
    EXPECT_EQ(result.remaining, 0);
}

// The game's own frame: video mode 0 of 4 x 2 pixels, finishing the framebuffer at 0x80200000.
void capturing_main(uint8_t* rdram, recomp_context*) {
    osStartThread(rdram, t_idle);
    recomp_context ctx{};
    ctx.r29 = guest_sp;
    namespace fx = dwg::framebuffer_effects;
    fx::begin_frame(rdram);
    dwg_cpu_effect_begin(rdram, 0x80200000, 4, 2);
    dwg_cpu_effect_add(0x80200002, 3, 0, 0, 1);
    dwg_cpu_effect_rain(0x8020000E, 0x7C00, 0, 1);
    dwg_complete_cpu_framebuffer(rdram, &ctx, 0x80200000);
    try {
        fx::frame_address();
        trace("frame still open");
    } catch (const std::logic_error& error) {
        trace(error.what());
    }
    guest_test::done().release();
}

TEST(WaitingHooks, TheCaptureHandsItsSealedPacketAndFrameToTheRenderer) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        start_layer(memory, false);
        dwg::framebuffer_effects::set_provider(&dwg::framebuffer_effects::capture_provider());
        memory.word(0x800FECA8) = 0; // the video mode byte and its neighbours
        memory.word(0x800A392C) = 4;
        memory.word(0x800A3930) = 2;
        memory.word(0x800FECB0) = 0x80200000;
        start_threads(memory, capturing_main);
        guest_test::done().acquire();
        stop_layer();
        std::printf("renderer=%s\n", joined(rd::log_lines(), "cpu_framebuffer").c_str());
    });
    ASSERT_TRUE(result.child.exited);
    EXPECT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.trace, "Rendered framebuffer has no frame owner;");
    // 6 header words, 8 pixel records of 5 words and one rain node of 2.
    EXPECT_NE(result.child.out.find("renderer=cpu_framebuffer 00200000 operands 48;\n"), std::string::npos)
        << result.child.out;
    EXPECT_EQ(result.remaining, 0);
}

bool use_admission = false; // which hook the main thread calls; set before the threads start

void failing_main(uint8_t* rdram, recomp_context*) {
    osStartThread(rdram, t_idle);
    recomp_context ctx{};
    ctx.r29 = guest_sp;
    if (use_admission) {
        dwg_wait_render_admission(rdram, &ctx); // kind 0: the renderer double refuses
    } else {
        capture_double::open_frame(0x80001234); // the renderer double fails this image
        dwg_complete_cpu_framebuffer(rdram, &ctx, image);
    }
    trace("returned");
}

TEST(WaitingHooks, ARendererRefusalEndsTheProcessWithStatusOne) {
    struct Case {
        bool admission;
        std::string err;
    };
    const Case cases[] = {
        {false, "CPU framebuffer completion 00001234 failed: bad image\n"
                "DWG CPU image completion at 0x80100000: CPU image completion failed; renderer error recorded above\n"},
        {true, "DWG render admission: Renderer did not grant native producer ownership\n"},
    };
    for (const Case& c : cases) {
        auto result = guest_test::run_scenario([&](GuestMemory& memory) {
            use_admission = c.admission;
            start_layer(memory, false);
            start_threads(memory, failing_main);
            guest_test::done().acquire(); // never posted: the process ends first
        });
        EXPECT_TRUE(result.child.exited) << c.admission;
        EXPECT_EQ(result.child.status, 1) << c.admission;
        EXPECT_EQ(result.child.err, c.err);
        EXPECT_EQ(result.child.out, "");
    }
}

void waiting_main(uint8_t* rdram, recomp_context*) {
    osStartThread(rdram, t_idle);
    recomp_context ctx{};
    ctx.r29 = guest_sp;
    ctx.r6 = 3;
    capture_double::open_frame(0x80200000);
    try {
        if (use_admission) {
            dwg_wait_render_admission(rdram, &ctx);
        } else {
            dwg_complete_cpu_framebuffer(rdram, &ctx, image);
        }
        trace("returned");
    } catch (const thread_terminated&) {
        guest_test::terminated.fetch_add(1);
        throw;
    }
}

TEST(WaitingHooks, AQuitWhileWaitingPassesThreadTerminatedToTheGuestThread) {
    for (bool admission : {false, true}) {
        auto result = guest_test::run_scenario([&](GuestMemory& memory) {
            use_admission = admission;
            start_layer(memory, true);
            start_threads(memory, waiting_main);
            guest_test::idle_reached().acquire(); // main waits for its reply
            quit();
            rd::script().gate.release();
            recomp::graphics_shutdown_ready.signal();
            join_event_threads();
            std::printf("capture=%s frame open=%d\n", joined(capture_double::log_lines()).c_str(),
                        capture_double::frame_open());
        });
        ASSERT_TRUE(result.child.exited) << admission;
        EXPECT_EQ(result.child.status, 0) << result.child.err;
        EXPECT_EQ(result.child.err, "");
        EXPECT_EQ(result.trace, "") << admission;
        EXPECT_EQ(result.terminated, 1) << admission;
        EXPECT_EQ(result.remaining, 0);
        const std::string capture = admission ? "capture= frame open=1\n"
                                              : "capture=pending 80100000 empty;frame_address 80200000; frame open=1\n";
        EXPECT_NE(result.child.out.find(capture), std::string::npos) << result.child.out;
    }
}

} // namespace

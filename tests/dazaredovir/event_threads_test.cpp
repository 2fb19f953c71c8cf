#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/vi.hpp"
#include "events_internal.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "renderer_double.hpp"
#include "test_support/child_process.hpp"

// Each scenario runs in a child process: the layer starts once per process and the exit flag
// cannot be cleared. The child prints what it saw; the parent checks it.
namespace {

using namespace dazaredovir;
namespace rd = renderer_double;

constexpr size_t memory_size = 0x800000;

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Native threads of this process with the given name.
int threads_named(const std::string& name) {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

void print_log() {
    for (const auto& line : rd::log_lines()) {
        std::printf("%s\n", line.c_str());
    }
}

void install(const events::callbacks_t& hooks = {}, const rsp::callbacks_t& rsp_table = {}) {
    renderer::set_callbacks({rd::create, nullptr});
    events::set_callbacks(hooks);
    rsp::set_callbacks(rsp_table);
}

// The runtime core's part of shutdown for the event threads.
void stop_layer() {
    quit();
    recomp::graphics_shutdown_ready.signal();
    join_event_threads();
}

void print_pending_messages() {
    for (const auto& message : state::capture_external_messages()) {
        std::printf("message %08X %u\n", message.queue, message.message);
    }
}

// The renderer's log without its screen and dummy lines, then the messages still pending.
void print_log_and_pending_messages() {
    for (const auto& line : rd::log_lines()) {
        if (line.rfind("screen", 0) != 0 && line.rfind("dummy", 0) != 0) {
            std::printf("%s\n", line.c_str());
        }
    }
    print_pending_messages();
}

struct FailureCase {
    int32_t result;
    int32_t api;
    std::string box; // empty: no message box
};

TEST(EventThreads, RendererSetupFailuresShowTheirMessageAndNeverStartTheViThread) {
    const std::string hint = "\nPlease make sure your GPU drivers and your OS are up to date.";
    const std::string prefix = "An error has been encountered on startup: ";
    const FailureCase cases[] = {
        {1, 0, prefix + "Failed to load dynamic libraries. Make sure the DLLs are next to the recomp executable."},
        {2, 2, prefix + "Vulkan is not supported on this platform. Please select a different graphics API."},
        {3, 1, prefix + "Unable to initialize D3D12." + hint},
        {4, 0, prefix + "Unable to find compatible graphics device." + hint},
        {5, 3,
         prefix + "Renderer initialization failed. The game log contains the graphics operation and driver error." +
             hint},
        {6, 2, ""},
    };
    for (const FailureCase& c : cases) {
        auto child = dwg::test::run_in_child([&] {
            rd::script().valid = false;
            rd::script().setup_result = c.result;
            rd::script().chosen_api = c.api;
            int vi_ticks = 0;
            static int* ticks = &vi_ticks;
            install({[] { ++*ticks; }, [] { rd::log("gfx_init"); }});
            error_handling::set_callbacks({[](const char* text) { std::printf("box=%s|\n", text); }});
            std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
            try {
                init_events(memory.get(), nullptr);
                std::printf("returned\n");
            } catch (const std::runtime_error& error) {
                std::printf("threw=%s\n", error.what());
            }
            std::printf("threads=%d,%d,%d\n", threads_named("VI Thread"), threads_named("Gfx Thread"),
                        threads_named("SP Task Thread"));
            print_log();
        });
        ASSERT_TRUE(child.exited) << c.result;
        EXPECT_EQ(child.status, 0) << child.err;
        std::string expected = c.box.empty() ? "" : "box=" + c.box + "|\n";
        expected += "threw=Failed to initialize the renderer\nthreads=0,0,0\ncreate dev 0\n";
        EXPECT_EQ(child.out, expected) << c.result;
        EXPECT_EQ(child.err, c.box.empty() ? "" : c.box + "\n") << c.result;
    }
}

TEST(EventThreads, MissingRendererFactoryEndsTheProcess) {
    auto child = dwg::test::run_in_child([] {
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        renderer::set_callbacks({});
        init_events(memory.get(), nullptr);
        std::printf("returned\n");
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "[Error] The mandatory render callback `create_render_context` was not registered\n"
                         "Exiting with exit status '1'. Function create_render_context, at file "
                         "lib/R64AdazizIvazavo/dazaredovir/src/renderer_context:17\n");
}

TEST(EventThreads, PreinitEndsTheProgramWithStatusOneAfterARendererFailure) {
    auto child = dwg::test::run_in_child([] {
        rd::script().valid = false;
        rd::script().setup_result = 4;
        install();
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        preinit(memory.get(), nullptr);
        std::printf("returned\n");
    });
    ASSERT_TRUE(child.exited) << "ended by signal " << child.status;
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.out, "");
    auto lines = split(child.err);
    ASSERT_EQ(lines.size(), 3u) << child.err;
    EXPECT_EQ(lines[0], "An error has been encountered on startup: Unable to find compatible graphics device.");
    EXPECT_EQ(lines[1], "Please make sure your GPU drivers and your OS are up to date.");
    EXPECT_EQ(lines[2].rfind("Exiting with exit status '1'. Function preinit, at file "
                             "lib/R64AdazizIvazavo/dazaredovir/src/callbacks.cpp:",
                             0),
              0u)
        << lines[2];
}

TEST(EventThreads, StartOrderRendererThenInitHooksThenViThread) {
    auto child = dwg::test::run_in_child([] {
        static std::binary_semaphore first_tick{0};
        renderer::GraphicsConfig requested;
        requested.developer_mode = true;
        requested.msaa_option = renderer::Antialiasing::MSAA4X;
        renderer::set_graphics_config(requested);
        install({[] {
                     static bool once = false;
                     if (!once) {
                         once = true;
                         rd::log("first vi");
                         first_tick.release();
                     }
                 },
                 [] { rd::log("gfx_init"); }},
                {[] { rd::log("rsp_init"); }, nullptr});
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        init_events(memory.get(), nullptr);
        // The VI thread names itself when it starts running; its first tick shows it has.
        first_tick.acquire();
        std::printf("threads=%d,%d,%d\n", threads_named("VI Thread"), threads_named("Gfx Thread"),
                    threads_named("SP Task Thread"));
        auto applied = renderer::get_applied_graphics_config();
        std::printf("applied dev=%d msaa=%d lighting=%d\n", applied.developer_mode,
                    static_cast<int>(applied.msaa_option), applied.lighting_option);
        stop_layer();
        std::printf("after join threads=%d\n", threads_named("VI Thread") + threads_named("Gfx Thread") +
                                                   threads_named("SP Task Thread"));
        auto lines = rd::log_lines();
        for (size_t i = 0; i < 3; ++i) {
            std::printf("%s\n", lines[i].c_str());
        }
        bool first_vi_after_init = false;
        for (size_t i = 3; i < lines.size(); ++i) {
            first_vi_after_init |= lines[i] == "first vi";
        }
        std::printf("first vi after init=%d last=%s\n", first_vi_after_init, lines.back().c_str());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "threads=1,1,1\n"
                         "applied dev=1 msaa=0 lighting=7\n"
                         "after join threads=0\n"
                         "create dev 1\ngfx_init\nrsp_init\n"
                         "first vi after init=1 last=shutdown\n");
}

TEST(EventThreads, BeforeAGameRunsTicksAlternateDummyFramebuffersAndPresentThePreviousLatch) {
    auto child = dwg::test::run_in_child([] {
        install();
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        init_events(memory.get(), nullptr);
        for (int i = 0; i < 6; ++i) {
            rd::script().screen_updates.acquire();
        }
        stop_layer();
        auto lines = rd::log_lines();
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].rfind("dummy ", 0) == 0 || lines[i].rfind("screen origin ", 0) == 0) {
                std::printf("%s\n", lines[i].c_str());
            }
        }
        std::printf("rate=%u scale=%.1f\n", get_display_refresh_rate(), get_resolution_scale());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    // The VI ticks alternate the two dummy framebuffers and present the previous tick's latch. A tick
    // whose last dummy frame or screen update the Gfx thread has not taken yet queues none (no
    // backlog), so under load a tick's pair can be missing: each line is checked on its own. The
    // dummy mode's field origin (0x280) follows the framebuffer's physical address.
    std::vector<std::string> dummies, origins;
    std::string rest;
    std::istringstream out(child.out);
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("dummy ", 0) == 0) {
            dummies.push_back(line.substr(6));
        } else if (line.rfind("screen origin ", 0) == 0) {
            origins.push_back(line.substr(14));
        } else {
            rest += line + "\n";
        }
    }
    ASSERT_GE(origins.size(), 6u) << child.out;
    ASSERT_GE(dummies.size(), 2u) << child.out;
    EXPECT_EQ(dummies[0], "80700000") << child.out;
    EXPECT_EQ(origins[0], "00000000") << child.out;
    for (const std::string& dummy : dummies) {
        EXPECT_TRUE(dummy == "80700000" || dummy == "80725800") << dummy;
    }
    for (size_t i = 1; i < origins.size(); ++i) {
        EXPECT_TRUE(origins[i] == "00700280" || origins[i] == "00725A80") << origins[i];
    }
    EXPECT_NE(std::find(dummies.begin(), dummies.end(), "80725800"), dummies.end()) << child.out;
    EXPECT_NE(std::find(origins.begin(), origins.end(), "00700280"), origins.end()) << child.out;
    EXPECT_NE(std::find(origins.begin(), origins.end(), "00725A80"), origins.end()) << child.out;
    EXPECT_EQ(rest, "rate=144 scale=2.0\n");
}

TEST(EventThreads, ViTicksNeverReplayAfterAStall) {
    auto child = dwg::test::run_in_child([] {
        static std::vector<uint64_t> ticks; // VI thread only, read after the join
        static std::binary_semaphore enough{0};
        install({[] {
            ticks.push_back(get_total_vis());
            if (ticks.size() == 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the induced stall
            }
            if (ticks.size() == 12) {
                enough.release();
            }
        }});
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        init_events(memory.get(), nullptr);
        enough.acquire();
        stop_layer();
        bool increasing = true;
        for (size_t i = 1; i < ticks.size(); ++i) {
            increasing &= ticks[i] > ticks[i - 1];
        }
        std::printf("increasing=%d stall jump>=18:%d\n", increasing, ticks[5] - ticks[4] >= 18);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "increasing=1 stall jump>=18:1\n");
}

TEST(EventThreads, ViDeadlinesCountFromTheStartTime) {
    using namespace std::chrono;
    steady_clock::time_point start{seconds(100)};
    struct Case {
        uint64_t tick;
        uint32_t multiplier;
        int64_t microseconds;
    };
    const Case cases[] = {{0, 1, 0}, {1, 1, 16666}, {2, 1, 33333}, {3, 1, 50000}, {60, 1, 1000000},
                          {61, 1, 1016666}, {216000, 1, 3600000000}, {1, 2, 8333}};
    for (const Case& c : cases) {
        EXPECT_EQ(duration_cast<microseconds>(detail::vi_deadline(start, c.tick, c.multiplier) - start).count(),
                  c.microseconds)
            << c.tick;
    }
    auto now = start + seconds(5);
    EXPECT_EQ(detail::clamp_vi_deadline(now + milliseconds(1999), now), now + milliseconds(1999));
    EXPECT_EQ(detail::clamp_vi_deadline(now + seconds(2), now), now) << "2 s or more ahead";
    EXPECT_EQ(detail::clamp_vi_deadline(now - microseconds(1), now), now) << "in the past";
    EXPECT_EQ(detail::clamp_vi_deadline(now, now), now);
}

// A graphics task at 0x80100000 whose two-command display list lies at 0x80200000.
void write_graphics_task(uint8_t* rdram) {
    OSTask task{};
    task.type = 1;
    task.data_ptr = 0x80200000;
    task.data_size = 2;
    std::memcpy(guest_ptr(rdram, 0x80100000), &task, sizeof(task));
    for (uint32_t i = 0; i < 16; ++i) {
        rdram[0x200000 + i] = static_cast<uint8_t>(0xA0 + i);
    }
}

TEST(EventThreads, GraphicsTaskCompletesOnceWhetherOrNotTheRendererCallsTheCompletion) {
    for (bool renderer_completes : {true, false}) {
        auto child = dwg::test::run_in_child([&] {
            static std::binary_semaphore retired{0};
            rd::script().completes_in_send_dl = renderer_completes;
            install({nullptr, nullptr, nullptr, nullptr, nullptr,
                     [](events::RspTaskEvent event, uint64_t generation, uint32_t task) {
                         rd::log("rsp " + std::to_string(static_cast<int>(event)) + " " + std::to_string(generation) +
                                 " " + std::to_string(task));
                         if (event == events::RspTaskEvent::GraphicsComplete) {
                             retired.release();
                         }
                     },
                     [](events::GraphicsTaskEvent event, uint64_t generation, uint32_t list) {
                         rd::log("gfx " + std::to_string(static_cast<int>(event)) + " " + std::to_string(generation) +
                                 " " + std::to_string(list));
                     }});
            std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
            uint8_t* rdram = memory.get();
            write_graphics_task(rdram);
            osSetEventMesg(rdram, 4, 0x80300000, 0x44);
            osSetEventMesg(rdram, 9, 0x80300100, 0x99);
            osExQueueDisplaylistEvent(0x80300200, 7, 0x80200000, 2); // answered at completion
            osExQueueDisplaylistEvent(0x80300200, 6, 0x80200000, 0); // answered at the start
            osExQueueDisplaylistEvent(0x80300200, 8, 0x80400000, 2); // another list: stays
            init_events(rdram, nullptr);
            submit_rsp_task(rdram, static_cast<int32_t>(0x80100000));
            retired.acquire();
            stop_layer();
            print_log_and_pending_messages();
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0) << child.err;
        EXPECT_EQ(child.out, "create dev 0\n"
                             "rsp 0 1 2148532224\n"
                             "gfx 0 1 2149580800\n"
                             "gfx 1 1 2149580800\n"
                             "send_dl gen 1 dl 80200000 bytes A0A1A2A3A4A5A6A7A8A9AAABACADAEAF frame 1 fb FFFFFFFF meta 10\n"
                             "gfx 2 1 2149580800\n"
                             "rsp 3 1 0\n"
                             "shutdown\n"
                             "message 80300200 6\n"
                             "message 80300200 7\n"
                             "message 80300000 68\n"
                             "message 80300100 153\n")
            << "renderer completes: " << renderer_completes;
    }
}

TEST(EventThreads, ConfigurationUpdatesWaitWhileACpuFramebufferIsPending) {
    auto child = dwg::test::run_in_child([] {
        install();
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        init_events(memory.get(), nullptr);
        rd::script().cpu_pending.store(true);
        renderer::GraphicsConfig wanted;
        wanted.msaa_option = renderer::Antialiasing::MSAA2X;
        renderer::set_graphics_config(wanted);
        rd::script().pending_checks.acquire(); // the update was looked at and deferred
        for (int i = 0; i < 3; ++i) {
            rd::script().pending_checks.acquire(); // asked again after each later action
        }
        std::printf("applied while pending=%d\n", static_cast<int>(renderer::get_applied_graphics_config().msaa_option));
        rd::script().cpu_pending.store(false);
        rd::script().config_updates.acquire();
        // The Gfx thread records the applied configuration after update_config returns: any screen
        // update it performs after this point comes later.
        size_t applied_at = rd::log_lines().size();
        for (bool later = false; !later;) {
            rd::script().screen_updates.acquire();
            auto lines = rd::log_lines();
            for (size_t i = applied_at; i < lines.size(); ++i) {
                later |= lines[i].rfind("screen", 0) == 0;
            }
        }
        std::printf("applied after=%d\n", static_cast<int>(renderer::get_applied_graphics_config().msaa_option));
        stop_layer();
        int updates = 0;
        for (const auto& line : rd::log_lines()) {
            if (line.rfind("update_config", 0) == 0) {
                std::printf("%s\n", line.c_str());
                ++updates;
            }
        }
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "applied while pending=0\napplied after=1\nupdate_config msaa 0->1\n");
}

// Queues an action as the producers that must not lose work do.
bool queue_if_open(detail::GfxAction action) {
    std::lock_guard lock(detail::gfx_action_shutdown_mutex);
    return detail::gfx_actions_open && !recomp::exited.load() && detail::push_gfx_action(std::move(action));
}

void record_origins(renderer::RendererContext&, void*) {
    rd::log("state operation");
}

TEST(EventThreads, EveryActionKindIsAnsweredInQueueOrder) {
    auto child = dwg::test::run_in_child([] {
        static std::binary_semaphore audio_started{0};
        static std::binary_semaphore audio_release{0};
        install({}, {nullptr, [](uint8_t*, const OSTask* task) {
                         rd::log("audio task " + std::to_string(task->type));
                         audio_started.release();
                         audio_release.acquire();
                         return true;
                     }});
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        uint8_t* rdram = memory.get();
        osSetEventMesg(rdram, 4, 0x80300000, 0x44);
        init_events(rdram, nullptr);

        // Hold the Gfx thread inside a screen update while the test queues behind it.
        rd::script().hold_screen_updates.store(true);
        rd::script().held.acquire();
        const uint32_t operands[3] = {1, 2, 3};
        for (uint32_t mark = 1; mark <= 3; ++mark) {
            detail::ScreenUpdateAction update;
            update.registers[1] = 0xAB00 + mark;
            queue_if_open(update);
        }
        queue_if_open(detail::CpuFramebufferAction{0x100000, 0x80310000, operands});
        queue_if_open(detail::CpuFramebufferAction{0x1234, 0x80310000, operands});
        queue_if_open(detail::RenderAdmissionAction{0x80320000, true});
        queue_if_open(detail::RenderAdmissionAction{0x80320000, false});
        queue_if_open(detail::RenderAdmissionAction{0x80320000, false});
        detail::StateOperationRequest request;
        request.function = record_origins;
        queue_if_open(detail::StateAction{&request});
        rd::script().gate.release();
        request.done.wait();
        std::printf("state error=%d\n", request.error != nullptr);

        // An audio task that owns the SP refuses a state operation.
        OSTask audio{};
        audio.type = 2;
        std::memcpy(guest_ptr(rdram, 0x80100040), &audio, sizeof(audio));
        submit_rsp_task(rdram, static_cast<int32_t>(0x80100040));
        // The SP thread logs the task before the refusal so the log order is fixed.
        audio_started.acquire();
        detail::StateOperationRequest refused;
        refused.function = record_origins;
        queue_if_open(detail::StateAction{&refused});
        refused.done.wait();
        try {
            std::rethrow_exception(refused.error);
        } catch (const std::logic_error& error) {
            std::printf("refused: %s\n", error.what());
        }
        audio_release.release();

        stop_layer();
        for (const auto& line : rd::log_lines()) {
            bool vi_work = line.rfind("dummy", 0) == 0 || (line.rfind("screen", 0) == 0 && line.find("AB0") == std::string::npos);
            if (!vi_work && line != "create dev 0") {
                std::printf("%s\n", line.c_str());
            }
        }
        print_pending_messages();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.err, "CPU framebuffer completion 00001234 failed: bad image\nRender admission failed: refused\n");
    EXPECT_EQ(child.out, "state error=0\n"
                         "refused: Save-state boundary retains an SP task owner\n"
                         "screen origin 0000AB01\nscreen origin 0000AB02\nscreen origin 0000AB03\n"
                         "cpu_framebuffer 00100000 operands 3\ncpu_framebuffer 00001234 operands 3\n"
                         "admission 1\nadmission 0\nadmission 0\n"
                         "state operation\n"
                         "audio task 2\n"
                         "shutdown\n"
                         "message 80310000 1\nmessage 80310000 0\n"
                         "message 80320000 1\nmessage 80320000 0\nmessage 80320000 0\n"
                         "message 80300000 68\n");
}

TEST(EventThreads, ShutdownAnswersEveryWaiter) {
    auto child = dwg::test::run_in_child([] {
        install();
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        init_events(memory.get(), nullptr);
        rd::script().hold_screen_updates.store(true);
        rd::script().held.acquire();
        const uint32_t operands[1] = {9};
        detail::StateOperationRequest request;
        request.function = record_origins;
        std::printf("queued=%d", queue_if_open(detail::CpuFramebufferAction{0x100000, 0x80310000, operands}));
        std::printf("%d", queue_if_open(detail::StateAction{&request}));
        std::printf("%d\n", queue_if_open(detail::RenderAdmissionAction{0x80320000, true}));
        quit();
        rd::script().gate.release();
        request.done.wait();
        try {
            std::rethrow_exception(request.error);
        } catch (const thread_terminated&) {
            std::printf("state operation: thread_terminated\n");
        }
        std::printf("queued after close=%d\n", queue_if_open(detail::RenderAdmissionAction{0x80320000, true}));
        recomp::graphics_shutdown_ready.signal();
        join_event_threads();
        print_log_and_pending_messages();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "queued=111\nstate operation: thread_terminated\nqueued after close=0\n"
                         "create dev 0\nshutdown\n"
                         "message 80310000 0\nmessage 80320000 0\n");
}

TEST(EventThreads, WhileAGameRunsTicksPostAiEveryTickAndViEveryRetraceCount) {
    auto child = dwg::test::run_in_child([] {
        static std::atomic<int> ticks{0};
        static std::binary_semaphore enough{0};
        recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::Running));
        install({[] {
            if (ticks.fetch_add(1) + 1 == 7) {
                enough.release();
            }
        }});
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        osViSetEvent(memory.get(), 0x80300000, 0x56, 2);
        osSetEventMesg(memory.get(), 6, 0x80300100, 0xA1);
        init_events(memory.get(), nullptr);
        enough.acquire();
        stop_layer();
        int vi = 0, ai = 0, other = 0;
        for (const auto& message : state::capture_external_messages()) {
            bool is_vi = message.queue == 0x80300000 && message.message == 0x56 && !message.requeue_if_full;
            bool is_ai = message.queue == 0x80300100 && message.message == 0xA1 && !message.requeue_if_full;
            vi += is_vi;
            ai += is_ai;
            other += !is_vi && !is_ai;
        }
        int n = ticks.load();
        auto lines = rd::log_lines();
        // The countdown starts at 1: the first tick posts, then every second one.
        std::printf("ai==ticks:%d vi==(ticks+1)/2:%d other=%d dummies=%d\n", ai == n, vi == (n + 1) / 2, other,
                    static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                                   [](const std::string& l) { return l.rfind("dummy", 0) == 0; })));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "ai==ticks:1 vi==(ticks+1)/2:1 other=0 dummies=0\n");
}

TEST(EventThreads, VideoPauseParksTheViThreadAndRedrawsWhenAsked) {
    auto child = dwg::test::run_in_child([] {
        static std::atomic<int> ticks{0};
        static std::counting_semaphore<1 << 20> ticked{0};
        install({[] {
            ticks.fetch_add(1);
            ticked.release();
        }});
        std::unique_ptr<uint8_t[]> memory(new uint8_t[memory_size]());
        init_events(memory.get(), nullptr);
        ticked.acquire();
        {
            state::VideoPause pause(true);
            int parked_at = ticks.load();
            for (int i = 0; i < 3; ++i) {
                rd::script().redraws.acquire(); // one redraw at a time, each after the previous was performed
            }
            std::printf("ticks while parked=%d\n", ticks.load() - parked_at);
            try {
                state::VideoPause nested(false);
            } catch (const std::logic_error& error) {
                std::printf("nested: %s\n", error.what());
            }
        }
        int released_at = ticks.load();
        while (ticks.load() < released_at + 2) {
            ticked.acquire();
        }
        std::printf("ticking again\n");
        stop_layer();
        try {
            state::VideoPause late(false);
        } catch (const std::logic_error& error) {
            std::printf("after the end: %s\n", error.what());
        }
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "ticks while parked=0\nnested: Nested VI checkpoint\nticking again\n"
                         "after the end: VI owner is not running\n");
}

} // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/message_queues.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "recomp/rsp.hpp"
#include "renderer_double.hpp"
#include "saved_task.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

// RSP task ownership with the real Gfx and SP task threads against the renderer double; each
// scenario runs in a child process and prints the events and messages the game would see.
namespace {

using namespace dazaredovir;
namespace rd = renderer_double;

constexpr uint32_t sp_queue = 0x80300000, dp_queue = 0x80300100;
constexpr uint32_t graphics_task = 0x80100000, audio_task = 0x80100040;

std::counting_semaphore<1024> rsp_events{0};
std::binary_semaphore audio_gate{0};

std::unique_ptr<uint8_t[]> start(bool hold_lists) {
    std::unique_ptr<uint8_t[]> memory(new uint8_t[0x800000]());
    uint8_t* rdram = memory.get();
    OSTask task{};
    task.type = 1;
    task.data_ptr = 0x80200000;
    task.data_size = 1;
    std::memcpy(guest_ptr(rdram, graphics_task), &task, sizeof(task));
    task.type = 2;
    std::memcpy(guest_ptr(rdram, audio_task), &task, sizeof(task));
    rd::script().hold_send_dl.store(hold_lists);
    renderer::set_callbacks({rd::create, nullptr});
    events::callbacks_t hooks{};
    hooks.on_rsp_task_event = [](events::RspTaskEvent event, uint64_t generation, uint32_t) {
        std::printf("rsp %d gen %llu\n", static_cast<int>(event), static_cast<unsigned long long>(generation));
        std::fflush(stdout); // a fatal exit skips the stdio flush
        rsp_events.release();
    };
    events::set_callbacks(hooks);
    rsp::set_callbacks({nullptr, [](uint8_t*, const OSTask*) {
                            audio_gate.acquire();
                            return true;
                        }});
    osSetEventMesg(rdram, 4, sp_queue, 1);
    osSetEventMesg(rdram, 9, dp_queue, 2);
    init_events(rdram, nullptr);
    return memory;
}

// Every message posted since the last call, as "SP" / "DP". Captured messages stay pending, so
// the ones printed before are skipped.
// Waits until at least `expected` new messages are pending (the event threads post SP and DP
// after the completion event the test waits for), then prints every new one.
void print_messages(size_t expected) {
    static size_t printed = 0;
    std::vector<state::ExternalMessageState> messages;
    for (;;) {
        try {
            messages = state::capture_external_messages();
            if (messages.size() >= printed + expected) {
                break;
            }
        } catch (const std::runtime_error&) {
            // A producer posted while the capture ran; nothing is lost, so look again.
        }
        std::this_thread::yield();
    }
    std::string text = "messages:";
    for (size_t i = printed; i < messages.size(); ++i) {
        const auto& message = messages[i];
        text += message.queue == sp_queue ? " SP" : message.queue == dp_queue ? " DP" : " ?";
    }
    printed = messages.size();
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void stop() {
    quit();
    recomp::graphics_shutdown_ready.signal();
    join_event_threads();
}

TEST(RspTasks, YieldThenCompleteThenResume) {
    auto child = dwg::test::run_in_child([] {
        auto memory = start(true);
        uint8_t* rdram = memory.get();
        submit_rsp_task(rdram, static_cast<int32_t>(graphics_task));
        rd::script().dl_held.acquire();
        yield_rsp_task();
        std::printf("yielded=%d\n", rsp_task_yielded(graphics_task));
        rd::script().dl_gate.release();
        for (int i = 0; i < 3; ++i) {
            rsp_events.acquire(); // start, yield, complete
        }
        print_messages(2);
        submit_rsp_task(rdram, static_cast<int32_t>(graphics_task)); // the resume
        std::printf("yielded=%d\n", rsp_task_yielded(graphics_task));
        print_messages(1);
        // A new task follows with the next generation.
        rd::script().hold_send_dl.store(false);
        submit_rsp_task(rdram, static_cast<int32_t>(graphics_task));
        for (int i = 0; i < 3; ++i) {
            rsp_events.acquire(); // resume, start, complete
        }
        stop();
        print_messages(2);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "rsp 0 gen 1\nrsp 2 gen 1\nyielded=1\nrsp 3 gen 1\nmessages: SP DP\n"
                         "rsp 1 gen 1\nyielded=0\nmessages: SP\n"
                         "rsp 0 gen 2\nrsp 3 gen 2\nmessages: SP DP\n");
}

TEST(RspTasks, ResumeBeforeCompletionPostsBothAtCompletion) {
    auto child = dwg::test::run_in_child([] {
        auto memory = start(true);
        uint8_t* rdram = memory.get();
        submit_rsp_task(rdram, static_cast<int32_t>(graphics_task));
        rd::script().dl_held.acquire();
        yield_rsp_task();
        print_messages(1);
        // While yielded: another graphics task may not start, an audio task may.
        std::memcpy(guest_ptr(rdram, graphics_task + 0x80), guest_ptr(rdram, graphics_task), sizeof(OSTask));
        try {
            submit_rsp_task(rdram, static_cast<int32_t>(graphics_task + 0x80));
        } catch (const std::logic_error& error) {
            std::printf("refused: %s\n", error.what());
        }
        submit_rsp_task(rdram, static_cast<int32_t>(audio_task));
        audio_gate.release();
        for (int i = 0; i < 4; ++i) {
            rsp_events.acquire(); // start, yield, audio start, audio complete
        }
        print_messages(1);
        submit_rsp_task(rdram, static_cast<int32_t>(graphics_task)); // resumed before completion
        print_messages(0);
        rd::script().dl_gate.release();
        for (int i = 0; i < 2; ++i) {
            rsp_events.acquire(); // resume, complete
        }
        stop();
        print_messages(2);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "rsp 0 gen 1\nrsp 2 gen 1\nmessages: SP\n"
                         "refused: SP resume does not own yielded graphics task\nrsp 4 gen 2\n"
                         "rsp 5 gen 2\nmessages: SP\n"
                         "rsp 1 gen 1\nmessages:\n"
                         "rsp 3 gen 1\nmessages: SP DP\n");
}

TEST(RspTasks, OwnershipViolationsAreRefusedAndLeaveTheRecordAlone) {
    auto child = dwg::test::run_in_child([] {
        auto memory = start(true);
        uint8_t* rdram = memory.get();
        submit_rsp_task(rdram, static_cast<int32_t>(graphics_task));
        rd::script().dl_held.acquire();
        for (uint32_t task : {graphics_task, audio_task}) {
            try {
                submit_rsp_task(rdram, static_cast<int32_t>(task));
            } catch (const std::logic_error& error) {
                std::printf("refused: %s\n", error.what());
            }
        }
        rd::script().dl_gate.release();
        rsp_events.acquire();
        rsp_events.acquire();
        submit_rsp_task(rdram, static_cast<int32_t>(audio_task));
        rsp_events.acquire();
        try {
            yield_rsp_task();
        } catch (const std::logic_error& error) {
            std::printf("refused: %s\n", error.what());
        }
        audio_gate.release();
        rsp_events.acquire();
        yield_rsp_task(); // nothing owns the SP: nothing happens
        stop();
        print_messages(3);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "rsp 0 gen 1\n"
                         "refused: SP graphics start while another task owns SP\n"
                         "refused: SP audio start before prior ownership retired\n"
                         "rsp 3 gen 1\nrsp 4 gen 2\n"
                         "refused: Graphics yield requested for an audio task\n"
                         "rsp 5 gen 2\nmessages: SP DP SP\n");
}

TEST(RspTasks, TaskAndDisplayListAddressChecks) {
    struct Case {
        uint32_t address;
        bool accepted;
    };
    const Case cases[] = {{0x807FFFC0, true}, {0x807FFFC8, false}, {0x80000004, false}, {0x7FFFFFF8, false},
                          {0x80800000, false}};
    for (const Case& c : cases) {
        auto child = dwg::test::run_in_child([&] {
            auto memory = start(false);
            uint8_t* rdram = memory.get();
            OSTask task{};
            task.type = 1;
            task.data_ptr = 0x80200000;
            if (c.accepted) {
                std::memcpy(guest_ptr(rdram, c.address), &task, sizeof(task));
            }
            try {
                submit_rsp_task(rdram, static_cast<int32_t>(c.address));
                rsp_events.acquire();
                rsp_events.acquire();
                std::printf("accepted\n");
            } catch (const std::invalid_argument& error) {
                std::printf("refused: %s\n", error.what());
            }
            stop();
        });
        EXPECT_EQ(child.out, c.accepted ? "rsp 0 gen 1\nrsp 3 gen 1\naccepted\n"
                                        : "refused: Invalid SP task input address\n")
            << std::hex << c.address;
    }

    for (uint32_t commands : {1u, 2u}) {
        auto child = dwg::test::run_in_child([&] {
            auto memory = start(false);
            uint8_t* rdram = memory.get();
            OSTask task{};
            task.type = 1;
            task.data_ptr = 0x807FFFF8;
            task.data_size = commands;
            std::memcpy(guest_ptr(rdram, graphics_task), &task, sizeof(task));
            submit_rsp_task(rdram, static_cast<int32_t>(graphics_task));
            rsp_events.acquire();
            rsp_events.acquire();
            stop();
        });
        ASSERT_TRUE(child.exited);
        if (commands == 1) {
            EXPECT_EQ(child.status, 0) << child.err;
        } else {
            EXPECT_EQ(child.status, 1);
            EXPECT_EQ(child.err, "Invalid graphics task input range: 0x807FFFF8 + 16\n"
                                 "Exiting with exit status '1'. Function submit_rsp_task, at file "
                                 "lib/R64AdazizIvazavo/dazaredovir/src/events:1033\n");
        }
    }
}

TEST(RspTasks, AFailedNonGraphicsTaskEndsTheProcess) {
    auto child = dwg::test::run_in_child([] {
        auto memory = start(false);
        // The runtime core's runner, with no microcode registered for the task.
        rsp::set_callbacks({recomp::rsp::constants_init, recomp::rsp::run_task});
        submit_rsp_task(memory.get(), static_cast<int32_t>(audio_task));
        audio_gate.acquire(); // never released: the SP task thread ends the process
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.out, "rsp 4 gen 1\n");
    EXPECT_EQ(child.err, "No registered RSP ucode for 2 (returned `nullptr`)\n"
                         "Failed to execute task type: 2\n"
                         "Exiting with exit status '1'. Function task_thread_func, at file "
                         "lib/R64AdazizIvazavo/dazaredovir/src/events:409\n");
}

} // namespace

namespace {

// The saving switch: each graphics task reaches the folder as send_dl got it, with the RDRAM image
// of that moment, and reads back whole; a changed or cut file is refused.
TEST(RspTasks, TheSavingDoubleKeepsEachGraphicsTaskWithItsListAndImage) {
    dwg::test::TempFolder folder;
    const std::filesystem::path saved = folder.path() / "tasks";
    constexpr uint32_t list_address = 0x80200000, marker_address = 0x80345678;
    auto child = dwg::test::run_in_child([&] {
        rd::script().save_tasks_to = saved;
        auto memory = start(false);
        uint8_t* rdram = memory.get();
        for (uint32_t generation = 1; generation <= 2; ++generation) {
            OSTask task{};
            task.type = 1;
            task.ucode = 0x80123400;
            task.ucode_data = 0x80123800 + generation;
            task.data_ptr = list_address;
            task.data_size = generation + 1;
            std::memcpy(guest_ptr(rdram, graphics_task), &task, sizeof(task));
            for (uint32_t i = 0; i < task.data_size * 2; ++i) {
                const uint32_t word = 0xE7000000u + generation * 0x100 + i;
                std::memcpy(guest_ptr(rdram, list_address + 4 * i), &word, 4);
            }
            rdram[(marker_address & 0x7FFFFF) ^ 3] = static_cast<uint8_t>(0xA0 + generation);
            submit_rsp_task(rdram, static_cast<int32_t>(graphics_task));
            rsp_events.acquire();
            rsp_events.acquire();
        }
        stop();
    });
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.status, 0) << child.err;

    const std::vector<std::filesystem::path> files = rd::saved_task_files(saved);
    ASSERT_EQ(files.size(), 2u);
    for (uint32_t generation = 1; generation <= 2; ++generation) {
        SCOPED_TRACE(generation);
        EXPECT_EQ(files[generation - 1].filename(), rd::saved_task_name(generation));
        const rd::SavedTask task = rd::load_saved_task(files[generation - 1]);
        EXPECT_EQ(task.generation, generation);
        EXPECT_EQ(task.task.type, 1u);
        EXPECT_EQ(task.task.ucode, 0x80123400u);
        EXPECT_EQ(task.task.ucode_data, 0x80123800u + generation);
        EXPECT_EQ(task.task.data_ptr, list_address);
        ASSERT_EQ(task.task.data_size, generation + 1);
        ASSERT_EQ(task.display_list.size(), task.task.data_size * 8u);
        ASSERT_EQ(task.rdram.size(), rd::RdramBytes);
        for (uint32_t i = 0; i < task.task.data_size * 2; ++i) {
            uint32_t word = 0;
            std::memcpy(&word, task.display_list.data() + 4 * i, 4);
            EXPECT_EQ(word, 0xE7000000u + generation * 0x100 + i) << i;
        }
        // The image as it was when this task was sent, the list inside it.
        EXPECT_EQ(task.rdram[(marker_address & 0x7FFFFF) ^ 3], 0xA0 + generation);
        EXPECT_EQ(std::memcmp(task.rdram.data() + (list_address & 0x7FFFFF), task.display_list.data(),
                              task.display_list.size()),
                  0);
    }

    // A file cut by one byte, one with a byte more, and one whose list length disagrees with its
    // task are refused by name.
    const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(files[0]);
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    };
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    std::vector<uint8_t> other_size = bytes;
    other_size[8 + 8 + 4 + 4 + 13 * 4] = 3; // data_size
    const Bad bad[] = {{"cut", {bytes.begin(), bytes.end() - 1}, "cut short"},
                       {"longer", longer, "bytes after the end"},
                       {"other size", other_size, "the list is not data_size commands long"},
                       {"no magic", {bytes.begin() + 1, bytes.end()}, "not a saved graphics task"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const std::filesystem::path file = folder.path() / "bad.r64task";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.bytes.data()), static_cast<std::streamsize>(b.bytes.size()));
        try {
            rd::load_saved_task(file);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Saved graphics task " + file.string() + ": " + b.why);
        }
    }
}

} // namespace

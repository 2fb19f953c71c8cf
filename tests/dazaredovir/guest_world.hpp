#pragma once

// A small world for guest-thread tests: 8 MiB of guest memory, host functions standing in for
// game code at guest addresses, a trace written by the one running guest thread, and a scenario
// runner that plays the game-start thread in a child process (the exit flag can be set only once
// per process) and ends with a quit.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "recomp.h"
#include "test_support/child_process.hpp"

namespace guest_test {

inline constexpr size_t memory_size = 0x800000;

class GuestMemory {
public:
    GuestMemory() : block_(new uint8_t[memory_size]()) {}
    uint8_t* rdram() { return block_.get(); }
    uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(dazaredovir::guest_ptr(rdram(), address)); }
    dazaredovir::OSThread* thread(uint32_t address) { return dazaredovir::thread_record(rdram(), address); }
    dazaredovir::OSMesgQueue* queue(uint32_t address) { return dazaredovir::mesg_queue_record(rdram(), address); }

private:
    std::unique_ptr<uint8_t[]> block_;
};

// Guest functions: registered before any guest thread starts, read-only afterwards.
void register_function(uint32_t address, recomp_func_t* function);
void install_function_lookup();

// The trace, appended only by the running guest thread; read by the host after `done`.
void trace(const std::string& line);
std::string trace_text();

// Names for thread records, for printing queues.
void name_thread(uint32_t address, const std::string& name);
std::string thread_name(uint32_t address);
std::string running_queue_names(uint8_t* rdram);
std::string list_names(uint8_t* rdram, uint32_t head_address);

// Posted by guest code when a scenario has reached the state the host waits for.
std::binary_semaphore& done();
// Posted by the idle thread's checkpoint each time it starts waiting for host events, that is each
// time every other guest thread is blocked.
std::counting_semaphore<1024>& idle_reached();
void post_idle_reached(uint8_t* rdram);

// Counts guest entry functions that ended by thread_terminated.
extern std::atomic<int> terminated;

struct ScenarioResult {
    dwg::test::ChildResult child;
    std::string trace;      // the guest trace, as printed by the child
    int remaining = -1;     // live contexts after the cleaner was joined
    int terminated = -1;    // entry functions ended by thread_terminated
    std::string failure;    // an exception that left the scenario body
};

// Runs `body` as the game-start thread of a child process with `memory`, the function lookup and
// the thread cleaner set up. Afterwards: quit, wake every guest thread, join the cleaner.
ScenarioResult run_scenario(const std::function<void(GuestMemory&)>& body);

} // namespace guest_test

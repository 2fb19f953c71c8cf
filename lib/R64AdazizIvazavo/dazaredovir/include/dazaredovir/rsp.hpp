#pragma once

// RSP tasks as the game hands them over, and the host's RSP services.

#include <cstdint>

namespace dazaredovir {

// The console's task record, 64 bytes in guest memory (32-bit words in host order).
struct OSTask {
    uint32_t type; // 1 graphics; anything else runs as a non-graphics (audio) task
    uint32_t flags;
    uint32_t ucode_boot;
    uint32_t ucode_boot_size;
    uint32_t ucode;
    uint32_t ucode_size;
    uint32_t ucode_data;
    uint32_t ucode_data_size;
    uint32_t dram_stack;
    uint32_t dram_stack_size;
    uint32_t output_buff;
    uint32_t output_buff_size;
    uint32_t data_ptr;  // graphics: guest address of the display list
    uint32_t data_size; // graphics: length of the display list in 8-byte commands
    uint32_t yield_data_ptr;
    uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);

inline constexpr uint32_t M_GFXTASK = 1;

namespace rsp {

struct callbacks_t {
    void (*init)(); // may be null; run once on the Gfx thread after the renderer exists
    // Mandatory: runs one non-graphics task on the SP task thread; false when it could not.
    bool (*run_task)(uint8_t* rdram, const OSTask* task);
};

void set_callbacks(const callbacks_t& callbacks);
void init();
bool run_task(uint8_t* rdram, const OSTask* task);

} // namespace rsp

} // namespace dazaredovir

namespace dazaredovir {

// Admits the OSTask at the guest address: a graphics task goes to the Gfx thread (or resumes its
// yielded self), any other to the SP task thread. One task owns the SP at a time; each gets a new
// generation. Throws std::invalid_argument, std::logic_error, std::overflow_error,
// std::runtime_error and thread_terminated as the checks fail.
void submit_rsp_task(uint8_t* rdram, int32_t task_address);
// Yields the running graphics task; nothing happens when no task owns the SP.
void yield_rsp_task();
bool rsp_task_yielded(uint32_t task_address);

} // namespace dazaredovir

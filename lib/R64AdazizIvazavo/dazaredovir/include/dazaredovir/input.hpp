#pragma once

// The controller interface: the game's controller and rumble calls answered from the host's input
// state, which the application supplies through the input callback table.

#include <cstdint>

namespace dazaredovir {

namespace input {

struct connected_device_info_t {
    uint32_t device; // 0 none, 1 standard controller (any other nonzero value counts as present)
    uint32_t pak;    // 0 none, nonzero present (1 rumble pak)
};

// Every slot may be null.
struct callbacks_t {
    void (*poll_inputs)();
    bool (*get_input)(int controller, uint16_t* buttons, float* x, float* y);
    void (*set_rumble)(int controller, bool on);
    connected_device_info_t (*connected_device)(int controller);
};

void set_callbacks(const callbacks_t& callbacks);

} // namespace input

// One channel's status record in guest memory, members reversed so that the guest sees `type` at
// 0, `status` at 2 and `err_no` at 3.
struct OSContStatus {
    uint8_t err_no; // 0 device present, 8 none
    uint8_t status; // 1 pak present
    uint16_t type;  // 5 standard controller
};
static_assert(sizeof(OSContStatus) == 4);

// One channel's pad state, in host memory (the game-facing wrapper copies it into guest memory).
struct OSContPad {
    uint16_t button;
    int8_t stick_x;
    int8_t stick_y;
    uint8_t err_no;
};

inline constexpr int max_channels = 4;
inline constexpr uint8_t CONT_NO_RESPONSE_ERROR = 8;

// Maps a unit-circle stick onto the console's octagonal range: 82 along an axis, 69 per axis on
// a diagonal.
void convert_to_n64_range(float x, float y, int8_t& out_x, int8_t& out_y);
void measure_input_latency();

} // namespace dazaredovir

// Controller and motor calls, exported under their plain names for the game module. Queue and
// status arguments are guest addresses.
extern "C" {
int32_t osContInit(uint8_t* rdram, uint32_t mq, uint8_t* bit_pattern, uint32_t status);
int32_t osContReset(uint8_t* rdram, uint32_t mq, uint32_t status);
int32_t osContStartQuery(uint8_t* rdram, uint32_t mq);
void osContGetQuery(uint8_t* rdram, uint32_t status);
int32_t osContStartReadData(uint8_t* rdram, uint32_t mq);
void osContGetReadData(dazaredovir::OSContPad* pads);
int32_t osContSetCh(uint8_t* rdram, uint8_t channels);
int32_t osMotorInit(uint8_t* rdram, uint32_t mq, uint32_t pfs, int32_t channel);
int32_t osMotorStart(uint8_t* rdram, uint32_t pfs);
int32_t osMotorStop(uint8_t* rdram, uint32_t pfs);
int32_t __osMotorAccess(uint8_t* rdram, uint32_t pfs, int32_t flag);
}

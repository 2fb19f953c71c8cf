#pragma once

#include <cstdint>
#include <vector>

// Stand-ins for the console OS layer's external messages and the save media's buffer, recording
// what the PI layer asks of them. The save buffer copies with the guest byte mapping as the real
// one does and refuses ranges outside its 32 KiB.
namespace pi_doubles {

struct Posted {
    int32_t mq;
    uint32_t msg;
    bool jam;
    bool requeue_if_full;
    friend bool operator==(const Posted&, const Posted&) = default;
};

struct SaveCall {
    bool write;
    int32_t guest_address;
    uint32_t offset;
    uint32_t count;
    friend bool operator==(const SaveCall&, const SaveCall&) = default;
};

extern std::vector<Posted> posted;
extern std::vector<SaveCall> save_calls;
extern std::vector<uint8_t> save_buffer;

void reset();

} // namespace pi_doubles

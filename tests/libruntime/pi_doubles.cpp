#include "pi_doubles.hpp"

#include "recomp.h"

#include <stdexcept>

namespace pi_doubles {

std::vector<Posted> posted;
std::vector<SaveCall> save_calls;
std::vector<uint8_t> save_buffer(0x8000);

void reset() {
    posted.clear();
    save_calls.clear();
    save_buffer.assign(0x8000, 0);
}

namespace {

void check_range(uint32_t offset, uint32_t count) {
    if (offset > save_buffer.size() || count > save_buffer.size() - offset) {
        throw std::out_of_range("save buffer range");
    }
}

} // namespace

} // namespace pi_doubles

namespace dazaredovir {
void enqueue_external_message(int32_t mq, uint32_t msg, bool jam, bool requeue_if_full) {
    pi_doubles::posted.push_back({mq, msg, jam, requeue_if_full});
}
} // namespace dazaredovir

namespace recomp {

void save_write(uint8_t* rdram, int32_t guest_address, uint32_t offset, uint32_t count) {
    pi_doubles::save_calls.push_back({true, guest_address, offset, count});
    pi_doubles::check_range(offset, count);
    for (uint32_t k = 0; k < count; k++) {
        pi_doubles::save_buffer[offset + k] = MEM_BU(k, guest_address);
    }
}

void save_read(uint8_t* rdram, int32_t guest_address, uint32_t offset, uint32_t count) {
    pi_doubles::save_calls.push_back({false, guest_address, offset, count});
    pi_doubles::check_range(offset, count);
    for (uint32_t k = 0; k < count; k++) {
        MEM_BU(k, guest_address) = pi_doubles::save_buffer[offset + k];
    }
}

} // namespace recomp

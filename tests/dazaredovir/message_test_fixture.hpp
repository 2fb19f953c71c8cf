#pragma once

#include <gtest/gtest.h>

#include "guest_world.hpp"

namespace guest_test {

inline std::vector<dazaredovir::state::ThreadBinding> five_bindings() {
    std::vector<dazaredovir::state::ThreadBinding> bindings;
    for (uint32_t i = 0; i < 5; ++i) {
        bindings.push_back({0x80100000 + i * 0x100, 0x80001000, 0, 0x80600000, static_cast<int32_t>(i), nullptr});
    }
    return bindings;
}

// Empties every pending store (host queue, parked records, prefix) through a save-state commit.
inline void reset_pending_messages() {
    static const std::vector<uint8_t> image(0x800000);
    dazaredovir::state::PreparedExternalMessages none({}, image, five_bindings());
    none.commit();
}

// The test's own thread acts as the game-start thread: a game thread that is not a guest thread,
// so message calls deliver external messages but never block.
class MessageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dazaredovir::set_main_thread();
        reset_pending_messages();
    }
    void TearDown() override {
        dazaredovir::diagnostic_vi::setCallback(nullptr);
        reset_pending_messages();
    }

    uint32_t receive(uint32_t mq) {
        constexpr uint32_t out = 0x80400000;
        memory.word(out) = 0xDEADBEEF;
        EXPECT_EQ(osRecvMesg(rdram, mq, out, dazaredovir::OS_MESG_NOBLOCK), 0);
        return memory.word(out);
    }

    GuestMemory memory;
    uint8_t* rdram = memory.rdram();
};

} // namespace guest_test

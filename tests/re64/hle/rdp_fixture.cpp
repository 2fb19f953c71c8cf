#include "rdp_fixture.hpp"

#include <memory>
#include <stdexcept>

namespace re64_test {

GuestImage& sharedImage() {
    static GuestImage image;
    return image;
}

FreshRDP::FreshRDP() : state(sharedImage().data(), nullptr, nullptr), rdp(*state.rdp), rsp(*state.rsp) {
    state.external.workloadQueue = &frameLog().queue;
    resetFrameLog();
    rdp.reset();
    clearLog();
}

void FreshRDP::clearLog() {
    state.drawStatus.clearChanges();
}

void expectRuntimeError(const std::function<void()>& call, const char* message) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected \"" << message << "\"";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

uint32_t statusBits(std::initializer_list<RE64::DrawAttribute> attributes) {
    uint32_t bits = 0;
    for (RE64::DrawAttribute attribute : attributes) {
        bits |= 1u << static_cast<uint32_t>(attribute);
    }
    return bits;
}

} // namespace re64_test

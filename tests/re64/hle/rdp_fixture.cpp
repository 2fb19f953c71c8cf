#include "rdp_fixture.hpp"

#include <memory>
#include <stdexcept>

namespace re64_test {

namespace {

RE64::RDP& makeRDP(RE64::State& state) {
    state.rdram = sharedImage().data();
    state.rdp = std::make_unique<RE64::RDP>(&state);
    return *state.rdp;
}

RE64::RSP& makeRSP(RE64::State& state) {
    state.rsp = std::make_unique<RE64::RSP>(&state);
    return *state.rsp;
}

} // namespace

GuestImage& sharedImage() {
    static GuestImage image;
    return image;
}

FreshRDP::FreshRDP() : rdp(makeRDP(state)), rsp(makeRSP(state)) {
    resetFrameLog();
    rdp.reset();
    clearLog();
}

void FreshRDP::clearLog() {
    frameLog().events.clear();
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

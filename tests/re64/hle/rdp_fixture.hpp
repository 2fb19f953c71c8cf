#pragma once

// A frame state over the shared guest image holding a freshly reset RSP and RDP, with the frame log
// and the draw status empty.

#include "frame_doubles.hpp"

#include "guest_image.hpp"

#include "re64/hle/rdp.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/state/state.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace re64_test {

// One 8 MiB image for the whole program; tests write the records they read.
GuestImage& sharedImage();

struct FreshRDP {
    FreshRDP();

    // Forgets what was marked so far.
    void clearLog();

    RE64::State state;
    RE64::RDP& rdp;
    RE64::RSP& rsp;
};

class RDPTest : public ::testing::Test, protected FreshRDP {};
using RSPTest = RDPTest;

// Expects call to throw std::runtime_error with exactly this message.
void expectRuntimeError(const std::function<void()>& call, const char* message);

// The draw status word with exactly these attributes set.
uint32_t statusBits(std::initializer_list<RE64::DrawAttribute> attributes);

} // namespace re64_test

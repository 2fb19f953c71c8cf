#pragma once

// Microcode segments planted in the shared guest image, database rows hashed over them, and
// command-table setups that record how often each one ran.

#include "re64/gbi/gbi_manager.hpp"

#include "guest_image.hpp"

#include <array>
#include <functional>
#include <string>

namespace re64_test {

GuestImage& sharedImage();

// XXH3-64 (seed 0) of the image bytes [address, address + size) as they lie in host memory.
uint64_t imageDigest(uint32_t address, uint32_t size);

struct SetupCounts {
    std::array<int, 2> rdp{};                          // by microcodeIds
    std::array<int, RE64::GBIFamilyCount> families{};  // by family
};

SetupCounts& setupCounts();
// Setups for every family: RDP commands mark opcode 0x24 (raw) or 0xE4 (microcode ids), a family
// marks opcode 0x01 with a function of its own.
const RE64::GBISetups& countingSetups();
RE64::GBIFunction familyMarker(uint32_t family);
RE64::GBIFunction rdpMarker();

// Runs f and returns what it printed on stdout and stderr.
struct Printed {
    std::string out;
    std::string err;
};
template <typename F>
Printed capturePrinted(F&& f);

// Expects call to throw std::runtime_error with exactly this message.
void expectRuntimeError(const std::function<void()>& call, const char* message);

} // namespace re64_test

#include <gtest/gtest.h>

#include <cstdio>

template <typename F>
re64_test::Printed re64_test::capturePrinted(F&& f) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    f();
    std::fflush(stdout);
    std::fflush(stderr);
    Printed p;
    p.out = ::testing::internal::GetCapturedStdout();
    p.err = ::testing::internal::GetCapturedStderr();
    return p;
}

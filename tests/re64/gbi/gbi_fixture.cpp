#include "gbi_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include <xxhash.h>

namespace re64_test {

namespace {

// Distinct bodies, so no two markers can be folded into one function.
volatile uint32_t lastMarker = 0;

void markRdp(RE64::DisplayListSink*, RE64::DisplayList**) { lastMarker = 0xFF; }

template <uint32_t Family>
void markFamily(RE64::DisplayListSink*, RE64::DisplayList**) {
    lastMarker = Family;
}

void rdpSetup(RE64::GBI* gbi, bool microcodeIds) {
    ++setupCounts().rdp[microcodeIds ? 1 : 0];
    gbi->map[microcodeIds ? 0xE4 : 0x24] = &markRdp;
}

template <uint32_t Family>
void familySetup(RE64::GBI* gbi) {
    ++setupCounts().families[Family];
    gbi->map[0x01] = &markFamily<Family>;
}

template <size_t... F>
std::array<RE64::GBIFunction, RE64::GBIFamilyCount> markers(std::index_sequence<F...>) {
    return {&markFamily<F>...};
}

template <size_t... F>
std::array<void (*)(RE64::GBI*), RE64::GBIFamilyCount> familySetups(std::index_sequence<F...>) {
    return {(F >= 2 ? &familySetup<F> : nullptr)...};
}

} // namespace

GuestImage& sharedImage() {
    static GuestImage image;
    return image;
}

uint64_t imageDigest(uint32_t address, uint32_t size) { return XXH3_64bits(sharedImage().data() + address, size); }

SetupCounts& setupCounts() {
    static SetupCounts counts;
    return counts;
}

const RE64::GBISetups& countingSetups() {
    static const RE64::GBISetups setups{&rdpSetup, familySetups(std::make_index_sequence<RE64::GBIFamilyCount>())};
    return setups;
}

RE64::GBIFunction familyMarker(uint32_t family) {
    static const auto all = markers(std::make_index_sequence<RE64::GBIFamilyCount>());
    return all.at(family);
}

RE64::GBIFunction rdpMarker() { return &markRdp; }

void expectRuntimeError(const std::function<void()>& call, const char* message) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected \"" << message << "\"";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

} // namespace re64_test

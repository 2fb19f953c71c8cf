// Validation of CPU framebuffer effect packets, against a table of packets that an independent
// Python builder writes at build time (cpu_effects/make_packets.py), plus the rules a file of
// packets cannot show: a null pointer and a count beyond 32 bits.

#include "re64/cpu_framebuffer_effects.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// Named, so that its helpers cannot meet a neighbour's in a unity batch.
namespace cpu_effects_test {

using RE64::CpuFramebufferEffects;

struct PacketCase {
    std::string name;
    std::string message; // empty: accepted
    std::vector<uint32_t> words;
};

std::vector<PacketCase> readCases(const std::string& path) {
    const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(path);
    std::vector<PacketCase> cases;
    size_t at = 0;
    auto take = [&](void* out, size_t size) {
        if (at + size > bytes.size()) {
            throw std::runtime_error("truncated packet table");
        }
        if (size != 0) {
            std::memcpy(out, bytes.data() + at, size);
        }
        at += size;
    };
    auto takeText = [&] {
        uint32_t length = 0;
        take(&length, sizeof(length));
        std::string text(length, '\0');
        take(text.data(), length);
        return text;
    };
    while (at < bytes.size()) {
        PacketCase c;
        c.name = takeText();
        c.message = takeText();
        uint64_t count = 0;
        take(&count, sizeof(count));
        c.words.resize(count);
        take(c.words.data(), count * sizeof(uint32_t));
        cases.push_back(std::move(c));
    }
    return cases;
}

std::string validationMessage(const uint32_t* words, uint64_t count) {
    try {
        CpuFramebufferEffects::validate(words, count);
        return "";
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

TEST(CpuFramebufferEffects, PacketsFromAnIndependentBuilder) {
    const std::vector<PacketCase> cases = readCases(RE64_CPU_EFFECT_PACKETS);
    ASSERT_GE(cases.size(), 50u);
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.name + " (" + std::to_string(c.words.size()) + " words)");
        EXPECT_EQ(validationMessage(c.words.data(), c.words.size()), c.message);
    }
}

TEST(CpuFramebufferEffects, NullWordsAndCountsBeyond32BitsAreRefusedBeforeAnyRead) {
    EXPECT_EQ(validationMessage(nullptr, 0), "");
    EXPECT_EQ(validationMessage(nullptr, 6), "Invalid CPU framebuffer effect header");
    const uint32_t header[6] = {CpuFramebufferEffects::Magic, 1, 1, 1, 1, 0};
    EXPECT_EQ(validationMessage(header, 0x100000000ull), "Invalid CPU framebuffer effect header");
}

} // namespace cpu_effects_test

#include "re64/frame/shader_description.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using RE64::ShaderDescription;

ShaderDescription make(uint32_t ccL, uint32_t ccH, uint32_t omL, uint32_t omH, uint32_t flags, uint8_t modern,
                       uint8_t clip) {
    ShaderDescription d;
    d.ccL = ccL;
    d.ccH = ccH;
    d.omL = omL;
    d.omH = omH;
    d.flags = flags;
    d.modernLighting = modern;
    d.simulateF3DEarlyFarClip = clip;
    return d;
}

// XXH3-64 of a file as the xxhsum tool reports it: "XXH3 (<path>) = <16 hex digits>".
uint64_t xxhsumOfFile(const std::string& path) {
    const dwg::test::ProgramResult r = dwg::test::run_program({"xxhsum", "-H3", path});
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    const size_t at = r.out.rfind("= ");
    EXPECT_NE(at, std::string::npos) << r.out;
    return at == std::string::npos ? 0 : std::stoull(r.out.substr(at + 2, 16), nullptr, 16);
}

TEST(ShaderDescription, IsTwentyTwoPackedBytes) {
    EXPECT_EQ(sizeof(ShaderDescription), 22u);
    EXPECT_EQ(offsetof(ShaderDescription, omH), 12u);
    EXPECT_EQ(offsetof(ShaderDescription, modernLighting), 20u);
    EXPECT_EQ(offsetof(ShaderDescription, simulateF3DEarlyFarClip), 21u);
}

TEST(ShaderDescription, TextFormTable) {
    struct Row {
        const char* name;
        ShaderDescription description;
        const char* text;
    };
    const Row rows[] = {
        {"all zero", make(0, 0, 0, 0, 0, 0, 0),
         "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;rp.simulateF3DEarlyFarClip = 0U;"},
        // The other-mode words come first although the combiner words lead the record.
        {"distinct fields", make(1, 2, 3, 4, 5, 0, 1),
         "RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;rp.flags = 5;rp.simulateF3DEarlyFarClip = 1U;"},
        {"largest flags has no suffix", make(0, 0, 0, 0, 4294967295u, 0, 0),
         "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 4294967295;"
         "rp.simulateF3DEarlyFarClip = 0U;"},
        {"largest omL keeps its suffix", make(0, 0, 4294967295u, 0, 0, 0, 0),
         "RenderParams rp;rp.omL = 4294967295U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;"
         "rp.simulateF3DEarlyFarClip = 0U;"},
        {"modern lighting is not written", make(0xFC121824u, 0xFF33FFFFu, 0x00552078u, 0x00100C00u, 0x8, 1, 0),
         "RenderParams rp;rp.omL = 5578872U;rp.omH = 1051648U;rp.ccL = 4229044260U;rp.ccH = 4281597951U;rp.flags = 8;"
         "rp.simulateF3DEarlyFarClip = 0U;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.description.toShader(), row.text);
    }
}

TEST(ShaderDescription, EveryFieldTakesPartInEquality) {
    const ShaderDescription base = make(1, 2, 3, 4, 5, 0, 0);
    const ShaderDescription variants[] = {
        make(9, 2, 3, 4, 5, 0, 0), make(1, 9, 3, 4, 5, 0, 0), make(1, 2, 9, 4, 5, 0, 0), make(1, 2, 3, 9, 5, 0, 0),
        make(1, 2, 3, 4, 9, 0, 0), make(1, 2, 3, 4, 5, 1, 0), make(1, 2, 3, 4, 5, 0, 1),
    };
    EXPECT_TRUE(base == make(1, 2, 3, 4, 5, 0, 0));
    for (size_t i = 0; i < std::size(variants); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(base == variants[i]);
        EXPECT_NE(base.hash(), variants[i].hash());
    }
}

TEST(ShaderDescription, ModernLightingMakesADifferentKeyWithTheSameText) {
    const ShaderDescription plain = make(1, 2, 3, 4, 5, 0, 1);
    const ShaderDescription modern = make(1, 2, 3, 4, 5, 1, 1);
    EXPECT_FALSE(plain == modern);
    EXPECT_EQ(plain.toShader(), modern.toShader());
    std::unordered_set<ShaderDescription, RE64::ShaderDescriptionHash> keys{plain, modern, plain};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(ShaderDescription, HashIsXXH3OfTheFieldBytes) {
    const ShaderDescription description = make(0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du, 0x14131211u, 0x15, 1);
    // Each word little-endian in field order, then the two bytes.
    const uint8_t expected[22] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                  0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x01};
    uint8_t bytes[ShaderDescription::ByteCount];
    description.serialize(bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 22), std::vector<uint8_t>(expected, expected + 22));

    dwg::test::TempFolder folder("re64-shader-description");
    const std::string path = (folder.path() / "description.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(expected), sizeof(expected));
    }
    const uint64_t reference = xxhsumOfFile(path);
    EXPECT_EQ(description.hash(), reference);

    const ShaderDescription copy = description;
    EXPECT_EQ(copy.hash(), reference);
    EXPECT_EQ(RE64::ShaderDescriptionHash()(description), static_cast<size_t>(reference));

    // Nothing is masked, so the key and its hash stay as they were.
    ShaderDescription masked = description;
    masked.maskUnusedParameters();
    EXPECT_TRUE(masked == description);
    EXPECT_EQ(masked.hash(), reference);
}

TEST(ShaderDescription, AllZeroHashMatchesTheTool) {
    dwg::test::TempFolder folder("re64-shader-description");
    const std::string path = (folder.path() / "zero.bin").string();
    {
        std::ofstream out(path, std::ios::binary);
        const std::string zeros(22, '\0');
        out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    EXPECT_EQ(ShaderDescription().hash(), xxhsumOfFile(path));
}

} // namespace

// The CPU-effects shader generated from the test cartridge's spans compiles through the kit's
// shader compiler wrapper to valid SPIR-V.
#include "cart_files.hpp"

#include "effect_shader/effect_shader.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

namespace cart_test {
namespace {

TEST(TestCartridgeEffectShader, SourceFromTheCartridgeCompilesAndValidates) {
    const auto rom = read_bytes(cart_dir() / "cart.z64");
    const std::string shader_template = read_text(std::filesystem::path(DWG_SHADER_TEMPLATE_DIR) / "CpuFramebufferEffectsPS.hlsl");
    const std::string source = dwg::shader::cpu_effect_source(rom, shader_template);
    // The cartridge's own instructions, one line each: the first blend span and the opaque span.
    EXPECT_NE(source.find("    uint v0 = (operation >> 16u) & 31u;\n"), std::string::npos);
    EXPECT_NE(source.find("    uint v1 = value >> 11u;\n"), std::string::npos);
    EXPECT_NE(source.find("    uint v15 = v13 | v14;\n    return v15;\n"), std::string::npos);
    EXPECT_NE(source.find("    uint v0 = (operation & 65535u) | 1u;\n    return v0;\n"), std::string::npos);

    TempFolder folder;
    const auto hlsl = folder.path() / "effects.hlsl";
    const auto spirv = folder.path() / "effects.spirv";
    write_bytes(hlsl, std::vector<std::uint8_t>(source.begin(), source.end()));
    const auto compiled = dwg::test::run_program({DWG_DXC_PATH, "-E", "PSMain", "-T", "ps_6_3", "-I",
                                                  DWG_SHADER_TEMPLATE_DIR, "-Fo", spirv.string(), hlsl.string(), "-spirv",
                                                  "-fspv-target-env=vulkan1.0", "-fvk-use-dx-layout"});
    ASSERT_TRUE(compiled.exited && compiled.status == 0) << compiled.out << compiled.err;
    const auto validated = dwg::test::run_program({DWG_SPIRV_VAL, "--target-env", "vulkan1.0", spirv.string()});
    EXPECT_TRUE(validated.exited && validated.status == 0) << validated.out << validated.err;
    EXPECT_GE(read_bytes(spirv).size(), 20u);
}

} // namespace
} // namespace cart_test

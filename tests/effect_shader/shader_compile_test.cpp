#include "effect_shader/effect_shader.hpp"
#include "mips_words.hpp"
#include "run_tool.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace dwg::shader {
namespace {

namespace fs = std::filesystem;
using test::run_tool;

std::string read_file(const fs::path& path) { return dwg::test::read_file_text(path); }

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The build runs its tools with an empty PATH; so do these tests.
const std::vector<std::string> kToolEnvironment = {"PATH=", "TMPDIR=/tmp"};

class ShaderCompile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("dwg-effect-shader-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The module build's own command line for the shader compiler.
    test::ToolResult compile(const fs::path& source, const fs::path& output) {
        return run_tool({DWG_DXC_PATH, "-E", "PSMain", "-T", "ps_6_3", "-I", DWG_SHADER_TEMPLATE_DIR, "-Fo",
                         output.string(), source.string(), "-spirv", "-fspv-target-env=vulkan1.0", "-fvk-use-dx-layout"},
                        kToolEnvironment);
    }

    fs::path dir_;
};

TEST_F(ShaderCompile, GeneratedShaderCompilesToValidSpirv) {
    const std::string kit_template = read_file(fs::path(DWG_SHADER_TEMPLATE_DIR) / "CpuFramebufferEffectsPS.hlsl");
    const std::vector<std::uint8_t> rom = test::effect_rom();
    write_file(dir_ / "effects.hlsl", cpu_effect_source(rom, kit_template));

    const test::ToolResult compiled = compile(dir_ / "effects.hlsl", dir_ / "effects.spirv");
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    ASSERT_TRUE(fs::exists(dir_ / "effects.spirv"));
    const std::string spirv = read_file(dir_ / "effects.spirv");
    ASSERT_GE(spirv.size(), 20u);
    EXPECT_EQ(spirv.substr(0, 4), std::string("\x03\x02\x23\x07", 4)); // SPIR-V magic, little-endian

    const test::ToolResult validated =
        run_tool({DWG_SPIRV_VAL_PATH, "--target-env", "vulkan1.0", (dir_ / "effects.spirv").string()}, kToolEnvironment);
    EXPECT_EQ(validated.status, 0) << validated.output;

    // The entry point and the push-constant block are what the renderer binds.
    const test::ToolResult listing = run_tool({DWG_SPIRV_DIS_PATH, (dir_ / "effects.spirv").string()}, kToolEnvironment);
    ASSERT_EQ(listing.status, 0) << listing.output;
    EXPECT_NE(listing.output.find("OpEntryPoint Fragment %PSMain \"PSMain\""), std::string::npos);
    EXPECT_NE(listing.output.find("OpVariable %_ptr_PushConstant_gConstants PushConstant"), std::string::npos);
    EXPECT_NE(listing.output.find("OpMemberDecorate %gConstants 10 Offset 60"), std::string::npos);
}

TEST_F(ShaderCompile, CompilerFailuresAreReportedByStatus) {
    write_file(dir_ / "broken.hlsl", "float4 PSMain() : SV_TARGET { return undefined_name; }\n");
    const test::ToolResult broken = compile(dir_ / "broken.hlsl", dir_ / "broken.spirv");
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.output.find("undefined_name"), std::string::npos) << broken.output;

    const test::ToolResult missing = compile(dir_ / "missing.hlsl", dir_ / "missing.spirv");
    EXPECT_NE(missing.status, 0);
}

TEST_F(ShaderCompile, WrapperRefusesArgumentsItCannotMap) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string in = (dir_ / "x.hlsl").string();
    const Case cases[] = {
        {{"-E", "PSMain", "-T", "ps_6_3", "-Fo", "o", in, "-fspv-target-env=vulkan1.0"}, "dxc: only SPIR-V output is supported: -spirv missing\n"},
        {{"-E", "PSMain", "-T", "lib_6_3", "-Fo", "o", in, "-spirv"}, "dxc: unsupported profile: lib_6_3\n"},
        {{"-E", "PSMain", "-T", "ps_5_0", "-Fo", "o", in, "-spirv"}, "dxc: unsupported profile: ps_5_0\n"},
        {{"-E", "PSMain", "-T", "ps_6_3", "-Fo", "o", in, "-spirv", "-Qstrip_reflect"}, "dxc: unsupported argument: -Qstrip_reflect\n"},
        {{"-E", "PSMain", "-T", "ps_6_3", "-Fo", "o", in, "-spirv", "-fspv-target-env=universal1.5"}, "dxc: unsupported target environment: universal1.5\n"},
        {{"-E", "PSMain", "-T", "ps_6_3", "-Fo", "o", in, in, "-spirv"}, "dxc: more than one input file: "},
        {{"-E", "PSMain", "-T", "ps_6_3", in, "-spirv"}, "dxc: -E, -T and -Fo are required: "},
        {{"-E", "PSMain", "-T", "ps_6_3", "-spirv", "-Fo"}, "dxc: missing value: -Fo\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {DWG_DXC_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ToolResult result = run_tool(args, kToolEnvironment);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.output.substr(0, std::string(c.message).size()), c.message);
    }
}

TEST_F(ShaderCompile, WrapperPassesDefinesAndShortForms) {
    write_file(dir_ / "defined.hlsl",
               "float4 Main(float4 p : SV_Position) : SV_TARGET { return float4(VALUE, 0.0, 0.0, 1.0); }\n");
    const test::ToolResult result =
        run_tool({DWG_DXC_PATH, "-EMain", "-Tps_6_0", "-DVALUE=0.5", "-O3", "-Fo" + (dir_ / "d.spirv").string(),
                  (dir_ / "defined.hlsl").string(), "-spirv"},
                 kToolEnvironment);
    ASSERT_EQ(result.status, 0) << result.output;
    const test::ToolResult listing = run_tool({DWG_SPIRV_DIS_PATH, (dir_ / "d.spirv").string()}, kToolEnvironment);
    EXPECT_NE(listing.output.find("OpEntryPoint Fragment %Main \"Main\""), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("OpConstant %float 0.5"), std::string::npos) << listing.output;
}

} // namespace
} // namespace dwg::shader

// The generator as the build runs it: a child process reading list files and game profiles.
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string err;
};

class GlueGen : public testing::Test {
protected:
    GlueGen() : folder(fs::temp_directory_path() / ("dwg_glue_gen_" + std::to_string(getpid()))) {
        fs::create_directories(folder);
    }
    ~GlueGen() override { fs::remove_all(folder); }

    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name) << text;
        return folder / name;
    }

    std::string read(const std::string& name) { return dwg::test::read_file_text(folder / name); }

    ToolRun run(std::vector<std::string> args) {
        args.insert(args.begin(), DWG_GLUE_GEN);
        const dwg::test::ProgramResult run = dwg::test::run_program(args);
        return {run.exited ? run.status : -1, run.err};
    }

    std::string out(const std::string& name) { return (folder / name).string(); }

    fs::path folder;
};

TEST_F(GlueGen, WritesTrampolinesAndDeclarationsInNameOrder) {
    auto first = write("a.list", "beta  runtime  -\nzeta  runtime  throws  float(float authored, uint8_t* rdram)\n");
    auto second = write("b.list", "# a comment\nAlpha  gameplay  stub  dwg_actor_profile(uint32_t object)\n");
    ToolRun result = run({"imports", out("imports.h"), out("imports.c"), first.string(), second.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string glue = read("imports.c");
    EXPECT_NE(glue.find("const size_t dwg_import_count = 3u;"), std::string::npos);
    EXPECT_NE(glue.find("dwg_actor_profile Alpha(uint32_t object) {\n    return ((dwg_actor_profile (*)(uint32_t))"
                        "dwg_aot_host->functions[0])(object);\n}"),
              std::string::npos)
        << glue;
    EXPECT_NE(glue.find("void beta(uint8_t* rdram, recomp_context* ctx) {\n    ((void (*)(uint8_t*, recomp_context*))"
                        "dwg_aot_host->functions[1])(rdram, ctx);\n}"),
              std::string::npos)
        << glue;
    EXPECT_NE(glue.find("float zeta(float authored, uint8_t* rdram) {\n    return ((float (*)(float, uint8_t*))"
                        "dwg_aot_host->functions[2])(authored, rdram);\n}"),
              std::string::npos)
        << glue;
    std::string header = read("imports.h");
    EXPECT_NE(header.find("float zeta(float authored, uint8_t* rdram) DWG_HOST_IMPORT_MAY_THROW;"), std::string::npos);
    EXPECT_NE(header.find("void beta(uint8_t* rdram, recomp_context* ctx) DWG_HOST_IMPORT_NOTHROW;"), std::string::npos);

    result = run({"host", out("table.cpp"), out("stubs.cpp"), first.string(), second.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string stubs = read("stubs.cpp");
    EXPECT_NE(stubs.find("extern \"C\" __attribute__((weak)) dwg_actor_profile Alpha(uint32_t) {\n    dwg::local_aot::missing_host_import("
                         "\"Alpha\", \"gameplay\");\n}"),
              std::string::npos)
        << stubs;
    EXPECT_EQ(stubs.find("beta"), std::string::npos);
}

TEST_F(GlueGen, RefusesABrokenList) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"beta runtime -\nalpha runtime -\n", "bad.list:2: 'alpha' is out of strcmp order"},
        {"_x runtime -\nX runtime -\n", "bad.list:2: 'X' is out of strcmp order"},
        {"alpha runtime -\nalpha runtime -\n", "bad.list:2: 'alpha' is out of strcmp order"},
        {"alpha runtime\n", "bad.list:1: expected: name provider flags [signature]"},
        {"alpha runtime sometimes\n", "bad.list:1: unknown flag 'sometimes'"},
        {"alpha runtime - int(uint32_t)\n", "bad.list:1: parameter without a name: 'uint32_t'"},
        {"alpha runtime - int uint32_t x\n", "bad.list:1: signature is not result(parameters): 'int uint32_t x'"},
        {"2alpha runtime -\n", "bad.list:1: '2alpha' is not a C identifier"},
    };
    for (const Case& c : cases) {
        auto list = write("bad.list", c.text);
        ToolRun result = run({"imports", out("imports.h"), out("imports.c"), list.string()});
        EXPECT_EQ(result.status, 1) << c.text;
        EXPECT_EQ(result.err, "dwg_glue_gen: " + list.parent_path().string() + "/" + c.message + "\n") << c.text;
    }
    auto a = write("a.list", "alpha runtime -\n");
    auto b = write("b.list", "alpha gameplay -\n");
    ToolRun twice = run({"imports", out("imports.h"), out("imports.c"), a.string(), b.string()});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, "dwg_glue_gen: " + b.string() + ":1: 'alpha' is listed twice\n");
}

// A stub and a real provider of the same name would not collide in a static link: the stub would
// quietly win. So no name marked "stub" in the import list may be defined by a provider library.
TEST_F(GlueGen, NoStubHidesAProviderOfThisBuild) {
    std::vector<std::string> args = {"/usr/bin/nm", "--defined-only", "--format=posix", DWG_RUNTIME_LIBRARY,
                                     DWG_CONSOLE_OS_LIBRARY, DWG_CONSOLE_OS_EXTENSIONS_LIBRARY,
                                     DWG_SHELL_HOOKS_LIBRARY, DWG_SAVE_STATES_LIBRARY,
                                     DWG_NATIVE_HUD_LIBRARY, DWG_ENHANCEMENTS_LIBRARY, DWG_MODERNIZATION_LIBRARY,
                                     DWG_TEXTURE_PACKS_LIBRARY};
    const dwg::test::ProgramResult nm = dwg::test::run_program(args);
    ASSERT_TRUE(nm.exited && nm.status == 0) << nm.err;

    std::set<std::string> defined;
    std::istringstream symbols(nm.out);
    for (std::string line; std::getline(symbols, line);) {
        std::istringstream fields(line);
        std::string name, type;
        if (fields >> name >> type && type.size() == 1 && std::string("TDBRW").find(type) != std::string::npos) {
            defined.insert(name);
        }
    }
    ASSERT_TRUE(defined.count("cop0_status_write")) << "the provider libraries were not read";
    ASSERT_TRUE(defined.count("dwg_trace_modern_action_target")) << "the gameplay libraries were not read";
    ASSERT_TRUE(defined.count("dwg_bound_font_tiles")) << "the texture pack library was not read";
    // Every provider is part of this build now; the check stays for the next hook listed ahead of it.
    std::ifstream list(DWG_HOST_IMPORT_LIST);
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string name, provider, flags;
        if (line.empty() || line[0] == '#' || !(fields >> name >> provider >> flags)) {
            continue;
        }
        if (flags.find("stub") != std::string::npos) {
            EXPECT_EQ(defined.count(name), 0u) << name << " has a provider now: drop its stub flag";
        }
    }
}

// Each family's forwarders carry its profile's prefix, so families of several games link into one
// program; the audio entry and the constant queries are the loaded module's, in no family.
TEST_F(GlueGen, AFamilyNamesItsForwardersWithItsProfilesPrefix) {
    struct Case {
        const char* profile;
        std::vector<std::string> source_has;
        std::vector<std::string> header_has;
    };
    const Case cases[] = {
        {"test",
         {".globl dwg_fwd_test_AIJunctionControl\n", ".globl dwg_fwd_test_recomp_entrypoint\n",
          "{\"recomp_entrypoint\", dwg_fwd_test_recomp_entrypoint}",
          "dwg::local_aot::forwarder_family::test::host_called() {"},
         {"void dwg_fwd_test_recomp_entrypoint(uint8_t* rdram, recomp_context* ctx);\n",
          "namespace dwg::local_aot::forwarder_family::test {"}},
        {"production",
         {"extern \"C\" void dwg_fwd_production_fontPrintXY(uint8_t*, recomp_context*) {\n"
          "    dwg::local_aot::unknown_guest_function(\"fontPrintXY\", \"production\");\n}\n",
          "{\"ad_sndp_play\", dwg_fwd_production_ad_sndp_play}"},
         {"void dwg_fwd_production_squadsIsTribal(uint8_t* rdram, recomp_context* ctx);\n",
          "namespace dwg::local_aot::forwarder_family::production {"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        const ToolRun result = run({"forwarders", out("family.cpp"), out("family.hpp"), c.profile});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string source = read("family.cpp");
        const std::string header = read("family.hpp");
        for (const std::string& text : c.source_has) EXPECT_NE(source.find(text), std::string::npos) << text;
        for (const std::string& text : c.header_has) EXPECT_NE(header.find(text), std::string::npos) << text;
        for (const char* bare : {" recomp_entrypoint(", " ad_sndp_play(", "smr_audio", "get_rom_name",
                                 "get_entrypoint_address", ".globl AIJunctionControl"}) {
            EXPECT_EQ(source.find(bare), std::string::npos) << bare;
        }
    }
    // The earlier form without the header is refused.
    EXPECT_EQ(run({"forwarders", out("family.cpp"), "test"}).status, 2);
}

TEST_F(GlueGen, TheRealGamesFunctionTableCannotBeGenerated) {
    ToolRun result = run({"functions", out("functions.inc"), "production"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "dwg_glue_gen: Game profile 'production' does not carry the game's guest function names; "
                          "the function table and its forwarders cannot be generated from it\n");
    EXPECT_FALSE(fs::exists(folder / "functions.inc"));

    result = run({"functions", out("functions.inc"), "test"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string list = read("functions.inc");
    EXPECT_NE(list.find("DWG_GUEST_FUNCTION(AIJunctionControl)\nDWG_GUEST_FUNCTION(AIJunctionInit)\n"
                        "DWG_GUEST_FUNCTION(_AutoInit00001)\n"),
              std::string::npos)
        << list;
}

} // namespace

// The test kit as the program would carry it: extracted from the test executable's data under the
// kit's rules, and its compiler wrapper run in the tools' own environment, linking a shared object
// the dynamic loader opens. The module build over the whole kit is tested with the preparation.
#include "cart_files.hpp"
#include "cart_profile.hpp"

#include "local_aot/files.hpp"
#include "local_aot/kit.hpp"
#include "local_aot/progress.hpp"
#include "local_aot/runner.hpp"
#include "local_aot/services.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>

namespace cart_test {

using namespace dwg::test_cartridge;

namespace {

namespace fs = std::filesystem;

// The module build's compiler settings.
const std::string kTarget = "x86_64-linux-gnu.2.28";
const std::vector<std::string> kCompileFlags = {"-O2",           "-DNDEBUG",        "-fno-strict-aliasing", "-fexceptions",
                                                "-funwind-tables", "-msse4.1",      "-frounding-math",      "-ffp-contract=off",
                                                "-fvisibility=hidden", "-fPIC"};

// Prompts go nowhere: these tests look at files and results, not at the UI.
class QuietServices : public dwg::local_aot::Services {
public:
    void queue_ui_action(std::function<void()>) override {}
    void open_info_prompt(const std::string&, const std::string&, const std::string&, std::function<void()>,
                          dwg::local_aot::ButtonStyle) override {}
    void open_notification(const std::string&, const std::string&) override {}
    uint64_t get_prompt_generation() override { return 0; }
    void update_prompt_text(const std::string&, uint64_t) override {}
    void close_prompt(uint64_t) override {}
    std::stop_token shutdown_token() override { return source_.get_token(); }

private:
    std::stop_source source_;
};

std::string identity_in(const fs::path& header) {
    const std::string text = read_text(header);
    std::smatch m;
    const std::regex digits("\"([0-9a-f]{64})\"");
    return std::regex_search(text, m, digits) ? m[1].str() : std::string();
}

class TestKit : public ::testing::Test {
protected:
    void SetUp() override {
        tools_ = folder_.path() / "tools";
        work_ = folder_.path() / "pending";
        fs::create_directories(tools_);
        fs::create_directories(work_);
        dwg::local_aot::extract(tools_, progress_, cart_kit_archive(), identity_in(cart_dir() / "kit_identity.hpp"));
    }

    void run(std::vector<std::string> arguments) { dwg::local_aot::execute(std::move(arguments), work_, progress_, tools_); }

    // zig cc/c++ -target ... -I <tools>/include -I <work>/cpu <standard> -c <source> -o <object> <ten flags>
    void compile(const fs::path& source, const fs::path& object) {
        const bool c = source.extension() == ".c";
        std::vector<std::string> arguments = {(tools_ / "compiler/zig").string(), c ? "cc" : "c++", "-target", kTarget,
                                              "-I", (tools_ / "include").string(), "-I", (work_ / "cpu").string(),
                                              c ? "-std=c17" : "-std=c++20", "-c", source.string(), "-o", object.string()};
        arguments.insert(arguments.end(), kCompileFlags.begin(), kCompileFlags.end());
        run(std::move(arguments));
    }

    TempFolder folder_;
    QuietServices services_;
    dwg::local_aot::Progress progress_{services_};
    fs::path tools_;
    fs::path work_;
};

TEST_F(TestKit, IdentityIsReproducibleAndNamesTheEmbeddedBytes) {
    const std::string identity = identity_in(cart_dir() / "kit_identity.hpp");
    ASSERT_EQ(identity.size(), 64u);
    EXPECT_EQ(identity_in(cart_again_dir() / "kit_identity.hpp"), identity);
    EXPECT_EQ(read_bytes(cart_again_dir() / "kit.zip"), read_bytes(cart_dir() / "kit.zip"));
    EXPECT_EQ(dwg::local_aot::digest(cart_kit_archive()), identity);
}

TEST_F(TestKit, ExtractsWithTheExecuteBitOnExactlyTheThreeKinds) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(tools_)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().lexically_relative(tools_).generic_string();
        files.push_back(name);
        const bool tool = name == "compiler/zig" || name == "shader/bin/dxc" || name.starts_with("generators/");
        const bool executable = (fs::status(entry.path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
        EXPECT_EQ(executable, tool) << name;
    }
    for (const char* name : {"compiler/zig", "generators/MipsXlat", "generators/RspXlat", "shader/bin/dxc",
                             "shader/CpuFramebufferEffectsPS.hlsl", "shader/Formats.hlsli", "shader/Random.hlsli", "cpu.toml",
                             "rsp.toml", "relocatable_sections.txt", "imports.c", "module.cpp", "image.recipe",
                             "include/dwg_recomp.h", "include/recomp.h", "include/local_aot_abi.h",
                             "include/local_aot_numeric.h", "include/libruntime/rsp.hpp"}) {
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    }
    // The kit's configurations are the test cartridge's.
    EXPECT_EQ(read_text(tools_ / "cpu.toml"), read_text(cart_dir() / "config" / "cpu.toml"));
    EXPECT_EQ(read_bytes(tools_ / "image.recipe"), read_bytes(cart_dir() / "image.recipe"));
}

TEST_F(TestKit, CompilerWrapperBuildsASharedObjectInTheToolsEnvironment) {
    {
        std::ofstream source(work_ / "answer.c");
        source << "__attribute__((visibility(\"default\"))) int answer(int x) { return x * 6 + 4; }\n";
    }
    compile(work_ / "answer.c", work_ / "answer.o");
    run({(tools_ / "compiler/zig").string(), "c++", "-target", kTarget, "-o", (work_ / "answer.so").string(), "-shared",
         "-O2", "-Wl,--no-undefined", (work_ / "answer.o").string()});
    void* library = ::dlopen((work_ / "answer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto answer = reinterpret_cast<int (*)(int)>(::dlsym(library, "answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(7), 46);
    ::dlclose(library);
}

} // namespace
} // namespace cart_test

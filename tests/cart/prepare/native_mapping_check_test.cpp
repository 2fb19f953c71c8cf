// The native mapping self-check through the program's switches, each run in a child process as a
// program start: the test cartridge's module (handed out by the fake kit, so nothing is compiled),
// its sound routine's failure path, every function found at two load addresses, the rejected
// mapping ending the process, and the refusals.
#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_start.hpp"
#include "fake_kit.hpp"
#include "sync_services.hpp"

#include "app_shell/command_line_switches.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/prepare.hpp"

#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>

namespace cart_test {

using namespace dwg::test_cartridge;
namespace {

namespace fs = std::filesystem;

constexpr char kSoundLine[] = "DWG-36-A1 native_sound_allocation_failure=returned\n";

std::vector<std::uint8_t> mapping_kit;
std::span<const std::uint8_t> mapping_kit_bytes() { return mapping_kit; }

// The code sections of the cartridge as its recompilation lists them: their count and functions.
struct SectionCounts {
    size_t sections = 0;
    size_t functions = 0;
};
SectionCounts recompiled_sections() {
    const std::string text = read_text(cart_dir() / "profile-stage" / "cpu" / "recomp_overlays.inl");
    const std::regex entry(R"(\{\s*0x[0-9A-Fa-f]+u,\s*0x[0-9A-Fa-f]+u,\s*0x[0-9A-Fa-f]+u,\s*section_\d+_funcs,\s*(\d+),)");
    SectionCounts counts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
        counts.sections++;
        counts.functions += std::stoul((*it)[1]);
    }
    return counts;
}

class NativeMappingCheck : public ::testing::Test {
protected:
    void SetUp() override {
        kit_ = std::make_unique<FakeKit>(scratch_.path() / "kit");
        mapping_kit = kit_->archive();
        identity_ = kit_->identity();
        profile_ = cart_profile();
        profile_.kit = {mapping_kit_bytes, identity_};
        app_ = scratch_.path() / "app";
    }

    // One program start with the switch and the ROM path; `before` runs in the child first.
    dwg::test::ChildResult run(const char* which, const fs::path& rom, const dwg::profile::GameProfile* profile,
                               std::function<void()> before = {}) {
        return dwg::test::run_in_child([&] {
            SyncServices services;
            dwg::local_aot::configure_preparation({profile, &services, app_, {}, cart_forwarders()});
            if (before) before();
            const std::string path = rom.string();
            const char* argv[] = {"StarmoorRecompiled", which, path.c_str()};
            const auto status = dwg::app::run_command_line_switch(3, argv);
            std::fflush(stderr);
            _exit(status ? *status : 99);
        });
    }

    TempFolder scratch_;
    std::unique_ptr<FakeKit> kit_;
    std::string identity_;
    dwg::profile::GameProfile profile_;
    fs::path app_;
};

TEST_F(NativeMappingCheck, VerifiesTheSoundRoutineAndEveryFunctionAtTwoAddresses) {
    const auto child = run("--verify-native-mappings", cart_dir() / "cart.z64", &profile_);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0) << child.err;
    const SectionCounts counts = recompiled_sections();
    ASSERT_GE(counts.sections, 2u);
    // Four lookups per function entry: two addresses, each before and after the restore.
    const std::string pass = "DWG-36-A1 native_mapping_checks=" + std::to_string(4 * counts.functions) +
                             " sections=" + std::to_string(counts.sections) + " PASS\n";
    const size_t sound = child.err.find(kSoundLine);
    ASSERT_NE(sound, std::string::npos) << child.err;
    EXPECT_NE(child.err.find(pass, sound), std::string::npos) << child.err;
    EXPECT_TRUE(fs::is_directory(app_));
}

TEST_F(NativeMappingCheck, TheRejectedMappingEndsTheProcessBeforeTheSoundLine) {
    const auto child = run("--verify-rejected-mapping", cart_dir() / "cart.z64", &profile_);
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.status, 134) << child.err;
    EXPECT_EQ(child.err.find(kSoundLine), std::string::npos) << child.err;
    EXPECT_EQ(child.err.find("PASS"), std::string::npos);
}

// A module whose first section lists the callback twice: the fixture cannot take exactly one away.
TEST_F(NativeMappingCheck, TwoCallbackEntriesRefuseTheRejectedMode) {
    const std::vector<std::uint8_t> rom = read_bytes(cart_dir() / "cart.z64");
    const auto child = run("--verify-rejected-mapping", cart_dir() / "cart.z64", &profile_, [&] {
        if (!dwg::local_aot::prepare(rom)) _exit(98);
        const DwgAotModule& module = dwg::local_aot::module();
        SectionTableEntry* first = std::min_element(module.sections, module.sections + module.section_count,
                                                    [](const auto& a, const auto& b) { return a.rom_addr < b.rom_addr; });
        for (size_t i = 0; i + 1 < first->num_funcs; i++) {
            if (first->ram_addr + first->funcs[i + 1].offset == 0x8009A710) first->funcs[i].offset = first->funcs[i + 1].offset;
        }
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_NE(child.err.find("Native mapping check failed: Missing-callback fixture did not remove exactly one entry\n"),
              std::string::npos)
        << child.err;
}

TEST_F(NativeMappingCheck, TheProductionProfileStopsAtItsPreparation) {
    const auto child = run("--verify-native-mappings", cart_dir() / "cart.z64", nullptr);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    const size_t refusal = child.err.find("Game profile 'production' cannot prepare native game code");
    ASSERT_NE(refusal, std::string::npos) << child.err;
    EXPECT_NE(child.err.find("Native mapping check failed: Cannot prepare native mapping test module\n", refusal),
              std::string::npos)
        << child.err;
}

TEST_F(NativeMappingCheck, ARomOfTheWrongSizeTouchesNothing) {
    const fs::path longer = scratch_.path() / "longer.z64";
    {
        std::vector<std::uint8_t> rom = read_bytes(cart_dir() / "cart.z64");
        rom.push_back(0);
        std::ofstream(longer, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), rom.size());
    }
    for (const fs::path& rom : {longer, scratch_.path() / "missing.z64"}) {
        SCOPED_TRACE(rom.filename().string());
        const auto child = run("--verify-native-mappings", rom, &profile_);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "Native mapping check failed: Invalid native test ROM size\n");
        EXPECT_FALSE(fs::exists(app_));
    }
}

TEST(CommandLineSwitches, OnlyTwoArgumentsWithAKnownSwitchAreTaken) {
    const char* cases[][3] = {{"p", "--verify-native-mappings", nullptr},
                              {"p", "--verify-texture-bank", nullptr},
                              {"p", "--other", "rom"},
                              {"p", "--verify-native-mapping", "rom"}};
    for (auto& argv : cases) {
        SCOPED_TRACE(argv[1]);
        const int argc = argv[2] == nullptr ? 2 : 3;
        EXPECT_FALSE(dwg::app::run_command_line_switch(argc, argv).has_value());
    }
}

} // namespace
} // namespace cart_test

// The executable links the real game's forwarder family and the test cartridge's: each behind its
// profile's prefix, every one of the cartridge's guest functions there, nothing defined twice.
#include "cart_profile.hpp"

#include "game_profile/game_profile.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

// How often each name is defined in the executable, over every symbol type.
std::map<std::string, int> defined_symbols() {
    const dwg::test::ProgramResult nm =
        dwg::test::run_program({"/usr/bin/nm", "--defined-only", "--format=posix", DWG_PROGRAM_FILE});
    EXPECT_TRUE(nm.exited && nm.status == 0) << nm.err;
    std::map<std::string, int> defined;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, type;
        if (fields >> name >> type) defined[name]++;
    }
    return defined;
}

TEST(ExecutableForwarders, BothFamiliesAreThereEachBehindItsPrefixAndNothingTwice) {
    const std::map<std::string, int> defined = defined_symbols();
    ASSERT_GT(defined.size(), 1000u);
    const auto count = [&](const std::string& name) {
        const auto found = defined.find(name);
        return found == defined.end() ? 0 : found->second;
    };
    for (std::string_view name : dwg::test_cartridge::cart_profile().require_guest_functions()) {
        EXPECT_EQ(count("dwg_fwd_cart_" + std::string(name)), 1) << name;
    }
    for (std::string_view name : dwg::profile::production_profile().host_called_functions) {
        EXPECT_EQ(count("dwg_fwd_production_" + std::string(name)), 1) << name;
    }
    // Both games have these; neither family defines the bare name.
    for (const char* name : {"recomp_entrypoint", "ad_sndp_play"}) {
        EXPECT_EQ(count(name), 0) << name;
    }
    // Defined once over the loaded module, whichever game it is.
    for (const char* name : {"smr_audio", "get_rom_name", "get_entrypoint_address"}) {
        EXPECT_EQ(count(name), 1) << name;
    }
    for (const auto& [name, times] : defined) {
        if (name.rfind("dwg_fwd_", 0) == 0) { EXPECT_EQ(times, 1) << name; }
    }
}

} // namespace

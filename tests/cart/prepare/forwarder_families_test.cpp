// The real game's forwarder family (the executable's) and the cartridge's in one program: each
// behind its profile's prefix, nothing defined twice, and each game's host-called table holding its
// own family. The native mapping check in this program reaches the cartridge's module through the
// cartridge's table.
#include "cart_profile.hpp"
#include "cart_start.hpp"

#include "local_aot/forwarders_cart.hpp"
#include "local_aot/forwarders_production.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace cart_test {
namespace {

namespace families = dwg::local_aot::forwarder_family;

// How often each name is defined in this program, over every symbol type.
std::map<std::string, int> defined_symbols() {
    // Resolved here: in the child, /proc/self/exe would be nm itself.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const dwg::test::ProgramResult nm =
        dwg::test::run_program({"/usr/bin/nm", "--defined-only", "--format=posix", program});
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

TEST(ForwarderFamilies, BothFamiliesLinkIntoOneProgramEachBehindItsPrefix) {
    // Referenced here so that the linker keeps both families.
    ASSERT_FALSE(families::cart::host_called().empty());
    ASSERT_FALSE(families::production::host_called().empty());
    const std::map<std::string, int> defined = defined_symbols();
    ASSERT_GT(defined.size(), 1000u);
    const auto count = [&](const std::string& name) {
        const auto found = defined.find(name);
        return found == defined.end() ? 0 : found->second;
    };
    for (std::string_view name : cart_profile().require_guest_functions()) {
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
        if (name.rfind("dwg_fwd_", 0) == 0) EXPECT_EQ(times, 1) << name;
    }
}

TEST(ForwarderFamilies, EachGamesHostCalledTableHoldsItsOwnForwarders) {
    const auto cart = families::cart::host_called();
    const auto production = families::production::host_called();
    const auto cart_names = cart_profile().host_called_functions;
    const auto production_names = dwg::profile::production_profile().host_called_functions;
    ASSERT_EQ(cart.size(), cart_names.size());
    ASSERT_EQ(production.size(), production_names.size());
    for (size_t i = 0; i < cart.size(); ++i) {
        EXPECT_EQ(cart[i].name, cart_names[i]);
    }
    for (size_t i = 0; i < production.size(); ++i) {
        EXPECT_EQ(production[i].name, production_names[i]);
    }
    const dwg::profile::ModuleRegistration cart_registration{cart};
    const dwg::profile::ModuleRegistration production_registration{production};
    EXPECT_EQ(cart_registration.forwarder("recomp_entrypoint"), dwg_fwd_cart_recomp_entrypoint);
    EXPECT_EQ(cart_registration.forwarder("ad_sndp_play"), dwg_fwd_cart_ad_sndp_play);
    EXPECT_EQ(cart_registration.forwarder("cart_is_tribal"), dwg_fwd_cart_cart_is_tribal);
    EXPECT_EQ(production_registration.forwarder("recomp_entrypoint"), dwg_fwd_production_recomp_entrypoint);
    EXPECT_EQ(production_registration.forwarder("ad_sndp_play"), dwg_fwd_production_ad_sndp_play);
    EXPECT_THROW(production_registration.forwarder("cart_is_tribal"), std::logic_error);
    // The preparation setup of the cartridge's runs takes the cartridge's table.
    EXPECT_EQ(cart_forwarders().data(), cart.data());
}

} // namespace
} // namespace cart_test

// The real game's forwarder family (the executable's) and the cartridge's in one program, as the
// executable links them: each game's host-called table holds its own family's forwarders. The
// native mapping check in this program reaches the cartridge's module through the cartridge's table.
#include "cart_profile.hpp"
#include "cart_start.hpp"

#include "local_aot/forwarders_cart.hpp"
#include "local_aot/forwarders_production.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace cart_test {

using namespace dwg::test_cartridge;
namespace {

namespace families = dwg::local_aot::forwarder_family;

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

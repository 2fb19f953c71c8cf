#include "game_profile/game_profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using dwg::profile::find_profile;
using dwg::profile::production_profile;
using dwg::profile::test_profile;

TEST(GameProfile, ProductionCarriesTheRealGamesKnownValues) {
    const auto& profile = production_profile();
    EXPECT_EQ(profile.rom_name, "smr.us.z64");
    EXPECT_EQ(profile.entry_address, 0x80000400u);
    EXPECT_EQ(profile.module_shape, (dwg::profile::ModuleShape{2764, 156, 381, 158}));
    EXPECT_EQ(profile.host_called_functions.size(), 18u);
    EXPECT_FALSE(profile.guest_functions.has_value());
}

TEST(GameProfile, AMissingFunctionListFailsAtThePointOfUse) {
    try {
        production_profile().require_guest_functions();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Game profile 'production' does not carry the game's guest function names; "
                                   "the function table and its forwarders cannot be generated from it");
    }
}

TEST(GameProfile, TheTestGameListsItsFunctionsInStrcmpOrder) {
    const auto& profile = test_profile();
    auto names = profile.require_guest_functions();
    EXPECT_EQ(names.size(), profile.module_shape.functions);
    for (size_t i = 1; i < names.size(); ++i) {
        EXPECT_LT(std::strcmp(std::string(names[i - 1]).c_str(), std::string(names[i]).c_str()), 0) << names[i];
    }
    for (auto called : profile.host_called_functions) {
        EXPECT_NE(std::find(names.begin(), names.end(), called), names.end()) << called;
    }
}

TEST(GameProfile, ProfilesAreFoundByTheirId) {
    EXPECT_EQ(&find_profile("production"), &production_profile());
    EXPECT_EQ(&find_profile("test"), &test_profile());
    EXPECT_THROW(find_profile("Production"), std::runtime_error);
}

} // namespace

#include "game_profile/game_profile.hpp"
#include "registration_recorders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    ASSERT_EQ(profile.pinned_functions.size(), 3u);
    EXPECT_EQ(profile.pinned_functions[2].name, "zombieFlobInit");
    EXPECT_EQ(profile.pinned_functions[2].index, 2763u);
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

// cpu.toml holds only the hook records whose statements are fixed; the rest are named as missing
// and stop a module build of the real game instead of yielding a module without them.
TEST(GameProfile, MissingCpuHooksFailAtThePointOfUse) {
    const auto& production = production_profile();
    ASSERT_EQ(production.missing_cpu_hooks.size(), 5u);
    EXPECT_EQ(production.missing_cpu_hooks[0], "save-state rendezvous in mainThread, __amMain and __scMain");
    try {
        dwg::profile::check_cpu_hooks(production);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_TRUE(text.starts_with("Game profile 'production' lacks hook records of cpu.toml: save-state rendezvous "
                                     "in mainThread, __amMain and __scMain; CPU framebuffer effects in mainCPUeffects, "))
            << text;
        EXPECT_TRUE(text.ends_with("(388 of the 506 records are missing in all)")) << text;
    }
    EXPECT_TRUE(test_profile().missing_cpu_hooks.empty());
    EXPECT_NO_THROW(dwg::profile::check_cpu_hooks(test_profile()));
}

// The production profile's rom_confirmed hook reads the native game definitions, which need the
// supported revision's Tribal dialogue digest: the profile does not know it, so the hook fails there.
TEST(GameProfile, ProductionDefinitionsFailOnTheMissingDialogueDigest) {
    const auto& production = production_profile();
    EXPECT_TRUE(production.tribal_dialogue_sha256.empty());
    ASSERT_NE(production.rom_confirmed, nullptr);
    const std::vector<uint8_t> rom(production.rom_size);
    try {
        production.rom_confirmed(rom);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Game profile 'production' does not carry tribal_dialogue_sha256 (the digest of the "
                                   "supported revision's Tribal dialogue span); the native game definitions cannot "
                                   "be read");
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

TEST(GameProfile, AFunctionListIsCheckedBeforeUse) {
    EXPECT_NO_THROW(dwg::profile::check_guest_functions(test_profile()));
    static constexpr std::string_view unsorted[] = {"AIJunctionControl", "_AutoInit00001", "AIJunctionInit"};
    static constexpr std::string_view repeated[] = {"AIJunctionControl", "AIJunctionControl", "zombieFlobInit"};
    static constexpr std::string_view short_list[] = {"AIJunctionControl", "zombieFlobInit"};
    static constexpr std::string_view moved[] = {"AIJunctionControl", "AIJunctionInit", "recomp_entrypoint", "zombieFlobInit"};
    static constexpr std::string_view no_entry[] = {"AIJunctionControl", "AIJunctionInit", "zombieFlobInit"};
    static constexpr dwg::profile::PinnedFunction pins[] = {{"AIJunctionControl", 0}, {"zombieFlobInit", 2}};
    static constexpr std::string_view called[] = {"recomp_entrypoint"};
    struct Case {
        std::span<const std::string_view> names;
        size_t functions;
        const char* message;
    };
    const Case cases[] = {
        {unsorted, 3, "Game profile 'broken': guest function AIJunctionInit is out of strcmp order"},
        {repeated, 3, "Game profile 'broken': guest function AIJunctionControl is out of strcmp order"},
        {short_list, 3, "Game profile 'broken': 2 guest functions listed, the module has 3"},
        {moved, 4, "Game profile 'broken': guest function zombieFlobInit is not at position 2"},
        {no_entry, 3, "Game profile 'broken': host-called guest function recomp_entrypoint is not listed"},
    };
    for (const Case& c : cases) {
        dwg::profile::GameProfile broken = test_profile();
        broken.id = "broken";
        broken.guest_functions = c.names;
        broken.module_shape.functions = c.functions;
        broken.pinned_functions = pins;
        broken.host_called_functions = called;
        try {
            dwg::profile::check_guest_functions(broken);
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(GameProfile, ProfilesAreFoundByTheirId) {
    EXPECT_EQ(&find_profile("production"), &production_profile());
    EXPECT_EQ(&find_profile("test"), &test_profile());
    EXPECT_THROW(find_profile("Production"), std::runtime_error);
}

using namespace registration_recorders;

template <int N>
void guest_routine(uint8_t*, recomp_context* ctx) {
    ctx->r2 = N;
}

TEST(GameProfile, TheRealGameHandsItsClassificationRoutineToTheClassifier) {
    const dwg::profile::GuestForwarder forwarders[] = {
        {"controlSelectWeapon", guest_routine<5>},
        {"fontPrintXY", guest_routine<1>},
        {"func_8002B378", guest_routine<4>},
        {"squadsIsTribal", guest_routine<2>},
        {"texDPInit", guest_routine<3>},
        {"fontUseFont", guest_routine<6>},
        {"fontBackground", guest_routine<7>},
        {"fontColour", guest_routine<8>},
        {"fontStringWidth", guest_routine<9>},
        {"texDPTextureX", guest_routine<10>},
        {"frontDrawObj", guest_routine<11>},
        {"loadFrontEndItem", guest_routine<12>},
        {"freeFrontEndItem", guest_routine<13>},
        {"mainGetGameCharacter", guest_routine<14>},
    };
    classified.clear();
    printers.clear();
    selectors.clear();
    weapon_selectors.clear();
    character_lookups.clear();
    hud_routines.clear();
    production_profile().module_registered({forwarders, recording_classifier, recording_printer, recording_selector,
                                            recording_weapon_selector, recording_character_lookup,
                                            recording_hud_routine});
    EXPECT_EQ(classified, (std::vector<recomp_func_t*>{guest_routine<2>}));
    EXPECT_EQ(printers, (std::vector<recomp_func_t*>{guest_routine<1>})) << "fontPrintXY draws the prompts";
    EXPECT_EQ(selectors, (std::vector<recomp_func_t*>{guest_routine<4>})) << "the camera selector answers the query";
    EXPECT_EQ(weapon_selectors, (std::vector<recomp_func_t*>{guest_routine<5>})) << "the weapon shortcuts select";
    EXPECT_EQ(character_lookups, (std::vector<recomp_func_t*>{guest_routine<14>})) << "the all-weapons test looks up";
    const std::vector<std::pair<std::string, recomp_func_t*>> hud_expected = {
        {"fontUseFont", guest_routine<6>},       {"fontBackground", guest_routine<7>},
        {"fontColour", guest_routine<8>},        {"fontPrintXY", guest_routine<1>},
        {"fontStringWidth", guest_routine<9>},   {"texDPInit", guest_routine<3>},
        {"texDPTextureX", guest_routine<10>},    {"frontDrawObj", guest_routine<11>},
        {"loadFrontEndItem", guest_routine<12>}, {"freeFrontEndItem", guest_routine<13>},
        {"mainGetGameCharacter", guest_routine<14>},
    };
    EXPECT_EQ(hud_routines, hud_expected) << "the native HUD draws with the game's routines";

    // A program whose forwarders lack a routine stops before handing anything over.
    struct Missing {
        std::vector<dwg::profile::GuestForwarder> forwarders;
        const char* error;
    };
    const Missing cases[] = {
        {{{"fontPrintXY", guest_routine<1>}}, "This program has no forwarder of the guest function squadsIsTribal"},
        {{{"squadsIsTribal", guest_routine<2>}}, "This program has no forwarder of the guest function fontPrintXY"},
        {{{"fontPrintXY", guest_routine<1>}, {"squadsIsTribal", guest_routine<2>}},
         "This program has no forwarder of the guest function func_8002B378"},
        {{{"fontPrintXY", guest_routine<1>}, {"func_8002B378", guest_routine<4>}, {"squadsIsTribal", guest_routine<2>}},
         "This program has no forwarder of the guest function controlSelectWeapon"},
        {{{"controlSelectWeapon", guest_routine<5>},
          {"fontPrintXY", guest_routine<1>},
          {"func_8002B378", guest_routine<4>},
          {"squadsIsTribal", guest_routine<2>}},
         "This program has no forwarder of the guest function mainGetGameCharacter"},
        {{{"controlSelectWeapon", guest_routine<5>},
          {"fontPrintXY", guest_routine<1>},
          {"func_8002B378", guest_routine<4>},
          {"mainGetGameCharacter", guest_routine<14>},
          {"squadsIsTribal", guest_routine<2>}},
         "This program has no forwarder of the guest function fontUseFont"},
    };
    for (const Missing& c : cases) {
        SCOPED_TRACE(c.error);
        classified.clear();
        printers.clear();
        selectors.clear();
        weapon_selectors.clear();
        character_lookups.clear();
        hud_routines.clear();
        try {
            production_profile().module_registered({c.forwarders, recording_classifier, recording_printer,
                                                    recording_selector, recording_weapon_selector,
                                                    recording_character_lookup, recording_hud_routine});
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_TRUE(classified.empty());
        EXPECT_TRUE(printers.empty());
        EXPECT_TRUE(selectors.empty());
        EXPECT_TRUE(weapon_selectors.empty());
        EXPECT_TRUE(character_lookups.empty());
        EXPECT_TRUE(hud_routines.empty());
    }
}

TEST(GameProfile, TheTestGameHandsItsOwnPredicateToTheRecorder) {
    const auto before = dwg::profile::test_game::handed_tribal_predicates();
    const dwg::profile::GuestForwarder forwarders[] = {{"recomp_entrypoint", guest_routine<1>}};
    classified.clear();
    printers.clear();
    selectors.clear();
    test_profile().module_registered({forwarders, recording_classifier, recording_printer, recording_selector});
    test_profile().module_registered({forwarders, recording_classifier, recording_printer, recording_selector});
    auto expected = before;
    expected.push_back(dwg::profile::test_game::tribal_predicate);
    expected.push_back(dwg::profile::test_game::tribal_predicate);
    EXPECT_EQ(dwg::profile::test_game::handed_tribal_predicates(), expected);
    EXPECT_TRUE(classified.empty()) << "the test game has no real classifier to feed";
    EXPECT_TRUE(printers.empty()) << "nor robot mission prompts";
    EXPECT_TRUE(selectors.empty()) << "nor a camera selector";
}

TEST(GameProfile, TheTestPredicateAnswersAsAClassifierExpects) {
    // The way a classifier asks: every actor type, a zeroed context, no guest memory.
    std::vector<uint32_t> tribals;
    for (uint32_t type = 0; type <= 0xFFFF; ++type) {
        recomp_context ctx{};
        ctx.r4 = type;
        dwg::profile::test_game::tribal_predicate(nullptr, &ctx);
        ASSERT_LE(ctx.r2, 1u) << type;
        if (ctx.r2 == 1) {
            tribals.push_back(type);
        }
    }
    ASSERT_EQ(tribals.size(), 16u);
    EXPECT_EQ(tribals.front(), 0x40u);
    EXPECT_EQ(tribals.back(), 0x4Fu);
}

} // namespace

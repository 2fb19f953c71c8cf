// The executable's forwarders come from the production profile, which knows the names host code
// calls but not their table positions: each fails loudly, naming itself.
#include "local_aot/forwarders_production.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/overlay_registration.hpp"
#include "recomp/overlays.hpp"
#include "registration_recorders.hpp"

#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <utility>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>


namespace {

std::span<const dwg::profile::GuestForwarder> production_family() {
    return dwg::local_aot::forwarder_family::production::host_called();
}

TEST(GameForwarders, HostCalledFunctionsWithoutAPositionNameThemselvesAndAbort) {
    struct Case {
        const char* name;
        recomp_func_t* forwarder;
    };
    for (Case c : {Case{"fontPrintXY", dwg_fwd_production_fontPrintXY}, Case{"recomp_entrypoint", dwg_fwd_production_recomp_entrypoint},
                   Case{"squadsIsTribal", dwg_fwd_production_squadsIsTribal}}) {
        auto result = dwg::test::run_in_child([&] {
            recomp_context ctx{};
            c.forwarder(nullptr, &ctx);
        });
        EXPECT_FALSE(result.exited) << c.name;
        EXPECT_EQ(result.status, SIGABRT) << c.name;
        EXPECT_EQ(result.err, std::string("Guest function ") + c.name +
                                  " has no index: game profile 'production' does not carry the function list\n");
    }
}

// The audio entry and the constant queries belong to the loaded module, whichever game it is.
TEST(GameForwarders, AudioAndTheConstantQueriesAbortWithoutAModule) {
    for (const auto& [name, call] : std::initializer_list<std::pair<const char*, void (*)()>>{
             {"smr_audio", [] { smr_audio(nullptr, 0); }},
             {"get_rom_name", [] { std::printf("%s", get_rom_name()); }},
             {"get_entrypoint_address", [] { std::printf("%lld", static_cast<long long>(get_entrypoint_address())); }},
         }) {
        auto result = dwg::test::run_in_child(call);
        EXPECT_FALSE(result.exited) << name;
        EXPECT_EQ(result.status, SIGABRT) << name;
        EXPECT_EQ(result.out + result.err, "") << name;
    }
}

using namespace registration_recorders;

TEST(GameForwarders, TheHostCalledTableListsTheProfilesNamesWithTheirForwarders) {
    const auto forwarders = production_family();
    const auto names = dwg::profile::production_profile().host_called_functions;
    ASSERT_EQ(forwarders.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(forwarders[i].name, names[i]);
    }
    dwg::profile::ModuleRegistration registration{forwarders, recording_classifier};
    EXPECT_EQ(registration.forwarder("fontPrintXY"), dwg_fwd_production_fontPrintXY);
    EXPECT_EQ(registration.forwarder("recomp_entrypoint"), dwg_fwd_production_recomp_entrypoint);
}

TEST(GameForwarders, TheRealGameHandsItsForwardersToTheClassifierThePromptPrinterTheCameraQueryTheShortcutsAndTheHud) {
    classified.clear();
    printers.clear();
    selectors.clear();
    weapon_selectors.clear();
    character_lookups.clear();
    hud_routines.clear();
    const dwg::profile::ModuleRegistration registration{production_family(),       recording_classifier,
                                                        recording_printer,         recording_selector,
                                                        recording_weapon_selector, recording_character_lookup,
                                                        recording_hud_routine};
    dwg::profile::production_profile().module_registered(registration);
    EXPECT_EQ(classified, (std::vector<recomp_func_t*>{dwg_fwd_production_squadsIsTribal}));
    EXPECT_EQ(printers, (std::vector<recomp_func_t*>{dwg_fwd_production_fontPrintXY}));
    EXPECT_EQ(selectors, (std::vector<recomp_func_t*>{dwg_fwd_production_func_8002B378}));
    EXPECT_EQ(weapon_selectors, (std::vector<recomp_func_t*>{dwg_fwd_production_controlSelectWeapon}));
    EXPECT_EQ(character_lookups, (std::vector<recomp_func_t*>{dwg_fwd_production_mainGetGameCharacter}));
    const std::vector<std::pair<std::string, recomp_func_t*>> hud_expected = {
        {"fontUseFont", dwg_fwd_production_fontUseFont},
        {"fontBackground", dwg_fwd_production_fontBackground},
        {"fontColour", dwg_fwd_production_fontColour},
        {"fontPrintXY", dwg_fwd_production_fontPrintXY},
        {"fontStringWidth", dwg_fwd_production_fontStringWidth},
        {"texDPInit", dwg_fwd_production_texDPInit},
        {"texDPTextureX", dwg_fwd_production_texDPTextureX},
        {"frontDrawObj", dwg_fwd_production_frontDrawObj},
        {"loadFrontEndItem", dwg_fwd_production_loadFrontEndItem},
        {"freeFrontEndItem", dwg_fwd_production_freeFrontEndItem},
        {"mainGetGameCharacter", dwg_fwd_production_mainGetGameCharacter},
    };
    EXPECT_EQ(hud_routines, hud_expected);
}

// A real game's registration hands its classification routine to the classifier, which calls it
// for the first actor type through the forwarder: without the game's function list that forwarder
// names itself and aborts, before the runtime core has seen the module's tables.
TEST(GameForwarders, RegisteringTheRealGameCallsItsClassifierThroughTheForwarder) {
    auto without_module = dwg::test::run_in_child([] {
        try {
            dwg::local_aot::register_loaded_overlays(dwg::profile::production_profile(), production_family());
        } catch (const std::logic_error& error) {
            std::printf("%s", error.what());
        }
    });
    EXPECT_EQ(without_module.out, "Local game module has not been prepared");

    auto with_module = dwg::test::run_in_child([] {
        static recomp_func_t* const functions[1] = {dwg_fwd_production_squadsIsTribal};
        static SectionTableEntry sections[1] = {{0x1000, 0x80000400u, 0x100, nullptr, 0, nullptr, 0, 0}};
        static int overlays[1] = {0};
        dwg::local_aot::loaded.functions = functions;
        dwg::local_aot::loaded.function_count = 1;
        dwg::local_aot::loaded.sections = sections;
        dwg::local_aot::loaded.section_count = 1;
        dwg::local_aot::loaded.total_sections = 1;
        dwg::local_aot::loaded.overlays = overlays;
        dwg::local_aot::loaded.overlay_count = 1;
        dwg::local_aot::register_loaded_overlays(dwg::profile::production_profile(), production_family());
        std::printf("registered");
    });
    EXPECT_FALSE(with_module.exited);
    EXPECT_EQ(with_module.status, SIGABRT);
    EXPECT_EQ(with_module.out, "");
    EXPECT_EQ(with_module.err,
              "Guest function squadsIsTribal has no index: game profile 'production' does not carry the function list\n");
}

} // namespace

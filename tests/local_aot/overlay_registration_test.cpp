// Registration of the accepted test game module with the runtime core, against the real module
// built by the tests, the runtime core's function map and an 8 MiB guest memory.
#include "local_aot/forwarders_test.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/overlay_registration.hpp"
#include "local_aot/overlay_runtime.hpp"
#include "native_hud/weapon_shortcut_hud.hpp"

#include "recomp/overlays.hpp"
#include "test_modules.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using dwg::local_aot::register_loaded_overlays;
using dwg::profile::test_profile;
namespace test_game = dwg::profile::test_game;

constexpr uint32_t rdram_size = 0x800000;

std::span<const dwg::profile::GuestForwarder> test_family() {
    return dwg::local_aot::forwarder_family::test::host_called();
}

void load_test_game() {
    if (!dwg::local_aot::load(dwg::test::test_module("test_game"), true, test_profile())) {
        std::printf("not loaded");
        std::exit(3);
    }
}

// A host function standing for code the runtime core knew before the module came.
void earlier_code(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0xEA;
}

// Registers a one-section table of host code at the ROM range of the module's overlay section.
struct EarlierTable {
    FuncEntry funcs[1] = {{earlier_code, 0x0, 0x10}};
    SectionTableEntry sections[1] = {{0x2000, 0x80100000u, 0x100, funcs, 1, nullptr, 0, 0}};
    int overlays[1] = {0};

    EarlierTable() {
        recomp::overlays::register_overlays({sections, 1, 1}, {overlays, 1});
    }
};

// What the runtime core maps at 0x80200000 once the section at ROM 0x2000 is loaded there.
uint64_t call_loaded_at_0x80200000(uint8_t* rdram) {
    recomp::overlays::init_overlays();
    load_overlays(0x2000, 0x80200000, 0x100);
    recomp_context ctx{};
    get_function(static_cast<int32_t>(0x80200000u))(rdram, &ctx);
    return ctx.r2;
}

TEST(OverlayRegistration, TheLinkedFamilyNamesTheTestGamesHostCalledFunctions) {
    const auto forwarders = test_family();
    ASSERT_EQ(forwarders.size(), test_profile().host_called_functions.size());
    ASSERT_EQ(forwarders.size(), 1u);
    EXPECT_EQ(forwarders[0].name, "recomp_entrypoint");
    EXPECT_EQ(forwarders[0].function, dwg_fwd_test_recomp_entrypoint);
}

TEST(OverlayRegistration, NeedsAnAcceptedModuleAndHandsNothingOverWithoutOne) {
    auto result = dwg::test::run_in_child([] {
        try {
            register_loaded_overlays(test_profile(), test_family());
            std::printf("no exception");
        } catch (const std::logic_error& error) {
            std::printf("%s|handed=%zu", error.what(), test_game::handed_tribal_predicates().size());
        }
    });
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Local game module has not been prepared|handed=0");
}

TEST(OverlayRegistration, HandsTheModulesTablesToTheRuntimeCoreAfterTheHook) {
    auto result = dwg::test::run_in_child([] {
        load_test_game();
        std::vector<uint8_t> memory(rdram_size);
        uint8_t* rdram = memory.data();
        const int device_before = dwg::hud::prompt_device();
        register_loaded_overlays(test_profile(), test_family());
        const auto handed = test_game::handed_tribal_predicates();
        // The HUD now asks the shell's prompts, which answer keyboard (2) until the first refresh.
        std::printf("handed=%zu predicate=%d device=%d,%d\n", handed.size(),
                    handed.size() == 1 && handed[0] == test_game::tribal_predicate, device_before,
                    dwg::hud::prompt_device());

        // The runtime core works on the module's own section table: starting the overlays sorts it
        // in place and gives every section slot its compiled address.
        const DwgAotModule& table = dwg::local_aot::module();
        recomp::overlays::init_overlays();
        std::printf("sorted=%X,%X slots=%08X,%08X,%08X\n", table.sections[0].rom_addr, table.sections[1].rom_addr,
                    static_cast<uint32_t>(section_addresses[0]), static_cast<uint32_t>(section_addresses[1]),
                    static_cast<uint32_t>(section_addresses[2]));

        // The game's loader puts the overlay at 0x80200000 and invalidates its code.
        MEM_WU(0, dwg::overlay_runtime::runlink_table_pointer) = 0x80100000u;
        MEM_WU(0, dwg::overlay_runtime::runlink_count_pointer) = 2;
        const uint32_t header[8] = {0x80200000u, 0x2000, 0x100, 0, 0, 0, 0, 0x10};
        for (uint32_t i = 0; i < 8; ++i) {
            MEM_WU(0, 0x80100020u + 4 * i) = header[i];
        }
        recomp_context ctx{};
        ctx.r4 = 0xFFFFFFFF80200000ull;
        ctx.r5 = 0x100;
        osInvalICache_recomp(rdram, &ctx);
        recomp_context call{};
        recomp_func_t* mapped = get_function(static_cast<int32_t>(0x80200000u));
        mapped(rdram, &call);
        std::printf("mapped=%d r2=%llX slot=%08X\n", mapped == table.functions[10],
                    static_cast<unsigned long long>(call.r2), static_cast<uint32_t>(section_addresses[2]));
    });
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "handed=1 predicate=1 device=0,2\n"
                          "sorted=1000,2000 slots=80000400,00000000,80100000\n"
                          "mapped=1 r2=10A slot=80200000\n");
    EXPECT_EQ(result.err, "");
}

TEST(OverlayRegistration, AFailingHookLeavesTheRuntimeCoreAsItWas) {
    struct Case {
        const char* name;
        dwg::profile::ModuleRegisteredHook hook;
        std::string message;
    };
    const Case cases[] = {
        {"throwing", [](const dwg::profile::ModuleRegistration&) { throw std::runtime_error("classifier refused"); },
         "classifier refused"},
        {"missing", nullptr, "Game profile 'broken' has no module-registered hook"},
    };
    for (const Case& c : cases) {
        auto result = dwg::test::run_in_child([&] {
            EarlierTable earlier;
            load_test_game();
            dwg::profile::GameProfile broken = test_profile();
            broken.id = "broken";
            broken.module_registered = c.hook;
            try {
                register_loaded_overlays(broken, test_family());
                std::printf("no exception");
            } catch (const std::exception& error) {
                std::vector<uint8_t> memory(rdram_size);
                std::printf("%s|r2=%llX", error.what(),
                            static_cast<unsigned long long>(call_loaded_at_0x80200000(memory.data())));
            }
        });
        EXPECT_EQ(result.status, 0) << c.name << result.err;
        EXPECT_EQ(result.out, c.message + "|r2=EA") << c.name;
    }

    // The same start with the test game's own hook replaces the earlier table.
    auto result = dwg::test::run_in_child([] {
        EarlierTable earlier;
        load_test_game();
        register_loaded_overlays(test_profile(), test_family());
        std::vector<uint8_t> memory(rdram_size);
        std::printf("r2=%llX", static_cast<unsigned long long>(call_loaded_at_0x80200000(memory.data())));
    });
    EXPECT_EQ(result.out, "r2=10A");
}

} // namespace

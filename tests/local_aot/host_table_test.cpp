#include "local_aot/host_api.hpp"
#include "local_aot/module_loader.hpp"

#include "dwg_hook_types.h"
#include "game_profile/game_profile.hpp"
#include "dazaredovir/threads.hpp"
#include "recomp/arithmetic_helpers.h"
#include "recomp/os_entry_points.h"
#include "recomp/overlays.hpp"
#include "recomp/pi.h"
#include "recomp/runtime_support.h"
#include "libultra_extensions/extensions.hpp"
#include "save_states/rendezvous.hpp"
#include "texture_packs/font_tile_bounds.hpp"
// After the providers' headers, as in the host table: they carry the noreturn marks.
#include "dwg_host_imports.h"

#include "test_modules.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csignal>
#include <stdexcept>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

using dwg::local_aot::callback_count;
using dwg::local_aot::callback_names;
using dwg::local_aot::callbacks;

size_t index_of(std::string_view name) {
    for (size_t i = 0; i < callback_count; ++i) {
        if (name == callback_names[i]) {
            return i;
        }
    }
    ADD_FAILURE() << name << " is not a host import";
    return 0;
}

TEST(HostTable, CarriesThisBuildsBoundary) {
    const DwgAotHost& host = dwg::local_aot::host_api();
    EXPECT_EQ(&host, &dwg::local_aot::host_api());
    EXPECT_EQ(host.version, 2u);
    EXPECT_EQ(host.context_size, 544u);
    EXPECT_EQ(host.context_status_offset, 536u);
    EXPECT_EQ(host.section_entry_size, 56u);
    ASSERT_EQ(std::strlen(host.identity), 64u);
    EXPECT_TRUE(std::all_of(host.identity, host.identity + 64, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }));
    EXPECT_EQ(host.identity, dwg::local_aot::kAbiIdentity);
    EXPECT_EQ(host.functions, callbacks);
    EXPECT_EQ(host.function_count, 342u);
    EXPECT_EQ(host.rsp_dmem, dmem);
    EXPECT_EQ(host.rsp_reciprocals, rspReciprocals);
    EXPECT_EQ(host.rsp_inverse_roots, rspInverseSquareRoots);
    EXPECT_EQ(host.section_addresses_owner, &section_addresses);
    EXPECT_EQ(host.read_cop1, &get_cop1_cs);
    EXPECT_EQ(host.write_cop1, &set_cop1_cs);
    EXPECT_EQ(host.cvt_w_s, &do_cvt_w_s);
    EXPECT_EQ(host.cvt_w_d, &do_cvt_w_d);
    EXPECT_EQ(host.cvt_l_s, &do_cvt_l_s);
    EXPECT_EQ(host.cvt_l_d, &do_cvt_l_d);
}

TEST(HostTable, ListsEveryImportInStrcmpOrder) {
    ASSERT_EQ(callback_count, 342u);
    EXPECT_STREQ(callback_names[0], "__f_to_ll_recomp");
    EXPECT_STREQ(callback_names[callback_count - 1], "switch_error");
    for (size_t i = 1; i < callback_count; ++i) {
        EXPECT_LT(std::strcmp(callback_names[i - 1], callback_names[i]), 0) << callback_names[i];
    }
    const size_t first_hook = index_of("do_break") + 1;
    const size_t end_of_hooks = index_of("get_function");
    for (size_t i = 0; i < callback_count; ++i) {
        bool hook = std::strncmp(callback_names[i], "dwg_", 4) == 0;
        EXPECT_EQ(hook, i >= first_hook && i < end_of_hooks) << callback_names[i];
    }
    auto listed = dwg::test::listed_imports();
    ASSERT_EQ(listed.size(), callback_count);
    for (size_t i = 0; i < callback_count; ++i) {
        EXPECT_EQ(listed[i].name, callback_names[i]);
        EXPECT_NE(callbacks[i], nullptr) << callback_names[i];
    }
}

TEST(HostTable, PointsAtTheProvidersOfThisBuild) {
    const std::pair<const char*, DwgAotCallback> providers[] = {
        {"cop0_status_read", reinterpret_cast<DwgAotCallback>(&cop0_status_read)},
        {"cop0_status_write", reinterpret_cast<DwgAotCallback>(&cop0_status_write)},
        {"do_break", reinterpret_cast<DwgAotCallback>(&do_break)},
        {"switch_error", reinterpret_cast<DwgAotCallback>(&switch_error)},
        {"osCartRomInit_recomp", reinterpret_cast<DwgAotCallback>(&osCartRomInit_recomp)},
        {"osCreatePiManager_recomp", reinterpret_cast<DwgAotCallback>(&osCreatePiManager_recomp)},
        {"osEPiReadIo_recomp", reinterpret_cast<DwgAotCallback>(&osEPiReadIo_recomp)},
        {"osEPiStartDma_recomp", reinterpret_cast<DwgAotCallback>(&osEPiStartDma_recomp)},
        {"osPiStartDma_recomp", reinterpret_cast<DwgAotCallback>(&osPiStartDma_recomp)},
        {"__osPiGetAccess_recomp", reinterpret_cast<DwgAotCallback>(&__osPiGetAccess_recomp)},
        {"__osPiRelAccess_recomp", reinterpret_cast<DwgAotCallback>(&__osPiRelAccess_recomp)},
        {"__f_to_ll_recomp", reinterpret_cast<DwgAotCallback>(&__f_to_ll_recomp)},
        {"__ll_div_recomp", reinterpret_cast<DwgAotCallback>(&__ll_div_recomp)},
        {"__ll_lshift_recomp", reinterpret_cast<DwgAotCallback>(&__ll_lshift_recomp)},
        {"__ll_mul_recomp", reinterpret_cast<DwgAotCallback>(&__ll_mul_recomp)},
        {"__ll_to_f_recomp", reinterpret_cast<DwgAotCallback>(&__ll_to_f_recomp)},
        {"__ull_div_recomp", reinterpret_cast<DwgAotCallback>(&__ull_div_recomp)},
        {"__ull_rem_recomp", reinterpret_cast<DwgAotCallback>(&__ull_rem_recomp)},
        {"__ull_rshift_recomp", reinterpret_cast<DwgAotCallback>(&__ull_rshift_recomp)},
        {"__ull_to_d_recomp", reinterpret_cast<DwgAotCallback>(&__ull_to_d_recomp)},
        {"__ull_to_f_recomp", reinterpret_cast<DwgAotCallback>(&__ull_to_f_recomp)},
        {"get_function", reinterpret_cast<DwgAotCallback>(&get_function)},
        {"get_function_with_caller", reinterpret_cast<DwgAotCallback>(&get_function_with_caller)},
        {"pause_self", reinterpret_cast<DwgAotCallback>(&pause_self)},
        {"__osSiGetAccess_recomp", reinterpret_cast<DwgAotCallback>(&__osSiGetAccess_recomp)},
        {"__osSiRelAccess_recomp", reinterpret_cast<DwgAotCallback>(&__osSiRelAccess_recomp)},
        {"__osSpSetStatus_recomp", reinterpret_cast<DwgAotCallback>(&__osSpSetStatus_recomp)},
        {"osPfsIsPlug_recomp", reinterpret_cast<DwgAotCallback>(&osPfsIsPlug_recomp)},
        {"osPfsInit_recomp", reinterpret_cast<DwgAotCallback>(&osPfsInit_recomp)},
        {"__osPfsGetStatus_recomp", reinterpret_cast<DwgAotCallback>(&__osPfsGetStatus_recomp)},
        {"__osGetId_recomp", reinterpret_cast<DwgAotCallback>(&__osGetId_recomp)},
        {"__osPfsSelectBank_recomp", reinterpret_cast<DwgAotCallback>(&__osPfsSelectBank_recomp)},
        {"__osContRamWrite_recomp", reinterpret_cast<DwgAotCallback>(&__osContRamWrite_recomp)},
        {"__osContRamRead_recomp", reinterpret_cast<DwgAotCallback>(&__osContRamRead_recomp)},
        {"dwg_configure_native_heap", reinterpret_cast<DwgAotCallback>(&dwg_configure_native_heap)},
        {"osRecvMesg_recomp", reinterpret_cast<DwgAotCallback>(&osRecvMesg_recomp)},
        {"osSetTimer_recomp", reinterpret_cast<DwgAotCallback>(&osSetTimer_recomp)},
        {"osContGetReadData_recomp", reinterpret_cast<DwgAotCallback>(&osContGetReadData_recomp)},
        {"__osDisableInt_recomp", reinterpret_cast<DwgAotCallback>(&__osDisableInt_recomp)},
        {"osPfsNumFiles_recomp", reinterpret_cast<DwgAotCallback>(&osPfsNumFiles_recomp)},
        {"dwg_state_requested", reinterpret_cast<DwgAotCallback>(&dwg_state_requested)},
        {"dwg_state_root", reinterpret_cast<DwgAotCallback>(&dwg_state_root)},
        {"dwg_adapt_native_prompt_text", reinterpret_cast<DwgAotCallback>(&dwg_adapt_native_prompt_text)},
        {"dwg_adapt_native_prompt_width_text",
         reinterpret_cast<DwgAotCallback>(&dwg_adapt_native_prompt_width_text)},
        {"dwg_draw_robot_binding", reinterpret_cast<DwgAotCallback>(&dwg_draw_robot_binding)},
        {"dwg_hide_legacy_save_prompt_icon", reinterpret_cast<DwgAotCallback>(&dwg_hide_legacy_save_prompt_icon)},
        {"dwg_record_allocation", reinterpret_cast<DwgAotCallback>(&dwg_record_allocation)},
        {"dwg_record_release", reinterpret_cast<DwgAotCallback>(&dwg_record_release)},
        {"dwg_record_effect_birth", reinterpret_cast<DwgAotCallback>(&dwg_record_effect_birth)},
        {"dwg_ui_alpha_scope", reinterpret_cast<DwgAotCallback>(&dwg_ui_alpha_scope)},
        {"dwg_culling_horizontal_tangent", reinterpret_cast<DwgAotCallback>(&dwg_culling_horizontal_tangent)},
        {"dwg_culling_vertex_x", reinterpret_cast<DwgAotCallback>(&dwg_culling_vertex_x)},
        {"dwg_adjust_projection", reinterpret_cast<DwgAotCallback>(&dwg_adjust_projection)},
        {"dwg_adjust_fog", reinterpret_cast<DwgAotCallback>(&dwg_adjust_fog)},
        {"dwg_trace_modern_action_target", reinterpret_cast<DwgAotCallback>(&dwg_trace_modern_action_target)},
        {"dwg_set_tracer_owner", reinterpret_cast<DwgAotCallback>(&dwg_set_tracer_owner)},
        {"dwg_prepare_world_tracer", reinterpret_cast<DwgAotCallback>(&dwg_prepare_world_tracer)},
        {"dwg_validate_tracer_buffer", reinterpret_cast<DwgAotCallback>(&dwg_validate_tracer_buffer)},
        {"dwg_ui_alpha_scope_at", reinterpret_cast<DwgAotCallback>(&dwg_ui_alpha_scope_at)},
        {"dwg_begin_single_player_hud", reinterpret_cast<DwgAotCallback>(&dwg_begin_single_player_hud)},
        {"dwg_begin_transition_mask_kind", reinterpret_cast<DwgAotCallback>(&dwg_begin_transition_mask_kind)},
        {"dwg_end_starfield_batch", reinterpret_cast<DwgAotCallback>(&dwg_end_starfield_batch)},
        {"dwg_cpu_cursor_begin", reinterpret_cast<DwgAotCallback>(&dwg_cpu_cursor_begin)},
        {"dwg_cpu_cursor_clear", reinterpret_cast<DwgAotCallback>(&dwg_cpu_cursor_clear)},
        {"dwg_cpu_cursor_end", reinterpret_cast<DwgAotCallback>(&dwg_cpu_cursor_end)},
        {"dwg_cpu_cursor_line", reinterpret_cast<DwgAotCallback>(&dwg_cpu_cursor_line)},
        {"dwg_cpu_cursor_output_begin", reinterpret_cast<DwgAotCallback>(&dwg_cpu_cursor_output_begin)},
        {"dwg_cpu_cursor_output_end", reinterpret_cast<DwgAotCallback>(&dwg_cpu_cursor_output_end)},
        {"dwg_cpu_cursor_text", reinterpret_cast<DwgAotCallback>(&dwg_cpu_cursor_text)},
        {"dwg_cpu_effect_add", reinterpret_cast<DwgAotCallback>(&dwg_cpu_effect_add)},
        {"dwg_cpu_effect_begin", reinterpret_cast<DwgAotCallback>(&dwg_cpu_effect_begin)},
        {"dwg_cpu_effect_rain", reinterpret_cast<DwgAotCallback>(&dwg_cpu_effect_rain)},
        {"dwg_cpu_effect_refraction_begin", reinterpret_cast<DwgAotCallback>(&dwg_cpu_effect_refraction_begin)},
        {"dwg_cpu_effect_refraction_bounds_error", reinterpret_cast<DwgAotCallback>(&dwg_cpu_effect_refraction_bounds_error)},
        {"dwg_cpu_effect_refraction_copy", reinterpret_cast<DwgAotCallback>(&dwg_cpu_effect_refraction_copy)},
        {"dwg_bound_font_tiles", reinterpret_cast<DwgAotCallback>(&dwg_bound_font_tiles)},
    };
    for (const auto& [name, provider] : providers) {
        EXPECT_EQ(callbacks[index_of(name)], provider) << name;
    }
}

TEST(HostTable, AMissingProviderNamesItselfAndAborts) {
    struct Case {
        const char* name;
        const char* provider;
        std::function<void()> call;
    };
    const Case cases[] = {
        // What every generated stub calls, for made-up hooks (every real one has its provider now).
        {"dwg_unprovided_gameplay_hook", "gameplay",
         [] { dwg::local_aot::missing_host_import("dwg_unprovided_gameplay_hook", "gameplay"); }},
        {"dwg_unprovided_texture_hook", "texture_packs",
         [] { dwg::local_aot::missing_host_import("dwg_unprovided_texture_hook", "texture_packs"); }},
    };
    for (const Case& c : cases) {
        auto result = dwg::test::run_in_child(c.call);
        EXPECT_FALSE(result.exited) << c.name;
        EXPECT_EQ(result.status, SIGABRT) << c.name;
        EXPECT_EQ(result.err, std::string("Host import ") + c.name + " has no provider in this build (" + c.provider +
                                  ")\n");
    }
}

// Recorder I answers with its own position, so a call shows which table entry it reached.
template <size_t I>
void record_position(uint8_t*, recomp_context* ctx) {
    ctx->r2 = I;
}

template <size_t... I>
std::array<DwgAotCallback, sizeof...(I)> recorders(std::index_sequence<I...>) {
    return {reinterpret_cast<DwgAotCallback>(&record_position<I>)...};
}

// Every guest-shaped trampoline of the import glue calls the host entry at its own position.
TEST(ImportGlue, EachTrampolineReachesTheEntryOfItsName) {
    static const auto table = recorders(std::make_index_sequence<342>());
    DwgAotHost host = dwg::local_aot::host_api();
    host.functions = table.data();
    dwg::test::OpenModule open("test_game_visible_imports");
    DwgAotModule out{};
    ASSERT_EQ(open.initialize(&host, &out), 1);
    size_t checked = 0;
    auto listed = dwg::test::listed_imports();
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i].guest_shape) {
            continue;
        }
        auto trampoline = reinterpret_cast<recomp_func_t*>(open.symbol(listed[i].name.c_str()));
        recomp_context ctx{};
        ctx.r2 = ~0ull;
        trampoline(nullptr, &ctx);
        EXPECT_EQ(ctx.r2, i) << listed[i].name;
        ++checked;
    }
    EXPECT_EQ(checked, 199u); // the names without a signature of their own
}

// Results of every kind pass through a trampoline unchanged: a float (here a NaN with a payload,
// which any conversion on the way would disturb) and a record returned in memory.
float returned_fov_argument = 0;
float quiet_nan_fov(float authored) {
    returned_fov_argument = authored;
    return std::bit_cast<float>(0x7FC12345u);
}

uint8_t* profile_rdram = nullptr;
dwg_actor_profile whole_profile(uint8_t* rdram, uint32_t object) {
    profile_rdram = rdram;
    return {0x0123456789ABCDEFull, object, 0xFEDCBA98u, 0xFFFFFFFFu};
}

size_t guest_index(std::string_view name) {
    auto names = dwg::profile::test_profile().require_guest_functions();
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST(ImportGlue, FloatAndRecordResultsArriveWhole) {
    std::array<DwgAotCallback, 342> table;
    std::copy(callbacks, callbacks + callback_count, table.begin());
    table[index_of("dwg_adjust_camera_fov")] = reinterpret_cast<DwgAotCallback>(&quiet_nan_fov);
    table[index_of("dwg_profile_actor_begin")] = reinterpret_cast<DwgAotCallback>(&whole_profile);
    DwgAotHost host = dwg::local_aot::host_api();
    host.functions = table.data();
    dwg::test::OpenModule open("test_game");
    DwgAotModule out{};
    ASSERT_EQ(open.initialize(&host, &out), 1);

    uint8_t rdram[64] = {};
    recomp_context ctx{};
    ctx.f12.fl = 1.5f;
    out.functions[guest_index("camera_fov_probe")](rdram, &ctx);
    EXPECT_EQ(returned_fov_argument, 1.5f);
    EXPECT_EQ(ctx.f0.u32l, 0x7FC12345u);

    ctx.r4 = 0x80123450u;
    out.functions[guest_index("actor_profile_probe")](rdram, &ctx);
    EXPECT_EQ(profile_rdram, rdram);
    EXPECT_EQ(ctx.r2, 0x0123456789ABCDEFull);
    EXPECT_EQ(ctx.r3, 0x80123450u);
    EXPECT_EQ(ctx.r4, 0xFEDCBA98u);
    EXPECT_EQ(ctx.r5, 0xFFFFFFFFu);
}

// A host function may report a broken invariant by throwing; the exception passes through the
// trampoline and the guest frames (built with unwind tables) back to the host that called the game.
[[noreturn]] void throwing_heap_hook(uint8_t*, recomp_context*) {
    throw std::runtime_error("Native game heap requires 8 MiB RDRAM");
}

TEST(ImportGlue, AnExceptionOfAHostFunctionPassesThroughGuestFrames) {
    std::array<DwgAotCallback, 342> table;
    std::copy(callbacks, callbacks + callback_count, table.begin());
    table[index_of("dwg_configure_native_heap")] = reinterpret_cast<DwgAotCallback>(&throwing_heap_hook);
    DwgAotHost host = dwg::local_aot::host_api();
    host.functions = table.data();
    dwg::test::OpenModule open("test_game");
    DwgAotModule out{};
    ASSERT_EQ(open.initialize(&host, &out), 1);
    recomp_context ctx{};
    uint8_t rdram[16] = {};
    try {
        out.functions[guest_index("configure_heap_probe")](rdram, &ctx);
        ADD_FAILURE() << "no exception arrived";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Native game heap requires 8 MiB RDRAM");
    }
    EXPECT_EQ(ctx.r2, 0u); // the guest frame did not go on after the call
}

} // namespace

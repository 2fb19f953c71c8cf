// Hooked game functions compiled again from their MIPS code: the hook calls run around the game
// code, calls and events inside the function still reach their targets, faults are reported for
// the first bad place, and every redirected host function gets its own code back when the
// regenerated code goes.

#include "../MipsXlat/guest_memory.hpp"
#include "opened_mods.hpp"
#include "recomp/mods/mod_events.hpp"
#include "recomp/mods/mod_hooks.hpp"
#include "recomp/mods/regenerated.hpp"
#include "regen_fixtures.hpp"
#include "registry_access.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mods_test::kAdd;
using mods_test::kNotify;
using mods_test::kRegenTextRom;
using mods_test::kScale;
using mods_test::kStep;
using recomp::mods::HookDefinition;
using recomp::mods::HookList;
using recomp::mods::ModLoadError;
using recomp::mods::RegeneratedList;
using recomp::mods::RegeneratedReloc;
using Access = recomp::mods::ModRegistryTestAccess;

constexpr uint32_t kStackTop = 0x80F00000;

std::vector<std::string> happenings;

void entry_hook(uint8_t*, recomp_context* ctx) {
    happenings.push_back("entry " + std::to_string(static_cast<int32_t>(ctx->r4)));
}

void return_hook(uint8_t* rdram, recomp_context* ctx) {
    recomphook_get_return_s32(rdram, ctx);
    happenings.push_back("return " + std::to_string(static_cast<int32_t>(ctx->r2)));
}

void event_callback(uint8_t*, recomp_context* ctx) {
    happenings.push_back("event " + std::to_string(static_cast<int32_t>(ctx->r4)));
}

class Regeneration : public ::testing::Test {
protected:
    Regeneration() {
        mods_test::add_mod(registry_, {.id = "hooker"});
        happenings.clear();
    }
    ~Regeneration() override {
        recomp::mods::reset_hooks();
        recomp::mods::reset_events();
    }

    HookDefinition place(size_t function, bool at_return = false) const {
        return {kRegenTextRom, game_.image.vram[function], at_return};
    }

    // Slots 0.. for the hooks in list order, each with entry_hook or return_hook.
    void set_up_hooks(const HookList& hooks) {
        recomp::mods::reset_hooks();
        recomp::mods::setup_hooks(hooks.size());
        for (const auto& [definition, slot] : hooks) {
            recomp::mods::set_hook_type(slot, definition.at_return);
            recomp::mods::register_hook(slot, 0, definition.at_return ? return_hook : entry_hook);
        }
        recomp::mods::finish_hook_setup(registry_);
    }

    std::vector<recomp::mods::ModLoadErrorDetails> regenerate(const HookList& hooks) {
        game_.install();
        return registry_.regenerate_with_hooks(hooks, game_.section_map(), recomp::overlays::get_base_patched_funcs(),
                                               game_.image.rom);
    }

    int32_t call(size_t function, int32_t a, int32_t b = 0) {
        recomp_context ctx{};
        ctx.r4 = static_cast<gpr>(static_cast<int64_t>(a));
        ctx.r5 = static_cast<gpr>(static_cast<int64_t>(b));
        ctx.r29 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(kStackTop)));
        game_.native(function)(memory_.rdram(), &ctx);
        return static_cast<int32_t>(ctx.r2);
    }

    int32_t counter() { return mods_test::guest_word_at(memory_.rdram(), mods_test::kRegenCounter); }

    // Every host function holds its own bytes and runs the compiled game code.
    void expect_all_original() {
        for (size_t f = 0; f < mods_test::kRegenFunctionCount; ++f) {
            SCOPED_TRACE(mods_test::kRegenNames[f]);
            EXPECT_TRUE(game_.image.natives.unchanged(f));
        }
        mods_test::native_calls.clear();
        happenings.clear();
        EXPECT_EQ(call(kAdd, 2, 3), 5);
        EXPECT_EQ(call(kScale, 4), 12);
        EXPECT_EQ(call(kNotify, 5), 16);
        const int32_t before = counter();
        EXPECT_EQ(call(kStep, 2), (before + 2 + 1) * 2);
        for (const char* name : mods_test::kRegenNames) {
            EXPECT_EQ(mods_test::native_calls[name], 1) << name;
        }
        EXPECT_TRUE(happenings.empty());
    }

    // Declared first: the registry's regenerated code writes into its host functions when it goes.
    mods_test::RegenGame game_;
    mipsxlat_test::GuestMemory memory_{16u << 20};
    recomp::mods::ModRegistry registry_;
};

TEST_F(Regeneration, EntryAndReturnHooksRunAroundTheGameCode) {
    const HookList hooks = {{place(kScale, false), 0}, {place(kScale, true), 1}};
    game_.install();
    RegeneratedList list;
    ASSERT_TRUE(recomp::mods::build_regen_list(hooks, game_.section_map(), {}, list).empty());
    ASSERT_EQ(list.functions.size(), 1u);
    EXPECT_EQ(list.host_functions, std::vector<recomp_func_t*>{game_.native(kScale)});
    EXPECT_EQ(list.entry_hooks, (recomp::mods::HookSlotMap{{0, 0}}));
    EXPECT_EQ(list.return_hooks, (recomp::mods::HookSlotMap{{0, 1}}));

    set_up_hooks(hooks);
    ASSERT_TRUE(regenerate(hooks).empty());
    EXPECT_EQ(call(kScale, 7), 21);
    EXPECT_EQ(happenings, (std::vector<std::string>{"entry 7", "return 21"}));
    EXPECT_EQ(mods_test::native_calls["regen_scale"], 0); // the regenerated code ran, not the compiled one
    EXPECT_EQ(Access::regenerated_code(registry_)->num_redirections(), 1u);
}

TEST_F(Regeneration, TwoFunctionsOfOneSectionKeepTheirOwnRelocations) {
    const HookList hooks = {{place(kStep), 0}, {place(kNotify), 1}};
    game_.install();
    RegeneratedList list;
    ASSERT_TRUE(recomp::mods::build_regen_list(hooks, game_.section_map(), {}, list).empty());
    ASSERT_EQ(list.sections.size(), 1u);
    EXPECT_EQ(list.sections[0].rom_addr, kRegenTextRom);
    EXPECT_EQ(list.sections[0].ram_addr, game_.image.text_ram);
    EXPECT_TRUE(list.sections[0].relocatable);
    ASSERT_EQ(list.functions.size(), 2u);
    EXPECT_EQ(list.functions[0].section_offset, game_.image.offset(kStep));
    EXPECT_EQ(list.functions[1].section_offset, game_.image.offset(kNotify));
    std::vector<RegeneratedReloc> expected;
    for (size_t f : {kStep, kNotify}) {
        for (const RelocEntry& r : game_.image.relocs_of(f)) {
            expected.push_back({r.offset, r.target_section, r.target_section_offset, static_cast<uint32_t>(r.type)});
        }
    }
    EXPECT_EQ(game_.image.relocs_of(kStep).size(), 4u); // the counter's three halves and the call
    EXPECT_EQ(game_.image.relocs_of(kNotify).size(), 1u);
    EXPECT_EQ(list.relocs, expected);

    // The counter through the game's section address table, the call through the reference.
    set_up_hooks(hooks);
    ASSERT_TRUE(regenerate(hooks).empty());
    const int32_t before = counter();
    EXPECT_EQ(call(kStep, 4), (before + 4 + 1) * 2);
    EXPECT_EQ(counter(), before + 4);
    EXPECT_EQ(mods_test::native_calls["regen_add"], 1);
    EXPECT_EQ(mods_test::native_calls["regen_step"], 0);
    EXPECT_EQ(happenings, (std::vector<std::string>{"entry 4"}));
}

TEST_F(Regeneration, TheFirstBadPlaceIsReported) {
    struct Case {
        const char* what;
        HookList hooks;
        bool add_unsized = false;
        std::string text;
    };
    const uint32_t inside = game_.image.vram[kScale] + 4;
    char inside_text[16];
    std::snprintf(inside_text, sizeof inside_text, "%08x", inside);
    char add_text[16];
    std::snprintf(add_text, sizeof add_text, "%08x", game_.image.vram[kAdd]);
    const Case cases[] = {
        {"not a function's start", {{{kRegenTextRom, inside, false}, 0}},
         false, std::string("Function to be hooked does not exist:section: 0x1000 func: 0x") + inside_text},
        {"no such section", {{{0x9000, game_.image.vram[kAdd], false}, 0}},
         false, std::string("Function to be hooked does not exist:section: 0x9000 func: 0x") + add_text},
        {"no size", {{place(kAdd), 0}}, true,
         std::string("Function is not hookable:section: 0x1000 func: 0x") + add_text},
        {"the first of two", {{{kRegenTextRom, inside, false}, 0}, {{0x9000, game_.image.vram[kAdd], false}, 1}},
         false, std::string("Function to be hooked does not exist:section: 0x1000 func: 0x") + inside_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game_.funcs[kAdd].rom_size = c.add_unsized ? 0 : game_.image.size[kAdd];
        const auto errors = regenerate(c.hooks);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].mod_id, "");
        EXPECT_EQ(errors[0].error, ModLoadError::FailedToLoadCode);
        EXPECT_EQ(errors[0].error_param, c.text);
        EXPECT_EQ(Access::regenerated_code(registry_), nullptr);
    }
    game_.funcs[kAdd].rom_size = game_.image.size[kAdd];
    game_.install();
    expect_all_original();
}

// A base patch replaced regen_scale: its code is the patch image's, which holds regen_add's words.
void add_base_patch(mods_test::RegenGame& game, const std::vector<uint8_t>& code) {
    game.patch_image = code;
    game.patch_funcs = {{game.native(kScale), 0, static_cast<uint32_t>(code.size())}};
    game.patch_sections = {{0, 0x80F80000, static_cast<uint32_t>(code.size()), game.patch_funcs.data(), 1, nullptr, 0, 0}};
}

std::vector<uint8_t> rom_bytes(const mods_test::RegenGame& game, size_t function) {
    const auto start = game.image.rom.begin() + kRegenTextRom + game.image.offset(function);
    return {start, start + game.image.size[function]};
}

TEST_F(Regeneration, BasePatchedFunctionsComeFromThePatchImage) {
    add_base_patch(game_, rom_bytes(game_, kAdd));
    const HookList hooks = {{place(kScale), 0}};
    set_up_hooks(hooks);
    ASSERT_TRUE(regenerate(hooks).empty());
    EXPECT_EQ(Access::regenerated_code(registry_), nullptr); // nothing for the base pass
    ASSERT_NE(Access::base_patched_code(registry_), nullptr);
    EXPECT_EQ(call(kScale, 2, 5), 7); // the patch's code: an addition
    EXPECT_EQ(happenings, (std::vector<std::string>{"entry 2"}));
    EXPECT_EQ(mods_test::native_calls["regen_scale"], 0);

    // A patch-pass failure is the pass's own error; the base pass's code stays.
    game_.patch_funcs[0].rom_size = 0;
    const HookList both = {{place(kScale), 0}, {place(kNotify), 1}};
    set_up_hooks(both);
    const auto errors = regenerate(both);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error_param, "Function is not hookable:section: 0x0 func: 0x80f80000");
    ASSERT_NE(Access::regenerated_code(registry_), nullptr);
    ASSERT_NE(Access::base_patched_code(registry_), nullptr); // the earlier load's, left as it was
    happenings.clear();
    // regen_notify's call into regen_scale reaches the patch's addition: 5 + 0, plus one.
    EXPECT_EQ(call(kNotify, 5), 6);
    EXPECT_EQ(happenings, (std::vector<std::string>{"entry 5", "entry 5"}));
}

TEST_F(Regeneration, EventRelocationsAndUnrelocatedCalls) {
    // regen_step's call keeps no relocation; regen_notify's call becomes global event 2.
    const uint32_t step_call = game_.image.relocs_of(kStep).back().offset;
    const uint32_t notify_call = game_.image.relocs_of(kNotify).front().offset;
    std::erase_if(game_.relocs, [&](const RelocEntry& r) { return r.offset == step_call; });
    for (RelocEntry& r : game_.relocs) {
        if (r.offset == notify_call) r = {r.offset, 2, 0xFFFC, R_MIPS_26};
    }
    recomp::mods::setup_events(3);
    recomp::mods::register_event_callback(2, 0, event_callback);
    recomp::mods::finish_event_setup(registry_);
    const HookList hooks = {{place(kStep), 0}, {place(kNotify), 1}};
    set_up_hooks(hooks);

    testing::internal::CaptureStdout();
    const auto errors = regenerate(hooks);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(printed.find("Ambiguous jal target"), std::string::npos) << printed;

    recomp::overlays::add_loaded_function(static_cast<int32_t>(game_.image.vram[kAdd]), game_.native(kAdd));
    const int32_t before = counter();
    EXPECT_EQ(call(kStep, 3), (before + 3 + 1) * 2);
    EXPECT_EQ(mods_test::native_calls["regen_add"], 1); // found through the function lookup
    happenings.clear();
    call(kNotify, 6);
    EXPECT_EQ(happenings, (std::vector<std::string>{"entry 6", "event 6"}));
    EXPECT_EQ(mods_test::native_calls["regen_scale"], 0);
}

TEST_F(Regeneration, CompileAndReferenceFailuresInstallNothing) {
    struct Case {
        const char* what;
        std::function<void(mods_test::RegenGame&)> spoil;
    };
    const Case cases[] = {
        {"code that does not compile",
         [](mods_test::RegenGame& game) {
             const uint32_t at = kRegenTextRom + game.image.offset(kStep);
             const uint8_t reserved[4] = {0x7C, 0x00, 0x00, 0x3B};
             std::copy(std::begin(reserved), std::end(reserved), game.image.rom.begin() + at);
         }},
        {"a call into no game function",
         [](mods_test::RegenGame& game) {
             for (RelocEntry& r : game.relocs) {
                 if (r.type == R_MIPS_26 && r.offset >= game.image.offset(kStep) &&
                     r.offset < game.image.offset(kStep) + game.image.size[kStep]) {
                     r.target_section_offset += 4;
                 }
             }
         }},
    };
    const std::vector<uint8_t> pristine = game_.image.rom;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game_.relocs = game_.image.relocs;
        game_.image.rom = pristine;
        c.spoil(game_);
        const HookList hooks = {{place(kScale), 0}, {place(kStep), 1}};
        set_up_hooks(hooks);
        testing::internal::CaptureStderr();
        const auto errors = regenerate(hooks);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].mod_id, "");
        EXPECT_EQ(errors[0].error, ModLoadError::FailedToLoadCode);
        EXPECT_EQ(errors[0].error_param, "Code mod loading internal error");
        EXPECT_EQ(Access::regenerated_code(registry_), nullptr);
        game_.image.rom = pristine;
        expect_all_original();
    }
}

TEST_F(Regeneration, HostFunctionsGetTheirCodeBack) {
    // A failed patch pass: the base pass's code goes, and with it every redirection into it.
    add_base_patch(game_, {0x7C, 0x00, 0x00, 0x3B, 0x03, 0xE0, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00});
    const HookList both = {{place(kScale), 0}, {place(kNotify), 1}};
    set_up_hooks(both);
    testing::internal::CaptureStderr();
    const auto errors = regenerate(both);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error_param, "Code mod loading internal error");
    EXPECT_EQ(Access::regenerated_code(registry_), nullptr);
    EXPECT_EQ(Access::base_patched_code(registry_), nullptr);
    expect_all_original();

    // A load regenerated twice, then unloaded.
    game_.patch_image.clear();
    game_.patch_funcs.clear();
    game_.patch_sections.clear();
    const HookList hooks = {{place(kScale), 0}, {place(kNotify, true), 1}};
    set_up_hooks(hooks);
    ASSERT_TRUE(regenerate(hooks).empty());
    ASSERT_TRUE(regenerate(hooks).empty());
    happenings.clear();
    EXPECT_EQ(call(kScale, 3), 9);
    EXPECT_EQ(happenings, (std::vector<std::string>{"entry 3"}));
    Access::unload(registry_);
    EXPECT_EQ(Access::regenerated_code(registry_), nullptr);
    expect_all_original();
}

} // namespace

// The cartridge's hook zone, from the module built once (the seeded one): the game's own run stamps
// its pool and effect slots through the allocation hooks and saves a game whose metadata the save
// hooks commit; the zone's routines, called through the
// cartridge's forwarders, show each form of inserted hook text by its effect; and an allocation
// hook's refusal unwinds through the generated code, so a bad slot ends the run at the terminate
// handler. Until the crash reporter is built the test installs a terminate handler of its own that
// prints the reporter's line.
#include <gtest/gtest.h>

#include "camera_query_probe.hpp"
#include "modern_input_probe.hpp"
#include "action_travel_probe.hpp"
#include "cart_files.hpp"
#include "cart_run.hpp"
#include "recording_hooks.hpp"
#include "child_values.hpp"
#include "scratch_memory.hpp"
#include "seeded_run.hpp"

#include "dwg_host_imports.h"
#include "enhancements/allocation_hooks.hpp"
#include "enhancements/options.hpp"
#include "enhancements/presentation_hooks.hpp"
#include "enhancements/tracer_hooks.hpp"
#include "hook_calls.h"
#include "modernization/companion_hooks.hpp"
#include "modernization/corpse_hooks.hpp"
#include "modernization/corpse_tables.hpp"
#include "modernization/game_bindings.hpp"
#include "modernization/game_call.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"
#include "modernization/sequence_hooks.hpp"
#include "modernization/sequence_keys.hpp"
#include "modernization/tribal_classifier.hpp"
#include "modernization/weapon_hooks.hpp"
#include "modernization/weapon_state.hpp"
#include "local_aot/host_api.hpp"
#include "native_hud/options.hpp"
#include "native_hud/title_logo.hpp"
#include "mipself/elf_file.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <map>
#include <mutex>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The cartridge's forwarders of the zone's routines.
extern "C" {
void dwg_fwd_cart_mempool_slot_assign(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_mempool_slot_clear(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_bloodSpurtAdd(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_timer_step(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_kill_object(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_pay_reward(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_mix_arguments(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_shotgun_fire(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_shocker_capacity(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_robot_allowance(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_restart_after_death(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_cull_vertex(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_draw_tracer(uint8_t* rdram, recomp_context* ctx);
}

namespace cart_test::hook_zone {
namespace {

constexpr uint32_t kStackTop = 0x80800000u - 0x100;
// A slot record whose offset lies past the last one the hooks accept (0x7FFFEC), with a capacity
// that lets the pool routine take it.
constexpr uint32_t kBadSlot = 0x807FFFF0u;

using Scratch = ScratchMemory;

// Runs a routine of the zone through its forwarder with a0.. set as the game passes them; returns
// the whole v0 register.
uint64_t call(Scratch& memory, recomp_func_t* forwarder, std::initializer_list<uint32_t> arguments) {
    recomp_context ctx{};
    ctx.r29 = static_cast<gpr>(static_cast<int32_t>(kStackTop));
    gpr* const registers[] = {&ctx.r4, &ctx.r5, &ctx.r6, &ctx.r7};
    size_t i = 0;
    for (uint32_t argument : arguments) *registers[i++] = static_cast<gpr>(static_cast<int32_t>(argument));
    forwarder(memory.rdram(), &ctx);
    return ctx.r2;
}

uint64_t last_generation() {
    std::lock_guard lock(dwg::enhancements::allocation_generations_mutex);
    return dwg::enhancements::allocation_generations.last_generation();
}

bool resolves_to(std::string_view name, DwgAotCallback provider) {
    for (size_t i = 0; i < dwg::local_aot::callback_count; ++i) {
        if (dwg::local_aot::callback_names[i] == name) return dwg::local_aot::callbacks[i] == provider;
    }
    return false;
}

uint32_t symbol(const char* name) {
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Symbol* found = elf.find_symbol(name);
    if (found == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    return found->value;
}

// The zone's routines on scratch memory, each result printed under its key.
void call_the_zone() {
    Scratch memory;
    // Arguments from registers: the pool's slot record in t0, the size in a2, taken in a3.
    memory.store(0x80400000, 0x80410000);
    memory.store(0x80400004, 0x100);
    const uint64_t before = last_generation();
    print("assign.v0", call(memory, dwg_fwd_cart_mempool_slot_assign, {0x80400000, 0x40}));
    print("assign.generation", dwg_effect_generation(0x80410000) - before);
    print("assign.after_size", dwg_effect_generation(0x80410040));
    print("assign_too_big.v0", call(memory, dwg_fwd_cart_mempool_slot_assign, {0x80400000, 0x101}));
    print("assign_too_big.spent", last_generation() - before);
    print("clear.v0", call(memory, dwg_fwd_cart_mempool_slot_clear, {0x80400000}));
    print("clear.generation", dwg_effect_generation(0x80410000));
    memory.store(0x80420000, 0xFFFFFFFF);
    print("birth.v0", call(memory, dwg_fwd_cart_bloodSpurtAdd, {0x80420000}));
    print("birth.word", memory.word(0x80420000));
    print("birth.generation", dwg_effect_generation(0x80420050) - before);
    print("birth.past_slot", dwg_effect_generation(0x80420054));

    // A byte of the routine's frame as an argument, and the result into a register: the fast
    // throws' step doubles the decrement of throwable 8 (stored as the byte of 0x108), not of 0xF3.
    dwg::modernization::set_fast_throws(true);
    print("step.v0", call(memory, dwg_fwd_cart_cart_timer_step, {0x108, 10}));
    print("step_other.v0", call(memory, dwg_fwd_cart_cart_timer_step, {0x1F3, 10}));
    dwg::modernization::set_fast_throws(false);
    print("step_off.v0", call(memory, dwg_fwd_cart_cart_timer_step, {0x108, 10}));

    // A return from the routine when the hook answers non-zero.
    memory.store(0x80430000, 0xDEAD);
    set_recording_hook_answer(0);
    print("kill.v0", call(memory, dwg_fwd_cart_cart_kill_object, {0x80430000}));
    print("kill.word", memory.word(0x80430000));
    memory.store(0x80430000, 0xDEAD);
    set_recording_hook_answer(7);
    print("kill_protected.v0", call(memory, dwg_fwd_cart_cart_kill_object, {0x80430000}));
    print("kill_protected.word", memory.word(0x80430000));

    // A jump over the game's instructions to the label the second text placed: the reward hook
    // answers non-zero only inside the retirement scope of a corpse kept with its rewards paid (a
    // squad actor, kind 24 at +0x48, dying by its record's byte +0x55, no health left).
    constexpr uint32_t corpse = 0x80450000u, corpse_record = 0x80460000u, corpse_stats = 0x80470000u;
    memory.store(corpse + 0x48, 24u << 16);
    memory.store(corpse + 0x4C, corpse_stats);
    memory.store(corpse + 0x68, corpse_record);
    memory.store(corpse_record + 0x54, 1u << 16);
    memory.store(0x80440000, 5);
    print("reward.v0", call(memory, dwg_fwd_cart_cart_pay_reward, {corpse, 0x80440000}));
    print("reward.counter", memory.word(0x80440000));
    dwg::modernization::mark_corpse_retained(corpse);
    recomp_context cleanup{};
    cleanup.r4 = static_cast<gpr>(static_cast<int32_t>(corpse));
    dwg_begin_corpse_retirement(memory.rdram(), &cleanup);
    print("reward_paid.v0", call(memory, dwg_fwd_cart_cart_pay_reward, {corpse, 0x80440000}));
    print("reward_paid.counter", memory.word(0x80440000));
    dwg_end_corpse_retirement();
    dwg::modernization::clear_corpse_tables();

    // The weapon upgrades' texts: the shotgun's register writes and the shocker's capacity, each
    // with its upgrade on and off.
    dwg::modernization::weapons::set_shotgun_upgrade(true);
    print("shotgun_on.3", call(memory, dwg_fwd_cart_cart_shotgun_fire, {3}));
    print("shotgun_on.5", call(memory, dwg_fwd_cart_cart_shotgun_fire, {5}));
    dwg::modernization::weapons::set_shotgun_upgrade(false);
    print("shotgun_off.3", call(memory, dwg_fwd_cart_cart_shotgun_fire, {3}));
    dwg::modernization::weapons::set_shocker_upgrade(true);
    print("capacity_on.25", call(memory, dwg_fwd_cart_cart_shocker_capacity, {25, 4}));
    dwg::modernization::weapons::set_shocker_upgrade(false);
    print("capacity_off.25", call(memory, dwg_fwd_cart_cart_shocker_capacity, {25, 4}));

    // The robot mission's allowance text doubles the deadline in t8 with its option on.
    dwg::modernization::set_double_robot_mission_time(true);
    print("allowance_on.16383", call(memory, dwg_fwd_cart_cart_robot_allowance, {16383}));
    dwg::modernization::set_double_robot_mission_time(false);
    print("allowance_off.16383", call(memory, dwg_fwd_cart_cart_robot_allowance, {16383}));

    // The restart's lives texts with a life counter: the option as read at the routine's start
    // decides, even when the settings opened from the pause menu in between switch it off.
    constexpr uint32_t lives = 0x80480000u;
    dwg::modernization::set_settings_open_request([] { dwg::modernization::set_unlimited_lives(false); });
    for (const bool unlimited : {false, true}) {
        for (const uint32_t left : {0u, 2u}) {
            const std::string key = std::string(unlimited ? "lives_on." : "lives_off.") + std::to_string(left);
            dwg::modernization::set_unlimited_lives(unlimited);
            memory.store(lives, left);
            print(key + ".v0", call(memory, dwg_fwd_cart_cart_restart_after_death, {lives}));
            print(key + ".count", memory.word(lives));
            print(key + ".option_after", dwg::modernization::unlimited_lives());
        }
    }
    dwg::modernization::set_settings_open_request(nullptr);

    // The culling texts: a tangent of 0.5 from the projection at 4:3 and a cone 4 wide at depth 2
    // under an apex at 10; only a tested vertex inside it moves, to the next float beyond 4.
    dwg::enhancements::set_output_aspect_ratio(4.0f / 3.0f);
    memory.store(dwg::enhancements::projection_m00_word, 0x3FC00000); // 1.5
    memory.store(dwg::enhancements::projection_m23_word, 0xBF400000); // -0.75
    const auto cull = [&](uint32_t x, uint32_t tested) {
        return static_cast<uint32_t>(call(memory, dwg_fwd_cart_cart_cull_vertex, {0x41200000, x, tested, 0x40000000}));
    };
    print("cull.1", cull(0x3F800000, 1));
    print("cull.1.untested", cull(0x3F800000, 0));
    print("cull.-7.5", cull(0xC0F00000, 1));

    // The tracer texts: the record in place of the projection's write, the vertex command marked
    // and masked; with equal endpoints the routine returns before its command.
    constexpr uint32_t list = 0x80500000u, list_word = 0x80500100u, vertex_word = 0x80500104u;
    constexpr uint32_t vertices = 0xA0500200u, ends = 0x80500300u, block = 0x80500400u;
    const uint32_t endpoint_words[6] = {0x3F800000, 0x40000000, 0xC0600000, 0x40800000, 0x3F000000, 0xC1A00000};
    for (uint32_t i = 0; i < 6; ++i) memory.store(ends + 4 * i, endpoint_words[i]);
    memory.store(kStackTop + 0x10, ends);
    memory.store(kStackTop + 0x14, ends + 12);
    memory.store(kStackTop + 0x18, 0x40200000); // width 2.5
    memory.store(list_word, list);
    memory.store(vertex_word, vertices);
    print("tracer.v0", call(memory, dwg_fwd_cart_cart_draw_tracer, {list_word, vertex_word, 0, block}));
    print("tracer.w0", memory.word(list));
    print("tracer.w1", memory.word(list + 4));
    print("tracer.advance", memory.word(list_word) - list);
    print("tracer.record.ax", memory.word(vertices));
    print("tracer.record.identity", memory.word(vertices + 28));
    memory.store(list_word, list);
    memory.store(kStackTop + 0x14, ends);
    print("tracer_equal.v0", call(memory, dwg_fwd_cart_cart_draw_tracer, {list_word, vertex_word, 0, block}));
    print("tracer_equal.advance", memory.word(list_word) - list);
    print("tracer_equal.record.bx", memory.word(vertices + 12));

    const std::vector<std::string>& calls = recorded_hook_calls();
    for (size_t i = 0; i < calls.size(); ++i) std::printf("recorded.%zu %s\n", i, calls[i].c_str());

    // A refusal unwinds through the generated routine to its caller, the table untouched.
    memory.store(kBadSlot + 4, 0x100);
    const uint64_t unchanged = last_generation();
    try {
        call(memory, dwg_fwd_cart_mempool_slot_assign, {kBadSlot, 0x40});
        std::printf("caught nothing\n");
    } catch (const std::runtime_error& error) {
        std::printf("caught %s\n", error.what());
    }
    print("caught.spent", last_generation() - unchanged);
}

// The game record the cartridge plays and saves into slot 1 (set before the child starts), and the
// landing it has seen before the save: recorded at the game's entry, as a new game's binding.
uint32_t save_record = 0;

uint64_t seen_landing() {
    return dwg::modernization::sequence_identity_key({.current_level = 12, .current_character = 1, .current_region = 3,
                                                      .next_level = 40, .next_region = 4, .sequence_group = 9});
}

void record_a_seen_landing(uint8_t* rdram) {
    std::lock_guard lock(dwg::modernization::metadata_mutex);
    dwg::modernization::GameBinding& binding = dwg::modernization::bind_game(rdram, save_record, -1);
    dwg::modernization::insert_key(binding.metadata.landing_keys, seen_landing());
}

bool holds_landing(const dwg::modernization::SlotMetadata& metadata) {
    return std::find(metadata.landing_keys.begin(), metadata.landing_keys.end(), seen_landing()) !=
           metadata.landing_keys.end();
}

// What the game's save left of the metadata: in memory, then in the file once written.
void print_the_saved_slot(const std::filesystem::path& file) {
    namespace mod = dwg::modernization;
    {
        std::lock_guard lock(mod::metadata_mutex);
        print("save.slot1_landing", holds_landing(mod::save_metadata.slots[1]));
        const mod::GameBinding* binding = mod::binding_of(save_record);
        print("save.binding_slot", binding != nullptr ? static_cast<uint32_t>(binding->slot) : 0xDEADu);
        print("save.pending", static_cast<uint32_t>(mod::save_metadata.pending_save_slot));
    }
    mod::flush_save_metadata();
    const auto slots = mod::decode_metadata(dwg::test::read_file_bytes(file));
    print("save.file_landing", slots.has_value() && holds_landing((*slots)[1]));
}

// The Tribal table the module's registration built from the test game's classification routine:
// "tribal.types" and every Tribal type in decimal, comma-separated.
void print_the_tribal_table() {
    std::string types;
    for (uint32_t type = 0; type < dwg::modernization::actor_type_count; ++type) {
        if (!dwg::modernization::is_tribal_actor_type(type)) continue;
        if (!types.empty()) types += ",";
        types += std::to_string(type);
    }
    std::printf("tribal.types %s\n", types.c_str());
}

// The call helper's routine through its forwarder, every row of the argument table in both float
// modes: "mix.<mode>.<row> <v0>", and "mix.<mode>.<row>.caller 1" when the caller's context came
// back byte for byte.
void call_the_mixer() {
    Scratch memory;
    for (const bool fr : {false, true}) {
        for (int row = 0; row < CART_MIX_ROWS; ++row) {
            recomp_context caller{};
            caller.r29 = static_cast<gpr>(static_cast<int32_t>(kStackTop));
            caller.r4 = 0xFFFFFFFFAAAAAAAAull;
            caller.r31 = 0xFFFFFFFF80001234ull;
            caller.mips3_float_mode = fr ? 1 : 0;
            caller.f_odd = fr ? &caller.f1.u32l : &caller.f0.u32h;
            caller.f0.u64 = 0x4000000041200000ull;
            caller.f1.u64 = 0x3F8000003F800000ull;
            recomp_context before;
            std::memcpy(&before, &caller, sizeof before);
            const uint32_t* words = cart_mix_table[row];
            std::array<dwg::modernization::weapons::GameArgument, 8> arguments{};
            for (size_t i = 0; i < arguments.size(); ++i) arguments[i] = dwg::modernization::weapons::GameArgument{words[i]};
            const uint32_t v0 = dwg::modernization::weapons::call_game(dwg::modernization::weapons::projectile_call, dwg_fwd_cart_cart_mix_arguments,
                                                        memory.rdram(), caller, std::span(arguments));
            const std::string key = "mix." + std::to_string(fr ? 1 : 0) + "." + std::to_string(row);
            std::printf("%s %08X\n", key.c_str(), v0);
            print(key + ".caller", std::memcmp(&before, &caller, sizeof before) == 0);
        }
    }
}

TEST(CartHookZone, TheGamesRunStampsItsSlotsAndEveryTextFormWorksThroughTheImportTable) {
    TempFolder folder;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(folder.path() / "seed-kit");
    const uint32_t pool = symbol("cart_pool_memory");
    const uint32_t blood = symbol("cart_blood_slots");
    save_record = symbol("cart_game_record");
    const uint32_t autosaved = symbol("cart_autosaved_slot");
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        if (!dwg::modernization::initialize_save_metadata(folder.path() / "qol")) std::_Exit(3);
        CartRunOptions options;
        options.profile = &profile;
        options.on_entry = record_a_seen_landing;
        options.watched_words = {save_record, autosaved};
        run_cartridge(cart_dir(), folder.path() / "run", options);
        print_the_saved_slot(folder.path() / "qol" / dwg::modernization::metadata_file_name);
        print_the_tribal_table();
        camera_query::print_answers();
        modern_input::print_routes();
        action_travel::print_moves();
        // What the game's run left: its pool's second assignment over 0x80 bytes, its blood slot 1.
        print("game.pool", dwg_effect_generation(pool));
        print("game.pool_end", dwg_effect_generation(pool + 0x7C));
        print("game.pool_rest", dwg_effect_generation(pool + 0x80));
        print("game.blood", dwg_effect_generation(blood + 0x54));
        print("game.blood_end", dwg_effect_generation(blood + 0xA4));
        print("game.blood_other", dwg_effect_generation(blood));
        print("game.last", last_generation());

        using Callback = DwgAotCallback;
        print("import.allocation", resolves_to("dwg_record_allocation", reinterpret_cast<Callback>(&dwg_record_allocation)));
        print("import.release", resolves_to("dwg_record_release", reinterpret_cast<Callback>(&dwg_record_release)));
        print("import.birth", resolves_to("dwg_record_effect_birth", reinterpret_cast<Callback>(&dwg_record_effect_birth)));
        print("import.step", resolves_to("dwg_throw_timer_step", reinterpret_cast<Callback>(&dwg_throw_timer_step)));
        print("import.protect", resolves_to("dwg_should_protect_tribal_object",
                                            reinterpret_cast<Callback>(&dwg_should_protect_tribal_object)));
        print("import.reward",
              resolves_to("dwg_corpse_reward_completed", reinterpret_cast<Callback>(&dwg_corpse_reward_completed)));
        print("import.shotgun",
              resolves_to("dwg_shotgun_upgrade_enabled", reinterpret_cast<Callback>(&dwg_shotgun_upgrade_enabled)));
        print("import.capacity", resolves_to("dwg_weapon_capacity", reinterpret_cast<Callback>(&dwg_weapon_capacity)));
        print("import.allowance",
              resolves_to("dwg_robot_mission_allowance", reinterpret_cast<Callback>(&dwg_robot_mission_allowance)));
        print("import.lives",
              resolves_to("dwg_unlimited_lives_enabled", reinterpret_cast<Callback>(&dwg_unlimited_lives_enabled)));
        print("import.culling", resolves_to("dwg_culling_vertex_x", reinterpret_cast<Callback>(&dwg_culling_vertex_x)));
        print("import.tracer",
              resolves_to("dwg_prepare_world_tracer", reinterpret_cast<Callback>(&dwg_prepare_world_tracer)));
        print("import.level_request",
              resolves_to("dwg_log_level_request", reinterpret_cast<Callback>(&dwg_log_level_request)));
        print("import.autosave", resolves_to("dwg_autosave_completed_level_load",
                                             reinterpret_cast<Callback>(&dwg_autosave_completed_level_load)));
        call_the_zone();
        call_the_mixer();
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.out << child.err;
    const std::map<std::string, std::string> values = values_of(child.out);
    auto value = [&](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string("missing") : found->second;
    };
    auto hex = [](uint64_t number) {
        char text[32];
        std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(number));
        return std::string(text);
    };

    // The game logged its pool's memory, its blood slot, the cleared capacity and the memory again.
    std::map<int, uint32_t> log;
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) {
        unsigned index = 0, word = 0;
        if (std::sscanf(line.c_str(), "log %u %x", &index, &word) == 2) log[static_cast<int>(index)] = word;
    }
    EXPECT_EQ(log[22], pool);
    EXPECT_EQ(log[23], blood + 0x54);
    EXPECT_EQ(log[24], 0x100u);
    EXPECT_EQ(log[25], pool);
    // The frame's model owner, blood slot 0, born (1); assigned (2), born (3), cleared, assigned
    // again (4).
    EXPECT_EQ(value("game.pool"), "4");
    EXPECT_EQ(value("game.pool_end"), "4");
    EXPECT_EQ(value("game.pool_rest"), "0") << "the clear took the first lifetime's 0x40 bytes with the rest";
    EXPECT_EQ(value("game.blood"), "3");
    EXPECT_EQ(value("game.blood_end"), "3");
    EXPECT_EQ(value("game.blood_other"), "1");
    EXPECT_EQ(value("game.last"), "4");
    camera_query::expect_answers(child.out);
    modern_input::expect_routes(child.out);
    action_travel::expect_moves(child.out);

    // The game's save of slot 1: the record took its slot byte, the save hooks committed the landing
    // its binding had seen into slot 1 and the file, and the binding is now slot 1's.
    EXPECT_EQ(log[26], 1u) << "the save routine's result";
    char record_word[32];
    std::snprintf(record_word, sizeof record_word, "%08X 00000001", save_record);
    EXPECT_NE(child.out.find(std::string("word ") + record_word + "\n"), std::string::npos) << child.out;
    EXPECT_EQ(value("save.slot1_landing"), "1");
    EXPECT_EQ(value("save.binding_slot"), "1");
    EXPECT_EQ(value("save.pending"), "ffffffff") << "nothing pending after the finish";
    EXPECT_EQ(value("save.file_landing"), "1");

    // The module's registration classified every actor type with the test game's routine, whose
    // -O0 prologue stores to its stack, as its qemu reference does.
    {
        std::istringstream table(read_text(cart_dir() / "tribal.table"));
        std::string types;
        unsigned count = 0, listed = 0;
        for (std::string line; std::getline(table, line);) {
            unsigned number = 0;
            if (std::sscanf(line.c_str(), "tribal=%x", &number) == 1) {
                if (!types.empty()) types += ",";
                types += std::to_string(number);
                ++listed;
            } else {
                ASSERT_EQ(std::sscanf(line.c_str(), "count=%x", &count), 1) << "unexpected reference line " << line;
            }
        }
        EXPECT_EQ(listed, count);
        EXPECT_GT(count, 256u) << "the reference classifies a fair share of the types as Tribals";
        EXPECT_EQ(value("tribal.types"), types);
    }

    for (const char* import : {"import.allocation", "import.release", "import.birth", "import.step", "import.protect",
                               "import.reward", "import.shotgun", "import.capacity", "import.allowance", "import.culling",
                               "import.lives", "import.tracer", "import.level_request", "import.autosave"}) {
        EXPECT_EQ(value(import), "1") << import;
    }

    const std::pair<const char*, std::string> expected[] = {
        {"assign.v0", hex(0xFFFFFFFF80410000ull)},
        {"assign.generation", "1"},
        {"assign.after_size", "0"},
        {"assign_too_big.v0", "0"},
        {"assign_too_big.spent", "1"},
        {"clear.v0", "100"},
        {"clear.generation", "0"},
        {"birth.v0", hex(0xFFFFFFFF80420000ull)},
        {"birth.word", "0"},
        {"birth.generation", "2"},
        {"birth.past_slot", "0"},
        {"step.v0", "8"},
        {"step_other.v0", "9"},
        {"step_off.v0", "9"},
        {"kill.v0", "1"},
        {"kill.word", "0"},
        {"kill_protected.v0", "0"},
        {"kill_protected.word", "dead"},
        {"reward.v0", "6"},
        {"reward.counter", "6"},
        {"reward_paid.v0", "6"},
        {"reward_paid.counter", "6"},
        {"recorded.0", "dwg_should_protect_tribal_object " + std::to_string(0x80430000u)},
        {"recorded.1", "dwg_should_protect_tribal_object " + std::to_string(0x80430000u)},
        {"caught", "Invalid native allocation slot"},
        {"caught.spent", "0"},
    };
    for (const auto& [key, text] : expected) EXPECT_EQ(value(key), text) << key;
    EXPECT_EQ(value("recorded.2"), "missing");

    // The call helper's routine, in both float modes, answers what its qemu reference printed; the
    // weapon routines' lines follow its rows.
    std::istringstream table(read_text(cart_dir() / "hook_calls.table"));
    int rows = 0;
    std::map<std::string, std::string> reference;
    for (std::string line; std::getline(table, line);) {
        const size_t equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        if (line.substr(0, 4) != "mix.") {
            reference[line.substr(0, equals)] = line.substr(equals + 1);
            continue;
        }
        ++rows;
        const std::string row = std::to_string(std::stoi(line.substr(4, equals - 4)));
        for (const char* mode : {"0", "1"}) {
            const std::string key = std::string("mix.") + mode + "." + row;
            EXPECT_EQ(value(key), line.substr(equals + 1)) << key;
            EXPECT_EQ(value(key + ".caller"), "1") << key;
        }
    }
    EXPECT_EQ(rows, CART_MIX_ROWS);

    // With its upgrade on, the shotgun's texts clear t9 and t6 for the shotgun only; off, the routine
    // answers what it does with no text. The capacity text gives 100 for 25 while the shocker's
    // upgrade is on.
    const auto reference_of = [&](const std::string& key) {
        const auto found = reference.find(key);
        return found == reference.end() ? std::string("missing") : hex(std::stoull(found->second, nullptr, 16));
    };
    EXPECT_EQ(reference_of("shotgun.3"), "190e");
    EXPECT_EQ(value("shotgun_on.3"), "0");
    EXPECT_EQ(value("shotgun_on.5"), reference_of("shotgun.5"));
    EXPECT_EQ(value("shotgun_off.3"), reference_of("shotgun.3"));
    EXPECT_EQ(value("capacity_on.25"), "64");
    EXPECT_EQ(value("capacity_off.25"), reference_of("capacity.25"));
    EXPECT_EQ(reference_of("capacity.25"), "19");

    // The allowance text doubles 16383 with the option on and leaves the routine's own answer off.
    EXPECT_EQ(reference_of("allowance.16383"), "3fff");
    EXPECT_EQ(value("allowance_on.16383"), "7ffe");
    EXPECT_EQ(value("allowance_off.16383"), reference_of("allowance.16383"));

    // Without the option a life is used, and none is left at 0; with it the game restarts and the
    // count stays, although the settings switched the option off before the consuming instruction.
    const std::pair<const char*, const char*> lives_rows[] = {
        {"lives_off.2.v0", "1"}, {"lives_off.2.count", "1"}, {"lives_off.0.v0", "0"}, {"lives_off.0.count", "0"},
        {"lives_on.2.v0", "1"},  {"lives_on.2.count", "2"},  {"lives_on.0.v0", "1"},  {"lives_on.0.count", "0"},
        {"lives_on.0.option_after", "0"}, {"lives_on.2.option_after", "0"},
    };
    for (const auto& [key, expected_value] : lives_rows) EXPECT_EQ(value(key), expected_value) << key;

    // The culling texts move only a tested vertex inside the cone, to the float after 4; the
    // routine's own answer is its x.
    EXPECT_EQ(reference_of("cull.1"), "3f800000");
    EXPECT_EQ(value("cull.1"), "40800001");
    EXPECT_EQ(value("cull.1.untested"), reference_of("cull.1.untested"));
    EXPECT_EQ(value("cull.-7.5"), reference_of("cull.-7.5"));

    // The tracer texts: the routine's command and result as its reference has them, the command
    // marked as a tracer and its address masked, and the record where the projection wrote 0x55.
    EXPECT_EQ(reference_of("tracer.v0"), "1");
    EXPECT_EQ(reference_of("tracer.w0"), "4000028");
    EXPECT_EQ(reference_of("tracer.w1_offset"), "0");
    EXPECT_EQ(reference_of("tracer.vertex"), "55");
    EXPECT_EQ(value("tracer.v0"), reference_of("tracer.v0"));
    EXPECT_EQ(value("tracer.w0"), hex(std::stoull(reference_of("tracer.w0"), nullptr, 16) | 0x8000));
    EXPECT_EQ(value("tracer.w1"), "500200");
    EXPECT_EQ(value("tracer.advance"), reference_of("tracer.advance"));
    EXPECT_EQ(value("tracer.record.ax"), "3f800000");
    EXPECT_EQ(value("tracer.record.identity"), "a0000000");
    EXPECT_EQ(value("tracer_equal.v0"), "0") << "returned before its command";
    EXPECT_EQ(value("tracer_equal.advance"), "0");
    EXPECT_EQ(value("tracer_equal.record.bx"), "3f800000") << "the record is written all the same";

    // The level texts: the change routine answers as its reference does, and each of its two calls
    // printed one request line with the level variables and the registers the C source passed; the
    // completed load printed its line and saved slot 1, the bound slot, once through the test
    // game's save routine.
    EXPECT_EQ(reference_of("level.40"), "3d");
    EXPECT_EQ(hex(log[27]), reference_of("level.40"));
    EXPECT_EQ(hex(log[28]), reference_of("level.12"));
    EXPECT_EQ(hex(log[29]), reference_of("level.load"));
    // The return address is the register as the generated code holds it at the routine's entry (its
    // direct calls do not set it), so only its form is checked here.
    std::vector<std::string> requests;
    std::istringstream err_lines(child.err);
    for (std::string line; std::getline(err_lines, line);) {
        const size_t ra = line.find(" guest_ra=0x");
        if (line.rfind("DWG_LEVEL_REQUEST ", 0) != 0) continue;
        ASSERT_NE(ra, std::string::npos) << line;
        EXPECT_EQ(line.size(), ra + 20) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF", ra + 12), std::string::npos) << line;
        requests.push_back(line.substr(0, ra));
    }
    EXPECT_EQ(requests, (std::vector<std::string>{
                            "DWG_LEVEL_REQUEST source_level=12 source_character=1 source_region=3 source_group=2 "
                            "source_mode=16 requested_level=40 requested_character=1 requested_region=4 "
                            "requested_mode=16",
                            "DWG_LEVEL_REQUEST source_level=12 source_character=1 source_region=3 source_group=2 "
                            "source_mode=16 requested_level=12 requested_character=2 requested_region=3 "
                            "requested_mode=5"}))
        << child.err;
    EXPECT_NE(child.err.find("DWG_LEVEL_COMMITTED level=40 character=1 region=4 group=0 mode=16 frontend_mode=16\n"),
              std::string::npos)
        << child.err;
    EXPECT_EQ(reference_of("autosave.before"), "ffffffff");
    EXPECT_EQ(reference_of("autosave.slot"), "1");
    char autosave_word[32];
    std::snprintf(autosave_word, sizeof autosave_word, "%08X 00000001", autosaved);
    EXPECT_NE(child.out.find(std::string("word ") + autosave_word + "\n"), std::string::npos) << child.out;
}

// The terminate handler a guest thread's escaping exception reaches, as the crash reporter's.
[[noreturn]] void report_and_abort() {
    try {
        if (const std::exception_ptr escaped = std::current_exception()) std::rethrow_exception(escaped);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Fatal unhandled exception: %s\n", error.what());
    } catch (...) {
    }
    std::fflush(stderr);
    std::abort();
}

uint32_t override_word = 0; // set before the child starts

void hand_the_pool_a_bad_slot(uint8_t* rdram) {
    const auto store = [rdram](uint32_t address, uint32_t value) {
        std::memcpy(rdram + (address & 0x1FFFFFFFu), &value, sizeof value);
    };
    store(override_word, kBadSlot);
    store(kBadSlot + 4, 0x100);
}

TEST(CartHookZone, ABadSlotEndsTheRunAtTheTerminateHandler) {
    TempFolder folder;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(folder.path() / "seed-kit");
    override_word = symbol("cart_pool_slot_override");
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        std::set_terminate(report_and_abort);
        CartRunOptions options;
        options.profile = &profile;
        options.on_entry = hand_the_pool_a_bad_slot;
        run_cartridge(cart_dir(), folder.path() / "run", options);
    });
    EXPECT_FALSE(child.exited) << child.out << child.err;
    EXPECT_EQ(child.status, SIGABRT);
    EXPECT_NE(child.err.find("Fatal unhandled exception: Invalid native allocation slot\n"), std::string::npos) << child.err;
    EXPECT_EQ(child.out.find("threads left"), std::string::npos) << "the run never came back";
}

// The cartridge's title logo asset as the game builds it (run_title_screen in the game's main.c),
// word by word at its guest addresses, and as the title hook leaves it with the port's logo.
std::map<uint32_t, uint32_t> title_asset_words(bool with_logo) {
    const uint32_t texture = symbol("cart_title_texture");
    const uint32_t list = symbol("cart_title_display_list");
    const uint32_t vertices = symbol("cart_title_vertices");
    const uint32_t triangles = symbol("cart_title_triangles");
    std::vector<uint8_t> texture_bytes(32 + dwg::branding::logo_bytes);
    for (size_t i = 0; i < texture_bytes.size(); ++i) texture_bytes[i] = static_cast<uint8_t>(0x5A ^ i);
    texture_bytes[0] = 32;
    texture_bytes[1] = 13;
    texture_bytes[2] = 0x30;
    texture_bytes[18] = 1;
    std::vector<uint16_t> vertex_halves(20);
    for (uint16_t i = 0; i < 20; ++i) vertex_halves[i] = static_cast<uint16_t>(0x100 + i);
    std::vector<uint16_t> triangle_halves(16);
    for (size_t i = 0; i < 16; ++i) {
        const size_t at = 2 * i;
        const auto byte = [](size_t b) -> uint16_t {
            static const uint8_t heads[2][4] = {{0x40, 3, 2, 1}, {0x40, 4, 3, 1}};
            return (b & 15) < 4 ? heads[b / 16][b & 3] : static_cast<uint8_t>(0xC0 + b);
        };
        triangle_halves[i] = static_cast<uint16_t>(byte(at) << 8 | byte(at + 1));
    }
    std::vector<uint32_t> list_words = {0x07000040, 1, 0x04300028, vertices & 0x1FFFFFFFu, 0x05110020,
                                        triangles & 0x1FFFFFFFu, 0xBA001402, 0, 0xDF000000, 0};
    if (with_logo) {
        std::copy(dwg::branding::pixels.begin(), dwg::branding::pixels.end(), texture_bytes.begin() + 32);
        const int16_t corners[8] = {-126, 42, 126, 42, 126, -42, -126, -42};
        for (size_t i = 0; i < 4; ++i) {
            vertex_halves[5 * i] = static_cast<uint16_t>(corners[2 * i]);
            vertex_halves[5 * i + 1] = static_cast<uint16_t>(corners[2 * i + 1]);
        }
        const uint16_t coordinates[12] = {1024, 416, 1024, 0, 0, 0, 0, 416, 1024, 416, 0, 0};
        for (size_t i = 0; i < 6; ++i) {
            triangle_halves[2 + i] = coordinates[i];
            triangle_halves[10 + i] = coordinates[6 + i];
        }
        list_words[2] = 0x04200230u | ((vertices & 6u) << 16);
        list_words[6] = 0xE7000000;
        list_words[8] = 0xB8000000;
    }
    std::map<uint32_t, uint32_t> words;
    for (size_t i = 0; i < texture_bytes.size(); i += 4) {
        words[texture + static_cast<uint32_t>(i)] = uint32_t{texture_bytes[i]} << 24 | uint32_t{texture_bytes[i + 1]} << 16 |
                                                    uint32_t{texture_bytes[i + 2]} << 8 | texture_bytes[i + 3];
    }
    for (size_t i = 0; i < 10; ++i) words[list + 4 * static_cast<uint32_t>(i)] = list_words[i];
    for (size_t i = 0; i < 10; ++i) {
        words[vertices + 4 * static_cast<uint32_t>(i)] = uint32_t{vertex_halves[2 * i]} << 16 | vertex_halves[2 * i + 1];
    }
    for (size_t i = 0; i < 8; ++i) {
        words[triangles + 4 * static_cast<uint32_t>(i)] = uint32_t{triangle_halves[2 * i]} << 16 | triangle_halves[2 * i + 1];
    }
    return words;
}

// The game's title screen set-up, hooked once its logo asset is loaded, writes the port's logo over
// the asset; with the original title option on the asset stays the game's.
TEST(CartHookZone, TheTitleHookInstallsTheLogoUnlessTheOriginalTitleIsChosen) {
    TempFolder folder;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(folder.path() / "seed-kit");
    const uint32_t object = symbol("cart_title_object");
    for (const bool original : {false, true}) {
        SCOPED_TRACE(original ? "original title" : "port's logo");
        const std::map<uint32_t, uint32_t> expected = title_asset_words(!original);
        CartRunOptions options;
        options.profile = &profile;
        options.watched_words.push_back(symbol("title_logo_object"));
        for (const auto& [address, word] : expected) options.watched_words.push_back(address);
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            dwg::branding::use_original_title(original);
            run_cartridge(cart_dir(), folder.path() / (original ? "original" : "logo"), options);
            std::fflush(stdout);
        });
        ASSERT_TRUE(child.exited && child.status == 0) << child.out << child.err;
        std::map<uint32_t, uint32_t> words;
        std::istringstream lines(child.out);
        for (std::string line; std::getline(lines, line);) {
            unsigned address = 0, word = 0;
            if (std::sscanf(line.c_str(), "word %x %x", &address, &word) == 2) words[address] = word;
        }
        EXPECT_EQ(words[symbol("title_logo_object")], object) << "the title screen kept its logo object";
        size_t differences = 0;
        for (const auto& [address, word] : expected) {
            const auto found = words.find(address);
            if (found == words.end() || found->second != word) {
                if (++differences > 8) continue;
                if (found == words.end()) {
                    ADD_FAILURE() << std::hex << "word " << address << " missing";
                } else {
                    ADD_FAILURE() << std::hex << "word " << address << ": " << found->second << ", expected " << word;
                }
            }
        }
        EXPECT_EQ(differences, 0u);
    }
}

} // namespace
} // namespace cart_test::hook_zone

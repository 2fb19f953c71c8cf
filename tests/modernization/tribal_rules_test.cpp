// The Tribal rules on the Tribal world: the classifier built from fake game routines, invulnerable
// Tribals, the relaxed final gate with its guidance line, and King Olbo's clause rewritten in
// crafted dialogue blocks against the clause of the synthetic game image's definitions.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "guest_context.hpp"
#include "modernization/guidance_text.hpp"
#include "native_definitions.hpp"
#include "modernization/tribal_hooks.hpp"
#include "native_hud/native_data.hpp"
#include "test_support/files.hpp"
#include "tribal_world.hpp"

namespace tribal_rules_test {

using namespace tribal_world;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

template <typename Exception, typename Body>
std::string thrown(Body body) {
    try {
        body();
    } catch (const Exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// ---- classifier ----

// What the classifier says of type 7 now: its answer, or why it has none. Another test of the
// process may have installed a classifier already; a refused one must leave that one as it was.
std::string answer_for_7() {
    try {
        return mod::is_tribal_actor_type(7) ? "tribal" : "not tribal";
    } catch (const std::logic_error& error) {
        return error.what();
    }
}

TEST(TribalClassifier, AnAnswerOtherThanZeroOrOneStopsTheBuild) {
    const std::string before = answer_for_7();
    FakeRoutine classifier;
    classifier.runs([](uint8_t*, recomp_context* ctx) { ctx->r2 = ctx->r4 == 4000 ? 2 : ctx->r4 == 7; });
    EXPECT_EQ(thrown<std::runtime_error>([&] { mod::initialize_tribal_classifier(classifier.function()); }),
              "Invalid native Tribal classification");
    EXPECT_EQ(answer_for_7(), before) << "a refused classification changes nothing";
}

TEST(TribalClassifier, ANullRoutineIsRefused) {
    EXPECT_EQ(thrown<std::invalid_argument>([] { mod::initialize_tribal_classifier(nullptr); }),
              "Missing native Tribal classifier");
}

// The routine stores its argument to its own stack and answers from what it reads back, as a
// compiled routine's prologue would: it needs guest memory and a stack pointer it may use.
TEST(TribalClassifier, EveryTypeIsAskedOnAStackOfItsOwn) {
    FakeRoutine classifier;
    classifier.runs([](uint8_t* rdram, recomp_context* ctx) {
        MEM_W(-8, ctx->r29) = static_cast<int32_t>(ctx->r4);
        const auto type = static_cast<uint32_t>(MEM_W(-8, ctx->r29));
        ctx->r2 = type == 3 || type == 40 || type == 300 || type == 0xFFFE;
    });
    mod::initialize_tribal_classifier(classifier.function());

    ASSERT_EQ(classifier.calls().size(), 0x10000u);
    for (uint32_t type = 0; type < 0x10000; ++type) {
        const hook_harness::RoutineCall& call = classifier.calls()[type];
        if (call.a[0] != type || (call.sp & 0xC0000007u) != 0x80000000u || (call.sp & 0x1FFFFFFFu) != 0x400000u ||
            call.a[1] != 0 || call.t0 != 0) {
            ADD_FAILURE() << "call " << type << ": a0 " << call.a[0] << " sp " << call.sp;
            break;
        }
    }
    for (const auto& [type, tribal] : std::vector<std::pair<uint32_t, bool>>{
             {0, false}, {3, true}, {4, false}, {40, true}, {300, true}, {301, false}, {0xFFFE, true},
             {0xFFFF, false}, {0x10000, false}, {0xFFFFFFFF, false}}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(mod::is_tribal_actor_type(type), tribal);
    }
}

TEST(TribalClassifier, TypesAtOrAboveTheEndAreNotTribals) {
    classify_tribals({12});
    EXPECT_TRUE(mod::is_tribal_actor_type(12));
    for (uint32_t type : {13u, 100u, 0xFFFFu, 0x12345u}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(mod::is_tribal_actor_type(type));
    }
}

// ---- protection and death guard ----

constexpr uint32_t object = 0x80400000u;
constexpr uint32_t actor_record = 0x80401000u;
constexpr uint32_t definition_object = 0x80402000u;
constexpr uint32_t actor_definition = 0x80403000u;
constexpr uint32_t stats = 0x80404000u;
constexpr uint32_t tribal_type = 0x0123;

// A squad actor (kind 24) of `type`, Tribal index `index`, with stats health `health`.
void place_actor(uint32_t type, uint32_t index, int16_t health) {
    memory().store_half(object + 0x48, 24);
    memory().store_word(object + 0x4C, stats);
    memory().store_word(object + 0x68, actor_record);
    memory().store_word(actor_record + 0x24, definition_object);
    memory().store_word(definition_object + 0x68, actor_definition);
    memory().store_half(actor_definition + 0x2C, static_cast<uint16_t>(type));
    memory().store_byte(actor_definition + 0x64, static_cast<uint8_t>(0xF0 | index));
    memory().store_half(stats + 6, static_cast<uint16_t>(health));
}

class TribalProtection : public testing::Test {
protected:
    void SetUp() override {
        classify_tribals({tribal_type});
        mod::set_invulnerable_tribals(true);
        place_actor(tribal_type, 9, -5);
    }
    World world_;
};

TEST_F(TribalProtection, WhoIsProtected) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int protected_answer;
        int16_t health_after;
    };
    const std::vector<Case> cases = {
        {"a Tribal at -5 is protected and kept at 1", [] {}, 1, 1},
        {"a Tribal with health left keeps it", [] { memory().store_half(stats + 6, 40); }, 1, 40},
        {"already rescued in its level", [] { memory().store_half(rescued_mask(5), 1u << 9); }, 0, -5},
        {"already lost in its level", [] { memory().store_half(lost_mask(5), 1u << 9); }, 0, -5},
        {"another Tribal's bit does not count", [] { memory().store_half(lost_mask(5), 1u << 8); }, 1, 1},
        {"the option is off", [] { mod::set_invulnerable_tribals(false); }, 0, -5},
        {"not a squad actor", [] { memory().store_half(object + 0x48, 1); }, 0, -5},
        {"not a Tribal type", [] { memory().store_half(actor_definition + 0x2C, tribal_type + 1); }, 0, -5},
        {"an unusable definition", [] { memory().store_word(definition_object + 0x68, 0x00403000u); }, 0, -5},
        {"no stats", [] { memory().store_word(object + 0x4C, 0x807FFFFCu); }, 0, -5},
        {"without a level the masks are not asked", [] {
             memory().store_half(rescued_mask(5), 1u << 9);
             memory().store_word(mod::globals::current_level, 0);
         }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mod::set_invulnerable_tribals(true);
        memory().store_half(rescued_mask(5), 0);
        memory().store_half(lost_mask(5), 0);
        memory().store_word(mod::globals::current_level, level_record);
        place_actor(tribal_type, 9, -5);
        c.change();
        EXPECT_EQ(dwg_should_protect_tribal_object(memory().rdram(), object), c.protected_answer);
        EXPECT_EQ(static_cast<int16_t>(half(stats + 6)), c.health_after);
    }
}

TEST_F(TribalProtection, TheDeathGuardKeepsAProtectedActorAlive) {
    memory().store_word(stack_pointer + 0x168, object);
    const uint32_t squad_record = 0x80405000u;
    memory().store_half(squad_record + 0xA6, 0);

    GuestContext alive;
    alive.set("a0", 1).set("sp", stack_pointer).set("s8", squad_record);
    const GuestContext before = alive;
    dwg_protect_tribal_death(memory().rdram(), alive.get());
    EXPECT_EQ(alive.get("a0"), before.get("a0"));
    EXPECT_EQ(half(squad_record + 0xA6), 0u);
    EXPECT_EQ(static_cast<int16_t>(half(stats + 6)), -5) << "a surviving actor is not looked at";

    GuestContext dying;
    dying.set("a0", static_cast<uint32_t>(-30)).set("sp", stack_pointer).set("s8", squad_record);
    dwg_protect_tribal_death(memory().rdram(), dying.get());
    EXPECT_EQ(dying.word("a0"), 1u);
    EXPECT_EQ(half(squad_record + 0xA6), 1u);
}

// ---- final gate ----

// The debug-text buffer's lines: the texts after each 18-byte header.
std::vector<std::string> guidance_lines() {
    std::vector<std::string> lines;
    const uint32_t end = memory().load_word(mod::globals::debug_text_cursor);
    for (uint32_t at = mod::globals::debug_text_first; at < end;) {
        std::string text;
        for (at += 18; byte(at) != 0; ++at) text += static_cast<char>(byte(at));
        lines.push_back(text);
        ++at;
    }
    return lines;
}

class FinalGate : public testing::Test {
protected:
    // 30 Tribals: 10 in region 0, 20 in region 2 (the current one).
    void SetUp() override {
        // The options are process-wide; each test starts from their defaults, whatever ran before.
        mod::set_final_tribal_requirement(mod::FinalTribalRequirement::original);
        mod::set_persistent_tribal_rescues(true);
        mod::set_guidance_text(true);
        memory().store_word(mod::globals::debug_text_cursor, mod::globals::debug_text_first);
        set_total(0, 10);
        set_total(2, 20);
    }

    // 21 rescued: region 0 by the game's own count, region 2 by the game's masks (5) and the slot's
    // recorded rescues (6).
    void rescue_21() {
        memory().store_byte(region_count_byte(0), 10);
        memory().store_half(rescued_mask(3), 0x001F);
        std::lock_guard lock(mod::metadata_mutex);
        recorded(binding_locked(), 2, 4) = 0x003F;
    }

    uint32_t gate() {
        GuestContext ctx;
        ctx.set("v0", 0);
        dwg_override_final_tribal_gate(memory().rdram(), ctx.get());
        return ctx.word("v0");
    }

    World world_;
};

TEST_F(FinalGate, SeventyPercentOfThirtyOpensAtTwentyOneAndStaysOpen) {
    mod::set_final_tribal_requirement(mod::FinalTribalRequirement::percent_70);
    rescue_21();
    memory().store_half(rescued_mask(3), 0x000F);
    EXPECT_EQ(gate(), 0u) << "20 of 21";
    memory().store_half(rescued_mask(3), 0x001F);
    EXPECT_EQ(gate(), 1u);
    EXPECT_EQ(guidance_lines(), (std::vector<std::string>{"TRIBALS 20/21", "TRIBALS 21/21"}));
    {
        std::lock_guard lock(mod::metadata_mutex);
        EXPECT_TRUE(mod::save_metadata.slots[bound_slot].final_gate_unlocked);
        EXPECT_TRUE(binding_locked().metadata.final_gate_unlocked);
    }
    EXPECT_TRUE(world_.written_slots()[bound_slot].final_gate_unlocked);

    // The next visit: nothing rescued in view, no count written, the gate opens all the same.
    memory().store_byte(region_count_byte(0), 0);
    memory().store_half(rescued_mask(3), 0);
    EXPECT_EQ(gate(), 1u);
    EXPECT_EQ(guidance_lines().size(), 2u);
}

TEST_F(FinalGate, TheOriginalRequirementCountsButNeverOpens) {
    rescue_21();
    EXPECT_EQ(gate(), 0u);
    set_total(2, 11);
    EXPECT_EQ(gate(), 0u) << "every Tribal rescued: the game's own verdict holds";
    EXPECT_EQ(guidance_lines(), (std::vector<std::string>{"TRIBALS 21/30", "TRIBALS 21/21"}));
    std::lock_guard lock(mod::metadata_mutex);
    EXPECT_FALSE(binding_locked().metadata.final_gate_unlocked);
}

TEST_F(FinalGate, ARegionCountsAtMostItsTotalAndRecordedRescuesNeedTheOption) {
    mod::set_final_tribal_requirement(mod::FinalTribalRequirement::percent_25);
    memory().store_byte(region_count_byte(0), 40); // more than its 10
    mod::set_persistent_tribal_rescues(false);
    rescue_21();
    EXPECT_EQ(gate(), 1u);
    EXPECT_EQ(guidance_lines(), (std::vector<std::string>{"TRIBALS 15/8"}));
}

TEST_F(FinalGate, AnOpenVerdictOrUnreadableTotalsAreLeftAlone) {
    mod::set_final_tribal_requirement(mod::FinalTribalRequirement::percent_50);
    rescue_21();
    GuestContext open;
    open.set("v0", 1);
    dwg_override_final_tribal_gate(memory().rdram(), open.get());
    set_total(7, -1);
    EXPECT_EQ(gate(), 0u);
    set_total(7, 0);
    memory().store_word(mod::globals::tribal_totals, 0x00211000u);
    EXPECT_EQ(gate(), 0u);
    EXPECT_TRUE(guidance_lines().empty());

    memory().store_word(mod::globals::tribal_totals, totals_table);
    memory().store_word(mod::globals::current_game, 0x807FFF00u); // too little of a game record
    EXPECT_EQ(gate(), 0u);
    EXPECT_EQ(guidance_lines(), (std::vector<std::string>{"TRIBALS 0/15"}));
}

// ---- King Olbo's dialogue ----

constexpr uint32_t block_at = 0x80500000u;
constexpr uint32_t font_codes = 0x800A6EE4u;

// The synthetic game image's definitions, read once per test process that asks.
const std::array<uint8_t, 94>& clause() {
    return native_definitions::ensure().tribal_dialogue;
}

uint8_t font_code(char c) { return static_cast<uint8_t>((c * 5 + 11) & 0x7F); }

// A dialogue block as bytes: commands first, texts after.
struct DialogueBlock {
    std::vector<uint8_t> bytes;

    DialogueBlock& command(uint8_t code, uint32_t operand) {
        const uint32_t word = uint32_t{code} << 24 | (operand & 0xFFFFFF);
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
        return *this;
    }
    DialogueBlock& raw(std::initializer_list<uint8_t> values) {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    DialogueBlock& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    DialogueBlock& the_clause() {
        bytes.insert(bytes.end(), clause().begin(), clause().end());
        return *this;
    }
    DialogueBlock& cut(size_t count) {
        bytes.resize(bytes.size() - count);
        return *this;
    }
    DialogueBlock& pad_to(size_t size) {
        bytes.resize(size, 0);
        return *this;
    }
};

void place(const DialogueBlock& block) {
    for (uint32_t i = 0; i < block.bytes.size(); ++i) memory().store_byte(block_at + i, block.bytes[i]);
}

std::vector<uint8_t> block_now(size_t size) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < size; ++i) bytes.push_back(byte(block_at + i));
    return bytes;
}

void adapt(uint32_t size, uint32_t address = block_at, uint32_t message = 57, uint32_t asset = 10) {
    dwg_adapt_tribal_dialogue(memory().rdram(), address, size, message, asset);
}

class OlboDialogue : public testing::Test {
protected:
    // 30 Tribals; a quarter of them is 8.
    void SetUp() override {
        set_total(0, 10);
        set_total(2, 20);
        mod::set_final_tribal_requirement(mod::FinalTribalRequirement::percent_25);
        for (int c = 0; c < 128; ++c) memory().store_byte(font_codes + c, font_code(static_cast<char>(c)));
    }
    World world_;
};

TEST_F(OlboDialogue, TheClauseNamesTheRequiredCountInTheGamesFont) {
    // Two commands, a two-byte character before the clause, text after it, then spare bytes.
    const DialogueBlock block = DialogueBlock()
                                    .command(1, 0)
                                    .command(2, 0x18)
                                    .command(6, 0)
                                    .raw({0xAA, 0xBB, 0xCC, 0xDD, 0})
                                    .pad_to(0x18)
                                    .text("Go ")
                                    .raw({0x85, 0x41})
                                    .the_clause()
                                    .text(" Thanks!")
                                    .raw({0})
                                    .pad_to(0x100);
    place(block);
    adapt(0x100);

    const std::string replacement = "when 8 Tribals are free.";
    std::vector<uint8_t> expected(block.bytes.begin(), block.bytes.begin() + 0x1D);
    for (char c : replacement) {
        expected.push_back(0x80);
        expected.push_back(font_code(c));
    }
    for (char c : std::string(" Thanks!")) expected.push_back(static_cast<uint8_t>(c));
    expected.resize(0x100, 0);
    EXPECT_EQ(block_now(0x100), expected);
}

TEST_F(OlboDialogue, OtherMessagesAndTheOriginalRequirementAreLeftAlone) {
    const DialogueBlock block =
        DialogueBlock().command(2, 8).raw({0, 0, 0, 0}).the_clause().raw({0}).pad_to(0x80);
    place(block);
    adapt(0x80, block_at, 56, 10);
    adapt(0x80, block_at, 57, 9);
    mod::set_final_tribal_requirement(mod::FinalTribalRequirement::original);
    adapt(0x80);
    EXPECT_EQ(block_now(0x80), block.bytes);
}

TEST_F(OlboDialogue, EveryFaultIsNamedAndLeavesTheBlock) {
    struct Case {
        const char* message;
        DialogueBlock block;
        uint32_t size;
        uint32_t address = block_at;
    };
    DialogueBlock many_texts;
    for (int i = 0; i < 65; ++i) many_texts.command(2, 0x200);
    many_texts.raw({0}).pad_to(0x300);
    const std::vector<Case> cases = {
        {"Invalid King Olbo dialogue allocation", DialogueBlock().raw({0, 0, 0, 0}), 4, block_at + 2},
        {"Invalid King Olbo dialogue allocation", DialogueBlock().raw({0, 0, 0}), 3},
        {"Invalid King Olbo dialogue allocation", DialogueBlock().raw({0}), 0x8001},
        {"Invalid King Olbo dialogue allocation", DialogueBlock().raw({0}), 0x100, 0x807FFF80u},
        {"Invalid King Olbo dialogue command", DialogueBlock().raw({9, 0, 0, 0, 0}), 8},
        {"Invalid King Olbo dialogue command", DialogueBlock().command(1, 0).raw({1, 0}), 6},
        {"Invalid King Olbo dialogue command", DialogueBlock().command(1, 0).raw({6, 0, 0, 0, 0, 0, 0}), 11},
        {"Invalid King Olbo dialogue text offset", DialogueBlock().command(3, 0x40).raw({0}), 0x40},
        {"Invalid King Olbo dialogue text offset", many_texts, 0x300},
        {"Unterminated King Olbo dialogue commands", DialogueBlock().command(1, 0).command(5, 4), 8},
        {"King Olbo text overlaps commands", DialogueBlock().command(4, 4).raw({0, 0, 0, 0}), 8},
        {"Unterminated King Olbo dialogue text",
         DialogueBlock().command(2, 8).raw({0, 0, 0, 0}).text("abc").raw({0x81}), 12},
        {"King Olbo dialogue has overlapping text owners",
         DialogueBlock().command(2, 0xC).command(2, 0x20).raw({0, 0, 0, 0}).the_clause().text("end").raw({0}).pad_to(0x80),
         0x80},
        {"King Olbo dialogue requirement clause was not found",
         DialogueBlock().command(2, 8).raw({0, 0, 0, 0}).text("Every Tribal must be free.").raw({0}).pad_to(0x80),
         0x80},
        {"King Olbo dialogue requirement clause was not found", // the clause runs into the terminator
         DialogueBlock().command(2, 8).raw({0, 0, 0, 0}).the_clause().cut(1).raw({0}).pad_to(0x80), 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (uint32_t i = 0; i < 0x400; ++i) memory().store_byte(block_at + i, 0);
        for (uint32_t i = 0; i < c.block.bytes.size(); ++i) memory().store_byte(c.address + i, c.block.bytes[i]);
        const auto before = memory().snapshot();
        EXPECT_EQ(thrown<std::runtime_error>([&] { adapt(c.size, c.address); }), c.message);
        EXPECT_TRUE(memory().changes_since(before).empty());
    }
}

} // namespace tribal_rules_test

// The persistent corpse and dropped pickup hooks on the hook harness, with fakes of the game's
// RemoveSquaddie (re-entering the retain hook as the game does), TidyLinkedList,
// objEnsureNotTargetted and squadsTidyEventList: the option off leaves the game's removal alone;
// the retirement scope, the retention and its clean-up order, the reward guard, the re-retirement
// of a restored corpse, forgetting, the squad resources and opacity; the four contract faults; and
// guest addresses outside guest memory.

#include <gtest/gtest.h>

#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "modernization/corpse_hooks.hpp"
#include "modernization/corpse_tables.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/options.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corpse_hooks_test {

namespace guest = dwg::guest;
using namespace dwg::modernization;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t stack = 0x80180000u;
constexpr uint32_t object = 0x80200000u;
constexpr uint32_t record = 0x80210000u;
constexpr uint32_t stats = 0x80220000u;
constexpr uint32_t other_object = 0x80230000u;
constexpr uint32_t resources = 0x80240000u;

// A squad actor that died and is fading: kind 24, its record as controller, no health left.
void place_corpse(uint32_t at = object, uint32_t its_record = record) {
    memory().store_half(at + 0x48, 24);
    memory().store_word(at + 0x4C, stats);
    memory().store_word(at + 0x68, its_record);
    memory().store_half(its_record + 0xA6, 0);
    memory().store_byte(its_record + 0x55, 2);
    memory().store_half(stats + 6, 0xFFF6); // -10
}

uint8_t byte_at(uint32_t address) { return guest::read_u8(memory().rdram(), address); }

// As a state restore leaves the tables: the completed bits come back, the retired ones do not.
void restore_completed_only() {
    std::array<uint32_t, corpse_table_words> saved{};
    const auto words = completed_corpse_words();
    std::copy(words.begin(), words.end(), saved.begin());
    restore_completed_corpses(saved);
}

class CorpseHooks : public testing::Test {
public: // the fault table's bodies reach the fixture
    void SetUp() override {
        dwg_end_corpse_retirement();
        clear_corpse_tables();
        memory().clear();
        set_persistent_corpses(true);
        set_persistent_dropped_pickups(true);
        place_corpse();
        // The game's RemoveSquaddie: s0 = the object, the retain hook, then its own removal.
        remove.runs([this](uint8_t* rdram, recomp_context* ctx) {
            ctx->r16 = ctx->r4;
            ++removals;
            answers.push_back(
                dwg_retain_completed_corpse(rdram, ctx, tidy.function(), targets.function(), events.function()));
            if (answers.back() == 0) order.push_back("removed");
        });
        tidy.runs([this](uint8_t*, recomp_context* ctx) { log("tidy", ctx); });
        targets.runs([this](uint8_t*, recomp_context* ctx) { log("targets", ctx); });
        events.runs([this](uint8_t*, recomp_context* ctx) { log("events", ctx); });
    }
    void TearDown() override {
        dwg_end_corpse_retirement();
        clear_corpse_tables();
        set_persistent_corpses(false);
        set_persistent_dropped_pickups(false);
    }

    uint8_t* rdram() { return memory().rdram(); }
    GuestContext context() {
        GuestContext ctx;
        ctx.set("sp", stack).set("a0", object).set("s0", object).set("t0", record);
        return ctx;
    }
    void log(const char* what, recomp_context* ctx) {
        order.push_back(std::string(what) + (static_cast<uint32_t>(ctx->r4) == object ? "" : " (other a0)") +
                        (static_cast<uint32_t>(ctx->r29) == stack ? "" : " (other sp)"));
    }
    // SquaddieControl's clean-up call inside the retirement scope.
    void game_cleanup() {
        GuestContext ctx = context();
        dwg_begin_corpse_retirement(rdram(), ctx.get());
        remove.call(rdram(), ctx.get());
        dwg_end_corpse_retirement();
    }

    FakeRoutine remove, tidy, targets, events;
    std::vector<int> answers;
    std::vector<std::string> order;
    int removals = 0;
};

TEST_F(CorpseHooks, WithTheOptionOffTheGameRemovesTheActor) {
    set_persistent_corpses(false);
    const auto before = memory().snapshot();
    game_cleanup();
    EXPECT_EQ(answers, std::vector<int>{0});
    EXPECT_EQ(order, std::vector<std::string>{"removed"});
    EXPECT_TRUE(memory().changes_since(before).empty());
    EXPECT_FALSE(corpse_completed(object));

    // The fade and the opacity are the game's own as well.
    memory().store_word(stack + 0x168, object);
    GuestContext ctx = context();
    ctx.set("v0", 7).set("t5", 0x40);
    dwg_preserve_corpse_fade(rdram(), ctx.get(), remove.function());
    dwg_corpse_opacity(rdram(), ctx.set("a3", object).set("t4", record).get());
    EXPECT_EQ(ctx.word("v0"), 7u);
    EXPECT_EQ(ctx.word("a0"), object);
    EXPECT_EQ(ctx.word("t5"), 0x40u);
}

TEST_F(CorpseHooks, RetainingDetachesTheCorpseThroughTheGamesCleanupsAndKeepsIt) {
    memory().store_word(record, 0x11);
    memory().store_word(record + 0xBC, resources);
    // Flagged while the game's clean-up runs: the scope opened before, so it is retained.
    GuestContext ctx = context();
    dwg_begin_corpse_retirement(rdram(), ctx.get());
    memory().store_byte(record + 7, 0x81);
    remove.call(rdram(), ctx.get());
    dwg_end_corpse_retirement();
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_EQ(order, (std::vector<std::string>{"targets", "events", "tidy"}));
    EXPECT_EQ(memory().load_word(record + 0xBC), 0u);
    EXPECT_EQ(memory().load_word(record), 0x4011u);
    EXPECT_EQ(byte_at(record + 7), 0x01);
    EXPECT_EQ(byte_at(record + 0x55), 1);
    EXPECT_TRUE(corpse_completed(object));
    EXPECT_TRUE(corpse_retired(object));
    EXPECT_FALSE(corpse_completed(other_object));
}

TEST_F(CorpseHooks, ASecondRemovalInsideTheScopeSkipsTheSquadButStillRetains) {
    GuestContext ctx = context();
    dwg_begin_corpse_retirement(rdram(), ctx.get());
    remove.call(rdram(), ctx.get());
    remove.call(rdram(), ctx.get());
    dwg_end_corpse_retirement();
    EXPECT_EQ(answers, (std::vector<int>{1, 1}));
    EXPECT_EQ(order, (std::vector<std::string>{"targets", "events", "tidy", "targets", "events"}));
    EXPECT_EQ(tidy.calls().size(), 1u);
}

TEST_F(CorpseHooks, OnlyTheScopesObjectIsRetained) {
    place_corpse(other_object, record + 0x1000);
    GuestContext ctx = context();
    dwg_begin_corpse_retirement(rdram(), ctx.get());
    EXPECT_EQ(dwg_retain_completed_corpse(rdram(), ctx.set("s0", other_object).get(), tidy.function(), targets.function(),
                                          events.function()),
              0);
    dwg_end_corpse_retirement();
    // Outside a scope nothing is retained either.
    EXPECT_EQ(dwg_retain_completed_corpse(rdram(), ctx.set("s0", object).get(), tidy.function(), targets.function(),
                                          events.function()),
              0);
    EXPECT_TRUE(order.empty());
}

TEST_F(CorpseHooks, TheRewardGuardAnswersOnlyForTheScopesCompletedObject) {
    place_corpse(other_object, record + 0x1000);
    mark_corpse_retained(object);
    mark_corpse_retained(other_object);
    EXPECT_EQ(dwg_corpse_reward_completed(object), 0) << "no scope is open";

    GuestContext ctx = context();
    dwg_begin_corpse_retirement(rdram(), ctx.get());
    EXPECT_EQ(dwg_corpse_reward_completed(object), 1);
    EXPECT_EQ(dwg_corpse_reward_completed(other_object), 0);
    EXPECT_EQ(dwg_corpse_reward_completed(0), 0);
    dwg_end_corpse_retirement();
    EXPECT_EQ(dwg_corpse_reward_completed(object), 0);

    // A scope whose object was never retained pays its rewards.
    forget_corpse(object);
    dwg_begin_corpse_retirement(rdram(), ctx.get());
    EXPECT_EQ(dwg_corpse_reward_completed(object), 0);
}

TEST_F(CorpseHooks, TheScopeOpensOnlyForAFadingCorpse) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"not a squad actor", [] { memory().store_half(object + 0x48, 1); }},
        {"flagged", [] { memory().store_byte(record + 7, 0x80); }},
        {"alive by its record", [] { memory().store_half(record + 0xA6, 1); }},
        {"not dying", [] { memory().store_byte(record + 0x55, 0); }},
        {"alive by its stats", [] { memory().store_half(stats + 6, 5); }},
        {"stats unaligned", [] { memory().store_word(object + 0x4C, stats + 2); }},
        {"record unaligned", [] { memory().store_word(object + 0x68, record + 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory().clear();
        place_corpse();
        mark_corpse_retained(object);
        c.change();
        GuestContext ctx = context();
        dwg_begin_corpse_retirement(rdram(), ctx.get());
        EXPECT_EQ(dwg_corpse_reward_completed(object), 0);
        dwg_end_corpse_retirement();
    }
}

TEST_F(CorpseHooks, TheFadeGuardKeepsACompletedCorpseAndRetiresARestoredOneAgain) {
    game_cleanup();
    ASSERT_EQ(answers, std::vector<int>{1});
    memory().store_word(stack + 0x168, object);
    memory().store_byte(record + 0x55, 3);

    // Retired in this run: kept without another removal.
    GuestContext ctx = context();
    ctx.set("v0", 9).set("a0", 0x1234);
    dwg_preserve_corpse_fade(rdram(), ctx.get(), remove.function());
    EXPECT_EQ(ctx.word("v0"), 1u);
    EXPECT_EQ(ctx.word("a0"), 0u);
    EXPECT_EQ(byte_at(record + 0x55), 1);
    EXPECT_EQ(removals, 1);

    // Restored from a save state: only the completed bit comes back, and the first fade retires it
    // again through the game's removal inside a scope of its own.
    memory().store_word(record, 0);
    restore_completed_only();
    EXPECT_TRUE(corpse_completed(object));
    EXPECT_FALSE(corpse_retired(object));
    order.clear();
    ctx = context();
    dwg_preserve_corpse_fade(rdram(), ctx.get(), remove.function());
    EXPECT_EQ(removals, 2);
    EXPECT_EQ(answers, (std::vector<int>{1, 1}));
    EXPECT_EQ(order, (std::vector<std::string>{"targets", "events", "tidy"}));
    EXPECT_TRUE(corpse_retired(object));
    EXPECT_EQ(ctx.word("v0"), 1u);
    EXPECT_EQ(ctx.word("a0"), 0u);
    EXPECT_EQ(dwg_corpse_reward_completed(object), 0) << "the scope closed again";
}

TEST_F(CorpseHooks, TheReRetirementScopeClosesWhenTheGameThrows) {
    mark_corpse_retained(object);
    restore_completed_only();
    memory().store_word(stack + 0x168, object);
    FakeRoutine failing;
    failing.throws("game fault");
    GuestContext ctx = context();
    EXPECT_THROW(
        {
            try {
                dwg_preserve_corpse_fade(rdram(), ctx.get(), failing.function());
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "game fault");
                throw;
            }
        },
        std::runtime_error);
    ASSERT_EQ(failing.calls().size(), 1u);
    EXPECT_EQ(failing.calls()[0].a[0], object);
    EXPECT_NO_THROW(dwg_begin_corpse_retirement(rdram(), ctx.get())) << "the scope was closed";
}

TEST_F(CorpseHooks, ForgettingTheObjectClearsBothBitsForTheNextActorThere) {
    game_cleanup();
    ASSERT_TRUE(corpse_completed(object));
    dwg_forget_corpse(object); // objFreeObject
    EXPECT_FALSE(corpse_completed(object));
    EXPECT_FALSE(corpse_retired(object));

    // Retained again, then a new actor is set up at the same address: it starts with both bits
    // clear, so its rewards are paid and it fades as the game says.
    game_cleanup();
    ASSERT_TRUE(corpse_retired(object));
    dwg_forget_corpse(object); // SquaddieInitFromRomdef
    EXPECT_FALSE(corpse_completed(object));
    EXPECT_FALSE(corpse_retired(object));
    memory().store_word(stack + 0x168, object);
    GuestContext ctx = context();
    ctx.set("v0", 9);
    dwg_preserve_corpse_fade(rdram(), ctx.get(), remove.function());
    EXPECT_EQ(ctx.word("v0"), 9u);
    dwg_begin_corpse_retirement(rdram(), ctx.get());
    EXPECT_EQ(dwg_corpse_reward_completed(object), 0);
}

TEST_F(CorpseHooks, EachBrokenContractThrowsItsMessage) {
    struct Case {
        const char* message;
        std::function<void(CorpseHooks&)> body;
    };
    const Case cases[] = {
        {"Nested corpse retirement",
         [](CorpseHooks& t) {
             GuestContext ctx = t.context();
             dwg_begin_corpse_retirement(t.rdram(), ctx.get());
             dwg_begin_corpse_retirement(t.rdram(), ctx.get());
         }},
        {"Missing native corpse reference cleanup",
         [](CorpseHooks& t) {
             GuestContext ctx = t.context();
             dwg_begin_corpse_retirement(t.rdram(), ctx.get());
             dwg_retain_completed_corpse(t.rdram(), ctx.get(), t.tidy.function(), nullptr, t.events.function());
         }},
        {"Missing native squad retirement",
         [](CorpseHooks& t) {
             GuestContext ctx = t.context();
             dwg_begin_corpse_retirement(t.rdram(), ctx.get());
             dwg_retain_completed_corpse(t.rdram(), ctx.get(), nullptr, t.targets.function(), t.events.function());
         }},
        {"Invalid retained corpse cleanup scope",
         [](CorpseHooks& t) {
             mark_corpse_retained(object);
             restore_completed_only();
             memory().store_word(stack + 0x168, object);
             GuestContext ctx = t.context();
             dwg_preserve_corpse_fade(t.rdram(), ctx.get(), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dwg_end_corpse_retirement();
        clear_corpse_tables();
        try {
            c.body(*this);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // The re-retirement refuses to start inside an open scope as well.
    dwg_end_corpse_retirement();
    clear_corpse_tables();
    GuestContext ctx = context();
    dwg_begin_corpse_retirement(rdram(), ctx.get());
    mark_corpse_retained(object);
    restore_completed_only();
    memory().store_word(stack + 0x168, object);
    EXPECT_THROW(dwg_preserve_corpse_fade(rdram(), ctx.get(), remove.function()), std::runtime_error);
    EXPECT_EQ(removals, 0);
}

TEST_F(CorpseHooks, ARetiredCorpseKeepsItsSquadResources) {
    struct Case {
        const char* what;
        uint32_t link;
        uint32_t back_link; // word +0x1C of the resource record
        uint32_t link_after;
    };
    const Case cases[] = {
        {"no link", 0, 0, 0},
        {"linked back", resources, record + 0xBC, resources},
        {"stale link", resources, 0x80250000u, 0},
        {"link outside guest memory", 0x807FFFF0u, 0, 0},
        {"unaligned link", resources + 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory().clear();
        place_corpse();
        mark_corpse_retained(object);
        memory().store_word(record, 0x4000);
        memory().store_word(record + 0xBC, c.link);
        if (guest::valid(c.link, 0x20, 4)) memory().store_word(c.link + 0x1C, c.back_link);
        GuestContext ctx = context();
        ctx.set("v1", record).set("a0", 0x55);
        dwg_preserve_detached_squad_resources(rdram(), ctx.get());
        EXPECT_EQ(ctx.word("a0"), 0u);
        EXPECT_EQ(memory().load_word(record + 0xBC), c.link_after);
    }

    // Not detached, not completed, or another record: the game hands the resources back.
    const std::pair<const char*, std::function<void()>> untouched[] = {
        {"not detached", [] { memory().store_word(record, 0); }},
        {"not completed", [] { forget_corpse(object); }},
        {"another controller", [] { memory().store_word(object + 0x68, record + 0x100); }},
    };
    for (const auto& [what, change] : untouched) {
        SCOPED_TRACE(what);
        memory().clear();
        place_corpse();
        mark_corpse_retained(object);
        memory().store_word(record, 0x4000);
        memory().store_word(record + 0xBC, resources);
        change();
        GuestContext ctx = context();
        ctx.set("v1", record).set("a0", 0x55);
        dwg_preserve_detached_squad_resources(rdram(), ctx.get());
        EXPECT_EQ(ctx.word("a0"), 0x55u);
        EXPECT_EQ(memory().load_word(record + 0xBC), resources);
    }
}

TEST_F(CorpseHooks, ACorpseStaysOpaque) {
    GuestContext ctx = context();
    ctx.set("a3", object).set("t4", record).set("t5", 0x80);
    dwg_corpse_opacity(rdram(), ctx.get());
    EXPECT_EQ(ctx.word("t5"), 0u);

    memory().store_half(record + 0xA6, 40); // still alive
    ctx.set("t5", 0x80);
    dwg_corpse_opacity(rdram(), ctx.get());
    EXPECT_EQ(ctx.word("t5"), 0x80u);
}

TEST_F(CorpseHooks, AddressesOutsideGuestMemoryAreNeverFollowed) {
    const uint32_t outside[] = {0x807FFFF0u, 0x00200000u, 0xFFFFFFF0u, 0x807FFF80u};
    for (const uint32_t address : outside) {
        SCOPED_TRACE(address);
        memory().clear();
        const auto before = memory().snapshot();
        GuestContext ctx;
        ctx.set("sp", address).set("a0", address).set("s0", address).set("v1", address).set("a3", address);
        ctx.set("t0", address).set("t4", address).set("v0", 40).set("a1", 2);
        dwg_begin_corpse_retirement(rdram(), ctx.get());
        EXPECT_EQ(dwg_corpse_reward_completed(address), 0);
        dwg_preserve_corpse_fade(rdram(), ctx.get(), remove.function());
        dwg_preserve_detached_squad_resources(rdram(), ctx.get());
        EXPECT_EQ(dwg_retain_completed_corpse(rdram(), ctx.get(), tidy.function(), targets.function(), events.function()),
                  0);
        dwg_forget_corpse(address);
        dwg_corpse_opacity(rdram(), ctx.get());
        dwg_preserve_dropped_collectible(rdram(), ctx.get());
        dwg_end_corpse_retirement();
        EXPECT_EQ(ctx.word("v0"), 40u);
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_TRUE(memory().stray_bytes().empty());
        EXPECT_EQ(removals, 0);
    }
}

TEST_F(CorpseHooks, TheTablesAreIndexedByPhysicalAddress) {
    mark_corpse_retained(object);
    EXPECT_TRUE(corpse_completed(object | 0x20000000u)) << "the uncached view of the same object";
    EXPECT_FALSE(corpse_completed(object + 4));
    for (const uint32_t address : {0xFFFFFFFCu, 0x00000000u, 0x9FFFFFFCu}) EXPECT_FALSE(corpse_retired(address));
    dwg_forget_corpse(object | 0x20000000u);
    EXPECT_FALSE(corpse_completed(object));
}

// Dropped pickups.

constexpr uint32_t head = 0x80260000u;
constexpr uint32_t limb = 0x80270000u;

TEST_F(CorpseHooks, ADroppedHeadNeverExpires) {
    struct Case {
        const char* what;
        uint8_t kind;
        int32_t lifetime, delta, after;
    };
    const Case cases[] = {
        {"expiring head", 2, -5, 2, 5},
        {"long-lived head", 4, 300, 3, 306},
        {"other kind", 1, -5, 2, -5},
        {"kind 5", 5, -5, 2, -5},
        {"delta past 0x7FFF", 3, -5, 0x8000, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory().clear();
        memory().store_word(head + 0x68, limb);
        memory().store_byte(limb + 0x17, c.kind);
        GuestContext ctx;
        ctx.set("a3", head).set("v1", limb).set("a1", static_cast<uint32_t>(c.delta)).set("v0", static_cast<uint32_t>(c.lifetime));
        dwg_preserve_dropped_collectible(rdram(), ctx.get());
        EXPECT_EQ(static_cast<int64_t>(ctx.get("v0")), c.after);
        EXPECT_EQ(byte_at(head + 0x39), c.after == c.lifetime ? 0 : 0xFF);
    }

    // The option off, or a head led by another record, keeps the game's countdown.
    memory().store_byte(limb + 0x17, 2);
    GuestContext ctx;
    ctx.set("a3", head).set("v1", limb + 0x20).set("a1", 2).set("v0", static_cast<uint32_t>(-5));
    dwg_preserve_dropped_collectible(rdram(), ctx.get());
    EXPECT_EQ(static_cast<int32_t>(ctx.word("v0")), -5);
    set_persistent_dropped_pickups(false);
    ctx.set("v1", limb);
    dwg_preserve_dropped_collectible(rdram(), ctx.get());
    EXPECT_EQ(static_cast<int32_t>(ctx.word("v0")), -5);
}

TEST_F(CorpseHooks, DroppedHealthNeverExpires) {
    struct Case {
        bool option;
        int32_t lifetime, after;
        uint32_t t6;
    };
    const Case cases[] = {
        {true, 40, 128, 0}, {true, 500, 500, 0}, {true, 0, 0, 0x77}, {true, -3, -3, 0x77}, {false, 40, 40, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lifetime << (c.option ? " on" : " off"));
        set_persistent_dropped_pickups(c.option);
        GuestContext ctx;
        ctx.set("v0", static_cast<uint32_t>(c.lifetime)).set("t6", 0x77);
        dwg_preserve_dropped_health(ctx.get());
        EXPECT_EQ(static_cast<int64_t>(ctx.get("v0")), c.after);
        EXPECT_EQ(ctx.word("t6"), c.t6);
    }
}

} // namespace corpse_hooks_test

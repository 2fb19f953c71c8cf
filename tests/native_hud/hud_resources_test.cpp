// The HUD's front-end resources: forgetting what it derived, freeing the items it borrowed through
// the game's routine, and keeping the textures of loaded front-end models while the game suspends
// model textures. The boss target's part of the invalidation is checked with the boss world.

#include "hud_world.hpp"

#include "thrown.hpp"

#include "native_hud/hud_resources.hpp"

#include <vector>

namespace hud_resources_test {

using namespace hud_world;
using hook_harness::thrown;
namespace words = dwg::hud::hud_words;

class HudResources : public HudWorld {};

TEST_F(HudResources, AnInvalidationForgetsBothCachesAndTheCounterMeasurements) {
    widths["100"] = 30;
    item(46, 0x80290000u, 0x8000);
    memory().store_half(0x80290000u + 2, 1);
    memory().store_word(0x80290000u + 16, 0x80291000u);
    memory().store_word(0x80291000u, 0x80292000u);
    texture(0x80292000u, 8, 8);
    {
        dwg::hud::NativeHudDraw drawer(memory().rdram(), ctx.get(), dwg::hud::layouts::room_counters);
        drawer.counter("100", 200, false, 0);
    }
    ASSERT_EQ(dwg::hud::counter_metrics().column_width, 8);
    ASSERT_EQ(dwg::hud::counter_metrics().measured_count, "100");
    dwg::hud::area_metadata().valid = true;
    dwg::hud::tribal_metadata().valid = true;
    const auto snapshot = memory().snapshot();
    dwg_invalidate_hud_metadata();
    EXPECT_FALSE(dwg::hud::area_metadata().valid);
    EXPECT_FALSE(dwg::hud::tribal_metadata().valid);
    EXPECT_EQ(dwg::hud::counter_metrics().column_width, 0);
    EXPECT_EQ(dwg::hud::counter_metrics().measured_count, "");
    EXPECT_TRUE(memory().changes_since(snapshot).empty()) << "guest memory is not touched";
    const size_t before = order.size();
    dwg_invalidate_hud_metadata();
    EXPECT_EQ(order.size(), before) << "no game code runs";
}

TEST_F(HudResources, TheHudCleanUpFreesTheLoadedBorrowedItemsInOrder) {
    // Every borrowed item loaded, and the neighbours of the ranges too (never the HUD's to free).
    for (uint32_t i : dwg::hud::borrowed_items) memory().store_byte(words::item_loaded + i, 1);
    for (uint32_t i : {9u, 26u, 110u, 123u, 144u, 146u, 159u}) memory().store_byte(words::item_loaded + i, 1);
    dwg::hud::area_metadata().valid = true;
    ctx.set("a0", 0x77u);
    dwg_free_counter_icons(memory().rdram(), ctx.get());
    const auto& frees = calls(GameRoutine::free_front_end_item);
    std::vector<uint32_t> freed;
    for (const auto& call : frees) {
        freed.push_back(call.a[0]);
        EXPECT_EQ(call.sp, caller_stack - 0x100);
    }
    std::vector<uint32_t> expected;
    for (uint32_t i = 10; i <= 25; ++i) expected.push_back(i);
    for (uint32_t i = 111; i <= 122; ++i) expected.push_back(i);
    expected.push_back(145);
    expected.push_back(160);
    EXPECT_EQ(freed, expected);
    EXPECT_FALSE(dwg::hud::area_metadata().valid);
    EXPECT_EQ(ctx.word("a0"), 0x77u) << "the hook's context is untouched";

    // Some loaded: only those; none: no game call, still an invalidation.
    memory().clear();
    memory().store_word(words::cursor, list_start);
    memory().store_byte(words::item_loaded + 145, 1);
    memory().store_byte(words::item_loaded + 12, 1);
    order.clear();
    dwg_free_counter_icons(memory().rdram(), ctx.get());
    EXPECT_EQ(std::vector<uint32_t>({frees[frees.size() - 2].a[0], frees.back().a[0]}), (std::vector<uint32_t>{12, 145}));
    memory().clear();
    memory().store_word(words::cursor, list_start);
    order.clear();
    dwg::hud::tribal_metadata().valid = true;
    dwg_free_counter_icons(memory().rdram(), ctx.get());
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(dwg::hud::tribal_metadata().valid);
}

class TexturePreservation : public HudWorld {
protected:
    static constexpr uint32_t model_object = 0x80500000u;
    static constexpr uint32_t single_model = 0x80510000u;
    static constexpr uint32_t multi_object = 0x80520000u;
    static constexpr uint32_t record = 0x80521000u;
    static constexpr uint32_t list = 0x80522000u;
    static constexpr uint32_t slots = 0x80523000u;
    static constexpr uint32_t models = 0x80530000u; // three, 0x100 apart
    void SetUp() override {
        HudWorld::SetUp();
        lay_out();
    }
    // A model item (4) and a multi-model item (111) with three models.
    void lay_out() {
        item(4, model_object, 0x0010);
        memory().store_word(model_object, single_model);
        item(111, multi_object, 0x4000);
        memory().store_word(multi_object + 0x40, record);
        memory().store_word(multi_object + 0x6C, list);
        memory().store_byte(record + 0x1F, 3);
        for (uint32_t k = 0; k < 3; ++k) {
            memory().store_word(list + 4 * k, slots + 4 * k);
            memory().store_word(slots + 4 * k, models + 0x100 * k);
        }
    }
    // a0 after the hook for model m (a0 = 0 on entry).
    uint32_t preserve(uint32_t m, uint32_t a0 = 0) {
        ctx.set("a0", a0).set("s2", m);
        dwg_preserve_frontend_model_textures(memory().rdram(), ctx.get());
        return ctx.word("a0");
    }
};

TEST_F(TexturePreservation, ModelsOfLoadedItemsKeepTheirTextures) {
    EXPECT_EQ(preserve(single_model), 1u);
    EXPECT_EQ(preserve(single_model | 0x20000000u), 1u) << "the same model seen through KSEG1";
    EXPECT_EQ(preserve(models + 0x100), 1u) << "the second of three models";
    EXPECT_EQ(preserve(models + 0x300), 0u) << "not in the list";
    EXPECT_EQ(preserve(0x80540000u), 0u);

    memory().store_byte(words::item_loaded + 111, 0);
    EXPECT_EQ(preserve(models + 0x100), 0u) << "its item was freed";
    memory().store_byte(words::item_loaded + 111, 1);
    memory().store_byte(record + 0x1E, 1);
    EXPECT_EQ(preserve(models + 0x100), 0u) << "the item has no model list";
    memory().store_byte(record + 0x1E, 0);
    memory().store_byte(record + 0x1F, 0xFF);
    EXPECT_EQ(preserve(models + 0x100), 0u) << "a negative count";
    memory().store_byte(record + 0x1F, 3);
    memory().store_half(item_types + 2 * 4, 0x8010);
    EXPECT_EQ(preserve(single_model), 0u) << "texture items are skipped";
}

TEST_F(TexturePreservation, AnAlreadyKeptModelReadsNothingAndBrokenTablesAreRefused) {
    memory().store_word(words::item_types_pointer, 0x12345678u);
    EXPECT_EQ(preserve(0, 1), 1u) << "a0 = 1 reads nothing, not even the model";

    struct Case {
        const char* name;
        uint32_t address;
        uint32_t value;
        uint32_t model;
        const char* message;
    };
    const Case cases[] = {
        {"model past the end", 0, 0, 0x807FFFB4u, "Invalid frontend model ownership during texture suspension"},
        {"model unaligned", 0, 0, single_model + 2, "Invalid frontend model ownership during texture suspension"},
        {"type table unreadable", words::item_types_pointer, 0x00250000u, single_model,
         "Invalid frontend resource table during texture suspension"},
        {"type table without room for 180 items", words::item_types_pointer, 0x807FFE9Au, single_model,
         "Invalid frontend resource table during texture suspension"},
        {"model object unreadable", words::item_objects + 4 * 4, 0x80500002u, models,
         "Invalid frontend model ownership during texture suspension"},
        {"held model unaligned", model_object, single_model + 1, models,
         "Invalid frontend model ownership during texture suspension"},
        {"record unreadable", multi_object + 0x40, 0x807FFFE4u, models,
         "Invalid frontend model ownership during texture suspension"},
        {"list without room", multi_object + 0x6C, 0x807FFFF8u, models,
         "Invalid frontend model ownership during texture suspension"},
        {"slot unreadable", list + 4, 0x00000010u, models + 0x200,
         "Invalid frontend model ownership during texture suspension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory().clear();
        memory().store_word(words::item_types_pointer, item_types);
        lay_out();
        if (c.address != 0) memory().store_word(c.address, c.value);
        EXPECT_EQ(thrown([&] { preserve(c.model); }), c.message);
        EXPECT_EQ(ctx.word("a0"), 0u);
    }
}

} // namespace hud_resources_test

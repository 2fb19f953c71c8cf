// Mod UI callbacks: the event record each delivered kind becomes, and the drain as guest code calls
// it, with guest functions entered through the runtime's function table: the registers each callback
// gets, the stack lowered around the record, bindings in order, and the context and stack put back
// when a callback ends by an exception.

#include "mods_ui_stand_in.hpp"
#include "mod_ui_api_world.hpp"

#include "../../lib/GameFrontend/vorezadi/mod_api/src/callbacks.hpp"

#include <vorezadi/button.hpp>
#include <vorezadi/ui_api.hpp>

#include <recomp/overlays.hpp>

#include "test_support/run_program.hpp"

#include <bit>
#include <functional>
#include <utility>
#include <stdexcept>
#include <vector>

namespace {

using vorezadi::Event;
using vorezadi::EventType;
using vorezadi::mod_api::EventRecord;

TEST(ModUiEventRecords, EachDeliveredKindFillsItsWordsAndTheRestAreDropped) {
    const uint32_t f12_5 = std::bit_cast<uint32_t>(12.5f), f40 = std::bit_cast<uint32_t>(40.0f);
    const uint32_t f3 = std::bit_cast<uint32_t>(3.0f), f4 = std::bit_cast<uint32_t>(4.0f);
    const struct {
        const char* what;
        Event event;
        bool delivered;
        EventRecord words;
    } cases[] = {
        {"click", {EventType::Click, vorezadi::EventClick{12.5f, 40.0f}}, true, {1, f12_5, f40, 0}},
        {"focus gained", {EventType::Focus, vorezadi::EventFocus{true}}, true, {2, 1, 0, 0}},
        {"focus lost", {EventType::Focus, vorezadi::EventFocus{false}}, true, {2, 0, 0, 0}},
        {"hover", {EventType::Hover, vorezadi::EventHover{true}}, true, {3, 1, 0, 0}},
        {"enable", {EventType::Enable, vorezadi::EventEnable{true}}, true, {4, 1, 0, 0}},
        {"drag move", {EventType::Drag, vorezadi::EventDrag{3.0f, 4.0f, vorezadi::DragPhase::Move}}, true, {5, f3, f4, 2}},
        {"update", Event::update(), true, {7, 0, 0, 0}},
        {"menu back", {EventType::MenuAction, vorezadi::EventMenuAction{vorezadi::MenuAction::Back}}, true, {10, 3, 0, 0}},
        {"text", {EventType::Text, vorezadi::EventText{"typed"}}, false, {6, 0, 0, 0}},
        {"navigate", {EventType::Navigate, vorezadi::EventNavigate{}}, false, {8, 0, 0, 0}},
        {"mouse button", {EventType::MouseButton, vorezadi::EventMouseButton{}}, false, {9, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EventRecord words{7, 7, 7, 7};
        EXPECT_EQ(vorezadi::mod_api::convert_event(c.event, words), c.delivered) << c.what;
        EXPECT_EQ(words, c.words) << c.what;
    }
}

class ModUiCallbacks : public vorezadi_test::ModUiApiTest<ModUiCallbacks> {
protected:
    struct Call {
        uint32_t element, record_address, userdata;
        gpr sp;
        EventRecord record;
        bool context_open;
        std::string guest_bytes; // the record as the console's byte loads see it
    };
    static inline std::vector<Call> calls;
    static inline bool throw_in_callback = false;

    // Runs inside the next callback (then cleared): the UI thread queueing while the mod runs.
    static inline std::function<void()> during_callback;

    static void guest_callback(uint8_t* rdram, recomp_context* ctx) {
        Call call{uint32_t(ctx->r4), uint32_t(ctx->r5), uint32_t(ctx->r6), ctx->r29, {}, vorezadi::has_open_context(), {}};
        for (uint32_t i = 0; i < 4; ++i) {
            std::memcpy(&call.record[i], rdram + ((call.record_address + 4 * i) & 0x1FFFFFFFu), 4);
        }
        // Guest memory keeps words in host order: a byte load flips the low address bits.
        for (uint32_t i = 0; i < 16; ++i) {
            call.guest_bytes.push_back(char(rdram[((call.record_address + i) & 0x1FFFFFFFu) ^ 3u]));
        }
        calls.push_back(call);
        if (during_callback) {
            std::exchange(during_callback, nullptr)();
        }
        if (throw_in_callback) {
            throw std::runtime_error("the guest thread ends");
        }
    }
    static constexpr uint32_t callback_address = 0x80300000u;

    void SetUp() override {
        ModUiApiTest::SetUp();
        calls.clear();
        throw_in_callback = false;
        during_callback = nullptr;
        recomp::overlays::add_loaded_function(static_cast<int32_t>(callback_address), guest_callback);
    }
    // A button under the root with `bindings` callbacks bound (userdata 100, 101, ...).
    vorezadi::Element* bound_button(int bindings) {
        args({context.slot_id, vorezadi_test::guest_root, guest_string("b"), 0});
        call("vorezadi_create_button");
        const uint32_t handle = result();
        for (int i = 0; i < bindings; ++i) {
            args({handle, callback_address, 100u + uint32_t(i)});
            call("vorezadi_register_callback");
        }
        return vorezadi::ResourceId{handle}.as_element();
    }
    // The binding bound_button made with userdata 100 + n.
    vorezadi::UICallback binding(uint32_t n) const { return {context, callback_address, 100u + n}; }
    void drain() {
        vorezadi::try_close_current_context();
        recomp_run_ui_callbacks(rdram, &ctx);
    }
};

TEST_F(ModUiCallbacks, ADrainCallsEachBindingInOrderWithTheRecordBelowTheCallersStack) {
    vorezadi::Element* button = bound_button(2);
    vorezadi::mod_api::enqueue_ui_callback(button->get_resource_id(), {EventType::Click, vorezadi::EventClick{12.5f, 40.0f}},
                                           binding(0));
    vorezadi::mod_api::enqueue_ui_callback(button->get_resource_id(), {EventType::Click, vorezadi::EventClick{12.5f, 40.0f}},
                                           binding(1));
    vorezadi::mod_api::enqueue_ui_callback(button->get_resource_id(), {EventType::Text, vorezadi::EventText{"x"}},
                                           binding(0));
    const gpr entry_sp = ctx.r29;
    drain();
    ASSERT_EQ(calls.size(), 2u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].element, button->get_resource_id().id);
        EXPECT_EQ(calls[i].userdata, 100u + i) << "registration order";
        EXPECT_EQ(calls[i].record_address, uint32_t(entry_sp));
        EXPECT_EQ(calls[i].sp, entry_sp - 16);
        EXPECT_EQ(calls[i].record, (EventRecord{1, std::bit_cast<uint32_t>(12.5f), std::bit_cast<uint32_t>(40.0f), 0}));
        EXPECT_TRUE(calls[i].context_open);
    }
    EXPECT_EQ(ctx.r29, entry_sp);
    EXPECT_FALSE(vorezadi::has_open_context());
}

// Mod code is MIPS C: the same record bytes, loaded by the processor under qemu-mips.
TEST_F(ModUiCallbacks, MipsCodeReadsTheFocusFlagAtByteSevenAndZeroAtByteFour) {
    vorezadi::Element* button = bound_button(1);
    for (const bool gained : {true, false}) {
        vorezadi::mod_api::enqueue_ui_callback(button->get_resource_id(), {EventType::Focus, vorezadi::EventFocus{gained}},
                                               binding(0));
    }
    drain();
    ASSERT_EQ(calls.size(), 2u);
    for (size_t i = 0; i < calls.size(); ++i) {
        const dwg::test::ProgramResult run = dwg::test::run_program({DWG_QEMU_MIPS, DWG_EVENT_RECORD_READER}, calls[i].guest_bytes);
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
        const std::string flag = i == 0 ? "00000001" : "00000000";
        EXPECT_EQ(run.out, "size=00000010\nkind=00000002\nword1=" + flag + "\nbyte4=00000000\nbyte7=" + flag + "\n");
    }
}

// With a mods UI lent that queues into the mods' queue, as the program's does, an element's own
// events reach the drain.
TEST_F(ModUiCallbacks, AnElementsHandledEventReachesEachBindingThroughTheLentModsUi) {
    struct ModsQueue final : vorezadi_test::ModsUiStandIn {
        void queue_ui_callback(vorezadi::ResourceId element, const vorezadi::Event& event,
                               const vorezadi::UICallback& callback) override {
            vorezadi::queue_mod_ui_callback(element, event, callback);
        }
    } mods_ui;
    vorezadi::lend<vorezadi::ModsUiLink>(mods_ui);
    vorezadi::Element* button = bound_button(2);
    button->handle_event({EventType::Click, vorezadi::EventClick{12.5f, 40.0f}});
    vorezadi::lend_null<vorezadi::ModsUiLink>();
    drain();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].userdata, 100u);
    EXPECT_EQ(calls[1].userdata, 101u);
    for (const Call& c : calls) {
        EXPECT_EQ(c.element, button->get_resource_id().id);
        EXPECT_EQ(c.record, (EventRecord{1, std::bit_cast<uint32_t>(12.5f), std::bit_cast<uint32_t>(40.0f), 0}));
    }
}

TEST_F(ModUiCallbacks, AnEmptyQueueChangesNoRegister) {
    drain();
    recomp_context before;
    std::memcpy(&before, &ctx, sizeof ctx);
    drain();
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ModUiCallbacks, ACallbackEndedByAnExceptionLeavesItsContextClosedAndTheStackRestored) {
    vorezadi::Element* button = bound_button(1);
    vorezadi::mod_api::enqueue_ui_callback(button->get_resource_id(), Event::update(), binding(0));
    throw_in_callback = true;
    const gpr entry_sp = ctx.r29;
    vorezadi::try_close_current_context();
    EXPECT_THROW(recomp_run_ui_callbacks(rdram, &ctx), std::runtime_error);
    EXPECT_EQ(ctx.r29, entry_sp);
    EXPECT_FALSE(vorezadi::has_open_context());
    context.open(); // the context is usable again
    context.close();
}

TEST_F(ModUiCallbacks, EventsQueuedWhileCallbacksRunComeInTheSameDrain) {
    vorezadi::Element* button = bound_button(1);
    const vorezadi::ResourceId id = button->get_resource_id();
    vorezadi::mod_api::enqueue_ui_callback(id, {EventType::Focus, vorezadi::EventFocus{true}}, binding(0));
    during_callback = [&] {
        vorezadi::mod_api::enqueue_ui_callback(id, {EventType::Focus, vorezadi::EventFocus{false}}, binding(0));
    };
    drain();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].record, (EventRecord{2, 1, 0, 0}));
    EXPECT_EQ(calls[1].record, (EventRecord{2, 0, 0, 0}));
}

TEST_F(ModUiCallbacks, ADrainWithAContextOpenEndsAtItsFirstDeliveryButNotWithAnEmptyQueue) {
    // Empty queue: the open context does not matter.
    recomp_run_ui_callbacks(rdram, &ctx);
    EXPECT_TRUE(calls.empty());
    vorezadi::Element* button = bound_button(1);
    vorezadi::mod_api::enqueue_ui_callback(button->get_resource_id(), Event::update(), binding(0));
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(recomp_run_ui_callbacks(rdram, &ctx), testing::ExitedWithCode(1),
                "Attempted to open a UI context without closing another UI context");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    drain(); // the queued event, delivered here
    EXPECT_EQ(calls.size(), 1u);
}

} // namespace

// The VI message trace and the save-state capture, validation and commit of pending external
// messages.

#include <cstring>
#include <functional>
#include <stdexcept>

#include "message_test_fixture.hpp"

namespace external_message_state_test {

using namespace dazaredovir;
using state::ExternalMessageState;
using state::PreparedExternalMessages;

constexpr uint32_t mq = 0x80200000;
constexpr uint32_t mq2 = 0x80200040;
constexpr uint32_t ring = 0x80300000;
constexpr uint32_t ring2 = 0x80340000;

std::vector<std::string> events;

void observe(diagnostic_vi::Event event, uint64_t sequence, uint32_t queue, uint32_t thread, uint32_t address) {
    static const char* const names[] = {"", "Generated", "Delivered", "Consumed", "DeliveryBlocked", "TrackingLost",
                                        "QueueReset", "StateReset", "SlotChanged", "SlotReplaced"};
    char line[96];
    std::snprintf(line, sizeof(line), "%s %llu %08X %u %08X", names[static_cast<int>(event)],
                  static_cast<unsigned long long>(sequence), queue, thread, address);
    events.emplace_back(line);
}

std::string event(const char* name, uint64_t sequence, uint32_t queue, uint32_t address) {
    char line[96];
    std::snprintf(line, sizeof(line), "%s %llu %08X 0 %08X", name, static_cast<unsigned long long>(sequence), queue,
                  address);
    return line;
}

class ViTrace : public guest_test::MessageFixture {
protected:
    void SetUp() override {
        MessageFixture::SetUp();
        events.clear();
        diagnostic_vi::setCallback(observe);
    }

    // Posts a VI message, delivers it and returns its sequence.
    uint64_t post_vi(uint32_t queue, uint32_t message) {
        size_t before = events.size();
        enqueue_external_vi_message(queue, message, false, false);
        EXPECT_GT(events.size(), before);
        uint64_t sequence = std::stoull(events[before].substr(events[before].find(' ') + 1));
        dequeue_external_messages(rdram);
        return sequence;
    }
};

TEST_F(ViTrace, ReceivedMessageIsGeneratedDeliveredAndConsumed) {
    osCreateMesgQueue(rdram, mq, ring, 2);
    uint64_t s = post_vi(mq, 5);
    EXPECT_EQ(receive(mq), 5u);
    EXPECT_EQ(events, (std::vector<std::string>{event("Generated", s, mq, 0), event("Delivered", s, mq, ring),
                                                event("Consumed", s, mq, ring)}));
    uint64_t next = post_vi(mq, 6);
    EXPECT_EQ(next, s + 1);
}

TEST_F(ViTrace, OverwrittenEntriesReportTheOldSequence) {
    osCreateMesgQueue(rdram, mq, ring, 2);
    uint64_t s1 = post_vi(mq, 5);
    // The game drops the unreceived message; an untraced send writes the same entry.
    memory.queue(mq)->validCount = 0;
    ASSERT_EQ(osSendMesg(rdram, mq, 9, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(receive(mq), 9u);
    // A traced message over a traced one.
    memory.queue(mq)->first = 0;
    uint64_t s2 = post_vi(mq, 6);
    memory.queue(mq)->validCount = 0;
    uint64_t s3 = post_vi(mq, 7);
    EXPECT_EQ(events, (std::vector<std::string>{
                          event("Generated", s1, mq, 0), event("Delivered", s1, mq, ring),
                          event("SlotReplaced", s1, mq, ring), // no Consumed for s1
                          event("Generated", s2, mq, 0), event("Delivered", s2, mq, ring),
                          event("Generated", s3, mq, 0), event("SlotReplaced", s2, mq, ring),
                          event("Delivered", s3, mq, ring)}));
}

TEST_F(ViTrace, FullQueueBlocksDeliveryAndDropsTheMessage) {
    osCreateMesgQueue(rdram, mq, ring, 1);
    ASSERT_EQ(osSendMesg(rdram, mq, 1, OS_MESG_NOBLOCK), 0);
    uint64_t s = post_vi(mq, 5);
    EXPECT_EQ(events, (std::vector<std::string>{event("Generated", s, mq, 0), event("DeliveryBlocked", s, mq, 0)}));
    EXPECT_EQ(receive(mq), 1u);
    EXPECT_TRUE(MQ_IS_EMPTY(memory.queue(mq))) << "dropped, not parked";
}

TEST_F(ViTrace, ChangedEntryQueueResetEvictionAndStateReset) {
    osCreateMesgQueue(rdram, mq, ring, 2);
    uint64_t s1 = post_vi(mq, 5);
    memory.word(ring) = 77; // the game rewrote the entry in place
    EXPECT_EQ(receive(mq), 77u);

    uint64_t s2 = post_vi(mq, 6); // at ring + 4
    osCreateMesgQueue(rdram, mq, ring, 2);

    // Another entry address that hashes to the same slot evicts the record.
    uint32_t twin = ring + 4;
    auto slot = [](uint32_t address) { return ((address >> 2) * 0x9E3779B1u) & 0xFFFu; };
    do {
        twin += 4;
    } while (slot(twin) != slot(ring));
    uint64_t s3 = post_vi(mq, 8); // at ring
    osCreateMesgQueue(rdram, mq2, twin, 1);
    uint64_t s4 = post_vi(mq2, 9);

    guest_test::reset_pending_messages();
    EXPECT_EQ(events, (std::vector<std::string>{
                          event("Generated", s1, mq, 0), event("Delivered", s1, mq, ring),
                          "SlotChanged " + std::to_string(s1) + " 80200000 0 80300000",
                          event("Generated", s2, mq, 0), event("Delivered", s2, mq, ring + 4),
                          event("QueueReset", s2, mq, ring + 4),
                          event("Generated", s3, mq, 0), event("Delivered", s3, mq, ring),
                          event("Generated", s4, mq2, 0), event("TrackingLost", s3, mq, ring),
                          event("Delivered", s4, mq2, twin),
                          "StateReset 0 00000000 0 00000000"}));
}

// Save-state capture and restore.
class PendingMessages : public guest_test::MessageFixture {
protected:
    std::vector<uint32_t> drain(uint32_t queue) {
        std::vector<uint32_t> messages;
        while (!MQ_IS_EMPTY(memory.queue(queue))) {
            messages.push_back(receive(queue));
        }
        return messages;
    }
};

TEST_F(PendingMessages, CaptureListsParkedThenPrefixThenHostMessagesAndKeepsThemPending) {
    osCreateMesgQueue(rdram, mq, ring, 1);
    osCreateMesgQueue(rdram, mq2, ring2, 8);
    ASSERT_EQ(osSendMesg(rdram, mq, 100, OS_MESG_NOBLOCK), 0);
    enqueue_external_message(mq, 1, false, true);
    dequeue_external_messages(rdram); // 1 is parked
    enqueue_external_message(mq2, 2, true, false);

    auto first = state::capture_external_messages();
    EXPECT_EQ(first, (std::vector<ExternalMessageState>{{mq, 1, false, true}, {mq2, 2, true, false}}));

    enqueue_external_message(mq2, 3, false, true);
    auto second = state::capture_external_messages();
    EXPECT_EQ(second, (std::vector<ExternalMessageState>{{mq, 1, false, true}, {mq2, 2, true, false},
                                                         {mq2, 3, false, true}}));

    // Everything is delivered again from the prefix, before newer host messages.
    enqueue_external_message(mq2, 4, false, false);
    dequeue_external_messages(rdram);
    EXPECT_EQ(drain(mq2), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(receive(mq), 100u);
    EXPECT_EQ(receive(mq), 1u) << "re-parked, then admitted by the receive";
}

TEST_F(PendingMessages, CaptureRefusedForItsSizeChangesNothing) {
    osCreateMesgQueue(rdram, mq, ring, 70000);
    for (uint32_t i = 0; i <= blocked_message_limit; ++i) {
        enqueue_external_message(mq, i, false, false);
    }
    try {
        state::capture_external_messages();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Too many pending external events for a save state");
    }
    dequeue_external_messages(rdram);
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), static_cast<int32_t>(blocked_message_limit + 1));
    EXPECT_EQ(receive(mq), 0u);
}

// A saved image with one valid queue at mq (ring of 4 at ring) and thread records at the bindings.
struct SavedImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x800000);
    std::vector<std::pair<uint32_t, uint32_t>> undo; // address, old value
    void word(uint32_t address, uint32_t value) {
        uint32_t old;
        std::memcpy(&old, bytes.data() + (address - 0x80000000u), 4);
        undo.emplace_back(address, old);
        std::memcpy(bytes.data() + (address - 0x80000000u), &value, 4);
    }
    // Puts back every word written since `mark`.
    void restore(size_t mark) {
        while (undo.size() > mark) {
            auto [address, old] = undo.back();
            undo.pop_back();
            std::memcpy(bytes.data() + (address - 0x80000000u), &old, 4);
        }
    }
    SavedImage() {
        word(mq + offsetof(OSMesgQueue, msgCount), 4);
        word(mq + offsetof(OSMesgQueue, msg), ring);
        word(mq + offsetof(OSMesgQueue, validCount), 4);
        word(mq + offsetof(OSMesgQueue, first), 3);
    }
    // Links the bound threads 0..n-1 into the list at `head`, each owned by `owner`.
    void block(uint32_t head, uint32_t owner, int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t t = 0x80100000 + i * 0x100;
            word(i == 0 ? head : 0x80100000 + (i - 1) * 0x100, t);
            word(t + offsetof(OSThread, queue), owner);
        }
    }
};

struct Spoilable {
    SavedImage saved;
    size_t size = 0x800000;
    void word(uint32_t address, uint32_t value) { saved.word(address, value); }
    void block(uint32_t head, uint32_t owner, int n) { saved.block(head, owner, n); }
};

TEST_F(PendingMessages, ValidationRefusesEachInvalidSetAndLeavesLiveStateUntouched) {
    struct Case {
        const char* what;
        std::function<void(Spoilable&, std::vector<ExternalMessageState>&, std::vector<state::ThreadBinding>&)> spoil;
        const char* error;
    };
    const char* inventory = "Invalid save-state external-event inventory";
    const char* address = "Invalid save-state event queue address";
    const char* counters = "Invalid save-state event queue counters";
    const char* receiver = "Invalid save-state blocked event receiver";
    const char* owner = "Save-state blocked event thread has another queue owner";
    const Case cases[] = {
        {"too many messages", [](auto&, auto& m, auto&) { m.resize(blocked_message_limit + 1, m[0]); }, inventory},
        {"four bindings", [](auto&, auto&, auto& b) { b.pop_back(); }, inventory},
        {"six bindings", [](auto&, auto&, auto& b) { b.push_back(b[0]); }, inventory},
        {"short image", [](auto& i, auto&, auto&) { i.size = 0x7FFFFF; }, inventory},
        {"misaligned queue", [](auto&, auto& m, auto&) { m[0].queue = mq + 2; }, address},
        {"queue below memory", [](auto&, auto& m, auto&) { m[0].queue = 0x7FFFFFFC; }, address},
        {"queue past the end", [](auto&, auto& m, auto&) { m[0].queue = 0x807FFFEC; }, address},
        {"ring size 0", [](auto& i, auto&, auto&) { i.word(mq + 16, 0); }, counters},
        {"ring size above 2097152", [](auto& i, auto&, auto&) { i.word(mq + 16, 2097153); }, counters},
        {"negative count", [](auto& i, auto&, auto&) { i.word(mq + 8, 0xFFFFFFFF); }, counters},
        {"negative first", [](auto& i, auto&, auto&) { i.word(mq + 12, 0xFFFFFFFF); }, counters},
        {"count above size", [](auto& i, auto&, auto&) { i.word(mq + 8, 5); }, counters},
        {"first equals size", [](auto& i, auto&, auto&) { i.word(mq + 12, 4); }, counters},
        {"misaligned ring", [](auto& i, auto&, auto&) { i.word(mq + 20, ring + 1); }, address},
        {"ring past the end", [](auto& i, auto&, auto&) { i.word(mq + 20, 0x807FFFF4); }, address},
        {"ring below memory", [](auto& i, auto&, auto&) { i.word(mq + 20, 0x10000000); }, address},
        {"unbound receiver", [](auto& i, auto&, auto&) { i.word(mq, 0x80100800); }, receiver},
        {"receiver owned by another queue", [](auto& i, auto&, auto&) { i.block(mq, mq2, 2); }, owner},
        {"sender listed as receiver owner", [](auto& i, auto&, auto&) { i.block(mq + 4, mq, 1); }, owner},
        {"list of six (a cycle)", [](auto& i, auto&, auto&) {
             i.block(mq, mq, 5);
             i.word(0x80100400, 0x80100000);
         }, receiver},
        {"bound receiver outside memory", [](auto& i, auto&, auto& b) {
             b[0].thread = 0x80100002;
             i.word(mq, 0x80100002);
         }, address},
    };
    // Live state that must survive every refusal: one pending host message.
    osCreateMesgQueue(rdram, mq2, ring2, 2);
    enqueue_external_message(mq2, 55, false, false);

    // One image for every case (8 MiB each would be slow under the thread sanitizer); each case's
    // changes are undone after it.
    Spoilable image;
    image.saved.block(mq, mq, 2); // two valid receivers
    {
        std::vector<ExternalMessageState> messages{{mq, 1, false, true}};
        EXPECT_NO_THROW(PreparedExternalMessages(messages, image.saved.bytes, guest_test::five_bindings()));
    }
    size_t mark = image.saved.undo.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ExternalMessageState> messages{{mq, 1, false, true}};
        auto bindings = guest_test::five_bindings();
        image.size = 0x800000;
        c.spoil(image, messages, bindings);
        try {
            PreparedExternalMessages prepared(messages, std::span(image.saved.bytes).first(image.size), bindings);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        image.saved.restore(mark);
    }
    dequeue_external_messages(rdram);
    EXPECT_EQ(drain(mq2), (std::vector<uint32_t>{55}));
}

TEST_F(PendingMessages, CommitReplacesEveryPendingMessage) {
    osCreateMesgQueue(rdram, mq, ring, 1);
    osCreateMesgQueue(rdram, mq2, ring2, 8);
    ASSERT_EQ(osSendMesg(rdram, mq, 100, OS_MESG_NOBLOCK), 0);
    enqueue_external_message(mq, 1, false, true);
    dequeue_external_messages(rdram); // parked
    enqueue_external_message(mq2, 2, false, true);

    SavedImage image;
    image.word(mq2 + offsetof(OSMesgQueue, msgCount), 8);
    image.word(mq2 + offsetof(OSMesgQueue, msg), ring2);
    image.block(mq2, mq2, 5); // all five bound threads wait there
    PreparedExternalMessages prepared({{mq2, 10, false, true}, {mq2, 11, true, false}}, image.bytes,
                                      guest_test::five_bindings());
    EXPECT_FALSE(prepared.committed());
    enqueue_external_message(mq2, 3, false, false); // posted before the commit: discarded
    prepared.commit();
    EXPECT_TRUE(prepared.committed());
    enqueue_external_message(mq2, 4, false, false); // after: delivered behind the saved set

    dequeue_external_messages(rdram);
    EXPECT_EQ(drain(mq2), (std::vector<uint32_t>{11, 10, 4}));
    EXPECT_EQ(receive(mq), 100u);
    EXPECT_TRUE(MQ_IS_EMPTY(memory.queue(mq))) << "the parked message was replaced";
}

} // namespace external_message_state_test

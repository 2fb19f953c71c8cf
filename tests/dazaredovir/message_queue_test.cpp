// Message queues and external messages, driven from the test's own thread acting as the game-start
// thread (a game thread that is not a guest thread), so nothing here blocks.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "message_test_fixture.hpp"

namespace {

using namespace dazaredovir;
using guest_test::GuestMemory;

constexpr uint32_t mq = 0x80200000;
constexpr uint32_t mq2 = 0x80200040;
constexpr uint32_t ring = 0x80300000;
constexpr uint32_t ring2 = 0x80340000;
constexpr uint32_t out = 0x80400000;

class MessageQueues : public guest_test::MessageFixture {
protected:
    uint32_t receive() { return MessageFixture::receive(mq); }
};

TEST_F(MessageQueues, RingArithmeticAtTheEdges) {
    struct Case {
        int32_t count, first, valid;
        bool jam;
        int32_t written_index, first_after;
    };
    const Case cases[] = {
        {2, 1, 1, true, 0, 0},  // jam moves `first` back over the wrap
        {2, 1, 1, false, 0, 1}, // send stores at (1 + 1) mod 2
        {4, 0, 0, true, 3, 3},
        {4, 3, 1, false, 0, 3},
        {4, 0, 3, false, 3, 0},
        {1, 0, 0, true, 0, 0},
        {1, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " first " << c.first << " valid " << c.valid
                                        << (c.jam ? " jam" : " send"));
        osCreateMesgQueue(rdram, mq, ring, c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            memory.word(ring + 4 * i) = 0;
        }
        memory.queue(mq)->first = c.first;
        memory.queue(mq)->validCount = c.valid;
        int32_t result = c.jam ? osJamMesg(rdram, mq, 0xABCD, OS_MESG_NOBLOCK) : osSendMesg(rdram, mq, 0xABCD, OS_MESG_NOBLOCK);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(memory.word(ring + 4 * c.written_index), 0xABCDu);
        EXPECT_EQ(memory.queue(mq)->first, c.first_after);
        EXPECT_EQ(memory.queue(mq)->validCount, c.valid + 1);
        EXPECT_TRUE(MQ_IS_FULL(memory.queue(mq)) == (c.valid + 1 == c.count));
    }
}

TEST_F(MessageQueues, SendJamReceiveOrderAndNonBlockingFailures) {
    osCreateMesgQueue(rdram, mq, ring, 3);
    EXPECT_TRUE(MQ_IS_EMPTY(memory.queue(mq)));
    EXPECT_EQ(osRecvMesg(rdram, mq, out, OS_MESG_NOBLOCK), -1) << "empty";
    EXPECT_EQ(osSendMesg(rdram, mq, 1, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(osSendMesg(rdram, mq, 2, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(osJamMesg(rdram, mq, 3, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 3);
    EXPECT_EQ(osSendMesg(rdram, mq, 4, OS_MESG_NOBLOCK), -1) << "full";
    EXPECT_EQ(osJamMesg(rdram, mq, 4, OS_MESG_NOBLOCK), -1) << "full";
    EXPECT_EQ(receive(), 3u);
    // Out address 0 consumes the message without storing it.
    memory.word(out) = 77;
    EXPECT_EQ(osRecvMesg(rdram, mq, 0, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(memory.word(out), 77u);
    EXPECT_EQ(receive(), 2u);
    EXPECT_TRUE(MQ_IS_EMPTY(memory.queue(mq)));
}

TEST_F(MessageQueues, HostThreadSendReturnsZeroAndIsDroppedWhenFull) {
    osCreateMesgQueue(rdram, mq, ring, 1);
    ASSERT_EQ(osSendMesg(rdram, mq, 1, OS_MESG_NOBLOCK), 0);
    int32_t results[2] = {-1, -1};
    std::thread host([&] {
        results[0] = osSendMesg(rdram, mq, 2, OS_MESG_BLOCK); // never touches guest memory
        results[1] = osJamMesg(rdram, mq, 3, OS_MESG_NOBLOCK);
    });
    host.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 1) << "not delivered before a guest call";
    EXPECT_EQ(receive(), 1u) << "delivery found the queue full: both dropped";
    EXPECT_EQ(osRecvMesg(rdram, mq, out, OS_MESG_NOBLOCK), -1);
    EXPECT_TRUE(state::capture_external_messages().empty()) << "nothing parked";
}

TEST_F(MessageQueues, ReliableMessagesAreParkedAndAdmittedByReceives) {
    osCreateMesgQueue(rdram, mq, ring, 1);
    ASSERT_EQ(osSendMesg(rdram, mq, 1, OS_MESG_NOBLOCK), 0);
    enqueue_external_message(mq, 2, false, true);
    enqueue_external_message(mq, 3, false, true);
    enqueue_external_message(mq, 4, false, false); // unreliable: dropped
    dequeue_external_messages(rdram);
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 1);
    EXPECT_EQ(receive(), 1u);
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 1) << "the receive let the first parked message in";
    EXPECT_EQ(receive(), 2u);
    EXPECT_EQ(receive(), 3u);
    EXPECT_EQ(osRecvMesg(rdram, mq, out, OS_MESG_NOBLOCK), -1);
}

TEST_F(MessageQueues, CreatingAQueueAdmitsItsParkedMessagesUpToTheRingSize) {
    osCreateMesgQueue(rdram, mq, ring, 1);
    osCreateMesgQueue(rdram, mq2, ring2, 1);
    ASSERT_EQ(osSendMesg(rdram, mq, 100, OS_MESG_NOBLOCK), 0);
    ASSERT_EQ(osSendMesg(rdram, mq2, 200, OS_MESG_NOBLOCK), 0);
    for (uint32_t message : {1u, 2u, 3u}) {
        enqueue_external_message(mq, message, false, true);
    }
    enqueue_external_message(mq2, 201, false, true);
    enqueue_external_message(0, 5, false, true); // a queue the game never registered: discarded
    dequeue_external_messages(rdram);

    osCreateMesgQueue(rdram, mq, ring, 2);
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 2);
    EXPECT_EQ(receive(), 1u);
    EXPECT_EQ(receive(), 2u) << "the receive admitted 3 behind it";
    EXPECT_EQ(receive(), 3u);
    // The other queue's parked message is still there, in its place.
    auto pending = state::capture_external_messages();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0], (state::ExternalMessageState{mq2, 201, false, true}));
}

TEST_F(MessageQueues, ParkingStopsAtTheLimit) {
    osCreateMesgQueue(rdram, mq, ring, 1);
    ASSERT_EQ(osSendMesg(rdram, mq, 0, OS_MESG_NOBLOCK), 0);
    for (size_t i = 0; i < blocked_message_limit; ++i) {
        enqueue_external_message(mq, static_cast<uint32_t>(i), false, true);
    }
    dequeue_external_messages(rdram); // all parked
    enqueue_external_message(mq, 0xFFFF0000, false, true);
    try {
        dequeue_external_messages(rdram);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Too many blocked reliable external events (limit65536)");
    }
}

TEST_F(MessageQueues, JamFromTheExternalPathGoesToTheFront) {
    osCreateMesgQueue(rdram, mq, ring, 4);
    ASSERT_EQ(osSendMesg(rdram, mq, 1, OS_MESG_NOBLOCK), 0);
    enqueue_external_message(mq, 2, true, false);
    dequeue_external_messages(rdram);
    EXPECT_EQ(receive(), 2u);
    EXPECT_EQ(receive(), 1u);
}

TEST_F(MessageQueues, WaitingForOneMessageDeliversExactlyOne) {
    osCreateMesgQueue(rdram, mq, ring, 4);
    enqueue_external_message(mq, 1, false, false);
    enqueue_external_message(mq, 2, false, false);
    wait_for_external_message(rdram);
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 1);
    wait_for_external_message_timed(rdram, 0);
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 2);
    wait_for_external_message_timed(rdram, 0); // nothing pending: returns
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 2);

    // A host thread's message wakes a waiter.
    std::thread host([] { enqueue_external_message(mq, 3, false, true); });
    wait_for_external_message(rdram);
    host.join();
    EXPECT_EQ(MQ_GET_COUNT(memory.queue(mq)), 3);
}

} // namespace

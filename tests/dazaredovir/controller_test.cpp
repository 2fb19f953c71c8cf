#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controller_internal.hpp"
#include "dazaredovir/events.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/input.hpp"
#include "dazaredovir/threads.hpp"

#include "dazaredovir/message_queues.hpp"

// The controller calls post their completions as the SI event; counted from the pending external
// messages (the test never delivers them).
namespace {
int si_messages = 0;

void count_si_messages() {
    for (const auto& message : dazaredovir::state::capture_external_messages()) {
        EXPECT_EQ(message.queue, 0x80300000u);
        EXPECT_EQ(message.message, 0x55u);
        EXPECT_TRUE(message.requeue_if_full);
    }
    si_messages = static_cast<int>(dazaredovir::state::capture_external_messages().size());
}
}

namespace {

using namespace dazaredovir;

constexpr uint32_t status_array = 0x80200000;
constexpr uint32_t pfs = 0x80210000;

struct Host {
    input::connected_device_info_t devices[4] = {{1, 1}, {2, 0}, {0, 0}, {1, 0}};
    bool readable[4] = {true, true, true, false};
    float sticks[4][2] = {{1.0f, 0.0f}, {0.3f, 0.4f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
    std::vector<std::string> calls;
};
Host* host = nullptr;

const input::callbacks_t full_table{
    [] { host->calls.push_back("poll"); },
    [](int controller, uint16_t* buttons, float* x, float* y) {
        *buttons = static_cast<uint16_t>(0x1000 + controller);
        *x = host->sticks[controller][0];
        *y = host->sticks[controller][1];
        return host->readable[controller];
    },
    [](int controller, bool on) { host->calls.push_back("rumble " + std::to_string(controller) + (on ? " on" : " off")); },
    [](int controller) { return host->devices[controller]; },
};

class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        host = &state;
        si_messages = 0;
        input::set_callbacks(full_table);
        std::memset(rdram, 0xEE, 0x1000); // nothing below is written by default
        std::memset(memory.get() + (status_array - 0x80000000u), 0xEE, 16);
    }
    void TearDown() override { input::set_callbacks({}); }

    OSContStatus status(int channel) {
        OSContStatus record;
        std::memcpy(&record, guest_ptr(rdram, status_array + 4 * channel), sizeof(record));
        return record;
    }

    static std::string text(const OSContStatus& s) {
        return std::to_string(s.err_no) + "/" + std::to_string(s.status) + "/" + std::to_string(s.type);
    }
    static std::string text(const OSContPad& p) {
        return std::to_string(p.err_no) + " " + std::to_string(p.button) + " " + std::to_string(p.stick_x) + "," +
               std::to_string(p.stick_y);
    }

    std::vector<std::string> read_pads() {
        OSContPad pads[4];
        std::memset(pads, 0xEE, sizeof(pads));
        osContGetReadData(pads);
        std::vector<std::string> out;
        for (const auto& pad : pads) {
            out.push_back(text(pad));
        }
        return out;
    }

    Host state;
    std::unique_ptr<uint8_t[]> memory{new uint8_t[0x800000]()};
    uint8_t* rdram = memory.get();
};

TEST(StickConversion, GoldenTable) {
    struct Case {
        float x, y;
        int out_x, out_y;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 82, 0},   {0.0f, -1.0f, 0, -82},           {1.0f, 1.0f, 69, 69},   {0.7071068f, 0.7071068f, 69, 69},
        {0.5f, 0.0f, 41, 0},   {0.0f, 0.0f, 0, 0},              {0.3f, 0.4f, 27, 36},   {-1.0f, 0.0f, -82, 0},
        {0.0f, 1.0f, 0, 82},   {-0.7071068f, -0.7071068f, -69, -69}, {2.0f, 0.0f, 82, 0},
    };
    for (const Case& c : cases) {
        int8_t x = 99, y = 99;
        convert_to_n64_range(c.x, c.y, x, y);
        EXPECT_EQ(x, c.out_x) << c.x << "," << c.y;
        EXPECT_EQ(y, c.out_y) << c.x << "," << c.y;
    }
}

// As before any osContInit, whatever ran earlier in the process.
TEST_F(Controller, BeforeInitNothingIsReportedOrRead) {
    dazaredovir::detail::forget_controller_init();
    osContGetQuery(rdram, status_array);
    EXPECT_EQ(text(status(0)), "238/238/61166");
    EXPECT_EQ(read_pads(), std::vector<std::string>(4, "238 61166 -18,-18"));
}

TEST_F(Controller, InitReportsEachChannel) {
    uint8_t pattern = 0xFF;
    EXPECT_EQ(osContInit(rdram, 0, &pattern, status_array), 0);
    EXPECT_EQ(pattern, 0b1011);
    EXPECT_EQ(text(status(0)), "0/1/5");
    EXPECT_EQ(text(status(1)), "0/0/0") << "device kind 2 is present but not a standard controller";
    EXPECT_EQ(text(status(2)), "8/238/61166") << "absent: only err_no is written";
    EXPECT_EQ(text(status(3)), "0/0/5");
    // The guest reads `type` at offset 0 and `err_no` at 3.
    uint16_t guest_type;
    std::memcpy(&guest_type, guest_ptr(rdram, status_array) + (0 ^ 2), 2);
    EXPECT_EQ(guest_type, 5);
    EXPECT_EQ(*(guest_ptr(rdram, status_array) + (3 ^ 3)), 0);

    input::set_callbacks({});
    pattern = 0xFF;
    osContInit(rdram, 0, &pattern, status_array);
    EXPECT_EQ(pattern, 0);
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(status(channel).err_no, 8);
    }
}

TEST_F(Controller, PadReadsThroughTheInputCallbacks) {
    uint8_t pattern;
    osContInit(rdram, 0, &pattern, status_array);
    EXPECT_EQ(read_pads(), (std::vector<std::string>{
                               "0 4096 82,0",  // connected and read
                               "0 4097 27,36", // any present device kind is read
                               "8 0 0,0",      // no device
                               "8 0 0,0",      // the input read failed
                           }));
    input::callbacks_t without_devices = full_table;
    without_devices.connected_device = nullptr;
    input::set_callbacks(without_devices);
    EXPECT_EQ(read_pads(), std::vector<std::string>(4, "8 0 0,0"));
}

TEST_F(Controller, ChannelCountIsCappedAndLimitsReports) {
    uint8_t pattern;
    osContInit(rdram, 0, &pattern, status_array);
    EXPECT_EQ(osContSetCh(rdram, 7), 0);
    EXPECT_EQ(read_pads()[3], "8 0 0,0") << "7 leaves all 4 channels";

    osContSetCh(rdram, 2);
    std::memset(guest_ptr(rdram, status_array), 0xEE, 16);
    osContGetQuery(rdram, status_array);
    EXPECT_EQ(text(status(0)), "0/1/5");
    EXPECT_EQ(text(status(1)), "0/0/0");
    EXPECT_EQ(text(status(2)), "238/238/61166");
    auto pads = read_pads();
    EXPECT_EQ(pads[1], "0 4097 27,36");
    EXPECT_EQ(pads[2], "238 61166 -18,-18");
    osContSetCh(rdram, 4);
}

TEST_F(Controller, StartCallsPollAndPostTheSiEvent) {
    osSetEventMesg(rdram, 5, 0x80300000, 0x55);
    EXPECT_EQ(osContStartQuery(rdram, 0x80300000), 0);
    count_si_messages();
    EXPECT_EQ(si_messages, 1);
    EXPECT_TRUE(state.calls.empty());
    EXPECT_EQ(osContStartReadData(rdram, 0x80300000), 0);
    count_si_messages();
    EXPECT_EQ(si_messages, 2);
    EXPECT_EQ(state.calls, std::vector<std::string>{"poll"});
    EXPECT_EQ(osContReset(rdram, 0, status_array), 0);
    count_si_messages();
    EXPECT_EQ(si_messages, 2);
}

TEST_F(Controller, MotorCallsDriveRumbleOnTheStoredChannel) {
    EXPECT_EQ(osMotorInit(rdram, 0, pfs, 2), 0);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(guest_ptr(rdram, pfs + 8)), 2);
    osMotorStart(rdram, pfs);
    osMotorStop(rdram, pfs);
    __osMotorAccess(rdram, pfs, 2);
    __osMotorAccess(rdram, pfs, 0);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"rumble 2 on", "rumble 2 off", "rumble 2 on", "rumble 2 off"}));
    input::set_callbacks({});
    osMotorStart(rdram, pfs); // no slot: skipped
    EXPECT_EQ(state.calls.size(), 4u);
    measure_input_latency();
}

} // namespace

// The handheld's grip buttons. The reader's devices are scripted: each node is a socket pair whose
// far end the test writes (packets keep a report's length, closing the far end is the device going
// away), the identity requests are answered from the node's script and the clock is the test's.
// The snapshot callback feeds the real input layer, with SDL's virtual pads standing in for the
// handheld's controller.

#include "app_shell/deck_grips.hpp"
#include "app_shell/deck_grips_protocol.hpp"

#include "gameinput/chords.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/players.hpp"
#include "gameinput/ui_hooks.hpp"
#include "virtual_pads.hpp"

#include <gtest/gtest.h>

#include <linux/hidraw.h>
#include <linux/input.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

namespace grips = dwg::deck_grips;
namespace proto = dwg::deck_grips::protocol;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string evdev_prefix = "/scripted/input/event";
const std::string hidraw_prefix = "/scripted/hidraw";

struct Node {
    bool evdev = true;
    std::uint16_t vendor = grips::handheld_vendor;
    std::uint16_t product = grips::handheld_product;
    std::vector<unsigned> keys;
    int reader = -1; // the end the reader opens duplicates of
    int writer = -1; // the test's end
};

// The script the seam answers from: static, since the reader calls it through plain functions.
std::map<std::string, Node> nodes;
std::map<std::string, int> open_errors;
std::map<int, std::string> opened; // descriptor handed out -> node path
std::vector<std::string> open_attempts;
Clock::time_point fake_now = Clock::time_point{} + 1000s;

Clock::time_point scripted_now() { return fake_now; }

int scripted_open(const char* path, int /*flags*/) {
    open_attempts.push_back(path);
    if (auto error = open_errors.find(path); error != open_errors.end()) {
        errno = error->second;
        return -1;
    }
    auto node = nodes.find(path);
    if (node == nodes.end()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = fcntl(node->second.reader, F_DUPFD_CLOEXEC, 0);
    opened[fd] = path;
    return fd;
}

int scripted_ioctl(int fd, unsigned long request, void* answer) {
    auto path = opened.find(fd);
    if (path == opened.end() || nodes.count(path->second) == 0) {
        errno = EBADF;
        return -1;
    }
    const Node& node = nodes.at(path->second);
    if (node.evdev && request == proto::request_evdev_id) {
        auto* id = static_cast<input_id*>(answer);
        *id = {};
        id->vendor = node.vendor;
        id->product = node.product;
        return 0;
    }
    if (node.evdev && request == proto::request_evdev_key_bits) {
        auto* bits = static_cast<std::uint8_t*>(answer);
        std::memset(bits, 0, proto::key_bitmap_size);
        for (const unsigned key : node.keys) {
            bits[key / 8] |= static_cast<std::uint8_t>(1u << (key % 8));
        }
        return static_cast<int>(proto::key_bitmap_size);
    }
    if (!node.evdev && request == proto::request_hidraw_info) {
        auto* info = static_cast<hidraw_devinfo*>(answer);
        *info = {};
        info->vendor = static_cast<std::int16_t>(node.vendor);
        info->product = static_cast<std::int16_t>(node.product);
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

std::vector<grips::Edges> snapshots;
void record_snapshot(const grips::Edges& edges) { snapshots.push_back(edges); }

const std::vector<unsigned> all_keys = {proto::key_l4, proto::key_r4, proto::key_l5, proto::key_r5, proto::key_select};
const std::vector<unsigned> upper_keys = {proto::key_l4, proto::key_r4, proto::key_select};

class DeckGrips : public ::testing::Test {
protected:
    void SetUp() override {
        grips::DeviceAccess access;
        access.evdev_prefix = evdev_prefix;
        access.hidraw_prefix = hidraw_prefix;
        access.now = &scripted_now;
        access.open_node = &scripted_open;
        access.identity_ioctl = &scripted_ioctl;
        grips::use_device_access(access);
    }
    void TearDown() override {
        grips::use_device_access(grips::DeviceAccess{});
        for (auto& [path, node] : nodes) {
            close_node_ends(node);
        }
        nodes.clear();
        open_errors.clear();
        opened.clear();
        open_attempts.clear();
        snapshots.clear();
    }

    static void close_node_ends(Node& node) {
        for (int* fd : {&node.reader, &node.writer}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }

    static Node& add_node(const std::string& path, Node node) {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        EXPECT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
        node.reader = ends[0];
        node.writer = ends[1];
        Node& stored = nodes[path] = node;
        return stored;
    }
    static Node& add_evdev(int number, std::vector<unsigned> keys) {
        Node node;
        node.keys = std::move(keys);
        return add_node(evdev_prefix + std::to_string(number), node);
    }
    static Node& add_hidraw(int number, std::uint16_t vendor = grips::handheld_vendor) {
        Node node;
        node.evdev = false;
        node.vendor = vendor;
        return add_node(hidraw_prefix + std::to_string(number), node);
    }
    // The device goes away: the reader's next read sees end of file.
    static void unplug(const std::string& path) { close_node_ends(nodes.at(path)); }

    static void send_key(const Node& node, unsigned code, int value) {
        input_event event{};
        event.type = EV_KEY;
        event.code = static_cast<std::uint16_t>(code);
        event.value = value;
        ASSERT_EQ(write(node.writer, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    }
    static void send_bytes(const Node& node, const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(write(node.writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // A raw state report with the given bits set: (byte, mask) pairs.
    static std::vector<std::uint8_t> state_report(std::vector<std::pair<int, std::uint8_t>> bits = {}) {
        std::vector<std::uint8_t> report(proto::raw_report_size, 0);
        std::memcpy(report.data(), proto::raw_report_header, sizeof proto::raw_report_header);
        for (const auto& [byte, mask] : bits) {
            report[static_cast<std::size_t>(byte)] |= mask;
        }
        return report;
    }

    // One poll with the recording callback, and what it printed.
    static grips::Edges poll(std::string* printed = nullptr) {
        ::testing::internal::CaptureStderr();
        const grips::Edges edges = grips::poll(&record_snapshot);
        const std::string text = ::testing::internal::GetCapturedStderr();
        if (printed != nullptr) {
            *printed = text;
        }
        return edges;
    }
};

grips::Edges held(std::initializer_list<bool grips::Edges::*> fields, bool upper, bool lower) {
    grips::Edges edges;
    for (bool grips::Edges::*field : fields) {
        edges.*field = true;
    }
    edges.upper_available = upper;
    edges.lower_available = lower;
    return edges;
}

TEST_F(DeckGrips, WithoutADeviceOneUnavailableLineIsPrinted) {
    std::string printed;
    poll(&printed);
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=unavailable error=0\n");
    EXPECT_EQ(open_attempts.size(), 64u + 32u);
    fake_now += 2s;
    const grips::Edges edges = poll(&printed);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(edges, grips::Edges{});
    EXPECT_EQ(open_attempts.size(), 2u * (64 + 32)) << "scanned again, said nothing";
    fake_now += 1s;
    poll();
    EXPECT_EQ(open_attempts.size(), 2u * (64 + 32)) << "no scan within 2 s";
}

TEST_F(DeckGrips, AnOpenFailureOtherThanAMissingNodeIsNamed) {
    open_errors[hidraw_prefix + "3"] = EACCES;
    std::string printed;
    poll(&printed);
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=unavailable error=" + std::to_string(EACCES) + "\n");
}

TEST_F(DeckGrips, AnEvdevDeviceWithEveryGripIsTheSourceAndPressesAreEdges) {
    add_evdev(1, {proto::key_l4}); // not the handheld's key map
    Node other;
    other.vendor = 0x045E;
    other.keys = all_keys;
    add_node(evdev_prefix + "2", other);
    const Node& device = add_evdev(5, all_keys);
    std::string printed;
    grips::Edges edges = poll(&printed);
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=evdev path=/scripted/input/event5\n");
    for (const std::string& path : open_attempts) {
        EXPECT_EQ(path.rfind(hidraw_prefix, 0), std::string::npos) << "no raw scan: " << path;
    }
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0], grips::Edges{}) << "released before the new source";
    EXPECT_EQ(snapshots[1], held({}, true, true));
    EXPECT_EQ(edges, held({}, true, true));

    send_key(device, proto::key_l4, 1);
    edges = poll();
    EXPECT_TRUE(edges.l4_pressed);
    EXPECT_TRUE(edges.l4_held);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        edges = poll();
        EXPECT_EQ(edges, held({&grips::Edges::l4_held}, true, true));
    }
    send_key(device, proto::key_l4, 2); // a repeat
    EXPECT_EQ(poll(), held({&grips::Edges::l4_held}, true, true));

    snapshots.clear();
    send_key(device, proto::key_l4, 0);
    send_key(device, proto::key_select, 1);
    send_key(device, 0x130, 1); // another key: no field of its own
    edges = poll();
    grips::Edges expected = held({&grips::Edges::select_held}, true, true);
    expected.select_pressed = true;
    EXPECT_EQ(edges, expected);
    // After each key event, and once at the end; all with the pressed flags false.
    ASSERT_EQ(snapshots.size(), 4u);
    EXPECT_EQ(snapshots[0], held({}, true, true));
    EXPECT_EQ(snapshots[1], held({&grips::Edges::select_held}, true, true));
    EXPECT_EQ(snapshots[3], held({&grips::Edges::select_held}, true, true));
}

TEST_F(DeckGrips, WithoutLowerGripsOnEvdevTheRawCandidateTakesOverOnItsFirstStateReport) {
    const Node& device = add_evdev(0, upper_keys);
    add_hidraw(0, 0x045E); // another maker's: closed
    add_hidraw(2);
    const Node& second = add_hidraw(7);
    std::string printed;
    poll(&printed);
    EXPECT_EQ(printed,
              "DWG_CONTROLLER deck_grips=evdev path=/scripted/input/event0\n"
              "DWG_CONTROLLER deck_grips=raw_hid_candidates count=2\n");
    EXPECT_EQ(snapshots.back(), held({}, true, false));

    send_key(device, proto::key_l4, 1);
    snapshots.clear();
    std::vector<std::uint8_t> short_report = state_report({{9, 0x80}});
    short_report.pop_back();
    std::vector<std::uint8_t> other_header = state_report({{9, 0x80}});
    other_header[2] = 0x08;
    send_bytes(second, short_report);
    send_bytes(second, other_header);
    std::vector<std::uint8_t> long_report = state_report({{9, 0x80}});
    long_report.push_back(0);
    send_bytes(second, long_report);
    grips::Edges edges = poll(&printed);
    EXPECT_EQ(printed, "");
    grips::Edges expected = held({&grips::Edges::l4_held}, true, false);
    expected.l4_pressed = true;
    EXPECT_EQ(edges, expected) << "the evdev device is still the source";

    snapshots.clear();
    send_bytes(second, state_report({{9, 0x80}}));
    edges = poll(&printed);
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=raw_hid path=/scripted/hidraw7\n");
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0], grips::Edges{}) << "released before the new source";
    EXPECT_EQ(snapshots[1], held({&grips::Edges::l5_held}, true, true));
    expected = held({&grips::Edges::l5_held}, true, true);
    expected.l5_pressed = true;
    EXPECT_EQ(edges, expected);

    send_bytes(second, state_report());
    send_bytes(second, state_report({{9, 0x80}}));
    poll(&printed);
    EXPECT_EQ(printed, "") << "the raw path is named once";
}

TEST_F(DeckGrips, RawStateReportsDecodeFiveButtons) {
    struct Row {
        const char* name;
        int byte;
        std::uint8_t mask;
        bool grips::Edges::*held_field;
        bool grips::Edges::*pressed_field;
    };
    const Row rows[] = {
        {"L4", 13, 0x02, &grips::Edges::l4_held, &grips::Edges::l4_pressed},
        {"R4", 13, 0x04, &grips::Edges::r4_held, &grips::Edges::r4_pressed},
        {"select", 9, 0x10, &grips::Edges::select_held, &grips::Edges::select_pressed},
        {"L5", 9, 0x80, &grips::Edges::l5_held, &grips::Edges::l5_pressed},
        {"R5", 10, 0x01, &grips::Edges::r5_held, &grips::Edges::r5_pressed},
    };
    const Node& candidate = add_hidraw(1);
    poll();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        send_bytes(candidate, state_report({{row.byte, row.mask}}));
        grips::Edges expected = held({row.held_field}, true, true);
        expected.*row.pressed_field = true;
        EXPECT_EQ(poll(), expected);
        EXPECT_EQ(poll(), held({row.held_field}, true, true)) << "held, no longer pressed";
        send_bytes(candidate, state_report());
        EXPECT_EQ(poll(), held({}, true, true));
    }
}

TEST_F(DeckGrips, AnUnpluggedDeviceIsReleasedAndFoundAgainAtTheNextScan) {
    add_evdev(3, all_keys);
    const std::string path = evdev_prefix + "3";
    poll();
    send_key(nodes.at(path), proto::key_r5, 1);
    poll();
    fake_now += 1s;
    unplug(path);
    snapshots.clear();
    std::string printed;
    EXPECT_EQ(poll(&printed), grips::Edges{});
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=evdev_disconnected error=0\n");
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0], grips::Edges{});
    EXPECT_EQ(snapshots.back(), grips::Edges{});

    nodes.erase(path);
    add_evdev(3, all_keys);
    fake_now += 999ms;
    poll(&printed);
    EXPECT_EQ(printed, "") << "before the scan is due";
    fake_now += 1ms;
    EXPECT_EQ(poll(&printed), held({}, true, true));
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=evdev path=/scripted/input/event3\n");
}

TEST_F(DeckGrips, AnUnpluggedRawCandidateIsNamedAndReleased) {
    add_evdev(0, upper_keys);
    add_hidraw(4);
    poll();
    send_bytes(nodes.at(hidraw_prefix + "4"), state_report({{10, 0x01}}));
    EXPECT_TRUE(poll().r5_held);
    unplug(hidraw_prefix + "4");
    snapshots.clear();
    std::string printed;
    EXPECT_EQ(poll(&printed), held({}, true, false)) << "back to the evdev device";
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=disconnected path=/scripted/hidraw4 error=0\n");
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0], grips::Edges{});

    // Found again by the next scan, and named again on its first state report.
    nodes.erase(hidraw_prefix + "4");
    add_hidraw(4);
    fake_now += 2s;
    poll(&printed);
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=raw_hid_candidates count=1\n");
    send_bytes(nodes.at(hidraw_prefix + "4"), state_report());
    poll(&printed);
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=raw_hid path=/scripted/hidraw4\n");
}

TEST_F(DeckGrips, AShortEvdevReadEndsThisPollAndKeepsTheDevice) {
    const Node& device = add_evdev(0, all_keys);
    poll();
    send_bytes(device, std::vector<std::uint8_t>(10, 0));
    send_key(device, proto::key_r4, 1);
    std::string printed;
    EXPECT_FALSE(poll(&printed).r4_held);
    EXPECT_EQ(printed, "");
    const grips::Edges edges = poll();
    EXPECT_TRUE(edges.r4_pressed);
    EXPECT_TRUE(edges.r4_held);
}

TEST_F(DeckGrips, MoreThanEightRawCandidatesKeepTheFirstEight) {
    for (int number = 0; number < 10; ++number) {
        add_hidraw(number);
    }
    std::string printed;
    poll(&printed);
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=raw_hid_candidates count=8\n");
    for (const auto& [fd, path] : opened) {
        SCOPED_TRACE(path);
        const bool kept = path != hidraw_prefix + "8" && path != hidraw_prefix + "9";
        EXPECT_EQ(fcntl(fd, F_GETFD) >= 0, kept);
    }
    // The last kept one reports; the ninth's report goes nowhere.
    send_bytes(nodes.at(hidraw_prefix + "8"), state_report({{13, 0x02}}));
    send_bytes(nodes.at(hidraw_prefix + "7"), state_report({{13, 0x04}}));
    EXPECT_EQ(poll(&printed), [] {
        grips::Edges expected = held({&grips::Edges::r4_held}, true, true);
        expected.r4_pressed = true;
        return expected;
    }());
    EXPECT_EQ(printed, "DWG_CONTROLLER deck_grips=raw_hid path=/scripted/hidraw7\n");
}

// The snapshot callback with the real input layer.
class RecordingHooks : public gameinput::UiHooks {
public:
    void queue_event(const SDL_Event& event) override { queued.push_back(event); }
    std::vector<SDL_Event> queued;
};

class DeckGripButtons : public ::testing::Test {
protected:
    void SetUp() override {
        gameinput::set_ui_hooks(hooks);
        gameinput::players::set_single_player_mode(true);
        ASSERT_NE(gameinput::register_controller_device(pad.device_index()), nullptr);
        gameinput::poll_inputs();
        grips::use_device_access(grips::DeviceAccess{});
    }
    // The input layer forgets the pad before it goes: a later test's pad of the same model would
    // otherwise be a second candidate for the grip buttons, and neither would get them.
    void TearDown() override {
        gameinput::remove_controller_state(pad.instance());
        gameinput::set_ui_hooks(nullptr);
    }

    static bool reads(int button) {
        return gameinput::get_input_digital(0, gameinput::InputField{gameinput::InputType::ControllerButton, button});
    }

    std::shared_ptr<RecordingHooks> hooks = std::make_shared<RecordingHooks>();
    gameinput_test::VirtualPad pad{grips::handheld_vendor, grips::handheld_product, "Handheld"};
};

TEST_F(DeckGripButtons, AHeldGripIsAPaddleAndItsReleaseOneOverlayButtonUp) {
    // Switched on with nothing held: a button held at that moment waits for its release.
    grips::apply_deck_snapshot(held({}, true, false));
    EXPECT_TRUE(hooks->queued.empty());
    grips::apply_deck_snapshot(held({&grips::Edges::l4_held}, true, false));
    EXPECT_EQ(gameinput::controller_overlay_source(), pad.instance());
    EXPECT_TRUE(reads(SDL_CONTROLLER_BUTTON_PADDLE2));
    hooks->queued.clear();

    grips::apply_deck_snapshot(held({&grips::Edges::l4_held}, true, false));
    EXPECT_TRUE(hooks->queued.empty()) << "an unchanged mask sends nothing";

    grips::apply_deck_snapshot(held({}, true, false));
    EXPECT_FALSE(reads(SDL_CONTROLLER_BUTTON_PADDLE2));
    ASSERT_EQ(hooks->queued.size(), 1u);
    const SDL_Event& up = hooks->queued[0];
    EXPECT_EQ(up.type, SDL_CONTROLLERBUTTONUP);
    EXPECT_EQ(up.cbutton.which, pad.instance());
    EXPECT_EQ(up.cbutton.button, SDL_CONTROLLER_BUTTON_PADDLE2);
    EXPECT_TRUE(gameinput::controller_button_is_overlaid(up.cbutton.which, up.cbutton.button));
}

TEST_F(DeckGripButtons, EachGripHasItsButtonAndItsRowsAvailability) {
    struct Row {
        const char* name;
        bool grips::Edges::*field;
        int button;
        bool lower;
    };
    const Row rows[] = {
        {"select", &grips::Edges::select_held, SDL_CONTROLLER_BUTTON_BACK, false},
        {"R4", &grips::Edges::r4_held, SDL_CONTROLLER_BUTTON_PADDLE1, false},
        {"L4", &grips::Edges::l4_held, SDL_CONTROLLER_BUTTON_PADDLE2, false},
        {"R5", &grips::Edges::r5_held, SDL_CONTROLLER_BUTTON_PADDLE3, true},
        {"L5", &grips::Edges::l5_held, SDL_CONTROLLER_BUTTON_PADDLE4, true},
    };
    grips::apply_deck_snapshot(held({}, true, true));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto button = static_cast<std::uint8_t>(row.button);
        hooks->queued.clear();
        grips::apply_deck_snapshot(held({row.field}, true, true));
        EXPECT_TRUE(reads(row.button));
        ASSERT_EQ(hooks->queued.size(), 1u);
        EXPECT_EQ(hooks->queued[0].cbutton.button, button);

        // Its row alone makes it available.
        grips::apply_deck_snapshot(held({row.field}, !row.lower, row.lower));
        EXPECT_TRUE(gameinput::controller_button_is_overlaid(pad.instance(), button));
        grips::apply_deck_snapshot(held({row.field}, row.lower, !row.lower));
        EXPECT_FALSE(gameinput::controller_button_is_overlaid(pad.instance(), button));
        grips::apply_deck_snapshot(held({}, true, true));
        EXPECT_FALSE(reads(row.button));
    }
}

} // namespace

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "binding_fixture.hpp"
#include "gameinput/controller_profiles.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "profile_checks.hpp"
#include "test_support/run_program.hpp"
#include "virtual_pads.hpp"

namespace {

using gameinput::ControllerGUID;
using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
namespace profiles = gameinput::profiles;

// CRC-16 with the reflected polynomial 0xA001 and initial value 0, as SDL stamps joystick names.
int32_t crc16_of(const std::string& text) {
    uint16_t crc = 0;
    for (const unsigned char byte : text) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// The reference hash: xxhsum's XXH3-64 of the 16-byte record, built here byte by byte.
uint64_t xxhsum_of_identity(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16) {
    std::string record;
    for (const uint32_t value : {vendor, product, version, crc16}) {
        record += static_cast<char>(value & 0xFF);
        record += static_cast<char>((value >> 8) & 0xFF);
        record += static_cast<char>((value >> 16) & 0xFF);
        record += static_cast<char>((value >> 24) & 0xFF);
    }
    const auto result = dwg::test::run_program({"xxhsum", "-H3"}, record);
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    const std::string marker = "XXH3 (stdin) = ";
    const size_t at = result.out.find(marker);
    if (at == std::string::npos) {
        ADD_FAILURE() << "unexpected xxhsum output: " << result.out;
        return 0;
    }
    return std::stoull(result.out.substr(at + marker.size(), 16), nullptr, 16);
}

ControllerGUID guid_with_serial(ControllerGUID guid, const std::string& serial) {
    guid.serial = serial;
    return guid;
}

ControllerGUID make_guid(int32_t vendor, int32_t product, int32_t version, int32_t crc16, std::string serial = {}) {
    return ControllerGUID{gameinput::hash_controller_identity(vendor, product, version, crc16), std::move(serial),
                          vendor, product, version, crc16};
}

// A number no earlier test of the process used, so each run's controllers have identities of their own.
int32_t fresh_tag() {
    static int32_t next = 0;
    return next++;
}

void expect_controller_defaults(int profile) {
    gameinput_test::expect_profile_holds_defaults(profile, InputDevice::Controller);
}

class RememberedControllers : public gameinput_test::ProfileStoreTest {};
class ControllerProfiles : public gameinput_test::ProfileStoreTest {};

TEST(ControllerIdentity, VirtualPadGuid) {
    const std::string name = "Identity Pad";
    gameinput_test::VirtualPad pad(0x045E, 0x028E, name);
    const ControllerGUID guid = profiles::get_guid_from_sdl_controller(pad.controller());
    EXPECT_EQ(guid.serial, "");
    EXPECT_EQ(guid.vendor, 0x045E);
    EXPECT_EQ(guid.product, 0x028E);
    EXPECT_EQ(guid.version, 0);
    EXPECT_EQ(guid.crc16, crc16_of(name));
    EXPECT_EQ(profiles::get_string_from_controller_guid(guid),
              "SERIAL__VID_1118_PID_654_VERSION_0_CRC16_" + std::to_string(crc16_of(name)));
    EXPECT_EQ(guid.hash, xxhsum_of_identity(0x045E, 0x028E, 0, static_cast<uint32_t>(crc16_of(name))));
}

TEST(ControllerIdentity, HashMatchesXxhsum) {
    const struct {
        int32_t vendor, product, version, crc16;
    } rows[] = {{0, 0, 0, 0}, {0x045E, 0x028E, 0x0114, 0xBEEF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 256, 65536, -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.vendor) + " " + std::to_string(row.product) + " " + std::to_string(row.version) +
                     " " + std::to_string(row.crc16));
        EXPECT_EQ(gameinput::hash_controller_identity(row.vendor, row.product, row.version, row.crc16),
                  xxhsum_of_identity(static_cast<uint32_t>(row.vendor), static_cast<uint32_t>(row.product),
                                     static_cast<uint32_t>(row.version), static_cast<uint32_t>(row.crc16)));
    }
}

TEST(ControllerIdentity, SameModelSharesTheHash) {
    gameinput_test::VirtualPad first(0x2DC8, 0x3106, "Twin Pad");
    gameinput_test::VirtualPad second(0x2DC8, 0x3106, "Twin Pad");
    gameinput_test::VirtualPad renamed(0x2DC8, 0x3106, "Twin Pad 2");
    const ControllerGUID a = profiles::get_guid_from_sdl_controller(first.controller());
    const ControllerGUID b = profiles::get_guid_from_sdl_controller(second.controller());
    const ControllerGUID c = profiles::get_guid_from_sdl_controller(renamed.controller());
    EXPECT_EQ(a, b);
    EXPECT_NE(a.crc16, c.crc16);
    EXPECT_NE(a.hash, c.hash);
    EXPECT_NE(profiles::get_string_from_controller_guid(a), profiles::get_string_from_controller_guid(c));
}

TEST(ControllerIdentity, NoController) {
    const ControllerGUID empty = profiles::get_guid_from_sdl_controller(nullptr);
    EXPECT_EQ(empty, ControllerGUID{});
    EXPECT_EQ(profiles::get_string_from_controller_guid(empty), "SERIAL__VID_0_PID_0_VERSION_0_CRC16_0");
    EXPECT_EQ(profiles::get_controller_profile_index_from_sdl_controller(nullptr), -1);
}

TEST(ControllerIdentity, TextFormWithSerialAndLargeNumbers) {
    const ControllerGUID guid = make_guid(65535, 1, 0x0100, 40000, "A1:B2");
    EXPECT_EQ(profiles::get_string_from_controller_guid(guid), "SERIAL_A1:B2_VID_65535_PID_1_VERSION_256_CRC16_40000");
}

TEST_F(RememberedControllers, KnownPadFoundUnknownPadNot) {
    gameinput_test::VirtualPad pad(0x0F0D, 0x00C1, "Remembered Pad");
    EXPECT_EQ(profiles::get_controller_profile_index_from_sdl_controller(pad.controller()), -1);
    const ControllerGUID guid = profiles::get_guid_from_sdl_controller(pad.controller());
    EXPECT_EQ(profiles::get_controller_by_guid(guid), -1);

    const int profile = profiles::add_input_profile("remembered_pad_profile", "Pad", InputDevice::Controller, true);
    const size_t count = profiles::get_controller_count();
    const int index = profiles::add_controller(guid, profile);
    EXPECT_EQ(index, static_cast<int>(count));
    EXPECT_EQ(profiles::get_controller_count(), count + 1);
    EXPECT_EQ(profiles::get_controller_by_guid(guid), index);
    EXPECT_EQ(profiles::get_controller_guid(index), guid);
    EXPECT_EQ(profiles::get_controller_profile_index(index), profile);
    EXPECT_EQ(profiles::get_controller_profile_index_from_sdl_controller(pad.controller()), profile);
}

TEST_F(RememberedControllers, SerialOnlyDifferencesShareTheEntry) {
    const ControllerGUID first = make_guid(0x057E, 0x2009, 0x0001, 0x1234, "first-serial");
    const ControllerGUID second = guid_with_serial(first, "second-serial");
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_NE(profiles::get_string_from_controller_guid(first), profiles::get_string_from_controller_guid(second));

    const int first_profile = gameinput::get_or_create_controller_profile_index(first);
    const int second_profile = gameinput::get_or_create_controller_profile_index(second);
    EXPECT_NE(first_profile, second_profile); // one profile per GUID text

    const size_t count = profiles::get_controller_count();
    const int index = profiles::add_controller(first, first_profile);
    EXPECT_EQ(profiles::add_controller(second, second_profile), index);
    EXPECT_EQ(profiles::get_controller_count(), count + 1);
    EXPECT_EQ(profiles::get_controller_guid(index).serial, "first-serial");
    EXPECT_EQ(profiles::get_controller_profile_index(index), second_profile);
    EXPECT_EQ(profiles::get_controller_by_guid(second), index);
}

TEST_F(RememberedControllers, IndicesOutsideTheTableAreRefused) {
    const int count = static_cast<int>(profiles::get_controller_count());
    EXPECT_THROW((void)profiles::get_controller_guid(count), std::out_of_range);
    EXPECT_THROW((void)profiles::get_controller_profile_index(-1), std::out_of_range);
}

TEST_F(ControllerProfiles, CreatedWithControllerDefaultsOnce) {
    const ControllerGUID guid = make_guid(0x0079, 0x0006, 0x0107, 0x4242 + fresh_tag());
    const int count = profiles::get_input_profile_count();
    const int profile = gameinput::get_or_create_controller_profile_index(guid);
    EXPECT_EQ(profile, count);
    EXPECT_EQ(profiles::get_input_profile_key(profile), profiles::get_string_from_controller_guid(guid));
    EXPECT_EQ(profiles::get_input_profile_name(profile), "Controller");
    EXPECT_EQ(profiles::get_input_profile_device(profile), InputDevice::Controller);
    EXPECT_FALSE(profiles::is_input_profile_custom(profile));
    expect_controller_defaults(profile);
    // Found again by its key, bindings untouched.
    profiles::clear_input_binding(profile, GameInput::A);
    EXPECT_EQ(gameinput::get_or_create_controller_profile_index(guid), profile);
    EXPECT_EQ(profiles::get_input_binding(profile, GameInput::A, 0), InputField{});
    EXPECT_EQ(profiles::get_input_profile_count(), count + 1);
}

TEST_F(ControllerProfiles, DeferredInSinglePlayerModeUntilItIsLeft) {
    // Multiplayer first: leaving single-player mode settles what earlier tests left deferred.
    gameinput::players::set_single_player_mode(false);
    const int32_t tag = fresh_tag();
    gameinput_test::VirtualPad pad(0x0E6F, static_cast<uint16_t>(0x1000 + tag), "Deferred Pad");
    const ControllerGUID pad_guid = profiles::get_guid_from_sdl_controller(pad.controller());
    const ControllerGUID other = make_guid(0x0E6F, 0x0214, 0, 77 + tag, "one");
    const ControllerGUID other_again = guid_with_serial(other, "two");
    const int profile_count = profiles::get_input_profile_count();
    const size_t controller_count = profiles::get_controller_count();

    gameinput::players::set_single_player_mode(true);
    ASSERT_EQ(gameinput::get_deferred_controller_count(), 0u);
    gameinput::remember_connected_controller(pad_guid);
    gameinput::remember_connected_controller(other);
    gameinput::remember_connected_controller(other_again); // same hash: replaces the deferred entry
    EXPECT_EQ(gameinput::get_deferred_controller_count(), 2u);
    EXPECT_EQ(profiles::get_input_profile_count(), profile_count);
    EXPECT_EQ(profiles::get_controller_count(), controller_count);
    EXPECT_EQ(profiles::get_controller_profile_index_from_sdl_controller(pad.controller()), -1);
    // Entering single-player mode again keeps them deferred.
    gameinput::players::set_single_player_mode(true);
    EXPECT_EQ(gameinput::get_deferred_controller_count(), 2u);

    gameinput::players::set_single_player_mode(false);
    EXPECT_EQ(gameinput::get_deferred_controller_count(), 0u);
    EXPECT_EQ(profiles::get_input_profile_count(), profile_count + 2);
    EXPECT_EQ(profiles::get_controller_count(), controller_count + 2);

    const int pad_profile = profiles::get_input_profile_by_key(profiles::get_string_from_controller_guid(pad_guid));
    ASSERT_GE(pad_profile, profile_count);
    EXPECT_EQ(profiles::get_input_profile_name(pad_profile), "Controller");
    EXPECT_EQ(profiles::get_input_profile_device(pad_profile), InputDevice::Controller);
    expect_controller_defaults(pad_profile);
    EXPECT_EQ(profiles::get_controller_profile_index_from_sdl_controller(pad.controller()), pad_profile);

    // The replacing entry won: its text keys the profile, its serial is remembered.
    EXPECT_EQ(profiles::get_input_profile_by_key(profiles::get_string_from_controller_guid(other)), -1);
    const int other_profile = profiles::get_input_profile_by_key(profiles::get_string_from_controller_guid(other_again));
    ASSERT_GE(other_profile, profile_count);
    const int other_index = profiles::get_controller_by_guid(other);
    ASSERT_GE(other_index, 0);
    EXPECT_EQ(profiles::get_controller_guid(other_index).serial, "two");
    EXPECT_EQ(profiles::get_controller_profile_index(other_index), other_profile);

    // Leaving again with nothing deferred adds nothing.
    gameinput::players::set_single_player_mode(true);
    gameinput::players::set_single_player_mode(false);
    EXPECT_EQ(profiles::get_input_profile_count(), profile_count + 2);
}

TEST_F(ControllerProfiles, ConnectedInMultiplayerModeOrAlreadyRemembered) {
    gameinput::players::set_single_player_mode(false); // whatever earlier tests of the process left
    const int32_t tag = fresh_tag();
    const ControllerGUID fresh = make_guid(0x20D6, 0xA711, 0x0200, 999 + tag);
    gameinput::remember_connected_controller(fresh);
    const int index = profiles::get_controller_by_guid(fresh);
    ASSERT_GE(index, 0);
    const int profile = profiles::get_controller_profile_index(index);
    EXPECT_EQ(profiles::get_input_profile_key(profile), profiles::get_string_from_controller_guid(fresh));
    expect_controller_defaults(profile);

    // A remembered controller keeps the profile it was given, in either mode.
    const ControllerGUID known = make_guid(0x20D6, 0xA712, 0x0200, 1000 + tag);
    const int custom = profiles::add_input_profile("known_pad_custom_" + std::to_string(tag), "Mine",
                                                   InputDevice::Controller, true);
    const int known_index = profiles::add_controller(known, custom);
    const int profile_count = profiles::get_input_profile_count();
    gameinput::remember_connected_controller(known);
    gameinput::players::set_single_player_mode(true);
    gameinput::remember_connected_controller(known);
    EXPECT_EQ(gameinput::get_deferred_controller_count(), 0u);
    gameinput::players::set_single_player_mode(false);
    EXPECT_EQ(profiles::get_controller_profile_index(known_index), custom);
    EXPECT_EQ(profiles::get_input_profile_count(), profile_count);
}

} // namespace

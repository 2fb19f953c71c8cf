#pragma once

// The game facts the native features need and the game keeps only in its code and data: boss part
// health, the Zizide budgets, the Tribal requirement line, icon model sizes and what each object,
// dialogue route, chest and scripted event can award. Read once from the 32 MiB ROM image, every
// instruction and table checked, into one process-wide record that later hooks only read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dwg::native_data {

// x is the first and y the second signed 16-bit coordinate of a model vertex.
struct IconBounds {
    int32_t min_x = 0;
    int32_t max_x = 0;
    int32_t min_y = 0;
    int32_t max_y = 0;

    bool operator==(const IconBounds&) const = default;
};

struct PickupSet {
    uint32_t keys = 0;        // bit n: key n
    uint16_t parts = 0;       // bit n: collectible kind 32 + n (the ship parts)
    uint8_t gizmet_parts = 0; // bit n: collectible kind 44 + n (the robot companion's parts)

    bool operator==(const PickupSet&) const = default;
};

struct ActorPickups {
    PickupSet pickups;
    uint8_t kind = 0; // 0 plain, 1 dialogue actor, 2 chest actor

    bool operator==(const ActorPickups&) const = default;
};

struct KeyModel {
    uint32_t key = 0;     // key bit 0..31
    uint32_t variant = 0; // model variant 0..8 of front-end item 145

    bool operator==(const KeyModel&) const = default;
};

struct Definitions {
    std::array<int32_t, 12> boss_thresholds{};
    std::array<int32_t, 3> mantis_budgets{};
    std::string diagnostic_label;
    std::array<uint8_t, 94> tribal_dialogue{};
    std::array<IconBounds, 12> item_icons{};
    std::array<IconBounds, 9> key_icons{};
    IconBounds counter_icon;
    IconBounds counter_icon_span;
    std::vector<KeyModel> key_models;
    std::vector<ActorPickups> actor_pickups;
    std::array<PickupSet, 256> route_awards{};
    std::array<PickupSet, 256> chest_awards{};
    uint16_t event_reward_level = 0;
    PickupSet event_reward;

    bool operator==(const Definitions&) const = default;
};

// Reads every definition from the ROM and replaces the process-wide record with them.
// `tribal_dialogue_sha256` is the game profile's digest (64 lowercase hex digits) of the supported
// revision's 94-byte Tribal dialogue span; empty when the profile does not carry it, which fails.
// Throws std::runtime_error on any fault and then leaves the process-wide record as it was.
void initialize(std::span<const uint8_t> rom, std::string_view tribal_dialogue_sha256);

// The process-wide record; std::logic_error until an initialize has succeeded.
const Definitions& get();

// Forgets the record, as before the first initialize: a test leaves the process as it found it.
void reset_for_testing();

} // namespace dwg::native_data

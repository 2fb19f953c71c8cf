#pragma once

// Predicates over the game's memory that the gameplay hooks share: whether a cinematic drives the
// game, which kind of sequence runs, the game record's flag bits and the game state reported as the
// audio activity. Each reads guest memory only through the validity rule, so a damaged pointer
// gives the neutral answer (or "cinematic", which keeps the hooks idle) and never a stray read.

#include "dazaredovir/audio.hpp"

#include <cstdint>

namespace dwg::modernization {

enum class SequenceKind : int { none = 0, landing = 1, travel = 2 };

bool cinematic_active(const uint8_t* rdram);
SequenceKind current_sequence_kind(const uint8_t* rdram);
// Bit (flag & 7) of the byte at game_record + 0x30 + flag / 8; false when that byte is not valid.
bool game_flag(const uint8_t* rdram, uint32_t game_record, uint32_t flag);

// The values handed to the console OS layer as the host audio phase.
namespace activity {
inline constexpr auto gameplay = static_cast<dazaredovir::AudioActivity>(1);
inline constexpr auto paused = static_cast<dazaredovir::AudioActivity>(2);
inline constexpr auto outside_gameplay = static_cast<dazaredovir::AudioActivity>(4);
inline constexpr auto cinematic = static_cast<dazaredovir::AudioActivity>(5);
inline constexpr auto idle = static_cast<dazaredovir::AudioActivity>(6);
} // namespace activity

dazaredovir::AudioActivity audio_activity(const uint8_t* rdram);

} // namespace dwg::modernization

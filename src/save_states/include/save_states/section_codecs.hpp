#pragma once

// The payloads of the runtime's save-state sections. Each starts with a schema word (1); every
// count is checked against the bytes left before anything is allocated ("Truncated save-state
// section"), and bytes left over after the last field are refused ("Trailing save-state section
// data"). Decoding checks the layout only: the owners check the values when they prepare them.
//
//   overlays:          u32 binding count, {rom, ram, size} per binding; u32 location count, the ten
//                      words of each location in field order
//   timers:            u64 guest ticks, u64 OS time, u32 count, the armed timers' addresses
//   external messages: u32 count, {queue, message, jam (0/1), requeue if full (0/1)} per message
//   video:             the current set, field index and retrace countdown; two sets of seven words;
//                      the 14 latched and the 14 presented VI registers; the eight interface
//                      queue and message words
//   save media:        u32 save type (0..5), u32 size and the save memory, the 128 bytes of the
//                      flash write buffer, the 276 bytes of the PI handles

#include <cstdint>
#include <span>
#include <vector>

#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/time.hpp"
#include "dazaredovir/vi.hpp"
#include "local_aot/overlay_runtime.hpp"
#include "recomp/overlays.hpp"
#include "recomp/save.hpp"

namespace dwg::state {

inline constexpr uint32_t section_schema = 1;

struct OverlaySection {
    std::vector<recomp::overlays::SectionBinding> bindings;
    std::vector<overlay_runtime::OverlayLocation> locations;
};

std::vector<uint8_t> encode_overlays(const OverlaySection& section);
OverlaySection decode_overlays(std::span<const uint8_t> payload);

std::vector<uint8_t> encode_timers(const dazaredovir::state::TimerState& state);
dazaredovir::state::TimerState decode_timers(std::span<const uint8_t> payload);

std::vector<uint8_t> encode_external_messages(const std::vector<dazaredovir::state::ExternalMessageState>& messages);
std::vector<dazaredovir::state::ExternalMessageState> decode_external_messages(std::span<const uint8_t> payload);

std::vector<uint8_t> encode_video(const dazaredovir::state::VideoState& state);
dazaredovir::state::VideoState decode_video(std::span<const uint8_t> payload);

std::vector<uint8_t> encode_save_media(const recomp::state::SaveMediaState& state);
recomp::state::SaveMediaState decode_save_media(std::span<const uint8_t> payload);

} // namespace dwg::state

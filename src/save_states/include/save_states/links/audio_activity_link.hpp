#pragma once

#include "save_states/links/lent.hpp"

#include "dazaredovir/audio.hpp"

#include <cstdint>
#include <optional>

namespace dwg::state {

class NoAudioActivity;

// The game's audio phase read from guest memory after a restore, which the save states report to
// the console OS layer: the restored state's phase, not the one before it.
// Threads: the game's idle thread that runs a restore transaction, once after every section was
// committed, with every root parked; the guest threads run one at a time, so the calls come one at
// a time. The save states hold no lock around it.
class AudioActivityLink {
public:
    using Null = NoAudioActivity;
    virtual ~AudioActivityLink() = default;
    // The phase the restored memory shows, or nothing to leave the reported phase as it is. Reads
    // `rdram` only; throws nothing.
    virtual std::optional<dazaredovir::AudioActivity> restored_activity(const std::uint8_t* rdram) = 0;
};

// No subsystem reads the phase: nothing is reported, and the phase stays as it was.
class NoAudioActivity final : public AudioActivityLink {
public:
    std::optional<dazaredovir::AudioActivity> restored_activity(const std::uint8_t*) override { return std::nullopt; }
};

} // namespace dwg::state

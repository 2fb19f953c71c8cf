#pragma once

#include "vorezadi/links/lent.hpp"

namespace vorezadi {

class DefaultSoundOptions;

// The sound tab's value the audio output reads. Threads: the game's audio thread, for each batch
// of samples it queues, and the UI thread (the sound tab's test button), at any time. The library
// holds no lock around the call; an implementation reads under the value's own lock and never
// blocks on the UI.
class SoundOptionsLink {
public:
    using Null = DefaultSoundOptions;
    virtual ~SoundOptionsLink() = default;
    // In percent.
    virtual double main_volume() = 0;
};

// The setting's default: full volume.
class DefaultSoundOptions final : public SoundOptionsLink {
public:
    double main_volume() override { return 100.0; }
};

} // namespace vorezadi

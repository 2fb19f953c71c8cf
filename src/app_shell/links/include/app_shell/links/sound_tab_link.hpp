#pragma once

#include "app_shell/links/lent.hpp"

namespace dwg::app {

class PlainSoundTab;

// The settings' sound tab. Threads: the start-up's, once, while the settings tabs are registered
// (before the UI runs); no lock.
class SoundTabLink {
public:
    using Null = PlainSoundTab;
    virtual ~SoundTabLink() = default;
    // Makes the "sound" configuration and its tab through the settings UI.
    virtual void create() = 0;
};

// The settings UI's own sound tab with its volume alone: no output-device option, which is audio's
// to add.
class PlainSoundTab final : public SoundTabLink {
public:
    void create() override;
};

} // namespace dwg::app

#pragma once

#include "app_shell/links/input_prompts_link.hpp"
#include "app_shell/links/sound_tab_link.hpp"

// The program's implementations of the shell's links for the subsystems that declare nothing of
// the shell's themselves: thin forwards to their own functions, lent by `link_subsystems`.
namespace dwg::app {

// The game hooks' button prompts. Their labels are guarded by the prompts' own lock.
class GamePrompts final : public InputPromptsLink {
public:
    void refresh_bindings(bool controller_connected) override;
};

// Audio's sound tab: the volume and the output-device section.
class AudioSoundTab final : public SoundTabLink {
public:
    void create() override;
};

} // namespace dwg::app

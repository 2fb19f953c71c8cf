#pragma once

// The sound tab's output-device section: the hidden "output_device" option of the sound
// configuration (the preferred device name; empty for the system default), whose stored and loaded
// values go to the audio output, and the controls that list the devices, say what plays and why,
// play a test tone and reopen the output.

namespace dwg::audio_settings {

// Makes the sound tab through the settings UI, adds the option and its change callback, and gives
// the tab the section's element-creation handler. Once, while the settings tabs are registered.
void create();

} // namespace dwg::audio_settings

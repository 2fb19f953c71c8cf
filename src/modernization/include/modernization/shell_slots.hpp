#pragma once

// What the program's start-up installs for this subsystem: the shell's neighbour slots filled with
// the real samples, requests and save metadata, and the audio-activity reading the restore transaction reports.
// Kept apart from the `modernization` library (target `modernization_shell_slots`) because the
// shell links that library for the option choices.

#include "app_shell/neighbours.hpp"

namespace dwg::modernization {

app::neighbours::Modernization shell_slots();

// Hands audio_activity to the save states' restore transaction.
void install_audio_activity_slot();

} // namespace dwg::modernization

#pragma once

// The stored preference: what the option's changes do to the audio output, and storing a choice
// from the drop-down.

#include "recomp/config.hpp"

#include <string>
#include <string_view>

namespace dwg::audio_settings {

// The option's change callback: loaded and stored values select the output; a refused name selects
// the system default and says so on stderr, keeping the stored value.
void apply_stored_preference(const recomp::config::ConfigValueVariant& value,
                             recomp::config::OptionChangeContext context);

// The preference a drop-down value stands for: empty for the default entry, else the name after the
// device prefix. Throws std::out_of_range for a value shorter than the prefix.
std::string preference_of(std::string_view value);

// The drop-down value that shows a preference.
std::string value_of(const std::string& preference);

// Stores a chosen preference in the sound configuration and saves it; nothing when it is stored
// already. A failed save puts the old value back and tells the user.
void store_preference(const std::string& preference);

} // namespace dwg::audio_settings

#pragma once

// The texts and values the output-device section shows and stores.

#include <string_view>

namespace dwg::audio_settings {

inline constexpr std::string_view option_id = "output_device";
inline constexpr std::string_view option_name = "Audio Output";

// Drop-down values: the system default, and a device by name after the prefix.
inline constexpr std::string_view default_value = "@default";
inline constexpr std::string_view device_prefix = "device:";

inline constexpr std::string_view default_text = "System default";
inline constexpr std::string_view unavailable_suffix = " (unavailable)";
inline constexpr std::string_view playing_prefix = "Playing through: ";
inline constexpr std::string_view nothing_open = "No audio output is open.";
inline constexpr std::string_view fallback_note = "Using the system default until your selected device returns.";
inline constexpr std::string_view test_button = "Test Output";
inline constexpr std::string_view refresh_button = "Refresh / Retry Output";
inline constexpr std::string_view save_failed_header = "Could not save audio output";
inline constexpr std::string_view save_failed_text = "Check that the game data folder is writable, then try again.";
inline constexpr std::string_view save_failed_button = "OK";

inline constexpr std::string_view invalid_preference_line =
    "DWG_AUDIO invalid output preference; using system default\n";

} // namespace dwg::audio_settings

#pragma once

// The three choices of the gameplay options, on their own so the shell's option tables can name
// them without the rest of the option state.

#include <cstdint>

namespace dwg::modernization {

// The percentage of all Tribals that the final gate requires.
enum class FinalTribalRequirement : int32_t { original = 100, percent_70 = 70, percent_50 = 50, percent_25 = 25 };
enum class SprintMode : int32_t { off = 0, hold = 1, toggle = 2 };
enum class ShipPartScanner : int32_t { off = 0, audio = 1, visual = 2, audio_visual = 3 };

} // namespace dwg::modernization

#pragma once

// "re64.json" in the renderer's user data folder. Both operations stay off the disk and report
// false when the host did not ask for the file or gave no data folder.

#include "re64/user_configuration.hpp"

#include <filesystem>

namespace RE64 {

// Reads and validates the file (validated also when the read failed, which resets the record to
// the defaults). False, with the record untouched, when the file is off or cannot be opened.
bool loadConfigurationFile(bool configurationFile, const std::filesystem::path& dataPath,
                           UserConfiguration& configuration);
// Writes the record as it is, creating the data folder when needed. The old file is replaced as a
// whole or not at all, so a failed save never loses the settings already stored.
bool saveConfigurationFile(bool configurationFile, const std::filesystem::path& dataPath,
                           const UserConfiguration& configuration);

} // namespace RE64

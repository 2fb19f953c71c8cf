#pragma once

// "re64.json" in the renderer's user data folder. Both operations stay off the disk and report
// false when the host did not ask for the file or gave no data folder.

#include "re64/common/user_configuration.hpp"

#include <filesystem>

namespace RE64 {

// Reads and validates the file (validated also when the read failed, which resets the record to
// the defaults). False, with the record untouched, when the file is off or cannot be opened.
bool loadConfigurationFile(bool configurationFile, const std::filesystem::path& dataPath,
                           UserConfiguration& configuration);
// Keeps the file's bytes as they are in "re64.json.old" beside it, for a save that is about to replace
// a file that did not read cleanly; the user's own text is never lost to the repaired one. True when
// the copy is in place or there is no file to keep; false (the caller then leaves the file alone)
// when the copy could not be made.
bool keepConfigurationFileCopy(bool configurationFile, const std::filesystem::path& dataPath);
// Writes the record as it is, creating the data folder when needed. The old file is replaced as a
// whole or not at all, so a failed save never loses the settings already stored. True when the new
// file is in place; when the system could not confirm it is on disk, a line on standard error says so.
bool saveConfigurationFile(bool configurationFile, const std::filesystem::path& dataPath,
                           const UserConfiguration& configuration);

} // namespace RE64

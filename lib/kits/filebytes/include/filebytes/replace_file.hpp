#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace filebytes {

// Replaces the file with exactly these bytes or leaves it as it was: writes a hidden temporary file
// in the same folder, flushes it to disk, renames it over the target and syncs the folder. False
// when the new bytes could not be put in place; no temporary file is left behind either way. A
// failed folder sync after the rename still returns true: the new file is complete and in place.
bool replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The steps of replace_file, in order, for tests that make one of them fail.
enum class ReplaceStep {
    none,
    create_temporary,
    write,
    sync,
    close,
    open_folder,
    rename,
    sync_folder,
};

// Makes the given step of every later replace_file fail as if the system had refused it (none:
// back to normal). For tests only; process-wide.
void fail_replace_step_for_testing(ReplaceStep step);

} // namespace filebytes

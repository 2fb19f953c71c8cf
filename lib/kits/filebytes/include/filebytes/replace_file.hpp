#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace filebytes {

enum class ReplaceResult {
    failed,      // the new bytes are not in place; the old file is as it was
    not_durable, // the new file is complete and in place, but the folder's sync failed, so a crash or
                 // power loss may still bring back the old file
    durable,     // in place and synced to disk
};

// Replaces the file with exactly these bytes or leaves it as it was: writes a hidden temporary file
// in the same folder, flushes it to disk, renames it over the target and syncs the folder. No
// temporary file is left behind either way.
[[nodiscard]] ReplaceResult replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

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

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

// Replaces the file as replace_file does, through names a user can see beside it: the bytes go to
// "<file>.new" first (flushed to disk), the previous file, when there is one, stays as "<file>.old"
// (a hard link, or a synced copy where the file system has none), replacing an older one, and then
// "<file>.new" is renamed over the file in one step and the folder synced. On `failed` the file is
// as it was, no "<file>.new" is left and errno holds the refused step's error.
[[nodiscard]] ReplaceResult replace_file_keeping_previous(const std::filesystem::path& path,
                                                          std::span<const uint8_t> bytes);

// The steps of every replacement form, for tests that make one of them fail. replace_file runs
// create_temporary, write, sync, close, open_folder, rename, sync_folder; replace_file_keeping_previous
// runs create_new, write, sync, close, open_folder, keep_previous (only when the file exists), rename,
// sync_folder; dwg::files::write_atomic (filebytes/write_atomic.hpp) runs create_directory,
// create_temporary, write, sync, close, rename, open_folder_after_rename, sync_folder; and
// dwg::files::write_atomic_stream runs create_directory, create_temporary, open_stream, flush, sync,
// close, rename, open_folder_after_rename, sync_folder.
enum class ReplaceStep {
    none,
    create_temporary,
    write,
    sync,
    close,
    open_folder,
    rename,
    sync_folder,
    create_new,
    keep_previous,
    create_directory,
    open_stream,
    flush,
    open_folder_after_rename,
};

// What a step made to fail does: refuse as the system would (errno EIO), or end the process at once
// with SIGKILL, as a crash or power cut would, for a writer run in a child process.
enum class StepFault {
    refuse,
    kill,
};

// Makes the given step of every later replacement fail (none: back to normal). For tests only;
// process-wide.
void fail_replace_step_for_testing(ReplaceStep step, StepFault fault = StepFault::refuse);

} // namespace filebytes

#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <ios>

// The temp-and-backup write protocol shared by the configuration files, the controls file, the mod list
// and the save file. A write goes to "<path>.temp"; committing copies the current file over "<path>.bak"
// and then the temporary file over the path. Copies, not renames, so the path never disappears once it
// exists; a reader that cannot use the path falls back to "<path>.bak".
namespace recomp {

// Opens "<path>.temp" for writing (mode plus out, so an existing temporary file is truncated).
// The stream is in the failed state when the file cannot be opened; the target is not touched.
std::ofstream open_output_file_with_backup(const std::filesystem::path& path, std::ios_base::openmode mode);

// Checks whether the current content of a file is worth keeping as the backup.
using BackupUsableCheck = std::function<bool(const std::filesystem::path& file)>;

// Commits "<path>.temp" as path; the caller closes the stream first. Every file written is synced
// before the next step, so a crash or a power loss at any point leaves the old or the new content
// readable through the path or its backup. When `current_is_usable` is given and says the current
// file is unusable (a torn write of an earlier commit), the backup is kept instead of being replaced
// by it. Returns false when a step failed; the previous content then remains at path (restored from
// the backup if the failed copy had already truncated it) or at "<path>.bak".
bool finalize_output_file_with_backup(const std::filesystem::path& path,
                                      const BackupUsableCheck& current_is_usable = {});

// Opens "<path>.bak" for reading (mode plus in).
std::ifstream open_input_backup_file(const std::filesystem::path& path, std::ios_base::openmode mode);

// Opens path for reading, or "<path>.bak" when path cannot be opened.
std::ifstream open_input_file_with_backup(const std::filesystem::path& path, std::ios_base::openmode mode);

// The steps of a write, in order, for fault injection in tests.
enum class BackupWriteStep {
    TempOpen,      // about to open "<path>.temp" for writing
    TempSync,      // about to sync the finished temporary file
    BackupOpen,    // about to create or truncate "<path>.bak"
    BackupData,    // a chunk was written to "<path>.bak"
    BackupSync,    // about to sync "<path>.bak"
    TargetOpen,    // about to create or truncate path
    TargetData,    // a chunk was written to path
    TargetSync,    // about to sync path
    DirectorySync, // about to sync the folder that holds the files
    TempRemove,    // about to remove "<path>.temp"
    Restore,       // a failed copy truncated path; about to copy "<path>.bak" back over it
};

// Called before (or, for the data steps, after) each step with the file it concerns. Returning false
// makes the step fail as if the system had refused it (EIO). Tests only; an empty hook (the default)
// lets every step run.
using BackupWriteHook = std::function<bool(BackupWriteStep step, const std::filesystem::path& file)>;
void set_backup_write_hook(BackupWriteHook hook);

} // namespace recomp

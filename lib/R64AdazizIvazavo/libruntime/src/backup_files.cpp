#include "recomp/backup_files.hpp"

#include "posix_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace recomp {

namespace {

// Guards `write_hook`; the hook itself is called after the lock is released.
std::mutex write_hook_mutex;
std::shared_ptr<const BackupWriteHook> write_hook;

bool step_allowed(BackupWriteStep step, const std::filesystem::path& file) {
    std::shared_ptr<const BackupWriteHook> hook;
    {
        std::lock_guard lock{write_hook_mutex};
        hook = write_hook;
    }
    if (hook && *hook && !(*hook)(step, file)) {
        errno = EIO;
        return false;
    }
    return true;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

using posix::FileDescriptor;
using posix::write_all;

bool sync_existing_file(const std::filesystem::path& file) {
    FileDescriptor fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    return fd.valid() && ::fsync(fd.get()) == 0;
}

// A new or truncated file is only durable once its folder entry is.
bool sync_directory(const std::filesystem::path& file) {
    if (!step_allowed(BackupWriteStep::DirectorySync, file)) {
        return false;
    }
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    FileDescriptor fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    return fd.valid() && ::fsync(fd.get()) == 0;
}

struct CopySteps {
    BackupWriteStep open;
    BackupWriteStep data;
    BackupWriteStep sync;
};

struct CopyResult {
    bool ok = false;
    bool destination_touched = false; // the destination was created or truncated
};

// Copies `from` over `to` (truncating it) and syncs `to` before reporting success.
CopyResult durable_copy(const std::filesystem::path& from, const std::filesystem::path& to, const CopySteps& steps) {
    CopyResult result;
    FileDescriptor source{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!source.valid() || !step_allowed(steps.open, to)) {
        return result;
    }
    FileDescriptor destination{::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (!destination.valid()) {
        return result;
    }
    result.destination_touched = true;

    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(source.get(), buffer, sizeof(buffer));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return result;
        }
        if (count == 0) {
            break;
        }
        if (!write_all(destination.get(), buffer, static_cast<size_t>(count)) || !step_allowed(steps.data, to)) {
            return result;
        }
    }
    if (!step_allowed(steps.sync, to) || ::fsync(destination.get()) != 0 || !destination.close()) {
        return result;
    }
    result.ok = true;
    return result;
}

constexpr CopySteps backup_copy_steps{BackupWriteStep::BackupOpen, BackupWriteStep::BackupData,
                                      BackupWriteStep::BackupSync};
constexpr CopySteps target_copy_steps{BackupWriteStep::TargetOpen, BackupWriteStep::TargetData,
                                      BackupWriteStep::TargetSync};

} // namespace

void set_backup_write_hook(BackupWriteHook hook) {
    auto shared = hook ? std::make_shared<const BackupWriteHook>(std::move(hook)) : nullptr;
    std::lock_guard lock{write_hook_mutex};
    write_hook = std::move(shared);
}

std::ofstream open_output_file_with_backup(const std::filesystem::path& path, std::ios_base::openmode mode) {
    std::filesystem::path temp_path = with_suffix(path, ".temp");
    if (!step_allowed(BackupWriteStep::TempOpen, temp_path)) {
        std::ofstream refused;
        refused.setstate(std::ios_base::failbit);
        return refused;
    }
    return std::ofstream{temp_path, mode | std::ios_base::out};
}

bool finalize_output_file_with_backup(const std::filesystem::path& path, const BackupUsableCheck& current_is_usable) {
    const std::filesystem::path temp_path = with_suffix(path, ".temp");
    const std::filesystem::path backup_path = with_suffix(path, ".bak");

    // The temporary file must be on disk before anything that depends on it is replaced.
    if (!step_allowed(BackupWriteStep::TempSync, temp_path) || !sync_existing_file(temp_path)) {
        return false;
    }

    std::error_code status_error;
    std::filesystem::file_status status = std::filesystem::status(path, status_error);
    const bool path_exists = !status_error && status.type() != std::filesystem::file_type::not_found;
    bool backed_up = false;
    if (path_exists) {
        // A torn earlier commit leaves an unreadable path beside the last good backup; replacing
        // that backup with the torn file would leave nothing readable.
        if (!current_is_usable || current_is_usable(path)) {
            if (!durable_copy(path, backup_path, backup_copy_steps).ok || !sync_directory(backup_path)) {
                return false;
            }
            backed_up = true;
        }
    }

    CopyResult target = durable_copy(temp_path, path, target_copy_steps);
    if (!target.ok || !sync_directory(path)) {
        if (target.destination_touched) {
            // Put the previous content back where the user expects it (best effort: the
            // readers fall back to the backup anyway). A path that did not exist goes away again.
            if (backed_up) {
                if (step_allowed(BackupWriteStep::Restore, path)) {
                    durable_copy(backup_path, path, target_copy_steps);
                }
            } else if (!path_exists) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        }
        return false;
    }

    if (step_allowed(BackupWriteStep::TempRemove, temp_path)) {
        std::error_code ignored;
        std::filesystem::remove(temp_path, ignored);
    }
    return true;
}

std::ifstream open_input_backup_file(const std::filesystem::path& path, std::ios_base::openmode mode) {
    return std::ifstream{with_suffix(path, ".bak"), mode | std::ios_base::in};
}

std::ifstream open_input_file_with_backup(const std::filesystem::path& path, std::ios_base::openmode mode) {
    std::ifstream stream{path, mode | std::ios_base::in};
    if (!stream.good()) {
        return open_input_backup_file(path, mode);
    }
    return stream;
}

} // namespace recomp

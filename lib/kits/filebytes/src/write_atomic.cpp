#include "filebytes/write_atomic.hpp"

#include "filebytes/descriptor.hpp"
#include "replace_step.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace dwg::files {

namespace {

using filebytes::allowed;
using filebytes::ReplaceStep;

std::atomic<uint64_t> file_sequence{0};
std::atomic<uint64_t> stream_sequence{0};

// The target's folder ("." for a bare file name), created with its missing ancestors.
std::filesystem::path create_folder(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (!allowed(ReplaceStep::create_directory)) {
        throw std::filesystem::filesystem_error("cannot create directories", folder,
                                                std::error_code(errno, std::generic_category()));
    }
    std::filesystem::create_directories(folder);
    return folder;
}

std::string temporary_name(const std::filesystem::path& target, const char* suffix, std::atomic<uint64_t>& sequence) {
    return target.string() + suffix + std::to_string(static_cast<long long>(::getpid())) + "-" +
           std::to_string(sequence.fetch_add(1));
}

int create_exclusive(const std::string& name, int access) {
    if (!allowed(ReplaceStep::create_temporary)) return -1;
    return ::open(name.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Removes the temporary file, keeping errno for the caller's report.
void remove_quietly(const std::string& name) {
    const int error = errno;
    ::unlink(name.c_str());
    errno = error;
}

// Runs the steps that finish the temporary file (`finish` returns false when one failed, with the
// operation's message), then renames it over the target; on any failure removes it and rethrows.
template <typename Finish>
void publish(const std::string& temporary, const std::filesystem::path& target, const char* unfinished,
             Finish&& finish) {
    try {
        if (!finish()) throw std::runtime_error(unfinished);
        if (!allowed(ReplaceStep::rename)) {
            throw std::filesystem::filesystem_error("cannot rename", temporary, target,
                                                    std::error_code(errno, std::generic_category()));
        }
        std::filesystem::rename(temporary, target);
    } catch (...) {
        remove_quietly(temporary);
        throw;
    }
}

// After the rename: syncs the folder so the rename itself survives a power loss.
WriteResult sync_folder(const std::filesystem::path& folder, const char* unopened, const char* unsynced) {
    const int fd = allowed(ReplaceStep::open_folder_after_rename)
                       ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                       : -1;
    if (fd < 0) return {false, unopened};
    filebytes::Descriptor dir(fd);
    const bool synced = allowed(ReplaceStep::sync_folder) && ::fsync(dir.get()) == 0;
    if (!dir.close() || !synced) return {false, unsynced};
    return {true, {}};
}

} // namespace

WriteResult write_atomic(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
    if (bytes.size() > atomic_file_limit) throw std::runtime_error("Atomic file exceeds bounded size");
    if (target.filename().empty()) throw std::runtime_error("Invalid atomic file destination");
    const std::filesystem::path folder = create_folder(target);
    const std::string temporary = temporary_name(target, ".tmp-", file_sequence);

    filebytes::Descriptor file(create_exclusive(temporary, O_WRONLY));
    if (!file.valid()) {
        throw std::system_error(errno, std::generic_category(), "Creating atomic file temporary file");
    }
    publish(temporary, target, "Writing/flushing file failed; previous file preserved", [&] {
        // fsync only once every byte is written; for an empty span it is the only call.
        const bool written = allowed(ReplaceStep::write) && filebytes::write_all(file.get(), bytes.data(), bytes.size()) &&
                             allowed(ReplaceStep::sync) && ::fsync(file.get()) == 0;
        const bool closed = file.close() && allowed(ReplaceStep::close);
        return written && closed;
    });
    return sync_folder(folder, "File replaced, but its directory could not be opened for durability sync",
                       "File replaced, but directory durability sync failed");
}

WriteResult write_atomic_stream(const std::filesystem::path& target, uint64_t bound,
                                const std::function<void(FILE*)>& writer) {
    if (target.filename().empty() || bound == 0 || bound > atomic_stream_limit) {
        throw std::runtime_error("Invalid atomic stream destination or bound");
    }
    const std::filesystem::path folder = create_folder(target);
    const std::string temporary = temporary_name(target, ".stream-", stream_sequence);

    const int fd = create_exclusive(temporary, O_RDWR);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Creating atomic stream");
    FILE* stream = allowed(ReplaceStep::open_stream) ? ::fdopen(fd, "w+b") : nullptr;
    if (stream == nullptr) {
        ::close(fd);
        remove_quietly(temporary);
        throw std::runtime_error("Opening atomic output stream failed");
    }

    // The writer runs and its output is checked while the stream is still ours to close.
    try {
        writer(stream);
        const bool flushed = std::ferror(stream) == 0 && allowed(ReplaceStep::flush) && std::fflush(stream) == 0;
        if (!flushed || std::filesystem::file_size(temporary) > bound) {
            throw std::runtime_error("Atomic stream write failed or exceeded its bound");
        }
    } catch (...) {
        std::fclose(stream);
        remove_quietly(temporary);
        throw;
    }
    publish(temporary, target, "Atomic stream flush failed", [&] {
        const bool synced = allowed(ReplaceStep::sync) && ::fsync(fd) == 0;
        const bool closed = std::fclose(stream) == 0 && allowed(ReplaceStep::close);
        return synced && closed;
    });
    return sync_folder(folder, "Cache published but directory durability sync unavailable",
                       "Cache published but directory durability sync failed");
}

} // namespace dwg::files

#include "staging.hpp"

#include "vorezadi/mod_installation.hpp"

#include <filebytes/descriptor.hpp>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace vorezadi::ModInstaller {

namespace {

uint64_t statvfs_free_space(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        return UINT64_MAX; // unknown: the write itself will tell
    }
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

// Set only by tests, before the planning they concern.
std::atomic<FreeSpaceProbe> free_space_probe{nullptr};

} // namespace

void set_free_space_probe(FreeSpaceProbe probe) { free_space_probe.store(probe); }

} // namespace vorezadi::ModInstaller

namespace vorezadi::installer {

namespace fs = std::filesystem;

namespace {

uint64_t free_space(const fs::path& folder) {
    ModInstaller::FreeSpaceProbe probe = ModInstaller::free_space_probe.load();
    return probe != nullptr ? probe(folder) : ModInstaller::statvfs_free_space(folder);
}

// The longest entry name read; a longer one is refused rather than cut.
constexpr size_t max_entry_name = 1023;

// Creates `staged` exclusively and never through a link, after removing a leftover of an earlier
// run (never one of this call's own). -1 when it cannot be created.
int create_staged(StagingArea& area, const fs::path& staged) {
    if (!area.wrote(staged)) {
        std::error_code ignored;
        fs::remove(staged, ignored);
    }
    return ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool copy_descriptor(int from, int to, uint64_t size) {
    uint64_t copied = 0;
    while (copied < size) {
        ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, size - copied, 0);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0 && copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            break; // no in-kernel copy between these files: copy through a buffer
        }
        if (moved <= 0) {
            return false; // an error, or the file shrank while it was copied
        }
        copied += static_cast<uint64_t>(moved);
    }
    if (copied == size) {
        return true;
    }
    std::vector<char> buffer(size_t{1} << 20);
    while (copied < size) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        if (!filebytes::write_all(to, buffer.data(), static_cast<size_t>(got))) {
            return false;
        }
        copied += static_cast<uint64_t>(got);
    }
    return true;
}

// Creates `staged`, fills it with `write` and records it; removes it again when filling fails.
template <typename Write>
Staging stage(StagingArea& area, const fs::path& staged, uint64_t size, Write&& write) {
    if (size > free_space(staged.parent_path())) {
        return Staging::Failed;
    }
    filebytes::Descriptor out(create_staged(area, staged));
    if (out.get() < 0) {
        return Staging::CannotCreate;
    }
    const bool written = write(out.get());
    if (!out.close() || !written) {
        std::error_code ignored;
        fs::remove(staged, ignored);
        return Staging::Failed;
    }
    area.written.insert(staged);
    return Staging::Staged;
}

} // namespace

fs::path staged_path(const fs::path& target) {
    fs::path staged = target;
    staged += NewExtension;
    return staged;
}

StagingArea::StagingArea(fs::path mods_folder) : mods(std::move(mods_folder)) {
    std::error_code error;
    mods_resolved = fs::weakly_canonical(mods, error);
    if (error) {
        mods_resolved = mods;
    }
}

void StagingArea::discard(const fs::path& staged) {
    if (written.erase(staged) != 0) {
        std::error_code ignored;
        fs::remove(staged, ignored);
    }
}

Staging stage_file(StagingArea& area, const fs::path& source, const fs::path& staged) {
    filebytes::Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Staging::Failed;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    return stage(area, staged, size, [&](int out) { return copy_descriptor(in.get(), out, size); });
}

Staging stage_entry(StagingArea& area, const recomp::mods::ZipModFileHandle& archive, uint64_t index,
                    const fs::path& staged) {
    const std::optional<uint64_t> size = archive.entry_size(index);
    if (!size) {
        return Staging::Failed;
    }
    return stage(area, staged, *size, [&](int out) { return archive.extract_entry(index, out); });
}

bool is_unsafe_entry_name(std::string_view name) {
    if (name.empty() || name.size() > max_entry_name || name.front() == '/' ||
        name.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
        return true;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (name.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool lies_in_mods_folder(const StagingArea& area, const fs::path& target) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(target.parent_path(), error);
    if (error) {
        return false;
    }
    const fs::path relative = folder.lexically_relative(area.mods_resolved);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace vorezadi::installer

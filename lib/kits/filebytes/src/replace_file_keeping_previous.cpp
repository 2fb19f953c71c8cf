#include "filebytes/replace_file.hpp"

#include "filebytes/descriptor.hpp"
#include "replace_step.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace filebytes {

namespace {

// Copies `from` to `to` and syncs it, for file systems without hard links.
bool copy_synced(const std::string& from, const std::string& to) {
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) {
        return false;
    }
    Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!target.valid()) {
        return false;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!write_all(target.get(), buffer.data(), size_t(got))) {
            return false;
        }
    }
    return ::fsync(target.get()) == 0 && target.close();
}

// Makes "<file>.old" the file's current version, replacing an older one. The file itself is never
// touched, so a failure or crash here still leaves it in place.
bool keep_previous(const std::string& file, const std::string& old_name) {
    if (!allowed(ReplaceStep::keep_previous)) {
        return false;
    }
    if (::unlink(old_name.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    if (::link(file.c_str(), old_name.c_str()) == 0) {
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != EXDEV) {
        return false;
    }
    if (copy_synced(file, old_name)) {
        return true;
    }
    int error = errno;
    ::unlink(old_name.c_str()); // no half-copied backup
    errno = error;
    return false;
}

} // namespace

ReplaceResult replace_file_keeping_previous(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string file = path.string();
    const std::string new_name = file + ".new";
    const std::string old_name = file + ".old";

    // Both names are needed once the new file exists; a failure after it removes it again and keeps
    // the error of the step that failed.
    auto fail = [&](bool created) {
        int error = errno;
        if (created) {
            ::unlink(new_name.c_str());
        }
        errno = error;
        return ReplaceResult::failed;
    };

    if (!allowed(ReplaceStep::create_new)) {
        return fail(false);
    }
    Descriptor created(::open(new_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!created.valid()) {
        return fail(false);
    }
    if (::fchmod(created.get(), 0644) != 0 || !allowed(ReplaceStep::write) ||
        !write_all(created.get(), bytes.data(), bytes.size()) || !allowed(ReplaceStep::sync) ||
        ::fsync(created.get()) != 0) {
        return fail(true);
    }
    if (!created.close() || !allowed(ReplaceStep::close)) {
        return fail(true);
    }
    Descriptor dir(allowed(ReplaceStep::open_folder) ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                     : -1);
    if (!dir.valid()) {
        return fail(true);
    }
    struct stat status {};
    bool exists = ::lstat(file.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        return fail(true);
    }
    if (exists && !keep_previous(file, old_name)) {
        return fail(true);
    }
    if (!allowed(ReplaceStep::rename) || ::rename(new_name.c_str(), file.c_str()) != 0) {
        return fail(true);
    }
    // Makes the rename and the kept previous version durable; see replace_file.
    if (!allowed(ReplaceStep::sync_folder) || ::fsync(dir.get()) != 0) {
        return ReplaceResult::not_durable;
    }
    return ReplaceResult::durable;
}

} // namespace filebytes

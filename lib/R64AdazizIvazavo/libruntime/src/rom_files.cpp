#include "rom_files.hpp"

#include "posix_file.hpp"

#include <xxhash.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace recomp {

using Descriptor = posix::FileDescriptor;
using posix::write_all;

FileRead read_file_limited(const std::filesystem::path& path, uint64_t max_size) {
    FileRead result;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return result;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return result;
    }
    result.size = static_cast<uint64_t>(info.st_size);
    if (result.size > max_size) {
        result.status = FileRead::Status::too_large;
        return result;
    }
    std::vector<uint8_t> bytes(result.size);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            result.status = FileRead::Status::read_error;
            return result;
        }
        done += static_cast<size_t>(got);
    }
    result.bytes = std::move(bytes);
    result.status = FileRead::Status::ok;
    return result;
}

bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string hidden_name = ".";
    hidden_name += path.filename().string();
    hidden_name += ".XXXXXX";
    std::string temp_name = (folder / hidden_name).string();
    Descriptor temp(::mkstemp(temp_name.data()));
    if (temp.get() < 0) {
        return false;
    }
    bool written = ::fchmod(temp.get(), 0644) == 0 && write_all(temp.get(), bytes.data(), bytes.size()) &&
                   ::fsync(temp.get()) == 0;
    written = temp.close() && written;
    if (!written || ::rename(temp_name.c_str(), path.c_str()) != 0) {
        ::unlink(temp_name.c_str());
        return false;
    }
    // Make the rename itself durable; some file systems refuse fsync on folders, and the new file
    // is complete and in place either way.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return true;
}

bool check_hash(std::span<const uint8_t> bytes, uint64_t digest) {
    return XXH3_64bits(bytes.data(), bytes.size()) == digest;
}

} // namespace recomp

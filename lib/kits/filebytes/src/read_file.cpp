#include "filebytes/read_file.hpp"

#include "filebytes/descriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filebytes {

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

} // namespace filebytes

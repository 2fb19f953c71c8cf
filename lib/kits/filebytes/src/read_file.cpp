#include "filebytes/read_file.hpp"

#include "open_within_limit.hpp"

#include <cerrno>
#include <unistd.h>

namespace filebytes {

FileRead read_file_limited(const std::filesystem::path& path, uint64_t max_size) {
    FileRead result;
    const OpenedWithinLimit opened = open_within_limit(path, max_size);
    result.size = opened.size;
    result.status = opened.status;
    if (opened.status != FileRead::Status::ok) {
        return result;
    }
    const Descriptor& file = opened.file;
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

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

#include "filebytes/replace_file.hpp"

#include "filebytes/descriptor.hpp"
#include "replace_step.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace filebytes {

ReplaceResult replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string hidden_name = ".";
    hidden_name += path.filename().string();
    hidden_name += ".XXXXXX";
    std::string temp_name = (folder / hidden_name).string();
    if (!allowed(ReplaceStep::create_temporary)) {
        return ReplaceResult::failed;
    }
    Descriptor temp(::mkstemp(temp_name.data()));
    if (temp.get() < 0) {
        return ReplaceResult::failed;
    }
    bool written = ::fchmod(temp.get(), 0644) == 0 && allowed(ReplaceStep::write) &&
                   write_all(temp.get(), bytes.data(), bytes.size()) && allowed(ReplaceStep::sync) &&
                   ::fsync(temp.get()) == 0;
    bool closed = temp.close() && allowed(ReplaceStep::close);
    // The folder is opened before the rename so that a refusal there still leaves the old file.
    Descriptor dir(allowed(ReplaceStep::open_folder) ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                                     : -1);
    if (!written || !closed || dir.get() < 0 || !allowed(ReplaceStep::rename) ||
        ::rename(temp_name.c_str(), path.c_str()) != 0) {
        ::unlink(temp_name.c_str());
        return ReplaceResult::failed;
    }
    // Makes the rename itself durable. Some file systems refuse fsync on folders; the new file is
    // complete and in place either way, but nothing then says the rename survives a power loss.
    if (!allowed(ReplaceStep::sync_folder) || ::fsync(dir.get()) != 0) {
        return ReplaceResult::not_durable;
    }
    return ReplaceResult::durable;
}

} // namespace filebytes

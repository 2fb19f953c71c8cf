// Dump files of the render debugger: a missing folder or a full disk is reported, never skipped
// silently.
#include "re64/tools/debugger_call_details.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace RE64 {

bool writeDebuggerDumpFile(const std::filesystem::path& path, std::string_view bytes, bool binary) {
    std::FILE* file = std::fopen(path.c_str(), binary ? "wb" : "w");
    if (file == nullptr) {
        std::cerr << "Could not open dump file " << path.string() << ": " << std::strerror(errno) << std::endl;
        return false;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written != bytes.size() || !closed) {
        std::cerr << "Could not write dump file " << path.string() << ": "
                  << std::strerror(written != bytes.size() ? writeErrno : errno) << std::endl;
        return false;
    }
    return true;
}

} // namespace RE64

#include "uikit/file_interface.hpp"

#include <cstdio>
#include <sys/stat.h>

namespace uikit {

std::size_t FileInterface::length(FileHandle file) {
    const std::size_t here = Tell(file);
    if (!Seek(file, 0, SEEK_END)) {
        return 0;
    }
    const std::size_t size = Tell(file);
    Seek(file, static_cast<long>(here), SEEK_SET);
    return size;
}

bool FileInterface::load_file(const std::string& path, std::string& out) {
    out.clear();
    const FileHandle file = Open(path);
    if (file == 0) {
        return false;
    }
    const std::size_t size = length(file);
    std::string bytes(size, '\0');
    const std::size_t got = size == 0 ? 0 : Read(bytes.data(), size, file);
    Close(file);
    if (got != size) {
        return false;
    }
    out = std::move(bytes);
    return true;
}

namespace {

std::FILE* stream_of(FileHandle file) {
    return reinterpret_cast<std::FILE*>(file);
}

} // namespace

FileHandle StdioFileInterface::Open(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return 0;
    }
    // A folder opens for reading on Linux and only fails at the first read; refuse it here.
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return 0;
    }
    return reinterpret_cast<FileHandle>(stream);
}

void StdioFileInterface::Close(FileHandle file) {
    if (file != 0) {
        std::fclose(stream_of(file));
    }
}

std::size_t StdioFileInterface::Read(void* buffer, std::size_t size, FileHandle file) {
    if (file == 0 || buffer == nullptr) {
        return 0;
    }
    return std::fread(buffer, 1, size, stream_of(file));
}

bool StdioFileInterface::Seek(FileHandle file, long offset, int origin) {
    if (file == 0 || origin < 0 || origin > 2) {
        return false;
    }
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return std::fseek(stream_of(file), offset, whence[origin]) == 0 && std::ftell(stream_of(file)) >= 0;
}

std::size_t StdioFileInterface::Tell(FileHandle file) {
    if (file == 0) {
        return 0;
    }
    const long position = std::ftell(stream_of(file));
    return position < 0 ? 0 : static_cast<std::size_t>(position);
}

} // namespace uikit

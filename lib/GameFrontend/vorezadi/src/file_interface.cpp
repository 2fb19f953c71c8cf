#include "vorezadi/file.hpp"

#include <SDL.h>

namespace vorezadi::file {

namespace {

SDL_RWops* stream(uikit::FileHandle file) { return reinterpret_cast<SDL_RWops*>(file); }

} // namespace

uikit::FileHandle FileInterface::Open(const std::string& path) {
    return reinterpret_cast<uikit::FileHandle>(SDL_RWFromFile(path.c_str(), "rb"));
}

void FileInterface::Close(uikit::FileHandle file) {
    if (file != 0) {
        SDL_RWclose(stream(file));
    }
}

std::size_t FileInterface::Read(void* buffer, std::size_t size, uikit::FileHandle file) {
    return file == 0 ? 0 : SDL_RWread(stream(file), buffer, 1, size);
}

bool FileInterface::Seek(uikit::FileHandle file, long offset, int origin) {
    // The origins share the C library's numbering with SDL's RW_SEEK_SET, RW_SEEK_CUR, RW_SEEK_END.
    return file != 0 && SDL_RWseek(stream(file), offset, origin) >= 0;
}

std::size_t FileInterface::Tell(uikit::FileHandle file) {
    const Sint64 position = file == 0 ? -1 : SDL_RWtell(stream(file));
    return position < 0 ? 0 : static_cast<std::size_t>(position);
}

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

} // namespace vorezadi::file

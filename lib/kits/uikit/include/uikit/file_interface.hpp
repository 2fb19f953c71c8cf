#pragma once

// Every file the engine reads (documents, style sheets, fonts, images) comes through one file
// interface, set on the engine before it is initialised. Handles are opaque integers; 0 is failure.

#include <cstddef>
#include <cstdint>
#include <string>

namespace uikit {

using FileHandle = std::uintptr_t;

class FileInterface {
public:
    virtual ~FileInterface() = default;

    // Opens the file (path as UTF-8 text) for reading in binary mode; 0 when it cannot be opened.
    virtual FileHandle Open(const std::string& path) = 0;
    virtual void Close(FileHandle file) = 0;
    // Reads up to `size` bytes; fewer at the end of the file or on an error.
    virtual std::size_t Read(void* buffer, std::size_t size, FileHandle file) = 0;
    // Origins as the C library's: 0 start, 1 current position, 2 end. True when the new position is
    // valid (0 or more).
    virtual bool Seek(FileHandle file, long offset, int origin) = 0;
    virtual std::size_t Tell(FileHandle file) = 0;

    // Built on the five above: the file's size, leaving the position where it was.
    virtual std::size_t length(FileHandle file);
    // The whole file into `out`; false (and `out` left empty) when it cannot be opened or read whole.
    virtual bool load_file(const std::string& path, std::string& out);
};

// The default: the C library's streams. Directories are refused at Open.
class StdioFileInterface final : public FileInterface {
public:
    FileHandle Open(const std::string& path) override;
    void Close(FileHandle file) override;
    std::size_t Read(void* buffer, std::size_t size, FileHandle file) override;
    bool Seek(FileHandle file, long offset, int origin) override;
    std::size_t Tell(FileHandle file) override;
};

} // namespace uikit

#pragma once

// The file buffer behind the profiler's stream writers: a new file created exclusively, never
// through a link, so nothing planted at its name can redirect what the profiler writes.

#include <filebytes/descriptor.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <streambuf>

namespace RE64::ProfilerDetail {

class FileOutput : public std::streambuf {
public:
    // Creates the file; `opened` says whether that worked (it fails when anything exists at the path).
    explicit FileOutput(const std::filesystem::path& path);
    ~FileOutput() override;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    bool opened() const { return file_.valid(); }
    // Writes what is buffered and closes the file; false when any write or the close failed.
    bool close();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool drain();

    filebytes::Descriptor file_;
    bool failed_ = false;
    std::array<char, 65536> buffer_;
};

// Replaces `target` whole: writes `text()` to "<target>.tmp" (a leftover of it removed first, the new
// one created as above) and renames it over the target, so a reader never sees a partial file. The
// text is asked for only once the temporary file exists. False, with the target left as it was,
// when the temporary file cannot be made or written.
bool replaceThroughTemporary(const std::filesystem::path& target, const std::function<std::string()>& text);

} // namespace RE64::ProfilerDetail

#include "self_tests/frontend_files.hpp"

#include "self_tests/harness.hpp"

#include <vorezadi/file.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using dwg::self_tests::FixtureDirectory;
using dwg::self_tests::require;

constexpr char files_pass_line[] = "DWG-96-A1 UTF-8 frontend native file transport PASS";
constexpr char files_refusal[] = "Refusing existing frontend file fixture";
constexpr std::string_view contents = "abcdef";

// A handle of the interface, closed when the scope ends whichever way it ends.
class OpenFile {
public:
    OpenFile(vorezadi::file::FileInterface& files, const std::string& utf8_path)
        : files_(files), handle_(files.Open(utf8_path)) {}
    ~OpenFile() { files_.Close(handle_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    uikit::FileHandle handle() const { return handle_; }

private:
    vorezadi::file::FileInterface& files_;
    uikit::FileHandle handle_;
};

// Reads up to `size` bytes (at most 8) at the current position.
std::string read(vorezadi::file::FileInterface& files, uikit::FileHandle handle, std::size_t size, std::size_t& count) {
    char buffer[8] = {};
    count = files.Read(buffer, size, handle);
    return std::string(buffer, std::min(count, sizeof buffer));
}

// The fixture file below a folder and under a name in Chinese and Japanese characters.
fs::path write_fixture_file(const fs::path& fixture) {
    const fs::path folder = fixture / u8"Portable 日本語";
    fs::create_directory(folder);
    const fs::path file = folder / u8"字体.dat";
    std::ofstream out(file, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return file; // the stream closes here; an error on closing shows in the reads below
}

// Every check on the file through the interface; the handle is closed and the interface destroyed
// on the way out, before the fixture directory goes.
void check_file_transport(const fs::path& file) {
    const std::string utf8 = vorezadi::file::path_to_utf8(file);
    require(fs::path(std::u8string(utf8.begin(), utf8.end())) == file, "UTF-8 path lost characters");

    vorezadi::file::FileInterface files;
    const OpenFile opened(files, utf8);
    const uikit::FileHandle handle = opened.handle();
    require(handle != 0, "Cannot open Unicode frontend asset");

    std::size_t count = 0;
    std::string bytes = read(files, handle, 3, count);
    require(count == 3 && bytes == "abc", "Frontend read failed");
    require(files.Tell(handle) == 3, "Frontend tell failed");
    require(files.Seek(handle, -2, SEEK_END) && files.Tell(handle) == 4, "Frontend end seek failed");
    bytes = read(files, handle, 8, count);
    require(count == 2 && bytes == "ef", "Frontend bounded EOF read failed");
    require(files.Seek(handle, 0, SEEK_SET) && files.Seek(handle, 1, SEEK_CUR), "Frontend relative seek failed");
    require(files.Tell(handle) == 1, "Frontend relative position failed");
    {
        const OpenFile missing(files, utf8 + ".missing");
        require(missing.handle() == 0, "Missing asset did not fail closed");
    }

    dwg::self_tests::print_pass_line(files_pass_line);
}

} // namespace

int dwg_test_frontend_files(const char* fixture_directory) {
    return dwg::self_tests::run_scenario("%s\n", [&] {
        FixtureDirectory fixture(fixture_directory, files_refusal);
        check_file_transport(write_fixture_file(fixture.path()));
        fixture.remove();
        return dwg::self_tests::passed;
    });
}

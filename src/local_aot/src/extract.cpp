#include "local_aot/files.hpp"
#include "local_aot/kit.hpp"

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace dwg::local_aot {

namespace fs = std::filesystem;

namespace {

constexpr zip_int64_t kMaxEntries = 100000;
constexpr uint64_t kMaxTotalSize = 0x80000000;
constexpr uint32_t kReportEvery = 100;

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// An entry name as its components joined by "/", so that names reaching the same file ("a//b"
// and "a/b", "a/" and "a") compare equal. `dot_component` tells whether one is "." or "..".
std::string generic_key(const std::string& name, bool& dot_component) {
    dot_component = false;
    std::string key;
    for (const fs::path& component : fs::path(name)) {
        const std::string& text = component.native();
        if (text.empty()) {
            continue; // the empty last component of a folder name
        }
        dot_component = dot_component || text == "." || text == "..";
        if (!key.empty()) {
            key += '/';
        }
        key += text;
    }
    return key;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool is_tool(const std::string& key) {
    return key == "compiler/zig" || key == "shader/bin/dxc" || key.starts_with("generators/") || key == "generators";
}

std::vector<uint8_t> inflate_entry(zip_t* archive, zip_uint64_t index, uint64_t size) {
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        fail("Cannot unpack offline compilation kit");
    }
    std::vector<uint8_t> data(size);
    uint64_t done = 0;
    while (done < size) {
        zip_int64_t n = zip_fread(file.get(), data.data() + done, size - done);
        if (n <= 0) {
            fail("Cannot unpack offline compilation kit");
        }
        done += static_cast<uint64_t>(n);
    }
    // Reading on to the end lets the reader compare the CRC, and catches data longer than declared.
    uint8_t extra;
    if (zip_fread(file.get(), &extra, 1) != 0) {
        fail("Cannot unpack offline compilation kit");
    }
    return data;
}

void write_file(const fs::path& target, const std::vector<uint8_t>& data) {
    auto failed = [&] { return std::runtime_error("Cannot write offline compilation kit: " + utf8(target)); };
    // Never through a link, even one planted after the check; new files get the default mode.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw failed();
    }
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            throw failed();
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        throw failed();
    }
}

} // namespace

void extract(const fs::path& tools, Progress& progress) {
    extract(tools, progress, kit_archive(), kKitIdentity);
}

void extract(const fs::path& tools, Progress& progress, std::span<const uint8_t> bytes, std::string_view identity) {
    if (digest(bytes) != identity) {
        fail("The offline compilation kit checksum does not match this build");
    }
    if (bytes.empty()) {
        fail("The offline compilation kit is missing or damaged");
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    std::unique_ptr<zip_t, ZipCloser> archive;
    if (source != nullptr) {
        archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!archive) {
            zip_source_free(source);
        }
    }
    zip_error_fini(&error);
    if (!archive) {
        fail("The offline compilation kit is missing or damaged");
    }

    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) {
        fail("The offline compilation kit is missing or damaged");
    }
    if (count > kMaxEntries) {
        fail("Invalid compilation kit inventory");
    }

    std::unordered_set<std::string> seen;
    uint64_t total_size = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        progress.check();

        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE) ||
            zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) != 0) {
            fail("Invalid compilation kit entry");
        }
        const std::string name = stat.name;

        const fs::path path(name);
        if (name.empty() || path.has_root_directory() || path.has_root_name()) {
            fail("Unsafe compilation kit path");
        }
        bool dot_component = false;
        const std::string key = generic_key(name, dot_component);
        if (key.find(':') != std::string::npos) {
            fail("Unsafe compilation kit path");
        }
        if (!seen.insert(ascii_lower(key)).second) {
            fail("Duplicate compilation kit path");
        }
        if (dot_component || key.empty()) {
            fail("Unsafe compilation kit path");
        }
        // The Unix file type sits in the top bits whatever system wrote the archive.
        if ((attributes >> 28) == 0xA) {
            fail("Compilation kit must not contain symbolic links");
        }
        if (stat.size > kMaxTotalSize - total_size) {
            fail("Compilation kit entry is too large");
        }
        total_size += stat.size;

        const fs::path target = tools / key;
        regular(target.parent_path());
        fs::create_directories(target.parent_path());
        regular(target);

        if (name.back() == '/') {
            fs::create_directory(target);
            continue;
        }
        write_file(target, inflate_entry(archive.get(), index, stat.size));
        if (is_tool(key)) {
            fs::permissions(target, fs::perms::owner_exec, fs::perm_options::add);
        }
        if (index % kReportEvery == 0) {
            progress.report("Preparing offline tools", static_cast<uint32_t>(index), static_cast<uint32_t>(count),
                            true);
        }
    }
}

} // namespace dwg::local_aot

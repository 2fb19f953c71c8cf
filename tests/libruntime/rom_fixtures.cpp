#include "rom_fixtures.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace rom_fixtures {

std::vector<uint8_t> make_image(size_t size, const std::string& internal_name, uint32_t seed) {
    std::vector<uint8_t> image(size);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : image) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    const uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    for (size_t i = 0; i < 4 && i < size; i++) {
        image[i] = mark[i];
    }
    std::string name = internal_name;
    name.resize(20, ' ');
    for (size_t i = 0; i < name.size() && 0x20 + i < size; i++) {
        image[0x20 + i] = static_cast<uint8_t>(name[i]);
    }
    return image;
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    return dwg::test::read_file_bytes(path);
}

namespace {

// Standard error is captured and dropped: it keeps the tools' progress lines out of the test log.
void run_or_throw(const std::vector<std::string>& argv) {
    const dwg::test::ProgramResult result = dwg::test::run_program(argv);
    if (!result.exited || result.status != 0) {
        throw std::runtime_error(argv[0] + " failed with status " + std::to_string(result.status));
    }
}

} // namespace

void make_little_endian(const std::filesystem::path& from, const std::filesystem::path& to) {
    run_or_throw({"objcopy", "--reverse-bytes=4", "-I", "binary", "-O", "binary", from.string(), to.string()});
}

void make_byte_swapped(const std::filesystem::path& from, const std::filesystem::path& to) {
    run_or_throw({"dd", "conv=swab", "status=none", "if=" + from.string(), "of=" + to.string()});
}

uint64_t xxhsum_digest(const std::filesystem::path& path) {
    const dwg::test::ProgramResult result = dwg::test::run_program({"xxhsum", "-H3", path.string()});
    auto equals = result.out.rfind(" = ");
    if (!result.exited || result.status != 0 || equals == std::string::npos) {
        throw std::runtime_error("xxhsum failed on " + path.string());
    }
    return std::stoull(result.out.substr(equals + 3), nullptr, 16);
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "romtest.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace rom_fixtures

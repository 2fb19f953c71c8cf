#include "cart_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace cart_test {

std::filesystem::path cart_dir() { return DWG_TEST_CART_DIR; }
std::filesystem::path cart_again_dir() { return DWG_TEST_CART_AGAIN_DIR; }

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    try {
        return dwg::test::read_file_bytes(path);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        return {};
    }
}

std::string read_text(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    return {bytes.begin(), bytes.end()};
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << "cannot write " << path;
}

} // namespace cart_test

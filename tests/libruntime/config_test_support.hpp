#pragma once

#include "recomp/config_path.hpp"

#include "test_support/files.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace config_test {

// A fresh folder under the system's temporary folder, registered as the configuration folder and
// removed with everything in it afterwards.
class TempConfigFolder {
public:
    TempConfigFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dwg-config-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
        std::filesystem::create_directory(path_ / "mod_config");
        recomp::register_config_path(path_);
    }
    TempConfigFolder(const TempConfigFolder&) = delete;
    TempConfigFolder& operator=(const TempConfigFolder&) = delete;
    ~TempConfigFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& file) {
    return dwg::test::read_file_text(file);
}

inline void write_file(const std::filesystem::path& file, const std::string& text) {
    std::ofstream stream{file, std::ios::binary | std::ios::trunc};
    stream << text;
    if (!stream) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

} // namespace config_test

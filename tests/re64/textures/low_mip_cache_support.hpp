#pragma once

// Low-mip cache files written by make_low_mip_cache.py (Python's struct, from the file format's own
// layout rules), read back as bytes: one Python run per call, for a whole table of files.

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace re64_test {

// `spec` is the generator's JSON: file name to its list of entries.
inline std::map<std::string, std::vector<uint8_t>> makeLowMipCaches(const std::string& spec) {
    dwg::test::TempFolder folder("re64-low-mip");
    const dwg::test::ProgramResult result =
        dwg::test::run_program({DWG_PYTHON3, RE64_MAKE_LOW_MIP_CACHE, folder.path().string(), spec});
    if (!result.exited || result.status != 0) {
        throw std::runtime_error("make_low_mip_cache.py failed: " + result.err);
    }
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
        files[file.path().filename().string()] = dwg::test::read_file_bytes(file.path());
    }
    return files;
}

} // namespace re64_test

#pragma once

// A folder of the fuzzer process's own for fuzz targets whose parser reads a file: on the memory file
// system when the machine has one, since the writers under test sync every file they write, which on
// a disk costs milliseconds a run. Removed again when the process exits.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace dwg::test {

inline const std::filesystem::path& fuzz_folder() {
    // Never destroyed: the exit handler that removes the folder runs after the statics are gone.
    static const std::filesystem::path* folder = [] {
        std::error_code error;
        const std::filesystem::path root = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        auto* made = new std::filesystem::path(root / ("dwg_fuzz_" + std::to_string(::getpid())));
        std::filesystem::create_directories(*made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(fuzz_folder(), ignored);
        });
        return made;
    }();
    return *folder;
}

} // namespace dwg::test

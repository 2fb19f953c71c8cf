#pragma once

#include <filesystem>
#include <string>

namespace mips_test {

// What the fixture program reports when built for the host, in the format the qemu builds print.
std::string host_fixture_output();

// The folder holding the cross-compiled fixture files (<name>-<opt>[-n32].{elf,qemu,z64}).
inline std::filesystem::path fixture_dir() { return DWG_MIPS_FIXTURE_DIR; }

inline const char* const kOptLevels[] = {"O0", "O2", "Os"};

} // namespace mips_test

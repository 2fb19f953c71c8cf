#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A kit whose four tools are small shell scripts: each appends its command line to a record file
// and does just enough of its job for the build to go on, steered by control files the test writes
// between runs (so one kit, one identity and one cache folder serve every variant). The linker
// hands out a copy of the cartridge module built once at build time.
namespace cart_test {

class FakeKit {
public:
    // Writes the kit tree and packs it under `folder`.
    explicit FakeKit(const std::filesystem::path& folder);

    const std::vector<std::uint8_t>& archive() const { return archive_; }
    const std::string& identity() const { return identity_; }

    // Control: the names the CPU generator writes into "cpu", the size of the shader output, and
    // a failure ("" none, "dxc", or "compile" to fail the compile of part-1.o).
    void set_sources(const std::vector<std::string>& names);
    void set_shader_size(std::uint64_t size);
    void set_failure(const std::string& which);

    // Every tool run so far, one vector per run: the tool's file name, then its arguments.
    std::vector<std::vector<std::string>> runs() const;

private:
    std::filesystem::path control_;
    std::vector<std::uint8_t> archive_;
    std::string identity_;
};

} // namespace cart_test

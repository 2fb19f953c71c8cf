// The settings' build details: the identity lines, and the running package's digest against
// sha256sum's, with the failures of a bad artifact reported in the text instead of thrown.

#include "app_shell/build_details.hpp"
#include "app_shell/identity.hpp"

#include <test_support/files.hpp>
#include <test_support/run_program.hpp>
#include <test_support/scoped_environment.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace build_details_test {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// sha256sum's digest of the file.
std::string reference_sha256(const fs::path& path) {
    const auto result = dwg::test::run_program({"sha256sum", "-b", path.string()});
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    return result.out.substr(0, 64);
}

// Bytes that differ from chunk to chunk, so a misplaced chunk changes the digest.
void write_pattern(const fs::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::uint32_t state = 0x12345678;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        out.put(static_cast<char>(state >> 24));
    }
}

class BuildDetails : public testing::Test {
protected:
    void SetUp() override { dwg::app::forget_artifact_digests(); }
    void TearDown() override {
        dwg::app::set_artifact_read_seam({});
        dwg::app::forget_artifact_digests();
    }

    // The text with APPIMAGE set to `value` (unset for null), as lines.
    static std::vector<std::string> details_with_appimage(const char* value) {
        const dwg::test::ScopedEnvironment appimage("APPIMAGE", value);
        const std::string text = dwg::app::settings_build_details();
        EXPECT_NE(text.back(), '\n') << "lines are separated, not ended";
        return lines_of(text);
    }

    dwg::test::TempFolder folder{"app-shell-build-details"};
};

TEST_F(BuildDetails, IdentityLinesThenTheArtifactsDigestSplitAt32) {
    const fs::path artifact = folder.path() / "Starmoor.AppImage";
    write_pattern(artifact, 3 * 65536 + 1234); // three whole chunks and a short one
    const std::string expected = reference_sha256(artifact);

    const auto lines = details_with_appimage(artifact.c_str());
    const std::string fingerprint(dwg::app::source_fingerprint());
    const std::vector<std::string> want = {"Version: " DWG_PROJECT_VERSION,
                                           "Main commit:",
                                           std::string(dwg::app::commit_identifier()),
                                           "Source fingerprint:",
                                           fingerprint.substr(0, 32),
                                           fingerprint.substr(32),
                                           "Artifact SHA256:",
                                           expected.substr(0, 32),
                                           expected.substr(32)};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(std::string(DWG_PROJECT_VERSION), "0.3.176");
    EXPECT_EQ(fingerprint.size(), 64u);
    EXPECT_EQ(dwg::app::commit_identifier().size(), 40u);
}

TEST_F(BuildDetails, WithoutAPackageTheRunningExecutableIsHashed) {
    // Resolved here: sha256sum's own /proc/self/exe names sha256sum.
    const std::string expected = reference_sha256(fs::canonical("/proc/self/exe"));
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(value == nullptr ? "unset" : "empty");
        const auto lines = details_with_appimage(value);
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[6], "Host executable SHA256:");
        EXPECT_EQ(lines[7] + lines[8], expected);
        EXPECT_EQ(lines[7].size(), 32u);
    }
}

TEST_F(BuildDetails, AnUnchangedArtifactIsReadOnceAChangedOneAgain) {
    const fs::path artifact = folder.path() / "package";
    write_pattern(artifact, 65536 + 1);
    std::uint64_t bytes_read = 0;
    dwg::app::set_artifact_read_seam([&](std::uint64_t done) { bytes_read = done; });
    const std::string first = dwg::app::artifact_sha256(artifact);
    EXPECT_EQ(bytes_read, 65537u);
    bytes_read = 0;
    EXPECT_EQ(dwg::app::artifact_sha256(artifact), first);
    EXPECT_EQ(bytes_read, 0u) << "the kept digest is used";

    write_pattern(artifact, 65536 + 2);
    EXPECT_EQ(dwg::app::artifact_sha256(artifact), reference_sha256(artifact));
    EXPECT_EQ(bytes_read, 65538u) << "a new size is hashed again";
    // Same size, other bytes and another write time.
    {
        std::fstream patch(artifact, std::ios::in | std::ios::out | std::ios::binary);
        patch.put('\x5A');
    }
    fs::last_write_time(artifact, fs::last_write_time(artifact) + std::chrono::seconds(5));
    bytes_read = 0;
    EXPECT_EQ(dwg::app::artifact_sha256(artifact), reference_sha256(artifact));
    EXPECT_EQ(bytes_read, 65538u);
}

TEST_F(BuildDetails, ABadArtifactIsReportedInTheText) {
    const fs::path missing = folder.path() / "missing.AppImage";
    const fs::path empty = folder.path() / "empty.AppImage";
    std::ofstream(empty).flush();
    // Sparse: one byte over the 2 GiB limit takes no disk space.
    const fs::path huge = folder.path() / "huge.AppImage";
    std::ofstream(huge).flush();
    fs::resize_file(huge, (std::uintmax_t{1} << 31) + 1);

    std::string missing_reason;
    try {
        (void)fs::canonical(missing);
    } catch (const fs::filesystem_error& error) {
        missing_reason = error.what();
    }
    ASSERT_NE(missing_reason.find("No such file or directory"), std::string::npos) << missing_reason;

    struct Case {
        fs::path path;
        std::string reason;
    };
    const Case cases[] = {
        {missing, missing_reason},
        {folder.path(), "Artifact is not a regular file"},
        {empty, "Artifact size is unsupported"},
        {huge, "Artifact size is unsupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto lines = details_with_appimage(c.path.c_str());
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[3], "Source fingerprint:") << "the identity lines stay";
        EXPECT_EQ(lines[6], "Artifact SHA256 unavailable: " + c.reason);
    }
}

TEST_F(BuildDetails, AnArtifactChangedBetweenChunksIsRefused) {
    const fs::path artifact = folder.path() / "growing.AppImage";
    write_pattern(artifact, 2 * 65536);
    struct Case {
        const char* name;
        void (*change)(const fs::path&);
        std::string reason;
    };
    const Case cases[] = {
        {"appended", [](const fs::path& path) { std::ofstream(path, std::ios::app | std::ios::binary) << "more"; },
         "Artifact changed while reading"},
        {"rewritten in place",
         [](const fs::path& path) {
             {
                 std::fstream patch(path, std::ios::in | std::ios::out | std::ios::binary);
                 patch.seekp(70000);
                 patch.put('\x01');
             }
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
         },
         "Artifact changed while reading"},
        {"truncated", [](const fs::path& path) { fs::resize_file(path, 65536 + 10); }, "Cannot read complete artifact"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_pattern(artifact, 2 * 65536);
        dwg::app::set_artifact_read_seam([&](std::uint64_t done) {
            if (done == 65536) {
                c.change(artifact);
            }
        });
        const auto lines = details_with_appimage(artifact.c_str());
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[6], "Artifact SHA256 unavailable: " + c.reason);
        // Nothing was kept: unchanged from now on, the file is hashed in full.
        dwg::app::set_artifact_read_seam({});
        EXPECT_EQ(dwg::app::artifact_sha256(artifact), reference_sha256(artifact));
    }
}

} // namespace build_details_test

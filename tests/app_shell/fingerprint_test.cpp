// The fingerprint tool over small trees: what changes the digest and what does not, the commit
// inside and outside a git checkout, and a header that is rewritten only when its text changes.

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::test::run_program;

using Tree = std::vector<std::pair<std::string, std::string>>; // relative path, content

const Tree sample = {
    {"CMakeLists.txt", "project(x)\n"},
    {"src/main.cpp", "int main() { return 0; }\n"},
    {"src/a/b.hpp", "#pragma once\n"},
    {"src/a/c.hpp", ""},
    {"lib/k/z.cpp", std::string("bytes\0with a zero", 17)},
};

void write_tree(const fs::path& root, const Tree& files) {
    for (const auto& [path, content] : files) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::binary) << content;
    }
}

struct Identity {
    std::string fingerprint;
    std::string commit;
};

Identity run_tool(const fs::path& root, const fs::path& header) {
    const dwg::test::ProgramResult run =
        run_program({DWG_FINGERPRINT_TOOL, "--output", header.string(), root.string(), "src", "lib", "CMakeLists.txt"});
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    const std::string text = dwg::test::read_file_text(header);
    std::smatch f, c;
    EXPECT_TRUE(std::regex_search(text, f, std::regex("source_fingerprint\\[\\] = \"([0-9A-F]{64})\"")));
    EXPECT_TRUE(std::regex_search(text, c, std::regex("commit_identifier\\[\\] = \"([0-9a-f]{40})\"")));
    return {f[1].str(), c[1].str()};
}

Identity identity_of(const Tree& files, bool reversed = false) {
    dwg::test::TempFolder scratch("fingerprint");
    Tree ordered = files;
    if (reversed) {
        ordered.assign(files.rbegin(), files.rend());
    }
    write_tree(scratch.path() / "tree", ordered);
    return run_tool(scratch.path() / "tree", scratch.path() / "identity.hpp");
}

TEST(SourceFingerprint, EqualTreesGiveOneDigestWhateverTheOrderOnDisk) {
    const Identity first = identity_of(sample);
    EXPECT_EQ(identity_of(sample).fingerprint, first.fingerprint);
    EXPECT_EQ(identity_of(sample, true).fingerprint, first.fingerprint);
    // Not sources: hidden files and bytecode caches.
    Tree extra = sample;
    extra.push_back({"src/.hidden", "x"});
    extra.push_back({"src/a/__pycache__/m.pyc", "x"});
    extra.push_back({"tests/t.cpp", "not listed"});
    EXPECT_EQ(identity_of(extra).fingerprint, first.fingerprint);
    // Outside a git checkout the commit is all zeros.
    EXPECT_EQ(first.commit, std::string(40, '0'));
}

TEST(SourceFingerprint, AChangedByteOrARenamedFileGivesAnotherDigest) {
    const std::string base = identity_of(sample).fingerprint;
    Tree changed = sample;
    changed[1].second[4] = 'X';
    Tree renamed = sample;
    renamed[2].first = "src/a/d.hpp";
    Tree moved_byte = sample; // the same bytes split differently between two files
    moved_byte[2].second = "#pragma onc";
    moved_byte[3].second = "e\n";
    for (const Tree* other : {&changed, &renamed, &moved_byte}) {
        EXPECT_NE(identity_of(*other).fingerprint, base);
    }
}

TEST(SourceFingerprint, TheDigestIsSha256OverSortedPathsSizesAndContents) {
    // Python's hashlib over the documented stream is the reference.
    dwg::test::TempFolder scratch("fingerprint-reference");
    write_tree(scratch.path() / "tree", sample);
    const std::string script =
        "import hashlib, os, sys\n"
        "root = sys.argv[1]\n"
        "files = []\n"
        "for top in ('src', 'lib', 'CMakeLists.txt'):\n"
        "    path = os.path.join(root, top)\n"
        "    if os.path.isfile(path):\n"
        "        files.append(top)\n"
        "    for folder, _, names in os.walk(path):\n"
        "        files += [os.path.relpath(os.path.join(folder, n), root) for n in names]\n"
        "h = hashlib.sha256()\n"
        "for f in sorted(files, key=lambda p: p.encode()):\n"
        "    data = open(os.path.join(root, f), 'rb').read()\n"
        "    h.update(f.encode() + b'\\0' + len(data).to_bytes(8, 'little') + data)\n"
        "print(h.hexdigest().upper())\n";
    const dwg::test::ProgramResult reference =
        run_program({DWG_PYTHON3, "-c", script, (scratch.path() / "tree").string()});
    ASSERT_TRUE(reference.exited && reference.status == 0) << reference.err;
    EXPECT_EQ(run_tool(scratch.path() / "tree", scratch.path() / "identity.hpp").fingerprint + "\n", reference.out);
}

TEST(SourceFingerprint, InsideAGitCheckoutTheCommitIsHead) {
    dwg::test::TempFolder scratch("fingerprint-git");
    const fs::path tree = scratch.path() / "tree";
    write_tree(tree, sample);
    const std::string dir = tree.string();
    for (const std::vector<std::string>& git :
         {std::vector<std::string>{"git", "-C", dir, "init", "-q"},
          std::vector<std::string>{"git", "-C", dir, "add", "."},
          std::vector<std::string>{"git", "-C", dir, "-c", "user.name=Test", "-c", "user.email=test@example.invalid",
                                   "commit", "-q", "-m", "fixture"}}) {
        const dwg::test::ProgramResult run = run_program(git);
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    }
    const dwg::test::ProgramResult head = run_program({"git", "-C", dir, "rev-parse", "HEAD"});
    ASSERT_TRUE(head.exited && head.status == 0);
    const Identity identity = run_tool(tree, scratch.path() / "identity.hpp");
    EXPECT_EQ(identity.commit + "\n", head.out);
    // A folder inside the checkout is not a checkout of its own.
    EXPECT_EQ(run_program({DWG_FINGERPRINT_TOOL, "--output", (scratch.path() / "inner.hpp").string(),
                           (tree / "src").string(), "a"})
                  .status,
              0);
    EXPECT_NE(dwg::test::read_file_text(scratch.path() / "inner.hpp").find(std::string(40, '0')), std::string::npos);
}

TEST(SourceFingerprint, TheHeaderIsRewrittenOnlyWhenItsTextChanges) {
    dwg::test::TempFolder scratch("fingerprint-header");
    const fs::path tree = scratch.path() / "tree";
    const fs::path header = scratch.path() / "out" / "identity.hpp";
    write_tree(tree, sample);
    const Identity first = run_tool(tree, header);
    const fs::file_time_type old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(header, old_time);
    EXPECT_EQ(run_tool(tree, header).fingerprint, first.fingerprint);
    EXPECT_EQ(fs::last_write_time(header), old_time);
    std::ofstream(tree / "src/main.cpp", std::ios::app) << "// more\n";
    EXPECT_NE(run_tool(tree, header).fingerprint, first.fingerprint);
    EXPECT_NE(fs::last_write_time(header), old_time);
    EXPECT_EQ(std::distance(fs::directory_iterator(header.parent_path()), fs::directory_iterator()), 1);
}

TEST(SourceFingerprint, AMissingEntryFailsNamingItAndWritesNothing) {
    dwg::test::TempFolder scratch("fingerprint-missing");
    write_tree(scratch.path() / "tree", sample);
    const fs::path header = scratch.path() / "identity.hpp";
    const dwg::test::ProgramResult run = run_program(
        {DWG_FINGERPRINT_TOOL, "--output", header.string(), (scratch.path() / "tree").string(), "src", "nowhere"});
    EXPECT_TRUE(run.exited && run.status == 1);
    EXPECT_NE(run.err.find((scratch.path() / "tree" / "nowhere").string()), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(header));
}

} // namespace

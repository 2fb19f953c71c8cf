// Writes the build's source identity header:
//
//   source_fingerprint --output HEADER ROOT ENTRY...
//
// The fingerprint is SHA-256 over the regular files under each ENTRY (a file or folder relative to
// ROOT), in byte order of their relative paths: for each, the path, a zero byte, the content size
// as 8 little-endian bytes, and the content. Names beginning with "." and Python's bytecode caches
// are not sources. The commit identifier is git's HEAD when ROOT itself is a git checkout, else 40
// zeros. HEADER is rewritten only when its text changes, so nothing that includes it rebuilds for
// nothing.

#include "sha256/sha256.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool skipped(const fs::path& name) {
    const std::string text = name.string();
    return text.empty() || text[0] == '.' || text == "__pycache__";
}

void collect(const fs::path& root, const fs::path& entry, std::vector<std::string>& files) {
    const fs::path full = root / entry;
    const fs::file_status status = fs::status(full);
    if (fs::is_regular_file(status)) {
        files.push_back(entry.generic_string());
        return;
    }
    if (!fs::is_directory(status)) {
        throw std::runtime_error("no source file or folder " + full.string());
    }
    for (auto it = fs::recursive_directory_iterator(full); it != fs::recursive_directory_iterator(); ++it) {
        if (skipped(it->path().filename())) {
            if (it->is_directory()) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file()) {
            files.push_back(fs::relative(it->path(), root).generic_string());
        }
    }
}

std::string fingerprint(const fs::path& root, const std::vector<std::string>& entries) {
    std::vector<std::string> files;
    for (const std::string& entry : entries) {
        collect(root, entry, files);
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());

    RE64::ProfilerDetail::Sha256 sha;
    std::vector<char> content;
    for (const std::string& file : files) {
        std::ifstream in(root / file, std::ios::binary);
        if (!in) {
            throw std::runtime_error("cannot read source " + (root / file).string());
        }
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            throw std::runtime_error("cannot read source " + (root / file).string());
        }
        sha.update(file.data(), file.size() + 1); // with its terminating zero byte
        std::array<uint8_t, 8> size{};
        for (size_t i = 0; i < size.size(); ++i) {
            size[i] = static_cast<uint8_t>(static_cast<uint64_t>(content.size()) >> (8 * i));
        }
        sha.update(size.data(), size.size());
        sha.update(content.data(), content.size());
    }
    std::string hex = sha.hex();
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    return hex;
}

bool is_commit(const std::string& text) {
    const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return text.size() == 40 && std::all_of(text.begin(), text.end(), lower_hex);
}

// git's HEAD of ROOT, asked with a fixed command line; git looks at ROOT alone (never at a folder
// above it, never at a repository named by the caller's environment).
std::string commit_of(const fs::path& root) {
    const std::string zeros(40, '0');
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "GIT_", 4) != 0) {
            environment.emplace_back(*e);
        }
    }
    environment.push_back("GIT_CEILING_DIRECTORIES=" + root.parent_path().string());
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string root_text = root.string();
    std::vector<std::string> args = {"git", "-C", root_text, "rev-parse", "--verify", "--quiet", "HEAD"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("cannot make a pipe for git");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    close(out[0]);
    if (spawned != 0) {
        std::fprintf(stderr, "source_fingerprint: git cannot be run (%s); the commit identifier is all zeros\n",
                     std::strerror(spawned));
        return zeros;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && is_commit(text) ? text : zeros;
}

void write_if_changed(const fs::path& header, const std::string& text) {
    {
        std::ifstream in(header, std::ios::binary);
        if (in && std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == text) {
            return;
        }
    }
    if (!header.parent_path().empty()) {
        fs::create_directories(header.parent_path());
    }
    // Complete or absent: written beside the header, then renamed over it.
    const fs::path scratch = header.string() + ".partial";
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + scratch.string());
        }
    }
    fs::rename(scratch, header);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[1], "--output") != 0) {
        std::fprintf(stderr, "usage: source_fingerprint --output HEADER ROOT ENTRY...\n");
        return 2;
    }
    try {
        const fs::path header = argv[2];
        fs::path root = fs::absolute(argv[3]).lexically_normal();
        if (!root.has_filename()) {
            root = root.parent_path(); // "a/b/" names the folder b
        }
        const std::vector<std::string> entries(argv + 4, argv + argc);
        const std::string digest = fingerprint(root, entries);
        const std::string commit = commit_of(root);
        write_if_changed(header, "#pragma once\n"
                                 "\n"
                                 "// Written by source_fingerprint at build time.\n"
                                 "namespace dwg::app::generated {\n"
                                 "inline constexpr char source_fingerprint[] = \"" + digest + "\";\n"
                                 "inline constexpr char commit_identifier[] = \"" + commit + "\";\n"
                                 "} // namespace dwg::app::generated\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "source_fingerprint: %s\n", e.what());
        return 1;
    }
    return 0;
}

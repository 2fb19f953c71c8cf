// The durable replacement through a named temporary file: its limits and refusals, every step made
// to fail through the kit's seam and, from outside, by strace's fault injection, the system calls it
// makes, and concurrent replacements of one target.

#include "filebytes/replace_file.hpp"
#include "filebytes/write_atomic.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::files::WriteResult;
using filebytes::ReplaceStep;

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void write_plain(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes `text` with the given form: "file" through write_atomic, "stream" through write_atomic_stream
// with a bound of 1 MiB.
WriteResult replace(bool stream, const fs::path& target, const std::string& text) {
    if (!stream) return dwg::files::write_atomic(target, bytes_of(text));
    return dwg::files::write_atomic_stream(target, 1 << 20, [&](FILE* out) { std::fputs(text.c_str(), out); });
}

// What a call threw: "<message>" of the first std::exception, or "returned".
template <typename Call>
std::string thrown_by(Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "returned";
}

class WriteAtomic : public ::testing::Test {
protected:
    void TearDown() override { filebytes::fail_replace_step_for_testing(ReplaceStep::none); }

    // The call number the next call of the form would take, seen from a child killed right after it
    // created its temporary file (which stays behind, named with the child's own process id).
    uint64_t next_call_number(bool stream) {
        const fs::path probe = folder.path() / "probe";
        fs::create_directory(probe);
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            filebytes::fail_replace_step_for_testing(stream ? ReplaceStep::open_stream : ReplaceStep::write,
                                                     filebytes::StepFault::kill);
            (void)replace(stream, probe / "file", "x");
        });
        EXPECT_EQ(child.status, SIGKILL);
        const std::vector<std::string> left = names_in(probe);
        fs::remove_all(probe);
        if (left.size() != 1) {
            ADD_FAILURE() << "expected one leftover temporary file, found " << left.size();
            return 0;
        }
        return std::stoull(left[0].substr(left[0].rfind('-') + 1));
    }

    dwg::test::TempFolder folder{"write-atomic"};
};

TEST_F(WriteAtomic, ReplacesWithExactlyTheBytesAsTheOwnersPrivateFile) {
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "file");
        const fs::path target = folder.path() / (stream ? "stream" : "file") / "target";
        fs::create_directories(target.parent_path());
        write_plain(target, "old content");
        ::chmod(target.c_str(), 0644);
        const std::string text(100000, stream ? 's' : 'f');
        const WriteResult result = replace(stream, target, text);
        EXPECT_TRUE(result.durable);
        EXPECT_EQ(result.warning, "");
        EXPECT_EQ(dwg::test::read_file_text(target), text);
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "the temporary file's mode replaces the old one's";
        EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"target"});
    }
}

// The limits and edge cases of both forms as one table: what the call gives or throws, whether the
// target then exists and with how many bytes, and whether the call took a call number.
TEST_F(WriteAtomic, LimitsAndEdgeCases) {
    struct Case {
        const char* name;
        bool stream;
        std::function<WriteResult(const fs::path& folder)> call;
        std::string outcome;     // "durable" or the exception's text
        const char* target;      // relative to the folder: the file that must then exist, or null
        uint64_t size;           // its size
        bool takes_number;
    };
    // The large spans live only during their call, so the call-number probes fork a small process,
    // and are left unfilled: the refused one is never read, the written one is checked by its size.
    std::unique_ptr<uint8_t[]> large;
    auto big = [&](std::size_t size) {
        large.reset(new uint8_t[size]);
        return std::span<const uint8_t>(large.get(), size);
    };
    auto stream_of = [](uint64_t bytes) {
        return [=](FILE* out) {
            for (uint64_t i = 0; i < bytes; ++i) std::fputc('b', out);
        };
    };
    const Case cases[] = {
        {"128 MiB exactly", false, [&](const fs::path& f) { return dwg::files::write_atomic(f / "new" / "big", big(dwg::files::atomic_file_limit)); },
         "durable", "new/big", dwg::files::atomic_file_limit, true},
        {"one byte more", false, [&](const fs::path& f) { return dwg::files::write_atomic(f / "more" / "big", big(dwg::files::atomic_file_limit + 1)); },
         "Atomic file exceeds bounded size", nullptr, 0, false},
        {"empty span", false, [](const fs::path& f) { return dwg::files::write_atomic(f / "empty", {}); }, "durable",
         "empty", 0, true},
        {"created parents", false,
         [](const fs::path& f) { return dwg::files::write_atomic(f / "a" / "b" / "c" / "file", bytes_of("abc")); },
         "durable", "a/b/c/file", 3, true},
        {"trailing separator", false, [](const fs::path& f) { return dwg::files::write_atomic(f / "dir/", bytes_of("x")); },
         "Invalid atomic file destination", nullptr, 0, false},
        {"empty path", false, [](const fs::path&) { return dwg::files::write_atomic("", bytes_of("x")); },
         "Invalid atomic file destination", nullptr, 0, false},
        {"bound 0", true,
         [&](const fs::path& f) { return dwg::files::write_atomic_stream(f / "zero", 0, stream_of(0)); },
         "Invalid atomic stream destination or bound", nullptr, 0, false},
        {"bound 8 GiB", true,
         [&](const fs::path& f) {
             return dwg::files::write_atomic_stream(f / "eight", dwg::files::atomic_stream_limit, stream_of(5));
         },
         "durable", "eight", 5, true},
        {"bound 8 GiB + 1", true,
         [&](const fs::path& f) {
             return dwg::files::write_atomic_stream(f / "over", dwg::files::atomic_stream_limit + 1, stream_of(5));
         },
         "Invalid atomic stream destination or bound", nullptr, 0, false},
        {"stream trailing separator", true,
         [&](const fs::path& f) { return dwg::files::write_atomic_stream(f / "dir/", 10, stream_of(1)); },
         "Invalid atomic stream destination or bound", nullptr, 0, false},
        {"stream at its bound", true,
         [&](const fs::path& f) { return dwg::files::write_atomic_stream(f / "ten", 10, stream_of(10)); }, "durable",
         "ten", 10, true},
        {"stream over its bound", true,
         [&](const fs::path& f) { return dwg::files::write_atomic_stream(f / "eleven", 10, stream_of(11)); },
         "Atomic stream write failed or exceeded its bound", nullptr, 0, true},
        {"empty writer", true,
         [&](const fs::path& f) { return dwg::files::write_atomic_stream(f / "none", 10, std::function<void(FILE*)>()); },
         "bad_function_call", nullptr, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dwg::test::TempFolder scratch("write-atomic-case");
        const uint64_t before = next_call_number(c.stream);
        const std::string outcome = thrown_by([&] {
            const WriteResult result = c.call(scratch.path());
            if (!result.durable) throw std::runtime_error("not durable: " + result.warning);
            throw std::runtime_error("durable");
        });
        EXPECT_EQ(outcome, c.outcome);
        if (c.target != nullptr) {
            ASSERT_TRUE(fs::exists(scratch.path() / c.target));
            EXPECT_EQ(fs::file_size(scratch.path() / c.target), c.size);
        }
        // Nothing else is left: no temporary file, no folder of a refused call.
        std::vector<std::string> expected;
        if (c.target != nullptr) expected.push_back(fs::path(c.target).begin()->string());
        EXPECT_EQ(names_in(scratch.path()), expected);
        EXPECT_EQ(next_call_number(c.stream), before + (c.takes_number ? 1 : 0));
    }
}

TEST_F(WriteAtomic, ABareFileNameSyncsTheCurrentFolder) {
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        fs::current_path(folder.path());
        const WriteResult result = dwg::files::write_atomic("plain.txt", bytes_of("here"));
        std::printf("%d\n", result.durable ? 1 : 0);
    });
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "1\n");
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "plain.txt"), "here");
}

TEST_F(WriteAtomic, AnExistingTemporaryNameIsNeverReused) {
    const fs::path target = folder.path() / "receipt";
    write_plain(target, "old");
    const uint64_t number = next_call_number(false);
    const fs::path squatter = target.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(number);
    write_plain(squatter, "someone else's");
    try {
        (void)dwg::files::write_atomic(target, bytes_of("new"));
        ADD_FAILURE() << "reused " << squatter;
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::error_code(EEXIST, std::generic_category()));
        EXPECT_EQ(std::string(e.what()).rfind("Creating atomic file temporary file: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(dwg::test::read_file_text(squatter), "someone else's");
    EXPECT_EQ(dwg::test::read_file_text(target), "old");
    // The refused call took its number: the next one goes on.
    EXPECT_EQ(next_call_number(false), number + 1);
}

TEST_F(WriteAtomic, AWriterExceptionPassesUnchangedAndLeavesTheOldFile) {
    struct WriterFault {
        int code;
    };
    const fs::path target = folder.path() / "pack.rtz";
    write_plain(target, "old pack");
    try {
        (void)dwg::files::write_atomic_stream(target, 100, [](FILE* out) {
            std::fputs("half a pack", out);
            throw WriterFault{42};
        });
        ADD_FAILURE() << "returned";
    } catch (const WriterFault& fault) {
        EXPECT_EQ(fault.code, 42);
    }
    EXPECT_EQ(dwg::test::read_file_text(target), "old pack");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"pack.rtz"});
}

// Every step of both forms made to fail through the kit's seam: before the rename the call throws
// and the target is as it was; after it the new content is in place and the result carries the
// warning. No temporary file is left either way.
TEST_F(WriteAtomic, EachStepFailedThroughTheSeam) {
    struct Case {
        bool stream;
        ReplaceStep step;
        const char* outcome; // the exception's text, or "warning: <text>"
    };
    const Case cases[] = {
        {false, ReplaceStep::create_directory, "filesystem error: cannot create directories: Input/output error ["},
        {false, ReplaceStep::create_temporary, "Creating atomic file temporary file: Input/output error"},
        {false, ReplaceStep::write, "Writing/flushing file failed; previous file preserved"},
        {false, ReplaceStep::sync, "Writing/flushing file failed; previous file preserved"},
        {false, ReplaceStep::close, "Writing/flushing file failed; previous file preserved"},
        {false, ReplaceStep::rename, "filesystem error: cannot rename: Input/output error ["},
        {false, ReplaceStep::open_folder_after_rename,
         "warning: File replaced, but its directory could not be opened for durability sync"},
        {false, ReplaceStep::sync_folder, "warning: File replaced, but directory durability sync failed"},
        {true, ReplaceStep::create_directory, "filesystem error: cannot create directories: Input/output error ["},
        {true, ReplaceStep::create_temporary, "Creating atomic stream: Input/output error"},
        {true, ReplaceStep::open_stream, "Opening atomic output stream failed"},
        {true, ReplaceStep::flush, "Atomic stream write failed or exceeded its bound"},
        {true, ReplaceStep::sync, "Atomic stream flush failed"},
        {true, ReplaceStep::close, "Atomic stream flush failed"},
        {true, ReplaceStep::rename, "filesystem error: cannot rename: Input/output error ["},
        {true, ReplaceStep::open_folder_after_rename,
         "warning: Cache published but directory durability sync unavailable"},
        {true, ReplaceStep::sync_folder, "warning: Cache published but directory durability sync failed"},
        // The replace_file forms' own steps never run here.
        {false, ReplaceStep::open_folder, "durable"},
        {true, ReplaceStep::create_new, "durable"},
    };
    const fs::path target = folder.path() / "target";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stream ? "stream " : "file ") + std::to_string(int(c.step)));
        write_plain(target, "old");
        filebytes::fail_replace_step_for_testing(c.step);
        std::string outcome = thrown_by([&] {
            const WriteResult result = replace(c.stream, target, "new");
            throw std::runtime_error(result.durable ? "durable" : "warning: " + result.warning);
        });
        filebytes::fail_replace_step_for_testing(ReplaceStep::none);
        EXPECT_EQ(outcome.substr(0, std::string(c.outcome).size()), c.outcome) << outcome;
        const bool replaced = std::string(c.outcome).starts_with("warning") || std::string(c.outcome) == "durable";
        EXPECT_EQ(dwg::test::read_file_text(target), replaced ? "new" : "old");
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"target"});
    }
}

// From outside: a child process traced by strace, which makes one system call of the replacement
// fail, or records them all.
class WriteAtomicTraced : public WriteAtomic {
protected:
    // Runs write_atomic of "new" over `target` in a child that strace (with `options`) has attached
    // to, and returns what the child printed: "durable", "warning: <text>" or "threw: <text>".
    std::string traced_replace(const fs::path& target, const std::vector<std::string>& options, const fs::path& log) {
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
            const pid_t self = ::getpid();
            std::vector<std::string> argv = {DWG_STRACE, "-o", log.string(), "-p", std::to_string(self)};
            argv.insert(argv.end(), options.begin(), options.end());
            if (::fork() == 0) {
                std::vector<char*> args;
                for (std::string& a : argv) args.push_back(a.data());
                args.push_back(nullptr);
                ::execv(args[0], args.data());
                _exit(127);
            }
            // Polled with pread on a descriptor opened before, so waiting makes no traced call.
            dwg::test::wait_until(
                [&] {
                    char text[4096];
                    const ssize_t got = ::pread(status, text, sizeof text - 1, 0);
                    text[std::max<ssize_t>(got, 0)] = 0;
                    const char* tracer = std::strstr(text, "TracerPid:");
                    return tracer != nullptr && std::atoi(tracer + 10) != 0;
                },
                "strace to attach");
            std::string outcome = thrown_by([&] {
                const WriteResult result = dwg::files::write_atomic(target, bytes_of("new"));
                throw std::runtime_error(result.durable ? "durable" : "warning: " + result.warning);
            });
            std::printf("%s\n", outcome.c_str());
        });
        EXPECT_EQ(child.status, 0) << child.err;
        std::string out = child.out;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
};

TEST_F(WriteAtomicTraced, InjectedSystemCallFailures) {
    const fs::path dir = folder.path() / "cache";
    const fs::path target = dir / "coordinate.installed";
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* outcome;
    } cases[] = {
        {"file fsync", {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"},
         "Writing/flushing file failed; previous file preserved"},
        {"file close", {"-e", "trace=close", "-e", "inject=close:error=EIO:when=1"},
         "Writing/flushing file failed; previous file preserved"},
        {"rename", {"-e", "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:error=EXDEV"},
         "filesystem error: cannot rename: Invalid cross-device link"},
        {"folder open", {"-P", dir.string(), "-e", "trace=openat", "-e", "inject=openat:error=EACCES"},
         "warning: File replaced, but its directory could not be opened for durability sync"},
        {"folder fsync", {"-P", dir.string(), "-e", "trace=fsync", "-e", "inject=fsync:error=EIO"},
         "warning: File replaced, but directory durability sync failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dir);
        write_plain(target, "old");
        const std::string outcome = traced_replace(target, c.options, folder.path() / "strace.log");
        EXPECT_EQ(outcome.substr(0, std::string(c.outcome).size()), c.outcome) << outcome;
        const bool replaced = std::string(c.outcome).starts_with("warning");
        EXPECT_EQ(dwg::test::read_file_text(target), replaced ? "new" : "old");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"coordinate.installed"});
        fs::remove_all(dir);
    }
}

TEST_F(WriteAtomicTraced, TheSystemCallsInOrderWithTheirFlags) {
    const fs::path dir = folder.path() / "cache";
    const fs::path target = dir / "receipt";
    const fs::path log = folder.path() / "strace.log";
    const std::string outcome = traced_replace(
        target, {"-e", "trace=openat,write,fsync,close,rename,renameat,renameat2,mkdir"}, log);
    ASSERT_EQ(outcome, "durable");
    // strace writes its last line when the child has ended.
    std::string trace;
    dwg::test::wait_until(
        [&] {
            trace = dwg::test::read_file_text(log);
            return trace.find("+++ exited") != std::string::npos;
        },
        "strace's log of the child's end");
    const std::string d = dir.string();
    const std::string temp = d + "/receipt\\.tmp-[0-9]+-[0-9]+";
    std::vector<std::string> patterns = {
        "mkdir\\(\"" + d + "\", 0777\\) = 0",
        "openat\\(AT_FDCWD, \"" + temp + "\", O_WRONLY\\|O_CREAT\\|O_EXCL\\|O_CLOEXEC, 0600\\) = ([0-9]+)",
        "write\\(@FD@, \"new\", 3\\) = 3",
        "fsync\\(@FD@\\) = 0",
        "close\\(@FD@\\) = 0",
        "rename\\(\"" + temp + "\", \"" + d + "/receipt\"\\) = 0",
        "openat\\(AT_FDCWD, \"" + d + "\", O_RDONLY\\|O_CLOEXEC\\|O_DIRECTORY\\) = ([0-9]+)",
        "fsync\\(@FD@\\) = 0",
        "close\\(@FD@\\) = 0",
    };
    std::istringstream lines(trace);
    std::string line;
    std::string fd;
    std::size_t next = 0;
    std::vector<std::string> seen;
    while (next < patterns.size() && std::getline(lines, line)) {
        std::string pattern = patterns[next];
        if (const std::size_t at = pattern.find("@FD@"); at != std::string::npos) pattern.replace(at, 4, fd);
        // strace pads the result into a column.
        for (std::size_t at = pattern.find("\\) = "); at != std::string::npos; at = pattern.find("\\) = ", at + 1)) {
            pattern.replace(at, 5, "\\) *= ");
        }
        std::smatch match;
        if (std::regex_search(line, match, std::regex(pattern))) {
            if (match.size() > 1) fd = match[1];
            seen.push_back(line);
            ++next;
        } else if (next > 1 && line.find(d) != std::string::npos) {
            ADD_FAILURE() << "unexpected call on the folder: " << line;
        }
    }
    EXPECT_EQ(next, patterns.size()) << "missing: " << (next < patterns.size() ? patterns[next] : "") << "\n" << trace;
}

// Eight threads replace one target over and over while another reads it: every read sees one
// complete version, and no temporary file is left.
TEST_F(WriteAtomic, ConcurrentReplacementsOfOneTarget) {
    const fs::path target = folder.path() / "shared.bin";
    constexpr std::size_t size = 64 * 1024;
    (void)dwg::files::write_atomic(target, std::vector<uint8_t>(size, 0));
    std::atomic<int> writing{8};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            for (int round = 0; round < 12; ++round) {
                const std::vector<uint8_t> version(size, static_cast<uint8_t>(1 + w * 12 + round));
                const WriteResult result = round % 2 == 0 ? dwg::files::write_atomic(target, version)
                                                          : dwg::files::write_atomic_stream(target, size, [&](FILE* out) {
                                                                std::fwrite(version.data(), 1, version.size(), out);
                                                            });
                EXPECT_TRUE(result.durable);
            }
            --writing;
        });
    }
    int reads = 0;
    int torn = 0;
    while (writing.load() > 0 || reads == 0) {
        const std::vector<uint8_t> seen = dwg::test::read_file_bytes(target);
        torn += seen.size() != size || !std::all_of(seen.begin(), seen.end(), [&](uint8_t b) { return b == seen[0]; });
        ++reads;
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"shared.bin"});
}

} // namespace

#include "tool_commands.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Opened once before the build; the forked tool children write to it.
int record_file = -1;

// A record is built in this buffer in the forked child (its own copy) and written at once.
char record[1 << 20];
size_t record_used = 0;

void put(char tag, const char* text, size_t length) {
    char digits[24];
    size_t count = 0;
    for (size_t rest = length; count == 0 || rest != 0; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
    if (record_used + 2 + count + length > sizeof record) {
        record[0] = '!'; // too long: the reader refuses the record
        return;
    }
    record[record_used++] = tag;
    while (count != 0) record[record_used++] = digits[--count];
    record[record_used++] = ':';
    std::memcpy(record + record_used, text, length);
    record_used += length;
}

// Only async-signal-safe calls: this runs between fork and exec.
void write_record(char* const argv[], char* const envp[]) {
    record_used = 0;
    char directory[4096];
    const long length = syscall(SYS_getcwd, directory, sizeof directory);
    put('d', directory, length > 0 ? static_cast<size_t>(length - 1) : 0);
    for (char* const* arg = argv; *arg != nullptr; ++arg) put('a', *arg, std::strlen(*arg));
    for (char* const* env = envp; env != nullptr && *env != nullptr; ++env) put('e', *env, std::strlen(*env));
    put('z', "", 0);
    (void)!write(record_file, record, record_used);
}

} // namespace

// Takes the place of the C library's execve for calls made from this program: the runner's tool
// child reaches the tool through it.
extern "C" int execve(const char* path, char* const argv[], char* const envp[]) noexcept {
    if (record_file >= 0) write_record(argv, envp);
    return static_cast<int>(syscall(SYS_execve, path, argv, envp));
}

namespace cart_bench {

void record_tool_commands(const std::filesystem::path& path) {
    record_file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (record_file < 0) throw std::runtime_error("cannot open " + path.string());
}

std::vector<ToolCommand> read_tool_commands(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ToolCommand> commands;
    ToolCommand current;
    for (size_t at = 0; at < text.size();) {
        const char tag = text[at];
        const size_t colon = text.find(':', at);
        if (colon == std::string::npos) throw std::runtime_error("damaged command record");
        const size_t length = std::stoul(text.substr(at + 1, colon - at - 1));
        std::string value = text.substr(colon + 1, length);
        at = colon + 1 + length;
        if (tag == 'd') {
            current.working_directory = std::move(value);
        } else if (tag == 'a') {
            current.arguments.push_back(std::move(value));
        } else if (tag == 'e') {
            current.environment.push_back(std::move(value));
        } else if (tag == 'z') {
            commands.push_back(std::move(current));
            current = {};
        } else {
            throw std::runtime_error("damaged command record");
        }
    }
    return commands;
}

} // namespace cart_bench

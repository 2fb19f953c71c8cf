#include "child_io.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dwg::test::detail {

CapturedFile captured_file(const std::string& what) {
    CapturedFile file(std::tmpfile());
    if (!file) {
        throw std::runtime_error("cannot create a temporary file for " + what + ": " + std::strerror(errno));
    }
    return file;
}

std::string read_back(FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, n);
    }
    if (std::ferror(file)) {
        throw std::runtime_error("cannot read back a child's captured output");
    }
    return text;
}

int wait_for_child(pid_t pid, const std::string& what) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for " + what + ": " + std::strerror(errno));
        }
    }
    return status;
}

void die_with_parent(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        ::_exit(127);
    }
}

} // namespace dwg::test::detail

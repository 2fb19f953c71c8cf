#include "backup_test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace backup_test {

using recomp::BackupWriteStep;
using recomp::config::Config;

std::string long_value(char fill) {
    return std::string(10000, fill);
}

Config make_config() {
    Config config{"Store", "store"};
    config.add_string_option("text", "Text", "", "default");
    return config;
}

std::string value_after_restart() {
    Config config = make_config();
    EXPECT_TRUE(config.load_config());
    return std::get<std::string>(config.get_option_value("text"));
}

void save_value(const std::string& value) {
    Config config = make_config();
    config.set_option_value("text", value);
    ASSERT_TRUE(config.save_config());
}

bool run_killed_at(const KillPoint& point, const Writer& write) {
    int ready[2];
    if (pipe(ready) != 0) {
        ADD_FAILURE() << "pipe failed";
        return false;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int seen = 0; // touched only by the thread that writes
        recomp::set_backup_write_hook([&](BackupWriteStep step, const std::filesystem::path&) {
            if (step == point.step && ++seen == point.occurrence) {
                char byte = 'k';
                (void)!::write(ready[1], &byte, 1);
                for (;;) {
                    pause();
                }
            }
            return true;
        });
        write([&] {
            char byte = 'd';
            (void)!::write(ready[1], &byte, 1);
            _exit(0);
        });
        _exit(1);
    }
    close(ready[1]);
    char byte = 0;
    ssize_t got;
    do {
        got = read(ready[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    close(ready[0]);
    const bool at_point = got == 1 && byte == 'k';
    if (at_point) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (at_point) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer that was not killed finished";
    }
    return at_point;
}

} // namespace backup_test

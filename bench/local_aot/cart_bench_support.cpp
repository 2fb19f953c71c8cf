#include "cart_bench_support.hpp"

#include "cart_profile.hpp"
#include "cart_start.hpp"
#include "sync_services.hpp"

#include "local_aot/prepare.hpp"
#include "test_support/run_program.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace cart_bench {

namespace fs = std::filesystem;

fs::path cart_dir() { return DWG_TEST_CART_DIR; }

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

ChildRun in_child(const fs::path& folder, const std::function<std::vector<double>()>& body) {
    static std::atomic<int> counter{0};
    const fs::path log = folder / ("child-" + std::to_string(counter++) + ".log");
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        close(out);
        int status = 1;
        try {
            const std::vector<double> values = body();
            const uint64_t count = values.size();
            if (write(fds[1], &count, sizeof count) == sizeof count &&
                write(fds[1], values.data(), values.size() * sizeof(double)) ==
                    static_cast<ssize_t>(values.size() * sizeof(double))) {
                status = 0;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench child failed: %s\n", e.what());
        }
        std::fflush(nullptr);
        _exit(status);
    }
    close(fds[1]);
    ChildRun run;
    uint64_t count = 0;
    bool complete = read(fds[0], &count, sizeof count) == sizeof count && count < 4096;
    if (complete) {
        run.values.resize(count);
        const auto bytes = static_cast<ssize_t>(count * sizeof(double));
        complete = count == 0 || read(fds[0], run.values.data(), static_cast<size_t>(bytes)) == bytes;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream text(log, std::ios::binary);
    run.log.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
    run.ok = complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    dwg::test::ProgramOptions options;
    if (!environment.empty()) options.environment = environment;
    const dwg::test::ProgramResult result = dwg::test::run_program(argv, options);
    return result.exited && result.status == 0;
}

ChildRun prepare_cache_hit(const fs::path& folder, const fs::path& app) {
    return in_child(folder, [&]() -> std::vector<double> {
        // Read here, as the program reads it: memory inherited through fork would fault on first
        // touch and bill that to the preparation.
        const std::vector<std::uint8_t> rom = dwg::test::read_file_bytes(cart_dir() / "cart.z64");
        static cart_test::SyncServices services;
        dwg::local_aot::configure_preparation(
            {&dwg::test_cartridge::cart_profile(), &services, app, {}, dwg::test_cartridge::cart_forwarders()});
        const Clock::time_point start = Clock::now();
        const bool ok = dwg::local_aot::prepare(rom);
        const double elapsed = milliseconds(Clock::now() - start);
        if (!ok || !services.prompts.empty()) throw std::runtime_error("the preparation did not hit the cache");
        return {elapsed};
    });
}

} // namespace cart_bench

// The host sampler over a proc tree of the test's own (every figure of the sample worked out by
// hand), its counters on a record, and one pass over the machine's real proc file system compared
// with ps and free.
#include "host_resources.hpp"
#include "profiler_world.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace host_resources_test {

namespace fs = std::filesystem;
using RE64::HostResourceSamplerState;
using RE64::HostResourceSnapshot;

// A proc tree: /stat, /meminfo and one folder per process with stat, statm and fdinfo.
class FakeProc {
public:
    explicit FakeProc(const fs::path& root) : root_(root) {
        fs::create_directories(root_);
        cpu(1000, 1000);
        std::ofstream(root_ / "meminfo") << "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8388608 kB\n";
    }
    // The first line of /stat: `busy` ticks spread over user and system, `idle` over idle and iowait.
    void cpu(uint64_t busy, uint64_t idle) {
        std::ofstream(root_ / "stat") << "cpu  " << busy / 2 << " 0 " << busy - busy / 2 << " " << idle / 2 << " "
                                      << idle - idle / 2 << " 0 0 0 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n";
    }
    void process(uint32_t pid, const std::string& comm, uint64_t ticks, uint64_t residentPages = 0,
                 const std::vector<std::string>& fdinfo = {}) {
        rawStat(pid, std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 4194304 10 0 0 0 " + std::to_string(ticks / 2) +
                         " " + std::to_string(ticks - ticks / 2) + " 0 0 20 0 1 0 100 1000 10");
        std::ofstream(root_ / std::to_string(pid) / "statm") << "1000 " << residentPages << " 10 1 0 100 0\n";
        fs::create_directories(root_ / std::to_string(pid) / "fdinfo");
        for (size_t i = 0; i < fdinfo.size(); i++) {
            std::ofstream(root_ / std::to_string(pid) / "fdinfo" / std::to_string(i)) << fdinfo[i];
        }
    }
    void rawStat(uint32_t pid, const std::string& line) {
        fs::create_directories(root_ / std::to_string(pid));
        std::ofstream(root_ / std::to_string(pid) / "stat") << line << "\n";
    }
    HostResourceSamplerState sampler() const {
        HostResourceSamplerState state;
        state.procRoot = root_;
        state.clockTicksPerSecond = 100;
        state.pageSize = 4096;
        state.cpuCount = 4;
        state.selfProcessId = 99;
        return state;
    }

private:
    fs::path root_;
};

const RE64::HostProcessUsage* findProcess(const HostResourceSnapshot& snapshot, uint32_t pid) {
    for (const RE64::HostProcessUsage& process : snapshot.processes) {
        if (process.processId == pid) {
            return &process;
        }
    }
    return nullptr;
}

class HostResources : public testing::Test {
protected:
    dwg::test::TempFolder folder_{"profiler-host"};
};

TEST_F(HostResources, NamesAreTakenBetweenTheOuterParenthesesCutAndSanitised) {
    const struct {
        const char* raw;
        const char* name;
    } cases[] = {
        {"(sd-pam)", "_sd-pam_"},
        {"worker", "worker"},
        {"a name of forty characters for the test!", "a_name_of_forty_characters_for_t"},
        {"", "unknown"},
        {"kworker/0:1H", "kworker_0_1H"},
    };
    for (const auto& c : cases) {
        FakeProc proc(folder_.path() / c.name);
        proc.process(10, c.raw, 0, 70000);
        HostResourceSamplerState state = proc.sampler();
        HostResourceSnapshot first, second;
        ASSERT_TRUE(RE64::sampleHostResources(state, 1.0, first));
        ASSERT_TRUE(RE64::sampleHostResources(state, 1.0, second));
        const RE64::HostProcessUsage* process = findProcess(second, 10);
        ASSERT_NE(process, nullptr) << c.raw;
        EXPECT_EQ(process->name, c.name);
    }
}

TEST_F(HostResources, ASampleWorksOutEachFigureFromTheTicksItSawLastTime) {
    FakeProc proc(folder_.path());
    proc.process(99, "self", 0, 256);               // this process
    proc.process(11, "quarter", 0);                  // 100 ticks in the second: 25 % of 4 CPUs
    proc.process(12, "gpu", 0, 0, {"pos: 0\ndrm-engine-render:\t1000 ns\n", "drm-engine-video: 5 us\n"});
    proc.process(13, "reused", 500);                 // its tick count goes down: a new process
    proc.process(14, "idle-but-big", 0, 300 * 256);  // 300 MiB, no CPU
    proc.process(15, "small", 0, 0, {"drm-engine-render: 0 ns\n"}); // below every threshold, still in the sums
    proc.rawStat(16, "16 )backwards( S 1 1 1 0 -1 0 0 0 0 0 5 5 0 0");
    proc.rawStat(17, "17 (no end S 1 1 1 0 -1 0 0 0 0 0 5 5 0 0");
    HostResourceSamplerState state = proc.sampler();
    HostResourceSnapshot first;
    ASSERT_TRUE(RE64::sampleHostResources(state, 1.0, first));
    EXPECT_FALSE(first.selfValid) << "no figures without an earlier reading";
    EXPECT_TRUE(first.processes.empty());
    EXPECT_EQ(first.systemCpuPercent, 0.0);
    EXPECT_EQ(first.availableMemoryMiB, 8192.0);
    EXPECT_FALSE(state.cpuTicksByProcess.contains(16));
    EXPECT_FALSE(state.cpuTicksByProcess.contains(17));

    proc.cpu(1000 + 300, 1000 + 100); // 400 ticks, 100 of them idle: 75 %
    proc.process(99, "self", 50, 512);
    proc.process(11, "quarter", 100);
    proc.process(12, "gpu", 0, 0, {"pos: 0\ndrm-engine-render:\t250001000 ns\n", "drm-engine-video: 9000005 us\n"});
    proc.process(13, "reused", 20);
    proc.process(15, "small", 0, 0, {"drm-engine-render: 1000000 ns\n"}); // 0.1 % of the GPU
    HostResourceSnapshot second;
    ASSERT_TRUE(RE64::sampleHostResources(state, 1.0, second));
    EXPECT_DOUBLE_EQ(second.systemCpuPercent, 75.0);
    ASSERT_TRUE(second.selfValid);
    EXPECT_DOUBLE_EQ(second.self.cpuPercent, 12.5);
    EXPECT_DOUBLE_EQ(second.self.memoryMiB, 2.0);
    ASSERT_NE(findProcess(second, 11), nullptr);
    EXPECT_DOUBLE_EQ(findProcess(second, 11)->cpuPercent, 25.0);
    ASSERT_NE(findProcess(second, 12), nullptr);
    EXPECT_DOUBLE_EQ(findProcess(second, 12)->gpuPercent, 25.0) << "nanoseconds count, microseconds do not";
    EXPECT_EQ(findProcess(second, 13), nullptr);
    ASSERT_NE(findProcess(second, 14), nullptr);
    EXPECT_DOUBLE_EQ(findProcess(second, 14)->memoryMiB, 300.0);
    EXPECT_EQ(findProcess(second, 15), nullptr);
    EXPECT_DOUBLE_EQ(second.externalCpuPercent, 25.0);
    EXPECT_DOUBLE_EQ(second.externalGpuPercent, 25.0 + 0.1);
}

TEST_F(HostResources, TheEightBusiestProcessesGetCountersAndTheFirstSampleOnlyTheSystemFigures) {
    profiler_test::Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    HostResourceSnapshot first;
    first.availableMemoryMiB = 1000;
    RE64::recordHostSample(*record, first, 1);
    HostResourceSnapshot snapshot;
    snapshot.selfValid = true;
    snapshot.self = {99, "self", 3, 0, 40};
    for (uint32_t i = 0; i < 10; i++) {
        snapshot.processes.push_back({100 + i, "p" + std::to_string(i), double(i + 1), 0, 1});
    }
    snapshot.processes.push_back({200, "big", 0, 0, 300});
    RE64::recordHostSample(*record, snapshot, 2);
    std::map<uint64_t, std::vector<std::string>> names;
    for (const RE64::Event& event : profiler_test::recorded(*record)) {
        names[event.correlationId].push_back(std::string(RE64::eventName(event)));
    }
    EXPECT_EQ(names[1], (std::vector<std::string>{"Host.SystemCPUPercent", "Host.ExternalCPUPercent",
                                                  "Host.ExternalGPUPercent", "Host.AvailableMemoryMiB"}));
    std::vector<std::string> expected = {"Host.SelfCPUPercent",     "Host.SelfWorkingSetMiB",
                                         "Host.SystemCPUPercent",   "Host.ExternalCPUPercent",
                                         "Host.ExternalGPUPercent", "Host.AvailableMemoryMiB"};
    for (uint32_t i = 9; i >= 2; i--) {
        const std::string identity = std::to_string(100 + i) + ".p" + std::to_string(i);
        expected.push_back("Host.ProcessCPU." + identity);
        expected.push_back("Host.ProcessGPU." + identity);
        expected.push_back("Host.ProcessMemoryMiB." + identity);
    }
    EXPECT_EQ(names[2], expected);
    EXPECT_EQ(snapshot.processes.back().processId, 200u) << "memory alone ranks last";
}

TEST_F(HostResources, OnTheRealProcFileSystemNamesCpuAndMemoryAgreeWithPsAndFree) {
    const pid_t spinner = fork();
    ASSERT_GE(spinner, 0);
    if (spinner == 0) {
        for (volatile uint64_t i = 0;; i = i + 1) {
        }
    }
    HostResourceSamplerState state = RE64::makeHostSamplerState("/proc");
    HostResourceSnapshot first, second;
    ASSERT_TRUE(RE64::sampleHostResources(state, 1.0, first));
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the interval the spinner's ticks grow in
    const double interval = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(RE64::sampleHostResources(state, interval, second));
    const dwg::test::ProgramResult ps = dwg::test::run_program({"ps", "-e", "-o", "pid=,comm="});
    const dwg::test::ProgramResult free = dwg::test::run_program({"free", "-m"});
    kill(spinner, SIGKILL);
    waitpid(spinner, nullptr, 0);

    std::map<uint32_t, std::string> names;
    std::istringstream lines(ps.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        uint32_t pid = 0;
        std::string comm;
        fields >> pid;
        std::getline(fields >> std::ws, comm);
        names[pid] = RE64::sanitizeProcessName(comm);
    }
    const RE64::HostProcessUsage* spun = findProcess(second, uint32_t(spinner));
    ASSERT_NE(spun, nullptr);
    EXPECT_GT(spun->cpuPercent, 0.0);
    EXPECT_LE(spun->cpuPercent, 100.0);
    for (const RE64::HostProcessUsage& process : second.processes) {
        // Kernel workers rename themselves as they take up work: their names may change in between.
        if (names.contains(process.processId) && !process.name.starts_with("kworker")) {
            EXPECT_EQ(process.name, names[process.processId]) << process.processId;
        }
    }
    // free -m: "Mem:" total used free shared buff/cache available.
    std::istringstream memory(free.out.substr(free.out.find("Mem:")));
    std::string label;
    double total = 0, used = 0, unused = 0, shared = 0, cache = 0, available = 0;
    memory >> label >> total >> used >> unused >> shared >> cache >> available;
    ASSERT_GT(available, 0.0) << free.out;
    EXPECT_NEAR(second.availableMemoryMiB, available, available * 0.05);
}

} // namespace host_resources_test

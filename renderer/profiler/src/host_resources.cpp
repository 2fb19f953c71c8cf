#include "host_resources.hpp"

#include "profiler_state.hpp"
#include "state_recorder.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

namespace RE64 {

namespace {

constexpr size_t kRankedProcesses = 8;
constexpr double kSelectionPercent = 0.25;
constexpr double kSelectionMiB = 256;

bool parseUnsigned(std::string_view text, uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// user + nice + system + idle + iowait + irq + softirq + steal of the first line, and its idle part.
void sampleSystemCpu(HostResourceSamplerState& state, HostResourceSnapshot& snapshot) {
    std::ifstream stat(state.procRoot / "stat");
    std::string label;
    uint64_t fields[8];
    if (!(stat >> label) || label != "cpu") {
        return;
    }
    for (uint64_t& field : fields) {
        if (!(stat >> field)) {
            return;
        }
    }
    uint64_t total = 0;
    for (uint64_t field : fields) {
        total += field;
    }
    const uint64_t idle = fields[3] + fields[4];
    if (total != state.previousTotalTicks && state.previousTotalTicks != 0) {
        const uint64_t elapsed = total - state.previousTotalTicks;
        const uint64_t idled = idle - state.previousIdleTicks;
        snapshot.systemCpuPercent = std::min(100.0, double(elapsed - std::min(elapsed, idled)) / double(elapsed) * 100);
    }
    state.previousTotalTicks = total;
    state.previousIdleTicks = idle;
}

void sampleAvailableMemory(const HostResourceSamplerState& state, HostResourceSnapshot& snapshot) {
    std::ifstream meminfo(state.procRoot / "meminfo");
    std::string key, unit;
    uint64_t number = 0;
    while (meminfo >> key >> number >> unit) {
        if (key == "MemAvailable:") {
            snapshot.availableMemoryMiB = double(number) / 1024;
            return;
        }
    }
}

// Summed "drm-engine-*" time in nanoseconds over the process's fdinfo files; false when none said.
bool gpuNanoseconds(const std::filesystem::path& process, uint64_t& total) {
    std::error_code error;
    std::filesystem::directory_iterator entries(process / "fdinfo", error);
    if (error) {
        return false;
    }
    bool found = false;
    total = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        if (!allDigits(entry.path().filename().native())) {
            continue;
        }
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            const size_t colon = line.find(':');
            if (!line.starts_with("drm-engine-") || colon == std::string::npos) {
                continue;
            }
            std::istringstream rest(line.substr(colon + 1));
            std::string numberText, unit;
            uint64_t number = 0;
            if (rest >> numberText >> unit && parseUnsigned(numberText, number) && (unit == "ns" || unit == "nanoseconds")) {
                total += number;
                found = true;
            }
        }
    }
    return found;
}

struct ProcessReading {
    std::string name;
    uint64_t ticks = 0;
    double memoryMiB = 0;
};

bool readProcess(const HostResourceSamplerState& state, const std::filesystem::path& process, ProcessReading& reading) {
    std::ifstream statFile(process / "stat");
    std::string line;
    if (!std::getline(statFile, line)) {
        return false;
    }
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    reading.name = sanitizeProcessName(std::string_view(line).substr(open + 1, close - open - 1));
    std::istringstream rest(close + 2 <= line.size() ? line.substr(close + 2) : std::string());
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    uint64_t utime = 0, stime = 0;
    if (fields.size() <= 12 || !parseUnsigned(fields[11], utime) || !parseUnsigned(fields[12], stime)) {
        return false;
    }
    reading.ticks = utime + stime;
    std::ifstream statm(process / "statm");
    uint64_t size = 0, resident = 0;
    reading.memoryMiB = statm >> size >> resident ? double(resident) * double(state.pageSize) / double(1 << 20) : 0;
    return true;
}

} // namespace

HostResourceSamplerState makeHostSamplerState(const std::filesystem::path& procRoot) {
    HostResourceSamplerState state;
    state.clockTicksPerSecond = uint64_t(std::max(1L, sysconf(_SC_CLK_TCK)));
    state.pageSize = uint64_t(std::max(1L, sysconf(_SC_PAGESIZE)));
    state.cpuCount = std::max(1u, std::thread::hardware_concurrency());
    state.procRoot = procRoot;
    state.selfProcessId = uint32_t(getpid());
    return state;
}

std::string sanitizeProcessName(std::string_view name) {
    std::string out(name.substr(0, 32));
    for (char& c : out) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!kept) {
            c = '_';
        }
    }
    return out.empty() ? "unknown" : out;
}

bool sampleHostResources(HostResourceSamplerState& state, double intervalSeconds, HostResourceSnapshot& snapshot) {
    sampleSystemCpu(state, snapshot);
    sampleAvailableMemory(state, snapshot);
    std::error_code error;
    std::filesystem::directory_iterator entries(state.procRoot, error);
    if (error) {
        return false;
    }
    std::unordered_map<uint32_t, uint64_t> ticksNow, gpuNow;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string fileName = entry.path().filename().string();
        uint64_t id = 0;
        if (!allDigits(fileName) || !parseUnsigned(fileName, id) || id == 0 || id > UINT32_MAX) {
            continue;
        }
        const uint32_t processId = uint32_t(id);
        ProcessReading reading;
        if (!readProcess(state, entry.path(), reading)) {
            continue;
        }
        ticksNow[processId] = reading.ticks;
        uint64_t gpu = 0;
        const bool gpuFound = gpuNanoseconds(entry.path(), gpu);
        if (gpuFound) {
            gpuNow[processId] = gpu;
        }
        const auto previous = state.cpuTicksByProcess.find(processId);
        if (previous == state.cpuTicksByProcess.end() || reading.ticks < previous->second) {
            continue;
        }
        HostProcessUsage usage{processId, reading.name, 0, 0, reading.memoryMiB};
        usage.cpuPercent = std::clamp(double(reading.ticks - previous->second) /
                                          (double(state.clockTicksPerSecond) * intervalSeconds * state.cpuCount) * 100,
                                      0.0, 100.0);
        const auto previousGpu = state.gpuNanosecondsByProcess.find(processId);
        if (gpuFound && previousGpu != state.gpuNanosecondsByProcess.end() && gpu >= previousGpu->second) {
            usage.gpuPercent = std::clamp(double(gpu - previousGpu->second) / (intervalSeconds * 1e9) * 100, 0.0, 100.0);
        }
        if (processId == state.selfProcessId) {
            snapshot.self = usage;
            snapshot.selfValid = true;
            continue;
        }
        snapshot.externalCpuPercent += usage.cpuPercent;
        snapshot.externalGpuPercent += usage.gpuPercent;
        if (usage.cpuPercent >= kSelectionPercent || usage.gpuPercent >= kSelectionPercent ||
            usage.memoryMiB >= kSelectionMiB) {
            snapshot.processes.push_back(std::move(usage));
        }
    }
    state.cpuTicksByProcess = std::move(ticksNow);
    state.gpuNanosecondsByProcess = std::move(gpuNow);
    return true;
}

void recordHostSample(ProfilerState& record, HostResourceSnapshot& snapshot, uint64_t sampleNumber) {
    const auto counter = [&](std::string_view name, double value) {
        appendCounterSample(record, std::string(name).c_str(), value, sampleNumber);
    };
    if (snapshot.selfValid) {
        counter("Host.SelfCPUPercent", snapshot.self.cpuPercent);
        counter("Host.SelfWorkingSetMiB", snapshot.self.memoryMiB);
    }
    counter("Host.SystemCPUPercent", snapshot.systemCpuPercent);
    counter("Host.ExternalCPUPercent", snapshot.externalCpuPercent);
    counter("Host.ExternalGPUPercent", snapshot.externalGpuPercent);
    counter("Host.AvailableMemoryMiB", snapshot.availableMemoryMiB);
    std::sort(snapshot.processes.begin(), snapshot.processes.end(), [](const auto& a, const auto& b) {
        return std::max(a.cpuPercent, a.gpuPercent) > std::max(b.cpuPercent, b.gpuPercent);
    });
    const size_t ranked = std::min(kRankedProcesses, snapshot.processes.size());
    for (size_t i = 0; i < ranked; i++) {
        const HostProcessUsage& process = snapshot.processes[i];
        const std::string identity = std::to_string(process.processId) + "." + process.name;
        counter(std::string(HostProcessCpuPrefix) + identity, process.cpuPercent);
        counter(std::string(HostProcessGpuPrefix) + identity, process.gpuPercent);
        counter(std::string(HostProcessMemoryPrefix) + identity, process.memoryMiB);
    }
}

namespace {

void runHostObservation(ProfilerState& record) {
    pthread_setname_np(pthread_self(), "RE64 Host");
    StateRecorder recorder(record);
    recorder.setThreadName("RE64 Host Resources");
    HostResourceSamplerState sampler = makeHostSamplerState(record.hostProcRoot);
    recorder.setMetadata("host_gpu_sampling", "unavailable_platform");
    recorder.setMetadata("host_cpu_sampling", "linux_procfs");
    auto previous = std::chrono::steady_clock::now();
    uint64_t sampleNumber = 0;
    while (record.hostObservationRunning.load(std::memory_order_acquire)) {
        {
            // The interval's sleep; the end of the run cuts it short.
            std::unique_lock lock(record.hostMutex);
            record.hostWake.wait_for(lock, record.hostSampleInterval,
                                     [&] { return !record.hostObservationRunning.load(std::memory_order_acquire); });
        }
        const auto now = std::chrono::steady_clock::now();
        HostResourceSnapshot snapshot;
        if (sampleHostResources(sampler, std::chrono::duration<double>(now - previous).count(), snapshot)) {
            recordHostSample(record, snapshot, ++sampleNumber);
        }
        previous = now;
    }
}

} // namespace

void startHostObservation(ProfilerState& record) {
    std::lock_guard lock(record.hostMutex);
    if (record.hostThread.joinable()) {
        return;
    }
    record.hostSamplerConfigured.store(true, std::memory_order_release);
    record.hostObservationRunning.store(true, std::memory_order_release);
    record.hostThread = std::thread(runHostObservation, std::ref(record));
}

void stopHostObservation(ProfilerState& record) {
    std::thread thread;
    {
        std::lock_guard lock(record.hostMutex);
        record.hostObservationRunning.store(false, std::memory_order_release);
        thread = std::move(record.hostThread);
    }
    record.hostWake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

} // namespace RE64

#pragma once

// Host resource observation: once a second, the machine's CPU load and available memory, this
// process's CPU share and resident memory, and the CPU, GPU and memory use of every other process,
// read from the proc file system and recorded as counters.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace RE64 {

struct ProfilerState;

inline constexpr std::string_view HostProcessCpuPrefix = "Host.ProcessCPU.";
inline constexpr std::string_view HostProcessGpuPrefix = "Host.ProcessGPU.";
inline constexpr std::string_view HostProcessMemoryPrefix = "Host.ProcessMemoryMiB.";

struct HostProcessUsage {
    uint32_t processId = 0;
    std::string name;
    double cpuPercent = 0;
    double gpuPercent = 0;
    double memoryMiB = 0;
};

struct HostResourceSnapshot {
    HostProcessUsage self;
    bool selfValid = false;
    double systemCpuPercent = 0;
    double externalCpuPercent = 0;
    double externalGpuPercent = 0;
    double availableMemoryMiB = 0;
    std::vector<HostProcessUsage> processes; // other processes above the selection thresholds
};

// What one sample keeps for the next; owned by the sampling thread.
struct HostResourceSamplerState {
    std::unordered_map<uint32_t, uint64_t> cpuTicksByProcess;
    std::unordered_map<uint32_t, uint64_t> gpuNanosecondsByProcess;
    uint64_t previousTotalTicks = 0;
    uint64_t previousIdleTicks = 0;
    uint64_t clockTicksPerSecond = 100;
    uint64_t pageSize = 4096;
    uint32_t cpuCount = 1;
    // The proc file system to read ("/proc"; tests point it at a tree of their own) and the process
    // that counts as this one.
    std::filesystem::path procRoot = "/proc";
    uint32_t selfProcessId = 0;
};

// The machine's clock tick rate, page size and CPU count, this process, and `procRoot`.
HostResourceSamplerState makeHostSamplerState(const std::filesystem::path& procRoot);

// A command name as the counters carry it: cut to 32 characters, everything but letters, digits,
// '_' and '-' replaced by '_'; "unknown" when empty.
std::string sanitizeProcessName(std::string_view name);

// One sample over the interval since the last; false when the process list cannot be read.
bool sampleHostResources(HostResourceSamplerState& state, double intervalSeconds, HostResourceSnapshot& snapshot);

// Records a successful sample's counters, all with `sampleNumber` as their correlation id: self's
// two when measured, the four system figures, and three for each of the eight busiest processes.
// Ranks the snapshot's processes in place.
void recordHostSample(ProfilerState& record, HostResourceSnapshot& snapshot, uint64_t sampleNumber);

// The "RE64 Host Resources" thread, started once (detailed mode, when asked for) and stopped by the
// end of the run.
void startHostObservation(ProfilerState& record);
void stopHostObservation(ProfilerState& record);

} // namespace RE64

// The profiler's start-up step: settings, path claims, run metadata, stores, the start-up file and
// the enabled line, in that order. Any refusal prints one line and leaves the record disabled.

#include "file_output.hpp"
#include "hashing_output.hpp"
#include "profiler_state.hpp"
#include "profiler_stores.hpp"
#include "startup_file.hpp"
#include "text_output.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace RE64 {

namespace {

namespace fs = std::filesystem;

constexpr size_t kSessionIdBytes = 128;

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

uint64_t clockNanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return uint64_t(now.tv_sec) * 1'000'000'000ull + uint64_t(now.tv_nsec);
}

// The process's start time in clock ticks: the 22nd field of /proc/self/stat, the 20th token after the
// command name's closing parenthesis. Empty when it cannot be read.
std::string processStartTicks() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return {};
    }
    line.resize(std::min<size_t>(line.size(), 4095));
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    size_t at = close + 1;
    for (int token = 1;; token++) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) {
            return {};
        }
        const size_t end = std::min(line.find_first_of(" \t", at), line.size());
        if (token == 20) {
            return line.substr(at, end - at);
        }
        at = end;
    }
}

bool validMode(const char* text) {
    return std::strcmp(text, "passive") == 0 || std::strcmp(text, "gpu") == 0 || std::strcmp(text, "detailed") == 0;
}

bool existsInAnyForm(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool existsAsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

// Creates the folder that claims a path for this run; false when it exists already or cannot be made.
bool claimOwnerFolder(const fs::path& path) {
    fs::path owner = path;
    owner += ".owner";
    std::error_code error;
    return fs::create_directory(owner, error) && !error;
}

fs::path withSuffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// The output and the files that will be written beside it must all be free; the output's own claim
// folder is made last.
bool claimOutput(const ProfilerState& record, const fs::path& startupPath) {
    const bool taken = existsAsRegularFile(record.outputPath) || existsInAnyForm(startupPath) ||
                       existsAsRegularFile(record.journalPath) || existsAsRegularFile(record.summaryPath) ||
                       existsInAnyForm(record.completionPath) || existsInAnyForm(record.livePath) ||
                       record.summaryPath == record.outputPath;
    return !taken && claimOwnerFolder(record.outputPath);
}

// Writes the start-up file through a temporary file of its own making and renames it into place;
// the digest covers exactly the bytes that reached the file.
bool publishStartupFile(ProfilerState& record, const fs::path& startupPath) {
    const fs::path temporary = withSuffix(startupPath, ".tmp");
    ProfilerDetail::FileOutput file(temporary);
    if (!file.opened()) {
        return false;
    }
    ProfilerDetail::HashingOutput<ProfilerDetail::NativeSha256> hashing(&file);
    std::ostream out(&hashing);
    out << startupFileText(record);
    out.flush();
    std::error_code error;
    const bool written = out.good() && file.close();
    if (written) {
        fs::rename(temporary, startupPath, error);
    }
    if (!written || error) {
        fs::remove(temporary, error);
        return false;
    }
    record.startupDigest = hashing.digest(true);
    return true;
}

void setMetadata(ProfilerState& record, const std::string& key, const std::string& value) {
    std::lock_guard lock(record.metadataMutex);
    record.metadata[key] = value;
}

// The session id: "<pid>:<start ticks>:<origin>", unless RE64_PROFILE_SESSION_ID gives an acceptable one.
void setSessionId(ProfilerState& record, const EnvironmentLookup& environment) {
    std::lock_guard lock(record.metadataMutex);
    auto& metadata = record.metadata;
    metadata["session_id"] =
        metadata["process_id"] + ":" + metadata["process_start_ticks"] + ":" + metadata["steady_origin_ns"];
    const char* given = environment("RE64_PROFILE_SESSION_ID");
    if (given != nullptr && *given != '\0' && std::strlen(given) <= kSessionIdBytes && validUTF8(given, false)) {
        metadata["session_id"] = given;
    }
}

void sizeStores(ProfilerState& record, const EnvironmentLookup& environment) {
    ProfilerSettings& settings = record.settings;
    if (record.mode == ProfilerMode::Detailed) {
        return;
    }
    settings.gpuFrameSampleInterval =
        std::min<uint64_t>(parsePositiveInteger(environment, "RE64_PROFILE_GPU_INTERVAL", 64), 4'294'967'295ull);
    settings.maxEvents = settings.eventCapacity;
    settings.minDurationNs = 0;
    settings.durationInterval = 1;
    settings.counterInterval = 1;
}

} // namespace

bool startUp(ProfilerState& record, const EnvironmentLookup& environment) {
    ProfilerSettings& settings = record.settings;
    const char* modeText = environment("RE64_PROFILE_MODE");
    if (modeText != nullptr && !validMode(modeText)) {
        printLine("RE64_PROFILE error=invalid_mode\n");
        return false;
    }
    const char* output = environment("RE64_PROFILE_OUTPUT");
    if (output == nullptr || *output == '\0') {
        return false;
    }
    record.outputPath = output;
    if (!validUTF8(output, true)) {
        printLine("RE64_PROFILE invalid_output_path_encoding=1\n");
        record.outputPath.clear();
        return false;
    }
    if (const char* control = environment("RE64_PROFILE_CONTROL"); control != nullptr && *control != '\0') {
        record.controlPath = control;
    }
    record.capturing.store(!parseFlag(environment, "RE64_PROFILE_ARMED"));
    settings.postTriggerNs =
        std::min<uint64_t>(parseNonNegativeInteger(environment, "RE64_PROFILE_POST_MS", 500), 10'000) * 1'000'000;
    settings.triggerNs =
        std::min<uint64_t>(parseNonNegativeInteger(environment, "RE64_PROFILE_TRIGGER_US", 0), 10'000'000) * 1000;

    record.processId = uint32_t(::getpid());
    setMetadata(record, "recorder_revision", "z64ezoveriz-0.3");
    setMetadata(record, "terminal_integrity", "sha256-stream-v1");
    setMetadata(record, "record_identity", "producer_thread_sequence_v1");
    setMetadata(record, "process_id", ProfilerDetail::traceInteger(record.processId));
    setMetadata(record, "steady_origin_ns", ProfilerDetail::traceInteger(record.originSteadyNs));
    setMetadata(record, "native_clock", "CLOCK_MONOTONIC");
    if (std::string ticks = processStartTicks(); !ticks.empty()) {
        setMetadata(record, "process_start_ticks", ticks);
    }
    const uint64_t before = clockNanoseconds(CLOCK_MONOTONIC);
    const uint64_t utc = clockNanoseconds(CLOCK_REALTIME);
    const uint64_t after = clockNanoseconds(CLOCK_MONOTONIC);
    setMetadata(record, "utc_anchor_ns", ProfilerDetail::traceInteger(utc));
    setMetadata(record, "relative_anchor_ns", ProfilerDetail::traceInteger(before - record.originSteadyNs));
    setMetadata(record, "anchor_uncertainty_ns", ProfilerDetail::traceInteger(after - before));

    const char* summary = environment("RE64_PROFILE_SUMMARY");
    record.summaryPath =
        summary != nullptr && *summary != '\0' ? fs::path(summary) : withSuffix(record.outputPath, ".summary.json");
    record.journalPath = withSuffix(record.outputPath, ".journal.jsonl");
    record.livePath = withSuffix(record.outputPath, ".live.json");
    record.completionPath = withSuffix(record.outputPath, ".completion.json");
    const fs::path startupPath = withSuffix(record.outputPath, ".startup.json");

    ProfilerDetail::ensureParentDirectory(record.outputPath);
    if (!claimOutput(record, startupPath)) {
        printLine("RE64_PROFILE capture_path_unavailable=1 output=" + std::string(output) + "\n");
        record.outputPath.clear();
        return false;
    }
    ProfilerDetail::ensureParentDirectory(record.summaryPath);
    if (!claimOwnerFolder(record.summaryPath)) {
        printLine("RE64_PROFILE summary_path_reserved=1\n");
        record.outputPath.clear();
        return false;
    }

    applyNumericSettings(settings, environment, modeText);
    setMetadata(record, "journal_disk_budget_bytes", ProfilerDetail::traceInteger(settings.diskBytes));
    setMetadata(record, "maximum_incident_snapshots", ProfilerDetail::traceInteger(settings.maxIncidents));
    record.mode = decideMode(settings, environment, modeText);
    sizeStores(record, environment);
    if (!prepareStores(record)) {
        printLine("RE64_PROFILE producer_storage_allocation_failed=1\n");
        record.outputPath.clear();
        return false;
    }

    settings.attachmentBytes = std::clamp<uint64_t>(
        parsePositiveInteger(environment, "RE64_PROFILE_ATTACHMENT_BYTES", 268'435'456), 4096, 4'294'967'296ull);
    const uint64_t geometryWindow =
        parseFlag(environment, "RE64_PROFILE_GEOMETRY_ARMED")
            ? 0
            : std::clamp<uint64_t>(parsePositiveInteger(environment, "RE64_PROFILE_GEOMETRY_CAPTURES", 16), 1, 256);
    {
        std::lock_guard lock(record.attachments.mutex);
        record.geometryGroupWindow.store(geometryWindow, std::memory_order_release);
    }

    setMetadata(record, "attachment_group_api", "bounded_geometry_transaction_v1");
    setSessionId(record, environment);
    std::string budget;
    ProfilerDetail::appendFixed(budget, settings.budgetMs, 6);
    setMetadata(record, "requested_budget_ms", budget);
    setMetadata(record, "observation_policy", observationPolicy(record, geometryWindow));
    setMetadata(record, "duration_sampler_maximum_bytes",
                ProfilerDetail::traceInteger(record.mode == ProfilerMode::Detailed ? settings.maxThreads * kDurationSamplerBytes : 0));

    if (!publishStartupFile(record, startupPath)) {
        printLine("RE64_PROFILE startup_metadata_publication_failed=1\n");
        record.outputPath.clear();
        return false;
    }
    record.enabled.store(true, std::memory_order_release);
    printLine(enabledLine(record));
    return true;
}

} // namespace RE64

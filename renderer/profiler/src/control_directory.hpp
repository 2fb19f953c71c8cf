#pragma once

// The control folder: an outside tool steers the running profiler through files alone. It renames
// a request into "command.txt"; the control thread claims it as "processing.txt", carries it out
// and reports in "status.json", refreshed every poll.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace RE64 {

struct ProfilerState;

enum class ControlFolderClaim { Claimed, CannotCreate, Refused };

// Makes the folder (mode 0700, parents as usual), or accepts an existing one only when it is a
// folder, not a link, owned by this user and writable by nobody else (Refused otherwise).
ControlFolderClaim claimControlDirectory(const std::filesystem::path& path);

// The status line as the poll writes it (one line of compact JSON and a line break).
std::string controlStatusLine(ProfilerState& record, uint64_t lastRequest, std::string_view result);

// Starts the control thread over record.controlPath, which the caller has claimed. The stop clears
// controlRunning and joins the thread, which leaves the final status behind.
void startControlObservation(ProfilerState& record);
void stopControlObservation(ProfilerState& record);

} // namespace RE64

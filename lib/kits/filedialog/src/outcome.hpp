#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What a backend reports for one dialog. `unavailable` means the backend is not there at all (no
// portal answered the call, zenity is not installed), so the next backend may try; every other
// answer is final.
namespace filedialog::detail {

enum class Answer { chosen, cancelled, failed, unavailable };

struct Outcome {
    Answer answer = Answer::failed;
    std::vector<std::filesystem::path> paths; // when chosen
    std::string error;                        // when failed
};

inline Outcome failed(std::string error) { return {Answer::failed, {}, std::move(error)}; }
inline Outcome unavailable() { return {Answer::unavailable, {}, {}}; }
inline Outcome cancelled() { return {Answer::cancelled, {}, {}}; }

// One backend per file: the desktop portal over the session bus and the zenity child process.
Outcome portal_open(bool multiple);
Outcome zenity_open(bool multiple);

} // namespace filedialog::detail

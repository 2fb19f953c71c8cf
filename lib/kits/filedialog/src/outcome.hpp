#pragma once

#include "filedialog/filedialog.hpp"

#include <filesystem>
#include <string>
#include <vector>

// What a backend is asked for and what it reports for one dialog. `unavailable` means the backend
// is not there at all (no portal answered the call, zenity is not installed), so the next backend may
// try; every other answer is final.
namespace filedialog::detail {

enum class Kind { open_one, open_several, save, folder };

struct Request {
    Kind kind = Kind::open_one;
    std::vector<Filter> filters;
    std::string suggested_name; // save only
};

enum class Answer { chosen, cancelled, failed, unavailable };

struct Outcome {
    Answer answer = Answer::failed;
    std::vector<std::filesystem::path> paths; // when chosen
    std::string error;                        // when failed
};

inline Outcome failed(std::string error) { return {Answer::failed, {}, std::move(error)}; }
inline Outcome unavailable() { return {Answer::unavailable, {}, {}}; }
inline Outcome cancelled() { return {Answer::cancelled, {}, {}}; }

// The extensions of a filter, trimmed, without empty entries: "dds, png," gives dds and png.
std::vector<std::string> filter_extensions(const Filter& filter);

// One backend per file: the desktop portal over the session bus and the zenity child process.
Outcome portal_show(const Request& request);
Outcome zenity_show(const Request& request);

} // namespace filedialog::detail

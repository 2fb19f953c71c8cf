#pragma once

// A graphics task as the renderer received it at send_dl, kept so that a test can hand the same
// task to a renderer later, in another process: the task record, the display-list bytes send_dl
// was given and the whole RDRAM image at that moment.
//
// File format (all integers little-endian):
//   8 bytes   magic "R64TASK1"
//   u64       generation
//   u32       is_frame (0 or 1)
//   u32       framebuffer
//   64 bytes  the OSTask record, its sixteen u32 fields in order
//   u32       display-list byte count, then those bytes
//   u32       RDRAM byte count, then those bytes
// The display list and the RDRAM image are kept as the renderer sees them: each 32-bit word in
// host order (a console byte at address a is the image byte at a ^ 3).

#include "dazaredovir/rsp.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace renderer_double {

struct SavedTask {
    uint64_t generation = 0;
    bool is_frame = false;
    uint32_t framebuffer = 0;
    dazaredovir::OSTask task{};
    std::vector<uint8_t> display_list; // task.data_size * 8 bytes
    std::vector<uint8_t> rdram;
};

// Writes the task to `file` through a temporary beside it, so that a reader never sees half a file.
// Throws std::runtime_error when it cannot.
void write_saved_task(const std::filesystem::path& file, const SavedTask& task);
// Reads a file written by write_saved_task. Throws std::runtime_error naming the file when it
// cannot be read, is not such a file, is cut short or has bytes after its end, or when its list
// length is not data_size * 8.
SavedTask load_saved_task(const std::filesystem::path& file);

// The file name of the task with this generation ("task-<generation>.r64task", the generation in 20
// digits so that names sort as generations do).
std::filesystem::path saved_task_name(uint64_t generation);
// The saved tasks in a folder, in generation order; empty when there is no folder.
std::vector<std::filesystem::path> saved_task_files(const std::filesystem::path& folder);

} // namespace renderer_double

#pragma once

// Durable replacement of a file through a temporary file beside it: the content is written, flushed
// to stable storage, renamed over the target and the folder synced, so readers see the old content
// or the complete new one, never a part. Two forms:
//
// - write_atomic: bytes the caller holds (at most 128 MiB), temporary "<target>.tmp-<pid>-<n>";
// - write_atomic_stream: content produced through a stdio stream (the finished file at most `bound`
//   bytes, 1 to 8 GiB), temporary "<target>.stream-<pid>-<n>";
//
// where n is the form's own process-wide call number, taken once a call has passed its argument
// checks and created the target's folder (with its missing ancestors). The temporary file is
// created exclusively with mode 0600, so an existing file of that name is never reused. A failure
// before the rename throws, leaves the target as it was and removes the temporary file; after the
// rename nothing throws, and a folder that cannot be opened or synced makes the result not durable
// with a warning. Any thread may call both at once.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace dwg::files {

struct WriteResult {
    bool durable = false; // the target is replaced and its folder synced
    std::string warning;  // empty when durable; otherwise why the folder sync did not happen
};

inline constexpr uint64_t atomic_file_limit = 134'217'728;        // 128 MiB
inline constexpr uint64_t atomic_stream_limit = 8'589'934'592;    // 8 GiB

// Replaces `target` with exactly `bytes`. Throws std::runtime_error "Atomic file exceeds bounded
// size" (before touching the disk), "Invalid atomic file destination" (no file name), "Writing/
// flushing file failed; previous file preserved"; std::system_error "Creating atomic file temporary
// file" (errno, generic category); the std::filesystem::filesystem_error of the folder creation or
// the rename.
WriteResult write_atomic(const std::filesystem::path& target, std::span<const uint8_t> bytes);

// Replaces `target` with what `writer` writes to the stream it is given (on the calling thread; it
// neither closes the stream nor keeps it). Throws std::runtime_error "Invalid atomic stream
// destination or bound", "Opening atomic output stream failed", "Atomic stream write failed or
// exceeded its bound" (a stream error, a failed flush, or a finished file above `bound`), "Atomic
// stream flush failed"; std::system_error "Creating atomic stream"; the filesystem errors as above;
// and whatever the writer throws, unchanged.
WriteResult write_atomic_stream(const std::filesystem::path& target, uint64_t bound,
                                const std::function<void(FILE*)>& writer);

} // namespace dwg::files

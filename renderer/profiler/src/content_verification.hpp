#pragma once

// The read-back check of a published file: the file must still have the size and SHA-256 its writer
// reported, and must not change while it is read.

#include "hashing_output.hpp"

#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace RE64::ProfilerDetail {

// Re-reads `path` in 64 KiB pieces and compares it with `digest`; false when the digest was not
// complete, the size or last-write time differ or change, the read fails or the file goes on past
// the size. Throws std::runtime_error when the byte count would overflow the hash's counter.
template <typename Hash>
bool verifyContent(const std::filesystem::path& path, const ContentDigest& digest) {
    if (!digest.written) {
        return false;
    }
    std::error_code error;
    const auto modifiedBefore = std::filesystem::last_write_time(path, error);
    if (error) {
        return false;
    }
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size != digest.bytes) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    Hash hash;
    uint64_t hashed = 0;
    std::vector<char> piece(65536); // one buffer for every piece
    for (uint64_t left = digest.bytes; left > 0;) {
        const auto want = std::streamsize(left < piece.size() ? left : piece.size());
        in.read(piece.data(), want);
        if (in.fail() || in.bad()) {
            return false;
        }
        if (uint64_t(want) > std::numeric_limits<uint64_t>::max() - hashed) {
            throw std::runtime_error("Profiler SHA-256 input or initialization failed");
        }
        hash.update(piece.data(), size_t(want));
        hashed += uint64_t(want);
        left -= uint64_t(want);
    }
    if (in.peek() != std::ifstream::traits_type::eof() || in.bad()) {
        return false;
    }
    const auto modifiedAfter = std::filesystem::last_write_time(path, error);
    if (error || modifiedAfter != modifiedBefore) {
        return false;
    }
    const std::string hex = hash.hex();
    return hex.size() == digest.sha256.size() && hex == digest.sha256;
}

// The same, false for any exception.
bool verifyContent(const std::filesystem::path& path, const ContentDigest& digest);

} // namespace RE64::ProfilerDetail

#include "app_shell/build_details.hpp"

#include "sha256/sha256.hpp"

#include <array>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace dwg::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t largest_artifact = std::uintmax_t{1} << 31; // 2 GiB
constexpr std::size_t chunk_size = 65536;

// What a digest was taken of: a file whose size or last-write time differ is hashed again.
struct KeptDigest {
    std::uintmax_t size = 0;
    fs::file_time_type write_time;
    std::string digest;
};

std::mutex digests_mutex;
std::map<fs::path, KeptDigest> kept_digests;                  // guarded by digests_mutex
std::function<void(std::uint64_t)> read_seam;                 // guarded by digests_mutex

std::string hash_file(const fs::path& path, std::uintmax_t size, fs::file_time_type write_time,
                      const std::function<void(std::uint64_t)>& seam) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("Cannot open artifact");
    }
    RE64::ProfilerDetail::Sha256 sha;
    std::array<char, chunk_size> chunk;
    std::uintmax_t done = 0;
    while (done < size) {
        const auto wanted = static_cast<std::streamsize>(std::min<std::uintmax_t>(chunk_size, size - done));
        stream.read(chunk.data(), wanted);
        if (stream.gcount() != wanted) {
            throw std::runtime_error("Cannot read complete artifact");
        }
        sha.update(chunk.data(), static_cast<std::size_t>(wanted));
        done += static_cast<std::uintmax_t>(wanted);
        if (seam) {
            seam(done);
        }
    }
    const bool at_end = stream.peek() == std::ifstream::traits_type::eof();
    if (!at_end || fs::file_size(path) != size || fs::last_write_time(path) != write_time) {
        throw std::runtime_error("Artifact changed while reading");
    }
    return sha.hex();
}

} // namespace

std::string artifact_sha256(const fs::path& artifact) {
    // The file itself, whatever links lead to it ("/proc/self/exe" among them); a missing file
    // throws the filesystem's own error.
    const fs::path path = fs::canonical(artifact);
    if (!fs::is_regular_file(fs::status(path))) {
        throw std::runtime_error("Artifact is not a regular file");
    }
    const std::uintmax_t size = fs::file_size(path);
    if (size == 0 || size > largest_artifact) {
        throw std::runtime_error("Artifact size is unsupported");
    }
    const fs::file_time_type write_time = fs::last_write_time(path);

    std::function<void(std::uint64_t)> seam;
    {
        std::lock_guard lock(digests_mutex);
        const auto kept = kept_digests.find(path);
        if (kept != kept_digests.end() && kept->second.size == size && kept->second.write_time == write_time) {
            return kept->second.digest;
        }
        seam = read_seam;
    }
    // Hashed without the lock: up to 2 GiB, and the seam is called out.
    std::string digest = hash_file(path, size, write_time, seam);
    std::lock_guard lock(digests_mutex);
    kept_digests[path] = KeptDigest{size, write_time, digest};
    return digest;
}

void set_artifact_read_seam(std::function<void(std::uint64_t bytes_read)> seam) {
    std::lock_guard lock(digests_mutex);
    read_seam = std::move(seam);
}

void forget_artifact_digests() {
    std::lock_guard lock(digests_mutex);
    kept_digests.clear();
}

} // namespace dwg::app

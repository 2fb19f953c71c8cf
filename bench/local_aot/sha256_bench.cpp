// Times the program's SHA-256 over 32 MiB, in memory (the ROM check) and streamed from a file
// through checksum (the module check), next to sha256sum on the same file in the same run; the
// in-memory hash also once on each implementation of the block rounds.

#include "local_aot/files.hpp"

#include <sha256/rounds.hpp>
#include <sha256/sha256.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Seconds = std::chrono::duration<double>;

template <typename F>
double best_of(int runs, F&& body) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    constexpr size_t kSize = 32u << 20;
    std::vector<uint8_t> data(kSize);
    std::mt19937_64 random(32);
    for (size_t i = 0; i < kSize; i += 8) {
        uint64_t word = random();
        std::copy_n(reinterpret_cast<uint8_t*>(&word), 8, data.data() + i);
    }
    std::string path = (std::filesystem::temp_directory_path() / ("sha256_bench_" + std::to_string(getpid()))).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), kSize);

    namespace detail = RE64::ProfilerDetail::detail;
    const detail::Rounds chosen = detail::active_rounds();
    const bool fast_available = detail::rounds_supported(detail::Rounds::x86_sha);
    auto hash_on = [&](detail::Rounds rounds, std::string& hex) {
        detail::select_rounds(rounds);
        return best_of(5, [&] {
            RE64::ProfilerDetail::Sha256 sha;
            sha.update(data.data(), data.size());
            hex = sha.hex();
        });
    };
    std::string portable_hex;
    std::string fast_hex;
    const double portable = hash_on(detail::Rounds::portable, portable_hex);
    const double fast = fast_available ? hash_on(detail::Rounds::x86_sha, fast_hex) : 0;
    detail::select_rounds(chosen);

    std::string ours;
    std::string receipt;
    std::string theirs;
    const double memory = best_of(5, [&] { ours = dwg::local_aot::digest(data); });
    const double file = best_of(5, [&] { receipt = dwg::local_aot::checksum(path); });
    const double tool = best_of(5, [&] {
        FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
        char line[128] = {};
        size_t n = std::fread(line, 1, sizeof(line) - 1, pipe);
        pclose(pipe);
        theirs.assign(line, std::min<size_t>(n, 64));
    });
    std::filesystem::remove(path);

    const double mib = static_cast<double>(kSize) / (1 << 20);
    std::printf("portable rounds     %8.1f MiB/s  %.3f s\n", mib / portable, portable);
    if (fast_available) {
        std::printf("x86 SHA rounds      %8.1f MiB/s  %.3f s\n", mib / fast, fast);
    } else {
        std::printf("x86 SHA rounds      not on this CPU\n");
    }
    std::printf("digest (memory)     %8.1f MiB/s  %.3f s  (%s rounds, chosen on first use)\n", mib / memory,
                memory, chosen == detail::Rounds::x86_sha ? "x86 SHA" : "portable");
    std::printf("checksum (file)     %8.1f MiB/s  %.3f s\n", mib / file, file);
    std::printf("sha256sum (process) %8.1f MiB/s  %.3f s\n", mib / tool, tool);
    std::printf("ratio portable/sha256sum time: %.2f\n", portable / tool);
    if (fast_available) {
        std::printf("ratio x86 SHA/sha256sum time:  %.2f\n", fast / tool);
    }
    std::printf("ratio digest/sha256sum time:   %.2f\n", memory / tool);
    bool same = ours == theirs && portable_hex == theirs && (!fast_available || fast_hex == theirs) &&
                receipt.ends_with(":" + std::to_string(kSize) + ":" + theirs);
    std::printf("digests agree: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}

// The profiler's hashing stream buffer writing 64 MiB through an ostream into a buffer that keeps
// nothing, next to the SHA-256 kit hashing the same bytes directly, best of five runs each.

#include "hashing_output.hpp"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Accepts every byte and keeps none, so the figure is the hashing's own.
class Sink : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

template <typename F>
double bestOf(int runs, F&& body) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    constexpr size_t kSize = 64u << 20;
    constexpr size_t kWrite = 4096; // as a writer hands its lines over
    std::vector<char> data(kSize);
    std::mt19937_64 random(64);
    for (char& c : data) {
        c = static_cast<char>(random());
    }
    std::string throughBuffer, direct;
    const double buffered = bestOf(5, [&] {
        Sink sink;
        RE64::ProfilerDetail::HashingOutput<RE64::ProfilerDetail::NativeSha256> hashing(&sink);
        std::ostream out(&hashing);
        for (size_t at = 0; at < kSize; at += kWrite) {
            out.write(data.data() + at, kWrite);
        }
        throughBuffer = hashing.digest(true).sha256;
    });
    const double kit = bestOf(5, [&] {
        RE64::ProfilerDetail::Sha256 sha;
        sha.update(data.data(), data.size());
        direct = sha.hex();
    });
    const double mib = double(kSize) / (1 << 20);
    std::printf("hashing buffer (4 KiB writes)  %8.1f MiB/s  %.3f s\n", mib / buffered, buffered);
    std::printf("SHA-256 kit alone              %8.1f MiB/s  %.3f s\n", mib / kit, kit);
    std::printf("ratio buffer / kit             %8.3f\n", buffered / kit);
    if (throughBuffer != direct) {
        std::printf("DIGESTS DIFFER: %s vs %s\n", throughBuffer.c_str(), direct.c_str());
        return 1;
    }
    return 0;
}

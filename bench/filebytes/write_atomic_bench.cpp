// Prints the median times of the durable replacement and of the plain writes it is built from, in the
// same run and folder, and their ratios.

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "bench_support/median.hpp"
#include "filebytes/descriptor.hpp"
#include "filebytes/write_atomic.hpp"
#include "test_support/files.hpp"

int main() {
    const dwg::test::TempFolder folder("write-atomic-bench");
    const std::vector<uint8_t> bytes(dwg::files::atomic_file_limit, 0x3C);

    const double plain_ms = dwg::bench::median_ms(5, [&] {
        filebytes::Descriptor file(::open((folder.path() / "plain").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return file.valid() && filebytes::write_all(file.get(), bytes.data(), bytes.size()) && ::fsync(file.get()) == 0 &&
               file.close();
    });
    const double atomic_ms = dwg::bench::median_ms(5, [&] {
        return dwg::files::write_atomic(folder.path() / "atomic", bytes).durable;
    });
    std::printf("128 MiB: write_atomic %.1f ms   open+write+fsync %.1f ms   ratio %.2f\n", atomic_ms, plain_ms,
                atomic_ms / plain_ms);

    constexpr std::size_t block = 64 * 1024;
    constexpr uint64_t total = uint64_t{1} << 30;
    const std::vector<uint8_t> chunk(block, 0x5D);
    auto emit = [&](FILE* out) {
        for (uint64_t written = 0; written < total; written += block) std::fwrite(chunk.data(), 1, block, out);
    };
    const double fwrite_ms = dwg::bench::median_ms(3, [&] {
        FILE* out = std::fopen((folder.path() / "plain-stream").c_str(), "wb");
        if (out == nullptr) return false;
        emit(out);
        const bool ok = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
        return std::fclose(out) == 0 && ok;
    });
    const double stream_ms = dwg::bench::median_ms(3, [&] {
        return dwg::files::write_atomic_stream(folder.path() / "atomic-stream", total, emit).durable;
    });
    std::printf("1 GiB in 64 KiB writes: write_atomic_stream %.1f ms   fwrite+fsync %.1f ms   ratio %.2f\n", stream_ms,
                fwrite_ms, stream_ms / fwrite_ms);
    return 0;
}

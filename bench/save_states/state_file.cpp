// The state file at 40 MiB: encode, checksum and write next to filebytes::replace_file of the same
// bytes and zlib's crc32 over them; read and verify next to a plain read of the file. Medians of
// the rounds, measured in the same run.
//
//   bench_state_file [rounds] [folder]

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "filebytes/read_file.hpp"
#include "filebytes/replace_file.hpp"
#include "recomp/game.hpp"
#include "save_states/state_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median_milliseconds(int rounds, const std::function<void()>& body) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    const std::filesystem::path state_path = folder / "bench_state_file.state";
    const std::filesystem::path plain_path = folder / "bench_state_file.plain";

    recomp::GameEntry entry;
    entry.rom_digest = 0x1234;
    entry.game_id = u8"bench.state";
    entry.display_name = "State file benchmark";
    recomp::register_game(entry);
    recomp::set_current_game(entry.game_id);

    // 8 MiB of guest memory, 32 MiB spread over the other sections.
    dwg::state::Sections sections;
    sections.payloads[0].resize(8u << 20);
    for (size_t i = 1; i < dwg::state::section_count; ++i) {
        sections.payloads[i].resize((32u << 20) / (dwg::state::section_count - 1));
    }
    uint32_t value = 1;
    for (std::vector<uint8_t>& payload : sections.payloads) {
        for (uint8_t& byte : payload) {
            value = value * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(value >> 24);
        }
    }
    const std::vector<uint8_t> file = dwg::state::encode_state_file({entry.rom_digest, entry.game_id}, sections);

    const double write_state =
        median_milliseconds(rounds, [&] { (void)dwg::state::write_state_file(state_path, sections); });
    const double replace = median_milliseconds(rounds, [&] {
        if (filebytes::replace_file(plain_path, file) == filebytes::ReplaceResult::failed) {
            std::fprintf(stderr, "replace_file failed\n");
            std::exit(1);
        }
    });
    volatile uLong sink = 0;
    const double checksum = median_milliseconds(rounds, [&] { sink = crc32_z(0, file.data(), file.size()); });
    const double read_state = median_milliseconds(rounds, [&] { dwg::state::read_state_file(state_path); });
    const double plain_read = median_milliseconds(rounds, [&] { filebytes::read_file_limited(plain_path); });
    std::filesystem::remove(state_path);
    std::filesystem::remove(plain_path);

    const double mib = static_cast<double>(file.size()) / (1 << 20);
    std::printf("state file: %.1f MiB, %d rounds (medians)\n", mib, rounds);
    std::printf("encode + checksum + write  %8.2f ms   replace_file alone %8.2f ms   ratio %.2f\n", write_state,
                replace, write_state / replace);
    std::printf("zlib crc32 of the file     %8.2f ms   (%.0f MiB/s)\n", checksum, mib / (checksum / 1000));
    std::printf("read + verify              %8.2f ms   plain read         %8.2f ms   ratio %.2f\n", read_state,
                plain_read, read_state / plain_read);
    return 0;
}

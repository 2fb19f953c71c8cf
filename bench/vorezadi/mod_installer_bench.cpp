// Prints the time the mod installer's planning takes to stage a package's one 256 MiB stored mod
// entry beside its target, next to std::filesystem::copy_file of the whole package in the same run,
// with their ratio, and the peak resident memory that staging added beside the entry's size.

#include <vorezadi/mod_installation.hpp>

#include "recomp/config_path.hpp"
#include "recomp/mods.hpp"
#include "recomp/mods/mod_system.hpp"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t entry_size = uint64_t{256} << 20;

// Writes a zip archive whose entries are stored, not compressed.
void stored_zip(const fs::path& output, const std::vector<std::pair<std::string, fs::path>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(output.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("cannot create " + output.string());
    }
    for (const auto& [name, source] : entries) {
        zip_source_t* data = zip_source_file(archive, source.c_str(), 0, -1);
        zip_int64_t index = data == nullptr ? -1 : zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(archive) != 0) {
        throw std::runtime_error("cannot write " + output.string());
    }
}

// A /proc/self/status value in KiB.
uint64_t status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtoull(line.c_str() + std::string(key).size() + 1, nullptr, 10);
        }
    }
    throw std::runtime_error(std::string("no ") + key + " in /proc/self/status");
}

// Lets the peak resident size start again from the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Body>
double seconds(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("mod-installer-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "config" / "mods");
    recomp::register_config_path(root / "config");
    recomp::mods::install_mod_system(recomp::mods::make_mod_system());

    // The mod: a manifest and 256 MiB of content, stored; the package holds it stored too.
    {
        std::ofstream(root / "mod.json") << R"({"game_id": "g", "id": "big", "display_name": "Big", "version": "1.0.0",
            "authors": ["Bench"], "minimum_recomp_version": "0.1.0"})";
        std::ofstream blob(root / "content.bin", std::ios::binary);
        std::vector<char> chunk(1 << 20);
        for (uint64_t written = 0; written < entry_size; written += chunk.size()) {
            for (size_t i = 0; i < chunk.size(); i += 4096) {
                chunk[i] = static_cast<char>(written / chunk.size() + i);
            }
            blob.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    stored_zip(root / "big.nrm", {{"mod.json", root / "mod.json"}, {"content.bin", root / "content.bin"}});
    stored_zip(root / "package.zip", {{"big.nrm", root / "big.nrm"}});
    const uint64_t staged_size = fs::file_size(root / "big.nrm");
    const fs::path staged = root / "config" / "mods" / "big.nrm.new";

    std::vector<double> staging, copying;
    uint64_t peak_rise_kib = 0;
    for (int round = 0; round < 5; ++round) {
        vorezadi::ModInstaller::Result result;
        const uint64_t resident = status_kib("VmRSS:");
        reset_peak();
        staging.push_back(seconds([&] {
            vorezadi::ModInstaller::start_mod_installation({root / "package.zip"}, {}, result);
        }));
        peak_rise_kib = std::max(peak_rise_kib, status_kib("VmHWM:") - std::min(resident, status_kib("VmHWM:")));
        if (!result.error_messages.empty() || result.pending_installations.size() != 1 ||
            fs::file_size(staged) != staged_size) {
            std::fprintf(stderr, "planning failed: %s\n",
                         result.error_messages.empty() ? "no staged copy" : result.error_messages.front().c_str());
            return 1;
        }
        fs::remove(staged);
        copying.push_back(seconds([&] { fs::copy_file(root / "package.zip", root / "copy.zip"); }));
        fs::remove(root / "copy.zip");
    }
    fs::remove_all(root);

    const double stage_s = median(staging);
    const double copy_s = median(copying);
    std::printf("staging a %llu MiB stored entry: %.1f ms (%.0f MiB/s); copy_file of the package: %.1f ms; "
                "ratio %.2f; peak RSS rise %.1f MiB for a %llu MiB entry\n",
                static_cast<unsigned long long>(staged_size >> 20), stage_s * 1e3,
                static_cast<double>(staged_size) / (1 << 20) / stage_s, copy_s * 1e3, stage_s / copy_s,
                static_cast<double>(peak_rise_kib) / 1024.0, static_cast<unsigned long long>(staged_size >> 20));
    return 0;
}

// Times ModRegistry::scan_mod_folder over 200 mod packages next to libzip opening the same packages
// and reading their "mod.json" alone, measured in the same run. The difference is what the scan adds:
// parsing manifests, schemas, stored configurations, thumbnails and content checks.
// Usage: bench_mod_scan [rounds]
#include "recomp/config_path.hpp"
#include "recomp/mods/mod_registry.hpp"

#include "bench_support/median.hpp"

#include <zipwriter/zip_writer.hpp>
#include <zip.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int package_count = 200;

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void write_package(const fs::path& path, int number) {
    nlohmann::json manifest = {
        {"game_id", "mm"},
        {"id", "bench_mod_" + std::to_string(number)},
        {"display_name", "Bench mod " + std::to_string(number)},
        {"description", std::string(400, 'd')},
        {"version", "1.2.3"},
        {"authors", {"Ann", "Bo"}},
        {"minimum_recomp_version", "0.3.0"},
        {"dependencies", {"lib_a:1.0.0", "lib_b"}},
        {"config_schema",
         {{"options",
           {{{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Off", "Low", "High"}}},
            {{"id", "speed"}, {"name", "Speed"}, {"type", "Number"}, {"min", 0}, {"max", 10}, {"default", 1}},
            {{"id", "flag"}, {"name", "Flag"}, {"type", "Bool"}, {"disabled_from", {{"id", "mode"}, {"matches", {"Off"}}}}}}}}},
    };
    zipwriter::ZipWriter writer(path);
    writer.add_file("mod.json", bytes_of(manifest.dump(4)));
    writer.add_file("thumb.png", bytes_of(std::string(16 * 1024, 'p')));
    writer.add_file("mod_syms.bin", bytes_of(std::string(64 * 1024, 's')));
    writer.add_file("mod_binary.bin", bytes_of(std::string(128 * 1024, 'b')));
    writer.finish();
}

bool read_manifests_with_libzip(const std::vector<fs::path>& packages) {
    for (const fs::path& package : packages) {
        int error = 0;
        zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) {
            return false;
        }
        zip_stat_t stat;
        zip_file_t* file = nullptr;
        bool ok = zip_stat(archive, "mod.json", 0, &stat) == 0 && (file = zip_fopen(archive, "mod.json", 0)) != nullptr;
        if (ok) {
            std::vector<char> bytes(stat.size);
            ok = zip_fread(file, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size());
            zip_fclose(file);
        }
        zip_discard(archive);
        if (!ok) {
            return false;
        }
    }
    return true;
}


} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    char folder_template[] = "/tmp/mod-scan-bench.XXXXXX";
    if (mkdtemp(folder_template) == nullptr) {
        return 1;
    }
    const fs::path folder = folder_template;
    const fs::path mods = folder / "mods";
    fs::create_directories(mods);
    recomp::register_config_path(folder / "config");
    std::vector<fs::path> packages;
    for (int i = 0; i < package_count; ++i) {
        packages.push_back(mods / ("bench_" + std::to_string(i) + ".nrm"));
        write_package(packages.back(), i);
    }

    recomp::mods::ModRegistry registry;
    registry.register_game("mm");
    // The scan prints a line per package; keep it off the report.
    std::fflush(stdout);
    int saved_stdout = dup(STDOUT_FILENO);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    double scan = dwg::bench::median_ms(rounds, [&] {
        return registry.scan_mod_folder(mods).empty() && registry.num_opened_mods() == package_count;
    });
    std::fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    double libzip = dwg::bench::median_ms(rounds, [&] { return read_manifests_with_libzip(packages); });

    std::printf("packages: %d, rounds: %d (median)\n", package_count, rounds);
    std::printf("scan_mod_folder:              %8.2f ms (%.1f us per package)\n", scan, scan * 1000 / package_count);
    std::printf("libzip open + read mod.json:  %8.2f ms (%.1f us per package)\n", libzip,
                libzip * 1000 / package_count);
    std::printf("ratio scan / libzip:          %8.2f\n", scan / libzip);
    fs::remove_all(folder);
    return 0;
}

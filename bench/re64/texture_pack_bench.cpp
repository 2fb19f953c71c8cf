// Opening a 20,000-entry zip texture pack and resolving its database (every entry looked up in the
// archive), next to libzip opening the same archive and reading every entry name, in the same run.

#include "re64/textures/replacement_database.hpp"
#include "re64/textures/replacement_pack.hpp"

#include "zipwriter/zip_writer.hpp"

#include <benchmark/benchmark.h>

#include <zip.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t Entries = 20000;

const std::filesystem::path& packPath() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("re64-pack-bench-" + std::to_string(getpid()) + ".rtz");
        zipwriter::ZipWriter writer(made, 1);
        std::string database = R"({"configuration":{"autoPath":"re64","hashVersion":6},"textures":[)";
        const uint8_t image[64] = {};
        for (uint32_t i = 0; i < Entries; i++) {
            const std::string hash = RE64::ReplacementDatabase::hashToString(0x9E3779B97F4A7C15ull * (i + 1));
            writer.add_file(hash + ".dds", image);
            database += std::string(i == 0 ? "" : ",") + R"({"hashes":{"re64":")" + hash + R"("},"path":")" + hash +
                        R"("})";
        }
        database += "]}";
        writer.add_file("re64.json", {reinterpret_cast<const uint8_t*>(database.data()), database.size()});
        writer.finish();
        return made;
    }();
    return path;
}

void OpenAndResolvePack(benchmark::State& state) {
    RE64::ReplacementDirectory directory;
    directory.path = packPath();
    for (auto _ : state) {
        const RE64::ReplacementPack pack = RE64::loadReplacementPack(directory, 0);
        if (pack.resolvedPaths.size() != Entries) {
            state.SkipWithError("not every entry resolved");
        }
        benchmark::DoNotOptimize(pack.resolvedPaths.size());
    }
}
BENCHMARK(OpenAndResolvePack)->Unit(benchmark::kMillisecond);

void LibzipOpenAndReadNames(benchmark::State& state) {
    const std::string path = packPath().string();
    for (auto _ : state) {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        size_t characters = 0;
        for (zip_int64_t i = 0; i < count; i++) {
            characters += std::char_traits<char>::length(zip_get_name(archive, zip_uint64_t(i), 0));
        }
        benchmark::DoNotOptimize(characters);
        zip_discard(archive);
    }
}
BENCHMARK(LibzipOpenAndReadNames)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(packPath());
    return 0;
}

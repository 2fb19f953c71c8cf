// The executable's game start as its start phases time it ("DWG_START phase=... ms=..." lines): the
// cartridge's image given on the command line, so the start request comes with the first VI. Two
// starts share one fresh configuration folder: the first builds the module, the second loads it
// from the cache. Printed: the second start's time from the start request to the game's first
// picture handed to the screen next to its module load alone, and each start's pipeline
// preparation (the renderer's pipelines awaited before the game runs) next to the other's. Run it
// on a display (xvfb-run); the game quits gracefully after 30 VIs.
//
//   bench_game_start

#include "program_options.hpp"

#include "test_support/files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path program = DWG_PROGRAM_FILE;

// The phases' milliseconds of one start; empty when the program failed.
std::map<std::string, double> start_round(const std::filesystem::path& app) {
    const dwg::test::ProgramOptions options = bench_program::program_options(
        {"APP_FOLDER_PATH=" + app.string(), "SDL_AUDIODRIVER=dummy", "DWG_GRACEFUL_QUIT_AFTER_VI=30"});
    const dwg::test::ProgramResult result =
        dwg::test::run_program({program.string(), (program.parent_path() / "test-cartridge.z64").string()}, options);
    std::map<std::string, double> phases;
    if (!result.exited || result.status != 0) {
        std::fprintf(stderr, "The start failed (status %d):\n%s%s\n", result.status, result.out.c_str(),
                     result.err.c_str());
        return phases;
    }
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "DWG_START phase=";
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t ms = line.find(" ms=");
        phases[line.substr(prefix.size(), ms - prefix.size())] = std::atof(line.c_str() + ms + 4);
    }
    return phases;
}

} // namespace

int main() {
    dwg::test::TempFolder folder("bench-game-start");
    const std::filesystem::path app = folder.path() / "data";
    std::map<std::string, double> first = start_round(app);
    std::map<std::string, double> second = start_round(app);
    if (!first.contains("total") || !second.contains("total")) return 1;
    std::printf("start request to the first picture, cached module %9.1f ms\n", second["total"]);
    std::printf("the module load alone (same start)                %9.1f ms  (start is %.1fx)\n", second["module"],
                second["total"] / std::max(second["module"], 0.001));
    std::printf("pipeline preparation, second start                %9.1f ms\n", second["pipelines"]);
    std::printf("pipeline preparation, first start                 %9.1f ms  (module build %.1f ms)\n",
                first["pipelines"], first["module"]);
    return 0;
}

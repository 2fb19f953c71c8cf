#include "vorezadi/programconfig.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace vorezadi {

namespace {

constexpr const char* board_vendor_file = "/sys/devices/virtual/dmi/id/board_vendor";

// Two first calls at once both compute the same answer, so plain atomics are enough.
std::atomic<bool> checked{false};
std::atomic<bool> detected{false};

} // namespace

bool detect_steam_deck(const std::filesystem::path& board_vendor_file, const char* steam_deck_variable) {
    std::ifstream vendor(board_vendor_file);
    std::string line;
    // A line ended by a line feed leaves the stream good; one cut off by the end of the file does not.
    if (vendor.is_open() && std::getline(vendor, line) && vendor.good() && line == "Valve") {
        return true;
    }
    return steam_deck_variable != nullptr && std::strcmp(steam_deck_variable, "1") == 0;
}

bool is_steam_deck() {
    if (!checked.load()) {
        detected.store(detect_steam_deck(board_vendor_file, std::getenv("SteamDeck")));
        checked.store(true);
    }
    return detected.load();
}

} // namespace vorezadi

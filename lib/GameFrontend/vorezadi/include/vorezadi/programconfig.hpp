#pragma once

#include <filesystem>
#include <functional>
#include <string>

// The program's identity, set by the application shell early in start-up (before any UI exists)
// and only read afterwards, from any thread: no lock guards it.
namespace vorezadi::programconfig {

void set_program_name(const std::string& name);
void set_program_id(const std::u8string& id);
void set_build_label(const std::string& label);
// Replaces any earlier producer; an empty function removes it.
void set_build_details(std::function<std::string()> details);

// Throw std::runtime_error while unset (empty).
const std::string& get_program_name();
const std::u8string& get_program_id();
// Never throw for being unset.
const std::string& get_build_label();
// The producer's text when one is set (its exceptions pass through), else the build label.
std::string get_build_details();

} // namespace vorezadi::programconfig

namespace vorezadi {

// Whether the program runs on a Steam Deck handheld: decided by the first call, fixed afterwards.
bool is_steam_deck();

// The decision itself: the board-vendor file's first line is exactly "Valve" ended by a line feed,
// or else the SteamDeck variable (null when unset) is exactly "1". A missing or unreadable file
// is no error.
bool detect_steam_deck(const std::filesystem::path& board_vendor_file, const char* steam_deck_variable);

} // namespace vorezadi

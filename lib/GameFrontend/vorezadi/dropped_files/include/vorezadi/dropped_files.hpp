#pragma once

// Files dropped onto the window are mods to install: the settings menu opens on its mods tab, the
// installer plans and stages them behind a "Please Wait" notification, refusals are shown, and an
// installed mod is replaced only after the user agreed. Nothing happens while a game runs.

#include "vorezadi/mod_installer.hpp"

#include <filesystem>
#include <list>
#include <string>
#include <vector>

namespace vorezadi {

// On the main thread, with no UI lock held; the prompt's actions run later, on the thread that
// answers or replaces the overwrite question.
void drop_files(const std::list<std::filesystem::path>& file_list);

// One line of the overwrite question: "A (1.0.0 -> 1.1.0)" when the name stays, else
// "A (1.0.0) -> B (1.1.0)".
std::string confirmation_line(const ModInstaller::Confirmation& confirmation);

} // namespace vorezadi

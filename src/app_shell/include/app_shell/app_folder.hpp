#pragma once

#include <filesystem>

namespace dwg::app {

// The user-data folder, by the UI's folder rule (vorezadi/paths.hpp): APP_FOLDER_PATH when set and
// not empty, else the program folder when anything named "portable.txt" is in it, else the "data"
// folder inside it. Not created here.
std::filesystem::path app_folder_path();

} // namespace dwg::app

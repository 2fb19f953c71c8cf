#pragma once

#include <filesystem>

// The three folders the whole program derives its paths from. They keep no state, are computed
// anew at each call and may be called from any thread. Failures are std::runtime_error with the
// texts below (and file-system errors of the "portable.txt" query); nothing falls back to the
// working directory, and nothing here creates a folder.
namespace vorezadi::file {

// APPDIR/"usr/bin" when APPDIR is set and not empty ("Invalid AppImage resource directory" unless
// that is an absolute path naming an existing folder); otherwise the executable's folder, ending
// in a separator ("Unable to locate application directory", "Application directory must be
// absolute").
std::filesystem::path get_program_path();

// The program folder / "assets" / name.
std::filesystem::path get_asset_path(const char* asset);

// APP_FOLDER_PATH, unchanged, when set and not empty; else the program folder when anything named
// "portable.txt" is in it; else "data" inside the program folder.
std::filesystem::path get_app_folder_path();

} // namespace vorezadi::file

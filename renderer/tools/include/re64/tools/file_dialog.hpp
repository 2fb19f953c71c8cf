#pragma once

// Blocking native dialogs for the developer overlay's tools: a folder, a file to open, a file to
// save. Each call blocks the calling thread (the game's graphics thread, for the overlay) until the
// user answers, and returns an empty path when the user cancels or the dialog fails; a failure also
// prints one line to standard error. While a dialog is open the application's event filter feeds
// nothing to the overlay.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace RE64 {

// One entry of a dialog's list of file types, in the order given: the text shown ("RTZ Files") and
// the extensions it lets through, comma-separated without dots ("rtz").
struct FileFilter {
    std::string description;
    std::string extensions;
};

class FileDialog {
public:
    // True while a dialog of these calls is open; readable from any thread.
    static std::atomic<bool> isOpen;

    // Takes and gives back one hold on the dialog library, which other parts of the program (the
    // UI) may hold too: `finish` never ends the dialogs under them. A failing set-up is ignored here;
    // the dialogs then report it.
    static void initialize();
    static void finish();

    static std::filesystem::path getDirectoryPath();
    static std::filesystem::path getOpenFilename(const std::vector<FileFilter>& filters);
    // `suggestedName` is the file name the dialog starts with (empty: none).
    static std::filesystem::path getSaveFilename(const std::vector<FileFilter>& filters,
                                                 const std::string& suggestedName = {});
};

} // namespace RE64

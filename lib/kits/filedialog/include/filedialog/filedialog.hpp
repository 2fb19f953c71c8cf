#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Native open-file dialogs for a desktop program. A dialog is shown by the desktop portal's file
// chooser over the session bus; when no portal answers, by zenity run as a child process; when
// neither is there, the call fails with a clear error text. Every open blocks the calling thread
// until the user answers. No filters, no start folder.
namespace filedialog {

// What one dialog answered. Not chosen: the user cancelled (last_error() is empty) or the dialog
// failed (last_error() says why). Chosen: absolute local paths, one for open_file, one or more in
// the user's order for open_files.
struct Selection {
    bool chosen = false;
    std::vector<std::filesystem::path> paths;
};

// Prepares the library for use from any thread. Never fails for want of a session bus or of
// zenity: those are looked for at each open. False only when the D-Bus library cannot set up its
// locks (out of memory), with last_error() saying so.
bool init();
// After quit, opens fail until the next init. A dialog already open runs to its end.
void quit();

Selection open_file();
Selection open_files();

// The error text of the last failed open or init; empty after a success or a cancel.
std::string last_error();

// True while an open waits for the user on any thread; readable from any thread.
bool is_open();

} // namespace filedialog

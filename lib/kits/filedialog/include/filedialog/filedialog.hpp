#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Native file dialogs for a desktop program: open one or several files, save a file, choose a
// folder. A dialog is shown by the desktop portal's file chooser over the session bus; when no portal
// answers, by zenity run as a child process; when neither is there, the call fails with a clear error
// text. Every dialog blocks the calling thread until the user answers.
namespace filedialog {

// What one dialog answered. Not chosen: the user cancelled (last_error() is empty) or the dialog
// failed (last_error() says why). Chosen: absolute local paths, one for every dialog but open_files,
// one or more in the user's order for open_files.
struct Selection {
    bool chosen = false;
    std::vector<std::filesystem::path> paths;
};

// One entry of a dialog's list of file types, in the order given: the text shown ("Image Files") and
// the extensions it lets through, comma-separated without dots ("dds,png").
struct Filter {
    std::string description;
    std::string extensions;
};

// Prepares the library for use from any thread. Never fails for want of a session bus or of
// zenity: those are looked for at each dialog. False only when the D-Bus library cannot set up its
// locks (out of memory), with last_error() saying so. Calls nest: each successful init is ended by
// one quit, and the dialogs work until the last quit, so two parts of a program can each hold the
// library without ending it under the other.
bool init();
// Ends one init. After the last, dialogs fail until the next init; a dialog already open runs to
// its end. A quit without an init does nothing.
void quit();

Selection open_file(const std::vector<Filter>& filters = {});
Selection open_files(const std::vector<Filter>& filters = {});
// `suggested_name` is the name the dialog starts with (empty: none).
Selection save_file(const std::vector<Filter>& filters = {}, const std::string& suggested_name = {});
Selection choose_folder();

// The error text of the last failed dialog or init; empty after a success or a cancel.
std::string last_error();

// True while a dialog waits for the user on any thread; readable from any thread.
bool is_open();

} // namespace filedialog

#pragma once

#include "vorezadi/paths.hpp"

#include <uikit/file_interface.hpp>

#include <filesystem>
#include <functional>
#include <list>
#include <string>

// The UI's file services: the engine's file interface, paths as UTF-8 text, an error box and the
// open-file dialogs. The program folders are in paths.hpp.
namespace vorezadi::file {

// Files through SDL's read/write streams; a handle is the stream, 0 none. No state of its own.
// Failures show in the results only (handle 0, fewer bytes, false); nothing is logged.
class FileInterface : public uikit::FileInterface {
public:
    // Opens for reading in binary mode.
    uikit::FileHandle Open(const std::string& path) override;
    void Close(uikit::FileHandle file) override;
    std::size_t Read(void* buffer, std::size_t size, uikit::FileHandle file) override;
    // Origins 0, 1, 2: start, current position, end. True when the new position is 0 or more.
    bool Seek(uikit::FileHandle file, long offset, int origin) override;
    std::size_t Tell(uikit::FileHandle file) override;
};

// The path's characters as UTF-8 text, unchanged.
std::string path_to_utf8(const std::filesystem::path& path);

// A modal error box without a parent window (through the sink of message_box.hpp when one is set).
void show_error_message_box(const char* title, const char* message);

// Ask the user for one existing file, or one or more, blocking the calling thread until the dialog
// closes; no filters, no start folder. The callback gets (true, the choice) or, after a cancel or
// any failure, (false, empty); a failure's reason is logged on standard error once. An empty
// callback throws std::bad_function_call before any dialog is shown. The dialogs must have been
// set up (filedialog::init) by the application.
void open_file_dialog(std::function<void(bool, std::filesystem::path)> callback);
void open_file_dialog_multiple(std::function<void(bool, std::list<std::filesystem::path>)> callback);

} // namespace vorezadi::file

#include "vorezadi/file.hpp"

#include <filedialog/filedialog.hpp>

#include <cstdio>

namespace vorezadi::file {

namespace {

// A cancel leaves no error text; anything else that chose nothing is logged once.
void log_failure() {
    const std::string error = filedialog::last_error();
    if (!error.empty()) {
        std::fprintf(stderr, "File dialog failed: %s\n", error.c_str());
    }
}

} // namespace

void open_file_dialog(std::function<void(bool, std::filesystem::path)> callback) {
    if (!callback) {
        throw std::bad_function_call();
    }
    filedialog::Selection selection = filedialog::open_file();
    if (!selection.chosen || selection.paths.empty()) {
        log_failure();
        callback(false, {});
        return;
    }
    callback(true, std::move(selection.paths.front()));
}

void open_file_dialog_multiple(std::function<void(bool, std::list<std::filesystem::path>)> callback) {
    if (!callback) {
        throw std::bad_function_call();
    }
    filedialog::Selection selection = filedialog::open_files();
    if (!selection.chosen || selection.paths.empty()) {
        log_failure();
        callback(false, {});
        return;
    }
    callback(true, std::list<std::filesystem::path>(std::make_move_iterator(selection.paths.begin()),
                                                    std::make_move_iterator(selection.paths.end())));
}

} // namespace vorezadi::file

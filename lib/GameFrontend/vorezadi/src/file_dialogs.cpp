#include "vorezadi/file.hpp"

#include <filedialog/filedialog.hpp>

#include <cstdio>
#include <iterator>

namespace vorezadi::file {

namespace {

// Shows one dialog and calls back once: (true, the choice) or, after a cancel or a failure,
// (false, empty). A cancel leaves no error text; a failure's text is logged once.
template <typename Choice>
void run_dialog(filedialog::Selection (*open)(), const std::function<void(bool, Choice)>& callback,
                Choice (*take)(std::vector<std::filesystem::path>& paths)) {
    if (!callback) {
        throw std::bad_function_call();
    }
    filedialog::Selection selection = open();
    if (!selection.chosen || selection.paths.empty()) {
        if (const std::string error = filedialog::last_error(); !error.empty()) {
            std::fprintf(stderr, "File dialog failed: %s\n", error.c_str());
        }
        callback(false, {});
        return;
    }
    callback(true, take(selection.paths));
}

std::filesystem::path first(std::vector<std::filesystem::path>& paths) { return std::move(paths.front()); }

std::list<std::filesystem::path> all(std::vector<std::filesystem::path>& paths) {
    return {std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end())};
}

} // namespace

void open_file_dialog(std::function<void(bool, std::filesystem::path)> callback) {
    run_dialog(+[] { return filedialog::open_file(); }, callback, first);
}

void open_file_dialog_multiple(std::function<void(bool, std::list<std::filesystem::path>)> callback) {
    run_dialog(+[] { return filedialog::open_files(); }, callback, all);
}

} // namespace vorezadi::file

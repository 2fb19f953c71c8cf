#include "re64/tools/file_dialog.hpp"

#include <filedialog/filedialog.hpp>

#include <cstdio>
#include <exception>
#include <functional>

namespace RE64 {

std::atomic<bool> FileDialog::isOpen{false};

namespace {

std::vector<filedialog::Filter> kitFilters(const std::vector<FileFilter>& filters) {
    std::vector<filedialog::Filter> converted;
    converted.reserve(filters.size());
    for (const FileFilter& filter : filters) {
        converted.push_back({filter.description, filter.extensions});
    }
    return converted;
}

// Shows one dialog with isOpen raised for its whole length. Nothing escapes to the caller, which is
// the graphics thread: a failure is one line on stderr and an empty path, as a cancel is an empty path.
std::filesystem::path show(const std::function<filedialog::Selection()>& dialog) {
    FileDialog::isOpen.exchange(true);
    filedialog::Selection selection;
    std::string error;
    try {
        selection = dialog();
        if (!selection.chosen) {
            error = filedialog::last_error();
        }
    } catch (const std::exception& e) {
        selection = {};
        error = e.what();
    }
    FileDialog::isOpen.exchange(false);
    if (!error.empty()) {
        std::fprintf(stderr, "File dialog failed: %s\n", error.c_str());
    }
    if (!selection.chosen || selection.paths.empty()) {
        return {};
    }
    return std::move(selection.paths.front());
}

} // namespace

void FileDialog::initialize() {
    filedialog::init();
}

void FileDialog::finish() {
    filedialog::quit();
}

std::filesystem::path FileDialog::getDirectoryPath() {
    return show([] { return filedialog::choose_folder(); });
}

std::filesystem::path FileDialog::getOpenFilename(const std::vector<FileFilter>& filters) {
    return show([&] { return filedialog::open_file(kitFilters(filters)); });
}

std::filesystem::path FileDialog::getSaveFilename(const std::vector<FileFilter>& filters,
                                                  const std::string& suggestedName) {
    return show([&] { return filedialog::save_file(kitFilters(filters), suggestedName); });
}

} // namespace RE64

#include "self_tests/harness.hpp"

#include <stdexcept>
#include <system_error>

namespace dwg::self_tests {

namespace fs = std::filesystem;

namespace {

// Whether anything exists at the path itself: a link is looked at, not followed.
bool occupied(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("cannot inspect path", path, error);
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

} // namespace

FixtureDirectory::FixtureDirectory(std::string_view argument, const char* refusal) : path_(fs::absolute(argument)) {
    // "dir/" names "dir": without this its parent would be created first and then found existing.
    if (!path_.has_filename() && path_.has_relative_path()) path_ = path_.parent_path();
    if (occupied(path_)) throw std::runtime_error(refusal);

    std::vector<fs::path> missing; // innermost first
    for (fs::path parent = path_.parent_path(); parent.has_relative_path() && !occupied(parent);
         parent = parent.parent_path()) {
        missing.push_back(parent);
    }
    try {
        for (auto parent = missing.rbegin(); parent != missing.rend(); ++parent) {
            // A parent that appeared meanwhile is someone else's: it is used, never removed.
            if (fs::create_directory(*parent)) created_parents_.push_back(*parent);
        }
        // Appearing since the look above, even as a directory, it is still not ours.
        if (!fs::create_directory(path_)) throw std::runtime_error(refusal);
    } catch (...) {
        remove_created_parents();
        throw;
    }
}

FixtureDirectory::~FixtureDirectory() {
    if (removed_) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    remove_created_parents();
}

void FixtureDirectory::remove() {
    if (removed_) return;
    inspect_fixture_before_removal(path_);
    fs::remove_all(path_);
    removed_ = true;
    remove_created_parents();
}

void FixtureDirectory::remove_created_parents() noexcept {
    // Innermost first; one that holds anything else now is left with it.
    for (auto parent = created_parents_.rbegin(); parent != created_parents_.rend(); ++parent) {
        std::error_code ignored;
        fs::remove(*parent, ignored);
    }
    created_parents_.clear();
}

} // namespace dwg::self_tests

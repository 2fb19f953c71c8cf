// Finishing swaps every staged copy into place through "<target>.old"; cancelling removes them.

#include "staging.hpp"

#include "vorezadi/mod_installation.hpp"

namespace vorezadi {

namespace fs = std::filesystem;

namespace {

fs::path previous_path(const fs::path& target) {
    fs::path previous = target;
    previous += OldExtension;
    return previous;
}

// Moves the staged copy of `target` into place, keeping the installed file as "<target>.old" until
// the staged one is in. On a failure the installed file is back in place and the staged copy gone.
void remove_and_rename(std::vector<std::string>& errors, const fs::path& target) {
    const fs::path previous = previous_path(target);
    const fs::path staged = installer::staged_path(target);
    const std::string failure = "Unable to rename " + target.filename().string() + ".";
    std::error_code ignored;
    bool moved_aside = false;
    if (fs::exists(target, ignored)) {
        fs::remove(previous, ignored); // a leftover of an earlier run
        std::error_code error;
        fs::rename(target, previous, error);
        if (error) {
            fs::remove(staged, ignored);
            errors.push_back(failure);
            return;
        }
        moved_aside = true;
    }
    std::error_code error;
    fs::rename(staged, target, error);
    if (error) {
        fs::remove(staged, ignored);
        // Only the file moved aside here goes back: a leftover ".old" is no installed file.
        if (moved_aside) {
            fs::rename(previous, target, ignored);
        }
        errors.push_back(failure);
        return;
    }
    fs::remove(previous, ignored);
}

} // namespace

} // namespace vorezadi

namespace vorezadi::ModInstaller {

std::vector<std::string> finish_mod_installation(const Result& result) {
    std::vector<std::string> errors;
    for (const Installation& installation : result.pending_installations) {
        remove_and_rename(errors, installation.mod_file);
        for (const fs::path& file : installation.additional_files) {
            remove_and_rename(errors, file);
        }
    }
    return errors;
}

std::vector<std::string> cancel_mod_installation(const Result& result) {
    std::error_code ignored;
    for (const Installation& installation : result.pending_installations) {
        fs::remove(installer::staged_path(installation.mod_file), ignored);
        for (const fs::path& file : installation.additional_files) {
            fs::remove(installer::staged_path(file), ignored);
        }
    }
    return {};
}

} // namespace vorezadi::ModInstaller

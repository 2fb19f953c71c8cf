#include "vorezadi/mod_installation.hpp"

#include <utility>

namespace vorezadi::ModInstaller {

void FolderInstaller::start_mod_installation(const std::list<std::filesystem::path>& file_paths,
                                             ProgressCallback progress, Result& result) {
    ModInstaller::start_mod_installation(file_paths, std::move(progress), result);
}

std::vector<std::string> FolderInstaller::finish_mod_installation(const Result& result) {
    return ModInstaller::finish_mod_installation(result);
}

std::vector<std::string> FolderInstaller::cancel_mod_installation(const Result& result) {
    return ModInstaller::cancel_mod_installation(result);
}

} // namespace vorezadi::ModInstaller

#include "app_shell/app_folder.hpp"

#include <vorezadi/paths.hpp>

namespace dwg::app {

// The UI's folder rule is the program's one rule; the shell only forwards to it.
std::filesystem::path app_folder_path() { return vorezadi::file::get_app_folder_path(); }

} // namespace dwg::app

#include "app_shell/identity.hpp"

// The only includer of the generated header, so a new fingerprint recompiles this file alone.
#include "app_shell/source_identity.hpp"

namespace dwg::app {

std::string_view source_fingerprint() { return generated::source_fingerprint; }

std::string_view commit_identifier() { return generated::commit_identifier; }

} // namespace dwg::app

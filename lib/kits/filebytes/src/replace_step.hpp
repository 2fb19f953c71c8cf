#pragma once

// The test seam shared by the replacement forms.

#include "filebytes/replace_file.hpp"

namespace filebytes {

// False (errno EIO) when a test made `step` fail; ends the process when it asked for a kill there.
bool allowed(ReplaceStep step);

} // namespace filebytes

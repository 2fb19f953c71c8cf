#pragma once

// Small POSIX file helpers shared by the durable writers of this library.

#include "filebytes/descriptor.hpp"

namespace recomp::posix {

using FileDescriptor = filebytes::Descriptor;
using filebytes::write_all;

} // namespace recomp::posix

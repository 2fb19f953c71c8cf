#pragma once

// Read-only access to one mod's files, whether the mod is a package or a folder.

#include <string>
#include <vector>

namespace recomp::mods {

// Paths are relative to the mod's root with "/" between folders ("mod.json", "thumb.png"). A handle
// has no lock of its own: its users call it from one thread at a time.
class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file. `exists` is true only when the file was found and read; otherwise it is false
    // and the result is empty.
    virtual std::vector<char> read_file(const std::string& filepath, bool& exists) const = 0;
    virtual bool file_exists(const std::string& filepath) const = 0;

protected:
    ModFileHandle() = default;
    ModFileHandle(const ModFileHandle&) = default;
    ModFileHandle& operator=(const ModFileHandle&) = default;
};

} // namespace recomp::mods

#pragma once

// Paths and helpers shared by the tests of the host/module boundary.

#include "local_aot_abi.h"

#include <dlfcn.h>

#include <string>
#include <string_view>
#include <vector>

namespace dwg::test {

inline std::string test_module(std::string_view name) {
    return std::string(DWG_TEST_MODULES) + "/" + std::string(name) + ".so";
}

// True while the module is mapped in this process (asks the loader without opening it).
inline bool is_mapped(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// A module opened directly, outside the loader, for calling its entry point with other host tables.
class OpenModule {
public:
    explicit OpenModule(std::string_view name);
    ~OpenModule();
    OpenModule(const OpenModule&) = delete;
    OpenModule& operator=(const OpenModule&) = delete;

    int initialize(const DwgAotHost* host, DwgAotModule* out) const;
    void* symbol(const char* name) const;

private:
    void* handle_;
};

// The entries of the host import list file, read independently of the generator:
// the name and whether it has the guest shape.
struct ListedImport {
    std::string name;
    bool guest_shape;
};
std::vector<ListedImport> listed_imports();

} // namespace dwg::test

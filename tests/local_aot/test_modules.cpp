#include "test_modules.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dwg::test {

OpenModule::OpenModule(std::string_view name) : handle_(dlopen(test_module(name).c_str(), RTLD_NOW)) {
    if (handle_ == nullptr) {
        throw std::runtime_error(dlerror());
    }
}

OpenModule::~OpenModule() {
    dlclose(handle_);
}

int OpenModule::initialize(const DwgAotHost* host, DwgAotModule* out) const {
    auto entry = reinterpret_cast<DwgAotInitialize>(symbol("dwg_local_module_init"));
    return entry(host, out);
}

void* OpenModule::symbol(const char* name) const {
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("no symbol ") + name);
    }
    return address;
}

std::vector<ListedImport> listed_imports() {
    std::ifstream in(DWG_HOST_IMPORT_LIST);
    std::vector<ListedImport> imports;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, provider, flags, signature;
        fields >> name >> provider >> flags;
        std::getline(fields, signature);
        // No signature, or the guest shape written out.
        const std::size_t start = signature.find_first_not_of(' ');
        const bool guest_shape = start == std::string::npos ||
                                 signature.substr(start) == "void(uint8_t* rdram, recomp_context* ctx)";
        imports.push_back({name, guest_shape});
    }
    return imports;
}

} // namespace dwg::test

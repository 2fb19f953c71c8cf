#include "recomp/mods/mod_code_handle.hpp"
#include "recomp/mods/mod_registry.hpp"

#include <system_error>

namespace recomp::mods {

namespace {

// A library name names a file in the folder that holds the mod, nothing else.
bool is_plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

CodeModLoadError validate_api_version(uint32_t api_version, std::string& error_param) {
    if (api_version == 1) {
        return CodeModLoadError::Good;
    }
    if (api_version == no_api_version) {
        return CodeModLoadError::NoApiVersion;
    }
    error_param = std::to_string(api_version);
    return CodeModLoadError::UnsupportedApiVersion;
}

CodeModLoadError ModHandle::load_native_library(const NativeLibraryManifest& library, std::string& error_param) {
    const std::string file_name = library.name + ".so";
    std::error_code error;
    const std::filesystem::path folder =
        manifest.mod_root_path.empty() ? std::filesystem::path{}
                                       : std::filesystem::absolute(manifest.mod_root_path.parent_path(), error);
    if (!is_plain_file_name(library.name) || folder.empty() || error) {
        error_param = file_name;
        return CodeModLoadError::LibraryLoadFailed;
    }

    native_libraries.push_back(std::make_unique<DynamicLibrary>(folder / file_name));
    const DynamicLibrary& opened = *native_libraries.back();
    if (opened.handle == nullptr) {
        error_param = file_name;
        return CodeModLoadError::LibraryLoadFailed;
    }

    std::string version_text;
    const CodeModLoadError version = validate_api_version(opened.api_version, version_text);
    if (version == CodeModLoadError::UnsupportedApiVersion) {
        error_param = file_name + ":" + version_text;
        return version;
    }
    if (version != CodeModLoadError::Good) {
        error_param = file_name;
        return version;
    }

    for (const std::string& name : library.exports) {
        if (native_library_exports.contains(name)) {
            error_param = name;
            return CodeModLoadError::DuplicateExport;
        }
        void* found = opened.symbol(name.c_str());
        if (found == nullptr) {
            error_param = library.name + ":" + name;
            return CodeModLoadError::NativeExportNotFound;
        }
        native_library_exports.emplace(name, reinterpret_cast<recomp_func_t*>(found));
    }
    return CodeModLoadError::Good;
}

} // namespace recomp::mods

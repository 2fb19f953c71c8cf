#include "re64/configuration_file.hpp"

#include "re64/configuration_json.hpp"
#include "re64/user_paths.hpp"

#include "filebytes/replace_file.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace RE64 {

bool loadConfigurationFile(bool configurationFile, const std::filesystem::path& dataPath,
                           UserConfiguration& configuration) {
    if (!configurationFile || dataPath.empty()) {
        return false;
    }
    std::ifstream file(dataPath / ConfigurationFile, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    bool read = ConfigurationJSON::read(configuration, file);
    configuration.validate();
    return read;
}

bool saveConfigurationFile(bool configurationFile, const std::filesystem::path& dataPath,
                           const UserConfiguration& configuration) {
    if (!configurationFile || dataPath.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(dataPath, error);
    if (!std::filesystem::is_directory(dataPath, error)) {
        return false;
    }
    std::ostringstream text;
    if (!ConfigurationJSON::write(configuration, text)) {
        return false;
    }
    const std::string& bytes = text.str();
    return filebytes::replace_file(dataPath / ConfigurationFile,
                                   {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

} // namespace RE64

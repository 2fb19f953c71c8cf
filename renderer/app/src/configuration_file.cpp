#include "re64/app/configuration_file.hpp"

#include "re64/app/configuration_json.hpp"
#include "re64/common/user_paths.hpp"

#include "filebytes/read_file.hpp"
#include "filebytes/replace_file.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace RE64 {

namespace {

void reportNotDurable(filebytes::ReplaceResult result, const std::filesystem::path& path) {
    if (result == filebytes::ReplaceResult::not_durable) {
        std::fprintf(stderr, "%s was written, but the system could not confirm it is safely on disk.\n", path.c_str());
    }
}

} // namespace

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

bool keepConfigurationFileCopy(bool configurationFile, const std::filesystem::path& dataPath) {
    if (!configurationFile || dataPath.empty()) {
        return true;
    }
    filebytes::FileRead file = filebytes::read_file_limited(dataPath / ConfigurationFile);
    if (file.status == filebytes::FileRead::Status::unopenable) {
        std::error_code error;
        return !std::filesystem::exists(dataPath / ConfigurationFile, error) && !error;
    }
    std::filesystem::path kept = dataPath / ConfigurationFile;
    kept += ".old";
    const filebytes::ReplaceResult copied = file.status == filebytes::FileRead::Status::ok
                                                ? filebytes::replace_file(kept, file.bytes)
                                                : filebytes::ReplaceResult::failed;
    if (copied == filebytes::ReplaceResult::failed) {
        std::fprintf(stderr, "The renderer configuration %s could not be copied to %s; it is left as it is.\n",
                     (dataPath / ConfigurationFile).c_str(), kept.c_str());
        return false;
    }
    std::fprintf(stderr, "The renderer configuration as it was is kept in %s.\n", kept.c_str());
    reportNotDurable(copied, kept);
    return true;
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
    const filebytes::ReplaceResult saved = filebytes::replace_file(
        dataPath / ConfigurationFile, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    reportNotDurable(saved, dataPath / ConfigurationFile);
    return saved != filebytes::ReplaceResult::failed;
}

} // namespace RE64

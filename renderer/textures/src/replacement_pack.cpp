#include "re64/textures/replacement_pack.hpp"

#include "re64/textures/pack_file_systems.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace RE64 {

ReplacementPack loadReplacementPack(const ReplacementDirectory& directory, uint32_t directoryIndex) {
    OpenedPackFiles files = openPackFiles(directory);
    const std::string packName = directory.path.string();
    if (files.databasePath.empty()) {
        throw std::runtime_error("Texture pack " + packName + ": no \"re64.json\"");
    }
    std::vector<uint8_t> text;
    if (!files.fileSystem->load(files.databasePath, text)) {
        throw std::runtime_error("Texture pack " + packName + ": cannot read \"" + files.databasePath + "\"");
    }
    ReplacementPack pack;
    try {
        pack.database =
            ReplacementDatabase::parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("Texture pack " + packName + ": " + error.what());
    }
    pack.resolvedPaths = pack.database.resolvePaths(*files.fileSystem, directoryIndex, packName);
    pack.fileSystem = std::move(files.fileSystem);
    return pack;
}

} // namespace RE64

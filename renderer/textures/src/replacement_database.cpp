#include "re64/textures/replacement_database.hpp"

#include "re64/textures/file_system.hpp"
#include "re64/textures/replacement_files.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace RE64 {

namespace {

using json = nlohmann::json;

// A member of the wrong type makes the whole database unreadable.
struct TypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An entry with a value out of its set is skipped.
struct EntryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* operationName(ReplacementOperation operation) {
    switch (operation) {
    case ReplacementOperation::Preload: return "preload";
    case ReplacementOperation::Stream: return "stream";
    case ReplacementOperation::Stall: return "stall";
    case ReplacementOperation::Auto: return "auto";
    }
    return "auto";
}

const char* shiftName(ReplacementShift shift) {
    switch (shift) {
    case ReplacementShift::None: return "none";
    case ReplacementShift::Half: return "half";
    case ReplacementShift::Auto: return "auto";
    }
    return "auto";
}

template <typename Error>
ReplacementOperation operationFrom(const std::string& text) {
    for (const auto value : {ReplacementOperation::Preload, ReplacementOperation::Stream, ReplacementOperation::Stall,
                             ReplacementOperation::Auto}) {
        if (text == operationName(value)) {
            return value;
        }
    }
    throw Error("unknown operation \"" + text + "\"");
}

template <typename Error>
ReplacementShift shiftFrom(const std::string& text) {
    for (const auto value : {ReplacementShift::None, ReplacementShift::Half, ReplacementShift::Auto}) {
        if (text == shiftName(value)) {
            return value;
        }
    }
    throw Error("unknown shift \"" + text + "\"");
}

// Reads the members of `object` that `take` knows; the others end up in the returned object.
template <typename Take>
json readObject(const json& object, const std::string& where, Take take) {
    if (!object.is_object()) {
        throw TypeError(where + " is not an object");
    }
    json unknown = json::object();
    for (const auto& [key, value] : object.items()) {
        if (!take(key, value)) {
            unknown[key] = value;
        }
    }
    return unknown;
}

const std::string& stringOf(const json& value, const std::string& where) {
    if (!value.is_string()) {
        throw TypeError(where + " is not a string");
    }
    return value.get_ref<const std::string&>();
}

uint64_t unsignedOf(const json& value, const std::string& where) {
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0)) {
        throw TypeError(where + " is not an unsigned integer");
    }
    return value.get<uint64_t>();
}

bool boolOf(const json& value, const std::string& where) {
    if (!value.is_boolean()) {
        throw TypeError(where + " is not true or false");
    }
    return value.get<bool>();
}

const json& arrayOf(const json& value, const std::string& where) {
    if (!value.is_array()) {
        throw TypeError(where + " is not an array");
    }
    return value;
}

ReplacementConfiguration readConfiguration(const json& object) {
    ReplacementConfiguration c;
    c.unknownMembers = readObject(object, "\"configuration\"", [&](const std::string& key, const json& value) {
        const std::string where = "\"configuration\".\"" + key + "\"";
        if (key == "autoPath") {
            const std::string& text = stringOf(value, where);
            if (text == "re64") {
                c.autoPath = ReplacementAutoPath::RE64;
            } else if (text == "rice") {
                c.autoPath = ReplacementAutoPath::Rice;
            } else {
                throw TypeError(where + " is neither \"re64\" nor \"rice\"");
            }
        } else if (key == "configurationVersion") {
            c.configurationVersion = uint32_t(std::min<uint64_t>(unsignedOf(value, where), UINT32_MAX));
        } else if (key == "hashVersion") {
            const uint64_t version = unsignedOf(value, where);
            if (version > ReplacementConfiguration::HighestHashVersion) {
                throw TypeError(where + " " + std::to_string(version) + " is above 6");
            }
            c.hashVersion = uint32_t(version);
        } else if (key == "defaultOperation") {
            c.defaultOperation = operationFrom<TypeError>(stringOf(value, where));
        } else if (key == "defaultShift") {
            c.defaultShift = shiftFrom<TypeError>(stringOf(value, where));
        } else {
            return false;
        }
        return true;
    });
    return c;
}

// Reads one entry; throws TypeError for a wrong type, EntryError for a value out of its set.
ReplacementTexture readTexture(const json& object, size_t index) {
    ReplacementTexture t;
    const std::string at = "\"textures\"[" + std::to_string(index) + "]";
    std::optional<std::string> entryError;
    t.unknownMembers = readObject(object, at, [&](const std::string& key, const json& value) {
        const std::string where = at + ".\"" + key + "\"";
        if (key == "hashes") {
            t.hashes.unknownMembers = readObject(value, where, [&](const std::string& name, const json& hash) {
                if (name == "re64") {
                    t.hashes.re64 = stringOf(hash, where + ".\"re64\"");
                } else if (name == "rice") {
                    t.hashes.rice = stringOf(hash, where + ".\"rice\"");
                } else {
                    return false;
                }
                return true;
            });
        } else if (key == "path") {
            t.path = stringOf(value, where);
        } else if (key == "operation") {
            t.operation = operationFrom<EntryError>(stringOf(value, where));
        } else if (key == "shift") {
            t.shift = shiftFrom<EntryError>(stringOf(value, where));
        } else if (key == "preserveOriginalAlpha") {
            t.preserveOriginalAlpha = boolOf(value, where);
        } else if (key == "horizontalCellWidth") {
            const uint64_t width = unsignedOf(value, where);
            if (width > 255) {
                throw EntryError("horizontal cell width " + std::to_string(width) + " above 255");
            }
            t.horizontalCellWidth = uint32_t(width);
        } else {
            return false;
        }
        return true;
    });
    if (!t.hashes.re64.empty()) {
        ReplacementDatabase::stringToHash(t.hashes.re64); // a bad text skips the entry
    }
    return t;
}

// A filter: "wildcard" and its value member, both required; other members kept.
template <typename Filter, typename TakeValue>
Filter readFilter(const json& object, const std::string& what, const char* valueName, TakeValue takeValue) {
    Filter filter;
    bool wildcard = false;
    bool value = false;
    filter.unknownMembers = readObject(object, what, [&](const std::string& key, const json& member) {
        if (key == "wildcard") {
            filter.wildcard = stringOf(member, what + "'s \"wildcard\"");
            wildcard = true;
        } else if (key == valueName) {
            takeValue(filter, member);
            value = true;
        } else {
            return false;
        }
        return true;
    });
    if (!wildcard || !value) {
        throw TypeError(what + " lacks \"wildcard\" or \"" + valueName + "\"");
    }
    return filter;
}

std::string entryName(const json& object, size_t index) {
    std::string name = "\"textures\"[" + std::to_string(index) + "]";
    const auto hashes = object.find("hashes");
    if (hashes != object.end() && hashes->is_object() && hashes->contains("re64") && hashes->at("re64").is_string()) {
        name += " (" + hashes->at("re64").get<std::string>() + ")";
    }
    return name;
}

} // namespace

ReplacementDatabase ReplacementDatabase::fromJson(const json& root) {
    ReplacementDatabase database;
    try {
        database.unknownMembers = readObject(root, "the database", [&](const std::string& key, const json& value) {
            if (key == "configuration") {
                database.configuration = readConfiguration(value);
            } else if (key == "operationFilters") {
                for (const json& filter : arrayOf(value, "\"operationFilters\"")) {
                    database.operationFilters.push_back(readFilter<ReplacementOperationFilter>(
                        filter, "an operation filter", "operation", [](ReplacementOperationFilter& f, const json& v) {
                            f.operation = operationFrom<TypeError>(stringOf(v, "an operation filter's \"operation\""));
                        }));
                }
            } else if (key == "shiftFilters") {
                for (const json& filter : arrayOf(value, "\"shiftFilters\"")) {
                    database.shiftFilters.push_back(readFilter<ReplacementShiftFilter>(
                        filter, "a shift filter", "shift", [](ReplacementShiftFilter& f, const json& v) {
                            f.shift = shiftFrom<TypeError>(stringOf(v, "a shift filter's \"shift\""));
                        }));
                }
            } else if (key == "textures") {
                size_t index = 0;
                for (const json& entry : arrayOf(value, "\"textures\"")) {
                    try {
                        database.textures.push_back(readTexture(entry, index));
                    } catch (const EntryError& error) {
                        std::cerr << "RE64 texture database: skipping " << entryName(entry, index) << ": " << error.what()
                                  << "\n";
                    } catch (const std::invalid_argument& error) {
                        std::cerr << "RE64 texture database: skipping " << entryName(entry, index) << ": " << error.what()
                                  << "\n";
                    }
                    index++;
                }
            } else {
                return false;
            }
            return true;
        });
    } catch (const TypeError& error) {
        throw std::runtime_error(std::string("malformed texture database: ") + error.what());
    }
    database.buildHashMaps();
    return database;
}

ReplacementDatabase ReplacementDatabase::parse(std::string_view text) {
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
        throw std::runtime_error(std::string("the texture database is not JSON: ") + error.what());
    }
    return fromJson(root);
}

void ReplacementDatabase::buildHashMaps() {
    textureByHash.clear();
    for (size_t i = 0; i < textures.size(); i++) {
        if (textures[i].hashes.re64.empty()) {
            continue;
        }
        try {
            textureByHash[stringToHash(textures[i].hashes.re64)] = i;
        } catch (const std::invalid_argument&) {
            // Entries with bad hash texts never reach the list through reading; one added by hand
            // is simply not found by hash.
        }
    }
}

ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto found = textureByHash.find(hash);
    return found == textureByHash.end() ? ReplacementTexture{} : textures[found->second];
}

void ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    const uint64_t hash = stringToHash(texture.hashes.re64);
    const auto found = textureByHash.find(hash);
    if (found != textureByHash.end()) {
        textures[found->second] = texture;
        return;
    }
    textures.push_back(texture);
    textureByHash[hash] = textures.size() - 1;
}

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string& path,
                                                           ReplacementOperation operation) const {
    if (operation != ReplacementOperation::Auto) {
        return operation;
    }
    for (auto filter = operationFilters.rbegin(); filter != operationFilters.rend(); ++filter) {
        if (wildcardMatch(filter->wildcard, path)) {
            return filter->operation;
        }
    }
    return configuration.defaultOperation;
}

ReplacementShift ReplacementDatabase::resolveShift(const std::string& path, ReplacementShift shift) const {
    if (shift != ReplacementShift::Auto) {
        return shift;
    }
    for (auto filter = shiftFilters.rbegin(); filter != shiftFilters.rend(); ++filter) {
        if (wildcardMatch(filter->wildcard, path)) {
            return filter->shift;
        }
    }
    return configuration.defaultShift;
}

void ReplacementDatabase::resolveOperations(std::unordered_map<uint64_t, ReplacementResolvedPath>& paths) const {
    for (auto& [hash, path] : paths) {
        path.operation = resolveOperation(removeKnownExtension(path.relativePath), path.databaseOperation);
    }
}

void ReplacementDatabase::resolveShifts(std::unordered_map<uint64_t, ReplacementResolvedPath>& paths) const {
    for (auto& [hash, path] : paths) {
        path.shift = resolveShift(removeKnownExtension(path.relativePath), path.databaseShift);
    }
}

std::unordered_map<uint64_t, ReplacementResolvedPath> ReplacementDatabase::resolvePaths(
    const FileSystem& files, uint32_t directoryIndex, const std::string& packName) const {
    std::unordered_map<uint64_t, ReplacementResolvedPath> resolved;
    size_t riceNames = 0;
    for (const ReplacementTexture& texture : textures) {
        uint64_t hash = 0;
        try {
            hash = stringToHash(texture.hashes.re64);
        } catch (const std::invalid_argument&) {
            continue; // no "re64" hash (or one added by hand with a bad text): nothing to key it by
        }
        std::string path = texture.path;
        if (path.empty()) {
            if (configuration.autoPath == ReplacementAutoPath::Rice) {
                riceNames++;
                continue;
            }
            path = hashToString(hash);
        }
        for (const std::string_view extension : ReplacementKnownExtensions) {
            const std::string relativePath = path + std::string(extension);
            if (files.getSize(relativePath) == 0) {
                continue;
            }
            ReplacementResolvedPath& record = resolved[hash];
            record.directoryIndex = directoryIndex;
            record.hash = hash;
            record.relativePath = relativePath;
            record.databaseOperation = texture.operation;
            record.operation = resolveOperation(path, texture.operation);
            record.databaseShift = texture.shift;
            record.shift = resolveShift(path, texture.shift);
            record.preserveOriginalAlpha = texture.preserveOriginalAlpha;
            record.horizontalCellWidth = texture.horizontalCellWidth;
            break;
        }
    }
    if (riceNames != 0) {
        std::cerr << "RE64 texture pack " << packName << ": " << riceNames
                  << " entries found by \"rice\" names left unresolved\n";
    }
    return resolved;
}

uint64_t ReplacementDatabase::stringToHash(const std::string& text) {
    if (text.empty() || text.size() > 16) {
        throw std::invalid_argument("bad hash text \"" + text + "\"");
    }
    uint64_t hash = 0;
    for (const char c : text) {
        uint64_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = uint64_t(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = uint64_t(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = uint64_t(c - 'A' + 10);
        } else {
            throw std::invalid_argument("bad hash text \"" + text + "\"");
        }
        hash = (hash << 4) | digit;
    }
    return hash;
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

std::string ReplacementDatabase::removeKnownExtension(const std::string& path) {
    for (const std::string_view extension : ReplacementKnownExtensions) {
        if (path.size() >= extension.size() && path.compare(path.size() - extension.size(), extension.size(),
                                                            extension.data(), extension.size()) == 0) {
            return path.substr(0, path.size() - extension.size());
        }
    }
    return path;
}

bool ReplacementDatabase::wildcardMatch(std::string_view pattern, std::string_view text) {
    size_t p = 0;
    size_t t = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            p++;
            t++;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        p++;
    }
    return p == pattern.size();
}

void to_json(nlohmann::json& out, const ReplacementDatabase& database) {
    json configuration = database.configuration.unknownMembers;
    configuration["autoPath"] = database.configuration.autoPath == ReplacementAutoPath::Rice ? "rice" : "re64";
    configuration["configurationVersion"] = database.configuration.configurationVersion;
    configuration["hashVersion"] = database.configuration.hashVersion;
    configuration["defaultOperation"] = operationName(database.configuration.defaultOperation);
    configuration["defaultShift"] = shiftName(database.configuration.defaultShift);

    json operationFilters = json::array();
    for (const ReplacementOperationFilter& filter : database.operationFilters) {
        json entry = filter.unknownMembers;
        entry["wildcard"] = filter.wildcard;
        entry["operation"] = operationName(filter.operation);
        operationFilters.push_back(entry);
    }
    json shiftFilters = json::array();
    for (const ReplacementShiftFilter& filter : database.shiftFilters) {
        json entry = filter.unknownMembers;
        entry["wildcard"] = filter.wildcard;
        entry["shift"] = shiftName(filter.shift);
        shiftFilters.push_back(entry);
    }
    json textures = json::array();
    for (const ReplacementTexture& texture : database.textures) {
        json hashes = texture.hashes.unknownMembers;
        hashes["re64"] = texture.hashes.re64;
        hashes["rice"] = texture.hashes.rice;
        json entry = texture.unknownMembers;
        entry["hashes"] = hashes;
        entry["path"] = texture.path;
        entry["operation"] = operationName(texture.operation);
        entry["shift"] = shiftName(texture.shift);
        entry["preserveOriginalAlpha"] = texture.preserveOriginalAlpha;
        entry["horizontalCellWidth"] = texture.horizontalCellWidth;
        textures.push_back(entry);
    }

    out = database.unknownMembers;
    out["configuration"] = configuration;
    out["operationFilters"] = operationFilters;
    out["shiftFilters"] = shiftFilters;
    out["textures"] = textures;
}

} // namespace RE64

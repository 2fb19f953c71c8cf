#pragma once

// A texture pack's database ("re64.json"): its settings and its entries, one per replaced texture.
//
// JSON form: {"configuration": {"autoPath", "configurationVersion", "hashVersion", "defaultOperation",
// "defaultShift"}, "operationFilters": [{"wildcard", "operation"}], "shiftFilters": [{"wildcard",
// "shift"}], "textures": [{"hashes": {"re64", "rice"}, "path", "operation", "shift",
// "preserveOriginalAlpha", "horizontalCellWidth"}]}. Every member may be left out; members it does
// not know are kept and written back, at every level.

#include "re64/textures/replacement_resolved_path.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace RE64 {

class FileSystem;

// One database entry.
struct ReplacementTexture {
    struct Hashes {
        std::string re64; // the TMEM hash as 16 hexadecimal digits; empty: no entry
        std::string rice;
        nlohmann::json unknownMembers = nlohmann::json::object();
    };

    std::string path; // image inside the pack, without its extension; empty: found by hash
    Hashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    bool preserveOriginalAlpha = false;
    uint32_t horizontalCellWidth = 0; // one cell of a sheet of equal cells, in source texels; 0: none
    nlohmann::json unknownMembers = nlohmann::json::object();
};

enum class ReplacementAutoPath : uint32_t {
    RE64 = 0, // an entry without a path is "<16 hex digits>" plus a known extension at the pack root
    Rice = 1,
};

struct ReplacementConfiguration {
    static constexpr uint32_t CurrentVersion = 3;
    static constexpr uint32_t HighestHashVersion = 6;

    ReplacementAutoPath autoPath = ReplacementAutoPath::RE64;
    uint32_t configurationVersion = CurrentVersion;
    uint32_t hashVersion = HighestHashVersion;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    nlohmann::json unknownMembers = nlohmann::json::object();
};

// Filters need both members in the JSON form.
struct ReplacementOperationFilter {
    std::string wildcard; // '*' any run of characters, '?' any one
    ReplacementOperation operation = ReplacementOperation::Stream;
    nlohmann::json unknownMembers = nlohmann::json::object();
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
    nlohmann::json unknownMembers = nlohmann::json::object();
};

class ReplacementDatabase {
public:
    // Reads a database. Throws std::runtime_error for text that is not JSON, members of the wrong
    // type, or a hash version above 6. An entry with a bad hash text or an unknown operation or shift
    // is skipped with one line on stderr naming it.
    static ReplacementDatabase fromJson(const nlohmann::json& json);
    static ReplacementDatabase parse(std::string_view text);

    // A copy of the entry whose "re64" hash is `hash`, or an entry with an empty "re64" text.
    ReplacementTexture getReplacement(uint64_t hash) const;
    // Replaces the entry of the same "re64" hash, or appends the entry.
    void addReplacement(const ReplacementTexture& texture);
    // Auto becomes the last matching filter's value on `path`, or the default; others stay.
    ReplacementOperation resolveOperation(const std::string& path, ReplacementOperation operation) const;
    ReplacementShift resolveShift(const std::string& path, ReplacementShift shift) const;
    // Recompute every record's resolved values from its database values and its path.
    void resolveOperations(std::unordered_map<uint64_t, ReplacementResolvedPath>& paths) const;
    void resolveShifts(std::unordered_map<uint64_t, ReplacementResolvedPath>& paths) const;
    // The pack's entries resolved to its files, by hash: the path plus the first known extension the
    // pack has. Entries found by hash under "rice" names are left out, with one line for the pack.
    std::unordered_map<uint64_t, ReplacementResolvedPath> resolvePaths(const FileSystem& files,
                                                                      uint32_t directoryIndex,
                                                                      const std::string& packName) const;
    void buildHashMaps();

    // The text as a hexadecimal u64 (1 to 16 digits, nothing else); throws std::invalid_argument.
    static uint64_t stringToHash(const std::string& text);
    static std::string hashToString(uint64_t hash); // 16 lowercase digits
    static std::string removeKnownExtension(const std::string& path);
    static bool wildcardMatch(std::string_view pattern, std::string_view text);

    ReplacementConfiguration configuration;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<ReplacementTexture> textures;
    nlohmann::json unknownMembers = nlohmann::json::object();

private:
    std::unordered_map<uint64_t, size_t> textureByHash; // "re64" hash → position in `textures`
};

void to_json(nlohmann::json& json, const ReplacementDatabase& database);

} // namespace RE64

#pragma once

// The microcode identification database: one row per known microcode build, and two signature
// tables (microcode text and data segments) whose entries name the rows whose segment begins with
// exactly `size` bytes of digest `hash` (XXH3-64, seed 0, over the bytes as they lie in the RDRAM
// image). A manager searches the database it is given and sorts it by size once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace RE64 {

struct GBIInstance {
    const char* name; // descriptive only; nothing reads it
    uint32_t family;  // a GBIFamily
    uint8_t lxVariant;
    uint8_t NoN;
    uint8_t rejVariant;
    uint8_t hVariant;
    uint8_t pointLighting;
};

struct GBISegment {
    // A placeholder hash: never matches; identification prints the digest computed at its size.
    static constexpr uint64_t PlaceholderHash = 0xFFFFFFFFFFFFFFFFull;

    uint32_t size;
    uint64_t hash;
    std::vector<const GBIInstance*> instances;
};

struct GBIDatabase {
    std::vector<GBISegment> textSegments;
    std::vector<GBISegment> dataSegments;
    bool textAndDataSegmentsSorted = false;
    // Rows added at run time (withMicrocodeRows), shared by every copy of the database so that the
    // entries' row pointers stay valid.
    std::vector<std::shared_ptr<const GBIInstance>> addedRows;

    // Sorts both tables by ascending size, the first time only.
    void sortOnce();
    // Throws std::invalid_argument naming the first invariant the content breaks: every row has
    // exactly one text entry and one data entry, and no two rows share both; the rows of an entry
    // share one family, which has a microcode command table; an entry names one or more rows, spans a
    // non-zero multiple of 8 bytes and holds a real digest (the all-ones placeholder only collects
    // digests while a database is being written); no two entries of a table have the same size and
    // digest.
    void check() const;
};

// The database of every microcode build this renderer knows.
GBIDatabase& productionGBIDatabase();

// A microcode build that a game's profile knows beyond the built-in ones: its family and the sizes
// and digests of its text and data segments (as the entries above hold them), all flags 0.
struct MicrocodeRow {
    std::string name;
    uint32_t family = 0; // a GBIFamily
    uint32_t textSize = 0;
    uint64_t textHash = 0;
    uint32_t dataSize = 0;
    uint64_t dataHash = 0;
};

// The family a profile names ("F3D", "F3DEX2", "S2DEX", ..., as GBIFamily spells them); none for a
// name that is no family with a command table.
std::optional<uint32_t> gbiFamilyNamed(std::string_view name);

// A copy of `base`, unsorted, with the rows added: a row whose segment an entry already holds joins
// that entry, any other gets one of its own. Throws std::invalid_argument when the result breaks
// an invariant of GBIDatabase::check.
GBIDatabase withMicrocodeRows(const GBIDatabase& base, std::span<const MicrocodeRow> rows);

} // namespace RE64

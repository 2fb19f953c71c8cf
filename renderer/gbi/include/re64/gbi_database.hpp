#pragma once

// The microcode identification database: one row per known microcode build, and two signature
// tables (microcode text and data segments) whose entries name the rows whose segment begins with
// exactly `size` bytes of digest `hash` (XXH3-64, seed 0, over the bytes as they lie in the RDRAM
// image). A manager searches the database it is given and sorts it by size once.

#include <cstdint>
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

} // namespace RE64

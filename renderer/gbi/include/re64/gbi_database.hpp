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
};

// The database of every microcode build this renderer knows.
GBIDatabase& productionGBIDatabase();

} // namespace RE64

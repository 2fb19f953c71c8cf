#include "re64/gbi/gbi_manager.hpp"

#include "re64/gbi/gbi_extended.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace RE64 {

namespace {

// The entry of a size-sorted signature table that matches the segment at address: one streaming
// XXH3 state is extended to each entry's size, so the segment is hashed once however many sizes
// the table has. The last match in size order wins. A prefix that would run past the image does
// not match.
const GBISegment* matchSegment(const std::vector<GBISegment>& segments, const RDRAM& rdram, uint32_t address) {
    const uint64_t available = rdram.contains(address, 0) ? rdram.size() - address : 0;
    const uint8_t* bytes = rdram.base() + (available > 0 ? address : 0);
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    uint64_t fed = 0;
    uint64_t digest = 0;
    bool haveDigest = false;
    const GBISegment* match = nullptr;
    for (const GBISegment& segment : segments) {
        if (segment.size > available) {
            break; // sorted: every later entry is at least as large
        }
        if (segment.size > fed || !haveDigest) {
            XXH3_64bits_update(&state, bytes + fed, segment.size - fed);
            fed = segment.size;
            digest = XXH3_64bits_digest(&state);
            haveDigest = true;
        }
        if (segment.hash == GBISegment::PlaceholderHash) {
            std::printf("HASH: 0x%016" PRIX64 "ULL SIZE: 0x%X\n", digest, segment.size);
            continue;
        }
        if (segment.hash == digest) {
            match = &segment;
        }
    }
    return match;
}

} // namespace

GBIManager::GBIManager(GBIDatabase& database, const GBISetups& setups) : database_(database), setups_(setups) {
    GBI_EXTENDED::initialize();
    database_.sortOnce();
}

GBI* GBIManager::getGBIForUCode(const RDRAM& rdram, uint32_t textAddress, uint32_t dataAddress) {
    const GBISegment* text = matchSegment(database_.textSegments, rdram, textAddress);
    const GBISegment* data = matchSegment(database_.dataSegments, rdram, dataAddress);
    if (text == nullptr || data == nullptr) {
        std::fprintf(stderr,
                     "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        deduceGBIInformation(rdram, textAddress, dataAddress);
        return nullptr;
    }

    const GBIInstance* row = nullptr;
    for (const GBIInstance* candidate : text->instances) {
        if (std::find(data->instances.begin(), data->instances.end(), candidate) != data->instances.end()) {
            row = candidate;
        }
    }
    if (row == nullptr) {
        std::fprintf(stderr, "Unable to find a GBI that is shared between the text and data segment. Is the GBI "
                             "database configured incorrectly?\n");
        return nullptr;
    }

    const uint32_t family = row->family;
    if (family >= GBIFamilyCount || family == static_cast<uint32_t>(GBIFamily::RDP)) {
        throw std::runtime_error("Microcode database row names family " + std::to_string(family) +
                                 ", which has no microcode command table");
    }
    GBI& gbi = gbis_[family];
    if (!setUp_[family]) {
        const auto familySetup = setups_.families[family];
        if (setups_.rdp == nullptr || (family != static_cast<uint32_t>(GBIFamily::Unknown) && familySetup == nullptr)) {
            throw std::runtime_error("No command table is built for microcode family " + std::to_string(family));
        }
        gbi.family = family;
        setups_.rdp(&gbi, true);
        if (familySetup != nullptr) {
            familySetup(&gbi);
        }
        setUp_[family] = true;
    }
    gbi.lxVariant = row->lxVariant;
    gbi.NoN = row->NoN;
    gbi.rejVariant = row->rejVariant;
    gbi.hVariant = row->hVariant;
    gbi.pointLighting = row->pointLighting;
    return &gbi;
}

GBI* GBIManager::getGBIForRDP() {
    constexpr uint32_t slot = static_cast<uint32_t>(GBIFamily::RDP);
    if (!setUp_[slot]) {
        if (setups_.rdp == nullptr) {
            throw std::runtime_error("No command table is built for RDP command lists");
        }
        gbis_[slot].family = slot;
        setups_.rdp(&gbis_[slot], false);
        setUp_[slot] = true;
    }
    return &gbis_[slot];
}

GBIFunction GBIManager::getExtendedFunction() const { return &GBI_EXTENDED::extendedOp; }

} // namespace RE64

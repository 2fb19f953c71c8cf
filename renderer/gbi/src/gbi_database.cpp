#include "re64/gbi_database.hpp"

#include "re64/gbi.hpp"

#include <algorithm>

namespace RE64 {

namespace {

// The game's own microcode.
const GBIInstance F3DQRNGame{"F3DQRN game microcode", static_cast<uint32_t>(GBIFamily::F3DQRN), 0, 0, 0, 0, 0};

GBIDatabase makeProduction() {
    GBIDatabase database;
    database.textSegments = {
        {0x1290, 0x8FCB0C8785569447ull, {&F3DQRNGame}},
    };
    database.dataSegments = {
        {0x800, 0x84AE0F119D75BD2Cull, {&F3DQRNGame}},
    };
    return database;
}

} // namespace

void GBIDatabase::sortOnce() {
    if (textAndDataSegmentsSorted) {
        return;
    }
    const auto bySize = [](const GBISegment& a, const GBISegment& b) { return a.size < b.size; };
    std::stable_sort(textSegments.begin(), textSegments.end(), bySize);
    std::stable_sort(dataSegments.begin(), dataSegments.end(), bySize);
    textAndDataSegmentsSorted = true;
}

GBIDatabase& productionGBIDatabase() {
    static GBIDatabase database = makeProduction();
    return database;
}

} // namespace RE64

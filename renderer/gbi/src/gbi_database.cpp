#include "re64/gbi/gbi_database.hpp"

#include "re64/gbi/gbi.hpp"

#include <algorithm>
#include <array>
#include <utility>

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

std::optional<uint32_t> gbiFamilyNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, GBIFamily>, 11> names{{
        {"F3D", GBIFamily::F3D},
        {"F3DVOTMIR", GBIFamily::F3DVOTMIR},
        {"F3DQZ", GBIFamily::F3DQZ},
        {"F3DWAVE", GBIFamily::F3DWAVE},
        {"F3DQRN", GBIFamily::F3DQRN},
        {"F3DEX", GBIFamily::F3DEX},
        {"F3DEX2", GBIFamily::F3DEX2},
        {"F3DZEX2", GBIFamily::F3DZEX2},
        {"S2DEX", GBIFamily::S2DEX},
        {"S2DEX2", GBIFamily::S2DEX2},
        {"L3DEX2", GBIFamily::L3DEX2},
    }};
    for (const auto& [text, family] : names) {
        if (text == name) {
            return static_cast<uint32_t>(family);
        }
    }
    return std::nullopt;
}

namespace {

// A run-time row and the name it points at, kept together.
struct AddedRow {
    std::string name;
    GBIInstance instance;
};

void addSegment(std::vector<GBISegment>& segments, uint32_t size, uint64_t hash, const GBIInstance* row) {
    for (GBISegment& segment : segments) {
        if (segment.size == size && segment.hash == hash) {
            segment.instances.push_back(row);
            return;
        }
    }
    segments.push_back({size, hash, {row}});
}

} // namespace

GBIDatabase withMicrocodeRows(const GBIDatabase& base, std::span<const MicrocodeRow> rows) {
    GBIDatabase database = base;
    database.textAndDataSegmentsSorted = false;
    for (const MicrocodeRow& row : rows) {
        auto added = std::make_shared<AddedRow>();
        added->name = row.name;
        added->instance = GBIInstance{nullptr, row.family, 0, 0, 0, 0, 0};
        added->instance.name = added->name.c_str();
        // The instance shares the owner's lifetime.
        std::shared_ptr<const GBIInstance> instance(added, &added->instance);
        addSegment(database.textSegments, row.textSize, row.textHash, instance.get());
        addSegment(database.dataSegments, row.dataSize, row.dataHash, instance.get());
        database.addedRows.push_back(std::move(instance));
    }
    database.check();
    return database;
}

} // namespace RE64

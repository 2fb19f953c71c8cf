#include "re64/gbi/gbi_database.hpp"

#include "re64/gbi/gbi.hpp"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace RE64 {

namespace {

[[noreturn]] void broken(const char* invariant, const std::string& detail) {
    throw std::invalid_argument(std::string("Microcode database breaks \"") + invariant + "\": " + detail);
}

std::string describe(const char* table, const GBISegment& segment) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s entry of size 0x%X and digest 0x%016" PRIX64, table, segment.size,
                  segment.hash);
    return text;
}

std::string rowName(const GBIInstance* row) { return std::string("row \"") + (row->name ? row->name : "") + "\""; }

bool hasCommandTable(uint32_t family) {
    return family < GBIFamilyCount && family != static_cast<uint32_t>(GBIFamily::RDP);
}

// Checks each entry of one table on its own and returns the entry that names each row.
std::map<const GBIInstance*, const GBISegment*> checkTable(const std::vector<GBISegment>& segments,
                                                          const char* table) {
    std::map<const GBIInstance*, const GBISegment*> entryOfRow;
    std::set<std::pair<uint32_t, uint64_t>> signatures;
    for (const GBISegment& segment : segments) {
        if (segment.size == 0 || segment.size % 8 != 0) {
            broken("an entry spans a non-zero multiple of 8 bytes", describe(table, segment));
        }
        if (segment.hash == GBISegment::PlaceholderHash) {
            broken("no entry holds the all-ones digest", describe(table, segment));
        }
        if (!signatures.insert({segment.size, segment.hash}).second) {
            broken("no two entries of a table share size and digest", "two of the " + describe(table, segment));
        }
        if (segment.instances.empty()) {
            broken("every entry names one or more rows", describe(table, segment) + " names none");
        }
        for (const GBIInstance* row : segment.instances) {
            if (row == nullptr) {
                broken("every entry names one or more rows", describe(table, segment) + " names a null row");
            }
            if (!hasCommandTable(row->family)) {
                broken("every row names a microcode family", rowName(row) + " names family " +
                                                                 std::to_string(row->family));
            }
            if (row->family != segment.instances.front()->family) {
                broken("the rows of one entry share a family",
                       describe(table, segment) + " names families " +
                           std::to_string(segment.instances.front()->family) + " and " + std::to_string(row->family));
            }
            if (!entryOfRow.insert({row, &segment}).second) {
                broken("every row has exactly one text entry and one data entry",
                       rowName(row) + " has more than one " + table + " entry");
            }
        }
    }
    return entryOfRow;
}

} // namespace

void GBIDatabase::check() const {
    const auto textOf = checkTable(textSegments, "text");
    const auto dataOf = checkTable(dataSegments, "data");
    std::map<std::pair<const GBISegment*, const GBISegment*>, const GBIInstance*> rowOfPair;
    for (const auto& [row, text] : textOf) {
        const auto data = dataOf.find(row);
        if (data == dataOf.end()) {
            broken("every row has exactly one text entry and one data entry", rowName(row) + " has no data entry");
        }
        const auto [other, added] = rowOfPair.insert({{text, data->second}, row});
        if (!added) {
            broken("no two rows share both entries", rowName(other->second) + " and " + rowName(row));
        }
    }
    for (const auto& [row, data] : dataOf) {
        if (textOf.count(row) == 0) {
            broken("every row has exactly one text entry and one data entry", rowName(row) + " has no text entry");
        }
    }
}

} // namespace RE64

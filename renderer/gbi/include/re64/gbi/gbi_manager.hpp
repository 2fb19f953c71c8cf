#pragma once

// Recognises which microcode a task has loaded and hands out the command table of its family. One
// manager lives in the interpreter for the renderer's whole life and is used only on the graphics
// thread. Tables are set up lazily, once per family; only their flags change afterwards.

#include "re64/gbi/gbi.hpp"
#include "re64/gbi/gbi_database.hpp"
#include "re64/gbi/rdram.hpp"

#include <array>

namespace RE64 {

// How each family's table is filled. `rdp` adds the RDP commands (rawIds false: at their raw ids,
// for RDP-only lists; true: at 0xC0 + id, beside a microcode's own commands).
struct GBISetups {
    void (*rdp)(GBI* gbi, bool microcodeIds) = nullptr;
    // By family number; none for Unknown and RDP.
    std::array<void (*)(GBI* gbi), GBIFamilyCount> families{};
};

// The command tables built into the renderer.
const GBISetups& productionGBISetups();

class GBIManager {
public:
    explicit GBIManager(GBIDatabase& database = productionGBIDatabase(),
                        const GBISetups& setups = productionGBISetups());
    GBIManager(const GBIManager&) = delete;
    GBIManager& operator=(const GBIManager&) = delete;

    // The table of the microcode whose text and data segments start at the given RDRAM offsets, or
    // null when the database does not know it (the reason goes to stderr).
    GBI* getGBIForUCode(const RDRAM& rdram, uint32_t textAddress, uint32_t dataAddress);
    // The table for lists of raw RDP commands; distinct from every microcode's table.
    GBI* getGBIForRDP();
    GBIFunction getExtendedFunction() const;
    // Diagnostics for an unknown microcode: prints the version text found in its data segment and
    // the segment sizes it implies.
    void deduceGBIInformation(const RDRAM& rdram, uint32_t textAddress, uint32_t dataAddress) const;

    const GBI& table(uint32_t family) const { return gbis_.at(family); }

private:
    GBIDatabase& database_;
    const GBISetups& setups_;
    std::array<GBI, GBIFamilyCount> gbis_;
    // Set once a slot's table has been filled; slot 0 (Unknown) serves every unsupported build.
    std::array<bool, GBIFamilyCount> setUp_{};
};

} // namespace RE64

// The save-state sidecar parsers (enhancements and modernization) under libFuzzer: every input goes
// to both; each either refuses it with one of its runtime errors or parses it into a record that
// passes its own checks, and a parsed payload of the current schema writes back as exactly the
// bytes it was read from.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "enhancement_state_record.hpp"
#include "modernization/modernization_state.hpp"

namespace {

void fuzz_modernization_payload(std::span<const uint8_t> input) {
    std::unique_ptr<dwg::state::ModernizationState> state;
    try {
        state = dwg::state::parse_modernization_payload(input);
    } catch (const std::runtime_error&) {
        return;
    }
    if (input[0] != dwg::state::modernization_state_schema) return;
    const auto written = dwg::state::write_modernization_payload(*state);
    if (!std::equal(written.begin(), written.end(), input.begin(), input.end())) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    fuzz_modernization_payload(input);
    std::unique_ptr<dwg::state::PreparedEnhancements::Impl> record;
    try {
        record = dwg::state::parse_enhancement_payload(input);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (size < 4 || input[0] != dwg::state::enhancement_state_schema) return 0;
    dwg::state::Writer writer;
    dwg::state::write_enhancement_payload(writer, *record);
    const auto& written = writer.data();
    if (written.size() != size || !std::equal(written.begin(), written.end(), input.begin())) std::abort();
    return 0;
}

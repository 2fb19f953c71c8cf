// The enhancements payload parser under libFuzzer: any input is either refused with one of its
// runtime errors or parsed into a record that passes its own checks, and a parsed payload of the
// current schema writes back as exactly the bytes it was read from.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "enhancement_state_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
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

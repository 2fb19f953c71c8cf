// The core and RDP readers of the renderer state image under libFuzzer: any input is either
// refused with one of the image's runtime errors or read, and what was read writes back as exactly
// the bytes it was read from.

#include "re64/frame/state_io.hpp"
#include "re64/frame/state_io_records.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    RE64::StateIO::Reader reader(input);
    auto core = std::make_unique<RE64::StateIO::CoreRecord>();
    auto rdp = std::make_unique<RE64::StateIO::RDPRecord>();
    uint32_t schema = 0;
    try {
        reader.field(schema);
        RE64::StateIO::check(schema >= RE64::StateIO::OldestSchema && schema <= RE64::StateIO::Schema,
                             "Unsupported renderer state schema");
        RE64::StateIO::core(reader, *core);
        RE64::StateIO::rdp(reader, *rdp);
    } catch (const std::runtime_error&) {
        return 0;
    }
    RE64::StateIO::Writer writer;
    writer.field(schema);
    RE64::StateIO::core(writer, *core);
    RE64::StateIO::rdp(writer, *rdp);
    if (writer.image.size() != reader.offset ||
        !std::equal(writer.image.begin(), writer.image.end(), input.begin())) {
        std::abort();
    }
    return 0;
}

// libFuzzer target for the renderer's configuration file: any bytes must read without a fault or an
// escaping exception, and whatever was read, once validated, must write a file that reads back
// cleanly to the same record.

#include "re64/app/configuration_json.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    RE64::UserConfiguration read;
    (void)RE64::ConfigurationJSON::read(read, input);
    read.validate();

    std::ostringstream written;
    if (!RE64::ConfigurationJSON::write(read, written)) {
        std::abort();
    }
    std::istringstream again(written.str());
    RE64::UserConfiguration reread;
    if (!RE64::ConfigurationJSON::read(reread, again)) {
        std::abort();
    }
    reread.validate();
    if (!(reread == read)) {
        std::abort();
    }
    return 0;
}

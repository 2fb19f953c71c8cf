#include "re64/load_tile.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace RE64 {

namespace {

using json = nlohmann::json;

// The key's value as an integer of the field's type, refusing values that would wrap.
template <typename Field>
Field readField(const json& object, const char* key) {
    const json& value = object.at(key);
    if (!value.is_number_integer()) {
        throw json::type_error::create(302, std::string("LoadTile field \"") + key + "\" is not an integer", &value);
    }
    const bool fits = value.is_number_unsigned()
                          ? value.get<uint64_t>() <= std::numeric_limits<Field>::max()
                          : value.get<int64_t>() >= 0 && value.get<int64_t>() <= std::numeric_limits<Field>::max();
    if (!fits) {
        throw json::out_of_range::create(406, std::string("LoadTile field \"") + key + "\" is out of range", &value);
    }
    return static_cast<Field>(value.get<uint64_t>());
}

} // namespace

void to_json(json& out, const LoadTile& tile) {
    out = json{{"fmt", tile.fmt},       {"siz", tile.siz},       {"line", tile.line},     {"tmem", tile.tmem},
               {"palette", tile.palette}, {"cms", tile.cms},     {"cmt", tile.cmt},       {"masks", tile.masks},
               {"maskt", tile.maskt},   {"shifts", tile.shifts}, {"shiftt", tile.shiftt}, {"uls", tile.uls},
               {"ult", tile.ult},       {"lrs", tile.lrs},       {"lrt", tile.lrt}};
}

void from_json(const json& in, LoadTile& tile) {
    LoadTile read;
    read.fmt = readField<uint8_t>(in, "fmt");
    read.siz = readField<uint8_t>(in, "siz");
    read.line = readField<uint16_t>(in, "line");
    read.tmem = readField<uint16_t>(in, "tmem");
    read.palette = readField<uint8_t>(in, "palette");
    read.cms = readField<uint8_t>(in, "cms");
    read.cmt = readField<uint8_t>(in, "cmt");
    read.masks = readField<uint8_t>(in, "masks");
    read.maskt = readField<uint8_t>(in, "maskt");
    read.shifts = readField<uint8_t>(in, "shifts");
    read.shiftt = readField<uint8_t>(in, "shiftt");
    read.uls = readField<uint16_t>(in, "uls");
    read.ult = readField<uint16_t>(in, "ult");
    read.lrs = readField<uint16_t>(in, "lrs");
    read.lrt = readField<uint16_t>(in, "lrt");
    tile = read;
}

} // namespace RE64

// The tile descriptor's JSON form.

#include "re64/load_tile.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using RE64::LoadTile;
using json = nlohmann::json;

const char* const AllFields =
    R"({"fmt":2,"siz":1,"line":4,"tmem":256,"palette":7,"cms":1,"cmt":2,"masks":5,"maskt":6,)"
    R"("shifts":10,"shiftt":11,"uls":4,"ult":8,"lrs":124,"lrt":65535})";

LoadTile sampleTile() {
    LoadTile t;
    t.fmt = 2;
    t.siz = 1;
    t.line = 4;
    t.tmem = 256;
    t.palette = 7;
    t.cms = 1;
    t.cmt = 2;
    t.masks = 5;
    t.maskt = 6;
    t.shifts = 10;
    t.shiftt = 11;
    t.uls = 4;
    t.ult = 8;
    t.lrs = 124;
    t.lrt = 65535;
    return t;
}

TEST(LoadTileJSON, FieldNamesAreTheKeys) {
    EXPECT_EQ(json(sampleTile()), json::parse(AllFields));
    EXPECT_EQ(json::parse(AllFields).get<LoadTile>(), sampleTile());
    EXPECT_EQ(json(LoadTile()).size(), 15u);
}

TEST(LoadTileJSON, RefusedValuesLeaveTheTileAsItWas) {
    struct Row {
        const char* name;
        const char* key;
        json value; // null: the key is removed
    };
    const Row rows[] = {
        {"missing", "lrs", nullptr},     {"text", "fmt", "2"},           {"fraction", "line", 1.5},
        {"negative", "uls", -1},         {"above a byte", "palette", 256}, {"above 16 bits", "tmem", 65536},
        {"boolean", "siz", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json document = json::parse(AllFields);
        if (row.value.is_null()) {
            document.erase(row.key);
        } else {
            document[row.key] = row.value;
        }
        LoadTile tile;
        tile.lrt = 77;
        try {
            RE64::from_json(document, tile);
            ADD_FAILURE() << "accepted";
        } catch (const json::exception& error) {
            EXPECT_NE(std::string(error.what()).find(row.key), std::string::npos) << error.what();
        }
        LoadTile unchanged;
        unchanged.lrt = 77;
        EXPECT_EQ(tile, unchanged);
    }
}

TEST(LoadTileJSON, RGBA32) {
    LoadTile t;
    t.siz = 3;
    EXPECT_TRUE(t.isRGBA32());
    t.fmt = 3;
    EXPECT_FALSE(t.isRGBA32());
    t.fmt = 0;
    t.siz = 2;
    EXPECT_FALSE(t.isRGBA32());
}

} // namespace

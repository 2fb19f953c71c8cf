// The raster layout's two texture tables (renderer/passes/include/re64/texture_tables.hpp): one
// index space over set 1 (2D colour textures) and set 2 (1D R8_UINT raw TMEM). Each index holds
// its texture in the table of its kind and a dummy in the other. The length is the device's table
// capacity, given as a specialisation constant.

layout(constant_id = 6) const uint TEXTURE_TABLE_LENGTH = 1;

layout(set = 1, binding = 0) uniform texture2D gTextures[TEXTURE_TABLE_LENGTH];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[TEXTURE_TABLE_LENGTH];

// Cheap per-pixel noise: a few rounds of the TEA block mix over two words.
#ifndef RANDOM_HLSLI
#define RANDOM_HLSLI

uint initRand(uint val0, uint val1, uint rounds) {
    uint v0 = val0;
    uint v1 = val1;
    uint sum = 0u;
    for (uint n = 0u; n < rounds; n++) {
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4u) + 0xA341316Cu) ^ (v1 + sum) ^ ((v1 >> 5u) + 0xC8013EA4u);
        v1 += ((v0 << 4u) + 0xAD90777Du) ^ (v0 + sum) ^ ((v0 >> 5u) + 0x7E95761Eu);
    }
    return v0;
}

#endif

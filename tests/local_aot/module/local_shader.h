/* The test modules' effects shader: a SPIR-V header is enough, the loader checks only the size. */
alignas(4) static const unsigned char effect_spirv[64]={3,2,35,7,0,0,1,0,};

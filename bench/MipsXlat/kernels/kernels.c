/* CPU-bound kernels for comparing translated code with native code and with the emulator: a
 * table-driven CRC-32, a heap sort, and integer, single and double matrix multiplies, each
 * repeated. The float kernels round the same way everywhere: no fused multiply-add on either side. */
#include "fixture.h"

#define BUFFER_BYTES 4096
#define SORT_COUNT 1024
#define N 24
#define ROUNDS 1000

static uint8_t buffer[BUFFER_BYTES];
static uint32_t crc_table[256];
static int32_t values[SORT_COUNT];
static int32_t ma[N][N], mb[N][N], mc[N][N];
static float fa[N][N], fb[N][N], fc[N][N];
static double da[N][N], db[N][N], dc[N][N];

static uint32_t float_bits(float f) {
    union { float f; uint32_t u; } v;
    v.f = f;
    return v.u;
}

static uint32_t double_bits(double d) {
    union { double d; uint64_t u; } v;
    v.d = d;
    return (uint32_t)(v.u >> 32) ^ (uint32_t)v.u;
}

static uint32_t next_random(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state;
}

static void crc_init(void) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        crc_table[i] = c;
    }
}

static uint32_t crc32(const uint8_t* data, uint32_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < size; ++i) {
        c = crc_table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

static void sift_down(int32_t* a, int start, int end) {
    int root = start;
    while (2 * root + 1 <= end) {
        int child = 2 * root + 1;
        if (child + 1 <= end && a[child] < a[child + 1]) {
            ++child;
        }
        if (a[root] >= a[child]) {
            return;
        }
        const int32_t t = a[root];
        a[root] = a[child];
        a[child] = t;
        root = child;
    }
}

static void heap_sort(int32_t* a, int count) {
    for (int start = (count - 2) / 2; start >= 0; --start) {
        sift_down(a, start, count - 1);
    }
    for (int end = count - 1; end > 0; --end) {
        const int32_t t = a[0];
        a[0] = a[end];
        a[end] = t;
        sift_down(a, 0, end - 1);
    }
}

static void matrix_multiply(void) {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            int32_t sum = 0;
            for (int k = 0; k < N; ++k) {
                sum += ma[i][k] * mb[k][j];
            }
            mc[i][j] = sum;
        }
    }
}

static void float_matrix_multiply(void) {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < N; ++k) {
                sum += fa[i][k] * fb[k][j];
            }
            fc[i][j] = sum;
        }
    }
}

static void double_matrix_multiply(void) {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            double sum = 0.0;
            for (int k = 0; k < N; ++k) {
                sum += da[i][k] * db[k][j];
            }
            dc[i][j] = sum;
        }
    }
}

void fixture_main(void) {
    uint32_t state = 4300;
    crc_init();
    uint32_t crc = 0, sorted = 0, product = 0, float_product = 0, double_product = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < BUFFER_BYTES; ++i) {
            buffer[i] = (uint8_t)next_random(&state);
        }
        crc ^= crc32(buffer, BUFFER_BYTES);
        for (int i = 0; i < SORT_COUNT; ++i) {
            values[i] = (int32_t)next_random(&state);
        }
        heap_sort(values, SORT_COUNT);
        for (int i = 1; i < SORT_COUNT; ++i) {
            sorted += values[i - 1] <= values[i];
        }
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) {
                ma[i][j] = (int32_t)(next_random(&state) >> 20);
                mb[i][j] = (int32_t)(next_random(&state) >> 20);
            }
        }
        matrix_multiply();
        for (int i = 0; i < N; ++i) {
            product = product * 31u + (uint32_t)mc[i][i];
        }
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) {
                fa[i][j] = (float)(int32_t)(next_random(&state) >> 16) * (1.0f / 4096.0f);
                fb[i][j] = (float)(int32_t)(next_random(&state) >> 16) * (1.0f / 4096.0f);
                da[i][j] = (double)(int32_t)next_random(&state) * (1.0 / 65536.0);
                db[i][j] = (double)(int32_t)next_random(&state) * (1.0 / 65536.0);
            }
        }
        float_matrix_multiply();
        double_matrix_multiply();
        for (int i = 0; i < N; ++i) {
            float_product = float_product * 31u + float_bits(fc[i][N - 1 - i]);
            double_product = double_product * 31u + double_bits(dc[i][i]);
        }
    }
    fixture_report("kernel.crc", crc);
    fixture_report("kernel.sorted", sorted);
    fixture_report("kernel.matrix", product);
    fixture_report("kernel.matrix.single", float_product);
    fixture_report("kernel.matrix.double", double_product);
}

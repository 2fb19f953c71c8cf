// The buffer uploader's sizing rule and the jobs it takes.
#include "re64/buffer_uploader.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using RE64::BufferPair;
using RE64::BufferUploader;

TEST(BufferPairSize, HalfAgainTheNeedInStepsOf256Bytes) {
    struct Case {
        uint64_t required;
        uint64_t size;
    };
    // Worked by hand: 1.5 × required, rounded up to a multiple of 256, at least 256.
    const Case cases[] = {
        {0, 256},    {1, 256},    {170, 256},   {171, 256},   {172, 512},   {200, 512},
        {341, 512},  {342, 768},  {1000, 1536}, {4096, 6144}, {6144, 9216}, {1u << 20, 3u << 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "required " << c.required);
        EXPECT_EQ(BufferPair::grownSize(c.required), c.size);
        EXPECT_GE(BufferPair::grownSize(c.required), c.required + c.required / 2);
    }
}

TEST(BufferUploaderUpload, ValidNeedsDataAndARange) {
    const uint32_t word = 0;
    struct Case {
        const void* data;
        uint64_t begin;
        uint64_t end;
        bool valid;
    };
    const Case cases[] = {
        {&word, 0, 1, true}, {&word, 5, 6, true}, {&word, 3, 3, false}, {&word, 4, 3, false}, {nullptr, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.data << " [" << c.begin << ", " << c.end << ")");
        BufferUploader::Upload upload;
        upload.data = c.data;
        upload.begin = c.begin;
        upload.end = c.end;
        EXPECT_EQ(upload.valid(), c.valid);
    }
}

} // namespace

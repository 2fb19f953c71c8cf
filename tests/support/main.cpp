#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Children of death tests re-run the program from the start, which is safe with the threads
    // that later components keep alive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "dazaredovir/error_handling.hpp"

#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string shown;

TEST(ErrorHandling, MessageBoxPrintsWithAndWithoutCallback) {
    auto without = dwg::test::run_in_child([] {
        dazaredovir::error_handling::set_callbacks({});
        dazaredovir::error_handling::message_box("Error opening stored ROM! Please restart this program.");
    });
    EXPECT_EQ(without.err, "Error opening stored ROM! Please restart this program.\n");

    dazaredovir::error_handling::set_callbacks({[](const char* text) { shown = text; }});
    auto with = dwg::test::run_in_child([] {
        dazaredovir::error_handling::message_box("boom");
        std::printf("shown=%s", shown.c_str());
    });
    EXPECT_EQ(with.err, "boom\n");
    EXPECT_EQ(with.out, "shown=boom");
    dazaredovir::error_handling::set_callbacks({});
}

struct Tracked {
    ~Tracked() { std::printf("destructor ran\n"); }
};

TEST(ErrorHandling, QuickExitPrintsThePlaceAndEndsWithTheStatus) {
    auto result = dwg::test::run_in_child([] {
        static Tracked tracked; // quick_exit must not run static destructors
        (void)tracked;
        dazaredovir::error_handling::quick_exit("lib/R64AdazizIvazavo/dazaredovir/src/threads.cpp", 120, "run_thread", 3);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Exiting with exit status '3'. Function run_thread, at file "
                          "lib/R64AdazizIvazavo/dazaredovir/src/threads.cpp:120\n");
}

} // namespace

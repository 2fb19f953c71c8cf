#include "re64/gbi/display_list_guards.hpp"

#include "gbi_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace RE64;

TEST(CommandBudget, TheOnePastTheLimitThrowsAndANewTaskStartsAfresh) {
    EXPECT_EQ(CommandBudget::MaxCommandsPerTask, uint64_t(1) << 24);
    EXPECT_EQ(CommandBudget().limit(), CommandBudget::MaxCommandsPerTask);

    CommandBudget budget(5);
    budget.startTask();
    for (int i = 0; i < 5; ++i) {
        budget.charge();
    }
    EXPECT_EQ(budget.used(), 5u);
    re64_test::expectRuntimeError([&] { budget.charge(); }, "Display-list command budget exceeded");
    EXPECT_THROW(budget.charge(), std::runtime_error);

    budget.startTask();
    EXPECT_EQ(budget.used(), 0u);
    for (int i = 0; i < 5; ++i) {
        budget.charge();
    }
    EXPECT_THROW(budget.charge(), std::runtime_error);
}

TEST(ReturnStack, BoundedLastInFirstOut) {
    DisplayList records[ReturnStack::MaxDepth + 1];
    ReturnStack stack;
    EXPECT_EQ(stack.pop(), nullptr);
    for (size_t i = 0; i < ReturnStack::MaxDepth; ++i) {
        stack.push(&records[i]);
    }
    EXPECT_EQ(stack.depth(), 256u);
    re64_test::expectRuntimeError([&] { stack.push(&records[ReturnStack::MaxDepth]); },
                                  "Display-list call stack overflow");
    // The refused push lost nothing.
    EXPECT_EQ(stack.depth(), 256u);
    for (size_t i = ReturnStack::MaxDepth; i-- > 0;) {
        ASSERT_EQ(stack.pop(), &records[i]) << i;
    }
    EXPECT_EQ(stack.pop(), nullptr);
    stack.push(&records[3]);
    stack.clear();
    EXPECT_EQ(stack.pop(), nullptr);
}

} // namespace

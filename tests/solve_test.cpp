#include <gtest/gtest.h>
TEST(Solve, Placeholder) {}

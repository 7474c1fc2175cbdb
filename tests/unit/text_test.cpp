#include <gtest/gtest.h>

#include "text/starts_with.h"

TEST(StartsWith, EmptyTextStartsWithNothing) {
  EXPECT_FALSE(StartsWith("", ""));
  EXPECT_TRUE(StartsWith("A", ""));
}

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "viewer/hints.h"

namespace {

TEST(HintLabels, DigitsUpToNineThenTwoDistinctHomeRowLetters) {
  char label[HINT_LABEL_SIZE];
  HintLabel(0, 1, label);
  EXPECT_STREQ(label, "1");
  HintLabel(8, 9, label);
  EXPECT_STREQ(label, "9");
  // From ten on, every label is two letters, none the beginning of another.
  std::set<std::string> seen;
  for (int i = 0; i < HINT_LIMIT; ++i) {
    HintLabel(i, HINT_LIMIT, label);
    ASSERT_EQ(std::string(label).size(), 2u) << i;
    EXPECT_NE(std::string("asdfghjkl").find(label[0]), std::string::npos);
    EXPECT_NE(std::string("asdfghjkl").find(label[1]), std::string::npos);
    seen.insert(label);
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(HINT_LIMIT));
  HintLabel(0, 10, label);
  EXPECT_STREQ(label, "aa");
  HintLabel(39, 40, label);
  EXPECT_STREQ(label, "gf");
}

}  // namespace

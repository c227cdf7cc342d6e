/*
 * Checks that a scratch directory holds a file of the written size and vanishes with its object.
 */
#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace pavo::testing {
namespace {

TEST(TestSupport, ScratchDirHoldsFilesAndGoesAway) {
  // Declared outside the block so the path outlives dir and its destructor.
  std::filesystem::path where;
  {
    ScratchDir dir;
    where = dir.Path();
    const std::string file = dir.Write("A.CEL", {1, 2, 3});
    EXPECT_EQ(std::filesystem::file_size(file), 3u);
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace pavo::testing

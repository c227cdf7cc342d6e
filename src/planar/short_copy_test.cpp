#include "planar/short_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace pavo {
namespace {

// Every count up to a line, with the target before, on or after the source
// (overlapping by any amount): the same bytes as memmove, nothing else
// touched.
TEST(ShortCopy, MovesLikeMemmove) {
  std::vector<uint8_t> start(200);
  std::iota(start.begin(), start.end(), 1);
  for (unsigned count = 0; count <= kShortCopyMax; ++count) {
    for (int shift = -60; shift <= 60; ++shift) {
      std::vector<uint8_t> actual = start, expected = start;
      const unsigned from = 60, to = 60 + shift;
      MoveShort(actual.data() + to, actual.data() + from, count);
      std::memmove(expected.data() + to, expected.data() + from, count);
      ASSERT_EQ(actual, expected) << "count " << count << " shift " << shift;
    }
  }
}

TEST(ShortCopy, ClearsExactlyTheBytes) {
  for (unsigned count = 0; count <= kShortCopyMax; ++count) {
    for (unsigned at : {0u, 1u, 7u, 20u}) {
      std::vector<uint8_t> bytes(120, 0xEE);
      ClearShort(bytes.data() + at, count);
      for (unsigned i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], i >= at && i < at + count ? 0 : 0xEE) << count << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace pavo

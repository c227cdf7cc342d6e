#include "platform/cpu_features.h"

#include <gtest/gtest.h>

namespace pavo {
namespace {

// The same answers as the compiler's own (and slower) feature test.
TEST(CpuFeatures, AgreeWithTheCompilersTest) {
#if defined(__x86_64__)
  EXPECT_EQ(CpuHasSsse3(), __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(CpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(CpuHasSsse3());
  EXPECT_FALSE(CpuHasAvx2());
#endif
}

}  // namespace
}  // namespace pavo

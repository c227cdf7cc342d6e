#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace pavo {

namespace {

struct CpuFeatures {
  bool Ssse3 = false;
  bool Avx2 = false;
};

// Two questions to the processor and one to the operating system: in a
// virtual machine each question leaves it for the hypervisor, which costs
// microseconds, so no more are asked than the forms need.
CpuFeatures AskCpu() {
  CpuFeatures features;
#if defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.Ssse3 = (ecx & bit_SSSE3) != 0;
  const bool avx = (ecx & bit_AVX) != 0 && (ecx & bit_OSXSAVE) != 0;
  if (!avx) return features;
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6) != 6) return features;  // the SSE and AVX register state
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.Avx2 = (ebx & bit_AVX2) != 0;
#endif
  return features;
}

const CpuFeatures& Features() {
  static const CpuFeatures features = AskCpu();
  return features;
}

}  // namespace

bool CpuHasSsse3() {
  return Features().Ssse3;
}

bool CpuHasAvx2() {
  return Features().Avx2;
}

}  // namespace pavo

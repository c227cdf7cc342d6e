// The row writer with AVX2: the transposition of planar_row_kernel.h on
// eight groups per register, sixteen per step.
#include "planar/planar_row_kernel.h"
#include "planar/planar_row_paths.h"

#if defined(PAVO_PLANAR_X86)
#include <immintrin.h>

namespace pavo {

using namespace planar_kernel;

namespace {

#define PAVO_AVX2 __attribute__((target("avx2"), always_inline)) inline

template <int kShift>
PAVO_AVX2 __m256i DeltaSwapAvx2(__m256i x, uint64_t mask) {
  const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(x, kShift), x),
                                     _mm256_set1_epi64x(static_cast<long long>(mask)));
  return _mm256_xor_si256(x, _mm256_xor_si256(t, _mm256_slli_epi64(t, kShift)));
}

// Two runs of 16 source bytes, one per 128-bit half, to 4 bytes of each
// plane per half: intensity, red, green, blue.
PAVO_AVX2 __m256i TransposeEightGroups(const uint8_t* low, const uint8_t* high) {
  __m256i x = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
  x = DeltaSwapAvx2<20>(x, kExchangeMask1);
  x = DeltaSwapAvx2<17>(x, kExchangeMask2);
  x = DeltaSwapAvx2<10>(x, kExchangeMask3);
  // Each 32-bit lane holds bytes I G R B of one half group.
  const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15, 0,
                                          4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(x, gather);
}

PAVO_AVX2 void Store128(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

PAVO_AVX2 void StoreLow64Avx2(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

PAVO_AVX2 void StoreHigh64Avx2(uint8_t* p, __m128i v) {
  _mm_storeh_pi(reinterpret_cast<__m64*>(p), _mm_castsi128_ps(v));
}

}  // namespace

__attribute__((target("avx2"))) void WritePlanarRowAvx2(Machine& machine, uint16_t width,
                                                        uint16_t line, uint16_t x,
                                                        const uint8_t* source) {
  const RowTarget t = TargetOf(machine, line, x);
  unsigned left = 8u * RowWords(width);
  unsigned at = 0;
  // 64 source bytes: a takes half groups 0-3 and 8-11, b 4-7 and 12-15, so
  // that interleaving their 4-byte runs puts each plane's bytes in order.
  for (; left >= 64; left -= 64, source += 64, at += 16) {
    const __m256i a = TransposeEightGroups(source, source + 32);
    const __m256i b = TransposeEightGroups(source + 16, source + 48);
    const __m256i intensity_red = _mm256_permute4x64_epi64(_mm256_unpacklo_epi32(a, b), 0b11011000);
    const __m256i green_blue = _mm256_permute4x64_epi64(_mm256_unpackhi_epi32(a, b), 0b11011000);
    Store128(t.Intensity + at, _mm256_castsi256_si128(intensity_red));
    Store128(t.Red + at, _mm256_extracti128_si256(intensity_red, 1));
    Store128(t.Green + at, _mm256_castsi256_si128(green_blue));
    Store128(t.Blue + at, _mm256_extracti128_si256(green_blue, 1));
  }
  if (left >= 32) {
    const __m256i planes = _mm256_permutevar8x32_epi32(TransposeEightGroups(source, source + 16),
                                                       _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m128i intensity_red = _mm256_castsi256_si128(planes);
    const __m128i green_blue = _mm256_extracti128_si256(planes, 1);
    StoreLow64Avx2(t.Intensity + at, intensity_red);
    StoreHigh64Avx2(t.Red + at, intensity_red);
    StoreLow64Avx2(t.Green + at, green_blue);
    StoreHigh64Avx2(t.Blue + at, green_blue);
    left -= 32;
    source += 32;
    at += 8;
  }
  for (; left >= 8; left -= 8, source += 8, at += 2) WriteGroup(t, at, source);
  ClearPadPixels(t, width);
}

}  // namespace pavo

#endif

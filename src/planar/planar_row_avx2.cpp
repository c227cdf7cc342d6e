// The row writer with AVX2: the SSSE3 form on 64 pixels at a time.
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

// 32 source bytes to 8 bytes of each plane: intensity, red in the low
// 128 bits, green, blue in the high.
PAVO_AVX2 __m256i TransposeEightGroups(__m256i x) {
  // A nibble's bits spread to the even bit places.
  const __m256i spread =
      _mm256_setr_epi8(0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x40, 0x41, 0x44, 0x45, 0x50,
                       0x51, 0x54, 0x55, 0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x40, 0x41,
                       0x44, 0x45, 0x50, 0x51, 0x54, 0x55);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i right = _mm256_shuffle_epi8(spread, _mm256_and_si256(x, nibble));
  const __m256i left =
      _mm256_shuffle_epi8(spread, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
  x = _mm256_or_si256(right, _mm256_add_epi8(left, left));
  x = DeltaSwapAvx2<20>(x, kReflectMask1);
  x = DeltaSwapAvx2<10>(x, kReflectMask2);
  // Within each 128-bit half: the 4 bytes of intensity, red, green, blue.
  const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                          4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  x = _mm256_shuffle_epi8(x, gather);
  // The two halves' bytes of each plane side by side.
  return _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

PAVO_AVX2 void StoreLow64Avx2(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

PAVO_AVX2 void StoreHigh64Avx2(uint8_t* p, __m128i v) {
  _mm_storeh_pi(reinterpret_cast<__m64*>(p), _mm_castsi128_ps(v));
}

}  // namespace

__attribute__((target("avx2"))) void WritePlanarRowAvx2(Machine& machine, uint16_t Width,
                                                        uint16_t Line, uint16_t X,
                                                        const uint8_t* Source) {
  const RowTarget t = TargetOf(machine, Line, X);
  unsigned left = 8u * RowWords(Width);
  unsigned at = 0;
  for (; left >= 32; left -= 32, Source += 32, at += 8) {
    const __m256i planes =
        TransposeEightGroups(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Source)));
    const __m128i intensity_red = _mm256_castsi256_si128(planes);
    const __m128i green_blue = _mm256_extracti128_si256(planes, 1);
    StoreLow64Avx2(t.intensity + at, intensity_red);
    StoreHigh64Avx2(t.red + at, intensity_red);
    StoreLow64Avx2(t.green + at, green_blue);
    StoreHigh64Avx2(t.blue + at, green_blue);
  }
  for (; left >= 8; left -= 8, Source += 8, at += 2) WriteGroup(t, at, Source);
  ClearPadPixels(t, Width);
}

}  // namespace pavo

#endif

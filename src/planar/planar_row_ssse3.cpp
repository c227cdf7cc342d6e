// The row writer with SSSE3: the transposition of planar_row_kernel.h on
// four groups per register, the plane bytes gathered with one byte shuffle.
#include "planar/planar_row_kernel.h"
#include "planar/planar_row_paths.h"

#if defined(PAVO_PLANAR_X86)
#include <tmmintrin.h>

namespace pavo {

using namespace planar_kernel;

namespace {

#define PAVO_SSSE3 __attribute__((target("ssse3"), always_inline)) inline

template <int kShift>
PAVO_SSSE3 __m128i DeltaSwapSsse3(__m128i x, uint64_t mask) {
  const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi64(x, kShift), x),
                                  _mm_set1_epi64x(static_cast<long long>(mask)));
  return _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, kShift)));
}

// 16 source bytes to 4 bytes of each plane: intensity, red, green, blue.
PAVO_SSSE3 __m128i TransposeFourGroupsSsse3(const uint8_t* source) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  x = DeltaSwapSsse3<20>(x, kExchangeMask1);
  x = DeltaSwapSsse3<17>(x, kExchangeMask2);
  x = DeltaSwapSsse3<10>(x, kExchangeMask3);
  // Each 32-bit lane holds bytes I G R B of one half group.
  const __m128i gather = _mm_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15);
  return _mm_shuffle_epi8(x, gather);
}

PAVO_SSSE3 void StoreLow64Ssse3(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

PAVO_SSSE3 void StoreHigh64Ssse3(uint8_t* p, __m128i v) {
  _mm_storeh_pi(reinterpret_cast<__m64*>(p), _mm_castsi128_ps(v));
}

}  // namespace

__attribute__((target("ssse3"))) void WritePlanarRowSsse3(Machine& machine, uint16_t width,
                                                          uint16_t line, uint16_t x,
                                                          const uint8_t* source) {
  const RowTarget t = TargetOf(machine, line, x);
  unsigned left = 8u * RowWords(width);
  unsigned at = 0;
  for (; left >= 32; left -= 32, source += 32, at += 8) {
    const __m128i a = TransposeFourGroupsSsse3(source);
    const __m128i b = TransposeFourGroupsSsse3(source + 16);
    const __m128i intensity_red = _mm_unpacklo_epi32(a, b);
    const __m128i green_blue = _mm_unpackhi_epi32(a, b);
    StoreLow64Ssse3(t.Intensity + at, intensity_red);
    StoreHigh64Ssse3(t.Red + at, intensity_red);
    StoreLow64Ssse3(t.Green + at, green_blue);
    StoreHigh64Ssse3(t.Blue + at, green_blue);
  }
  for (; left >= 8; left -= 8, source += 8, at += 2) WriteGroup(t, at, source);
  ClearPadPixels(t, width);
}

}  // namespace pavo

#endif

// The row writer on plain x86-64: the transposition of planar_row_kernel.h
// on eight 16-pixel groups at a time in two SSE2 registers.
#include "planar/planar_row_kernel.h"
#include "planar/planar_row_paths.h"

#if defined(PAVO_PLANAR_X86)
#include <emmintrin.h>
#endif

namespace pavo {

using namespace planar_kernel;

#if defined(PAVO_PLANAR_X86)

namespace {

template <int kShift>
inline __m128i DeltaSwap128(__m128i x, uint64_t mask) {
  const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi64(x, kShift), x),
                                  _mm_set1_epi64x(static_cast<long long>(mask)));
  return _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, kShift)));
}

// 16 source bytes; each 32-bit lane then holds one half group's intensity,
// green, red and blue bytes.
inline __m128i TransposeFourGroups(const uint8_t* source) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  x = DeltaSwap128<20>(x, kExchangeMask1);
  x = DeltaSwap128<17>(x, kExchangeMask2);
  return DeltaSwap128<10>(x, kExchangeMask3);
}

inline void StoreLow64(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

inline void StoreHigh64(uint8_t* p, __m128i v) {
  _mm_storeh_pi(reinterpret_cast<__m64*>(p), _mm_castsi128_ps(v));
}

}  // namespace

void WritePlanarRowBaseline(Machine& machine, uint16_t width, uint16_t line, uint16_t x,
                            const uint8_t* source) {
  const RowTarget t = TargetOf(machine, line, x);
  unsigned left = 8u * RowWords(width);
  unsigned at = 0;
  for (; left >= 32; left -= 32, source += 32, at += 8) {
    // Half groups 0-3 in a, 4-7 in b, each as bytes I G R B; three rounds
    // of byte interleaving gather each plane's 8 bytes in order.
    const __m128i a = TransposeFourGroups(source);
    const __m128i b = TransposeFourGroups(source + 16);
    const __m128i u = _mm_unpacklo_epi8(a, b);
    const __m128i v = _mm_unpackhi_epi8(a, b);
    const __m128i w = _mm_unpacklo_epi8(u, v);
    const __m128i z = _mm_unpackhi_epi8(u, v);
    const __m128i intensity_green = _mm_unpacklo_epi8(w, z);
    const __m128i red_blue = _mm_unpackhi_epi8(w, z);
    StoreLow64(t.Intensity + at, intensity_green);
    StoreHigh64(t.Green + at, intensity_green);
    StoreLow64(t.Red + at, red_blue);
    StoreHigh64(t.Blue + at, red_blue);
  }
  for (; left >= 8; left -= 8, source += 8, at += 2) WriteGroup(t, at, source);
  ClearPadPixels(t, width);
}

#else

void WritePlanarRowBaseline(Machine& machine, uint16_t Width, uint16_t Line, uint16_t X,
                            const uint8_t* Source) {
  const RowTarget t = TargetOf(machine, Line, X);
  for (unsigned group = 0; group < RowWords(Width); ++group) {
    WriteGroup(t, 2 * group, Source + 8 * group);
  }
  ClearPadPixels(t, Width);
}

#endif

}  // namespace pavo

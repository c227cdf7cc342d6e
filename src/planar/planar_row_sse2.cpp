// The row writer on plain x86-64: the transposition of planar_row_kernel.h
// done on four 16-pixel groups at a time in SSE2 registers.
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
  const __m128i t =
      _mm_and_si128(_mm_xor_si128(_mm_srli_epi64(x, kShift), x), _mm_set1_epi64x(mask));
  return _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, kShift)));
}

// 16 source bytes to 4 bytes of each plane: intensity in bytes 0-3, red
// 4-7, green 8-11, blue 12-15.
inline __m128i TransposeFourGroups(__m128i x) {
  x = DeltaSwap128<2>(x, kInterleaveMask1);
  x = DeltaSwap128<1>(x, kInterleaveMask2);
  x = DeltaSwap128<20>(x, kReflectMask1);
  x = DeltaSwap128<10>(x, kReflectMask2);
  // Each 32-bit lane now holds one half group's intensity, red, green and
  // blue bytes; a 4 x 4 byte transposition gathers them plane by plane.
  x = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
  return _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
}

inline void StoreHigh64(uint8_t* p, __m128i v) {
  _mm_storeh_pi(reinterpret_cast<__m64*>(p), _mm_castsi128_ps(v));
}

}  // namespace

void WritePlanarRowBaseline(Machine& machine, uint16_t Width, uint16_t Line, uint16_t X,
                            const uint8_t* Source) {
  const RowTarget t = TargetOf(machine, Line, X);
  unsigned left = 8u * RowWords(Width);
  unsigned at = 0;
  for (; left >= 32; left -= 32, Source += 32, at += 8) {
    const __m128i a =
        TransposeFourGroups(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Source)));
    const __m128i b =
        TransposeFourGroups(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + 16)));
    const __m128i intensity_red = _mm_unpacklo_epi32(a, b);
    const __m128i green_blue = _mm_unpackhi_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t.intensity + at), intensity_red);
    StoreHigh64(t.red + at, intensity_red);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t.green + at), green_blue);
    StoreHigh64(t.blue + at, green_blue);
  }
  for (; left >= 8; left -= 8, Source += 8, at += 2) WriteGroup(t, at, Source);
  ClearPadPixels(t, Width);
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

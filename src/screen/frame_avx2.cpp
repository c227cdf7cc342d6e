// The graphics page to the frame with AVX2: the SSE2 form of
// frame_graphics.cpp on 32 columns a step.
#include <cstring>

#include "screen/frame_graphics.h"
#include "screen/frame_paths.h"

#if defined(PAVO_FRAME_X86)
#include <immintrin.h>

namespace pavo {

namespace {

using namespace frame_graphics;

#define PAVO_AVX2 __attribute__((target("avx2"), always_inline)) inline

template <int kShift>
PAVO_AVX2 void ExchangeAvx2(__m256i& x, __m256i& y, uint8_t mask) {
  const __m256i t = _mm256_and_si256(_mm256_xor_si256(x, _mm256_srli_epi16(y, kShift)),
                                     _mm256_set1_epi8(static_cast<char>(mask)));
  x = _mm256_xor_si256(x, t);
  y = _mm256_xor_si256(y, _mm256_slli_epi16(t, kShift));
}

PAVO_AVX2 void Store128(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Four columns from out's and four from 16 columns on (the two 128-bit
// halves of x) to their pixels.
PAVO_AVX2 void EightColumns(__m256i x, uint8_t* out) {
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(x, 4), low_nibbles);
  const __m256i low = _mm256_and_si256(x, low_nibbles);
  const __m256i first = _mm256_unpacklo_epi32(high, low);
  const __m256i second = _mm256_unpackhi_epi32(high, low);
  Store128(out, _mm256_castsi256_si128(first));
  Store128(out + 16, _mm256_castsi256_si128(second));
  Store128(out + 128, _mm256_extracti128_si256(first, 1));
  Store128(out + 144, _mm256_extracti128_si256(second, 1));
}

PAVO_AVX2 __m256i Load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The unpacks work within 128-bit halves: the low half of each register
// holds columns 0 to 15 of the step, the high half columns 16 to 31.
__attribute__((target("avx2"))) void DrawGraphicsAvx2(const Page& page, int from, int to,
                                                      uint8_t* pixels) {
  int at = from;
  for (; at + 32 <= to; at += 32) {
    __m256i blue = Load256(page[0] + at), red = Load256(page[1] + at);
    __m256i green = Load256(page[2] + at), intensity = Load256(page[3] + at);
    ExchangeAvx2<1>(intensity, green, kSwapMask0);
    ExchangeAvx2<1>(red, blue, kSwapMask0);
    ExchangeAvx2<2>(intensity, red, kSwapMask1);
    ExchangeAvx2<2>(green, blue, kSwapMask1);
    const __m256i ig_low = _mm256_unpacklo_epi8(intensity, green);
    const __m256i ig_high = _mm256_unpackhi_epi8(intensity, green);
    const __m256i rb_low = _mm256_unpacklo_epi8(red, blue);
    const __m256i rb_high = _mm256_unpackhi_epi8(red, blue);
    uint8_t* out = pixels + at * 8;
    EightColumns(_mm256_unpacklo_epi16(ig_low, rb_low), out);
    EightColumns(_mm256_unpackhi_epi16(ig_low, rb_low), out + 32);
    EightColumns(_mm256_unpacklo_epi16(ig_high, rb_high), out + 64);
    EightColumns(_mm256_unpackhi_epi16(ig_high, rb_high), out + 96);
  }
  DrawColumnsScalar(page, at, to, pixels);
}

}  // namespace

void ComposeFrameAvx2(const Machine& machine, Frame& frame) {
  ComposeWith(machine, frame, DrawGraphicsAvx2);
}

}  // namespace pavo

#endif

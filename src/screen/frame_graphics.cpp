// The graphics page to the frame: 64-bit table lookups, and SSE2 (which every
// x86-64 processor has).
#include "screen/frame_graphics.h"

#include <cstring>

#include "screen/frame_paths.h"

#if defined(PAVO_FRAME_X86)
#include <emmintrin.h>
#endif

namespace pavo {

namespace {

using namespace frame_graphics;

// For every byte of plane p, its eight pixels' colour bit p (bit 7 leftmost,
// at the lowest address), so that a column's pixels are four lookups ORed.
struct PlaneSpread {
  uint8_t Bytes[4][256][8];
};

constexpr PlaneSpread MakePlaneSpread() {
  PlaneSpread spread{};
  for (int plane = 0; plane < 4; ++plane) {
    for (int value = 0; value < 256; ++value) {
      for (int pixel = 0; pixel < 8; ++pixel)
        spread.Bytes[plane][value][pixel] =
            static_cast<uint8_t>((value >> (7 - pixel) & 1) << plane);
    }
  }
  return spread;
}

constexpr PlaneSpread kPlaneSpread = MakePlaneSpread();

uint64_t SpreadOf(int plane, uint8_t value) {
  uint64_t word;
  std::memcpy(&word, kPlaneSpread.Bytes[plane][value], sizeof word);
  return word;
}

}  // namespace

void frame_graphics::DrawColumnsScalar(const Page& page, int from, int to, uint8_t* pixels) {
  for (int at = from; at < to; ++at) {
    const uint64_t word = SpreadOf(0, page[0][at]) | SpreadOf(1, page[1][at]) |
                          SpreadOf(2, page[2][at]) | SpreadOf(3, page[3][at]);
    std::memcpy(pixels + at * 8, &word, sizeof word);
  }
}

namespace {

#if defined(PAVO_FRAME_X86)

// The bits of x selected by mask and those of y kShift places above them
// change places.
template <int kShift>
void Exchange(__m128i& x, __m128i& y, uint8_t mask) {
  const __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi16(y, kShift)),
                                  _mm_set1_epi8(static_cast<char>(mask)));
  x = _mm_xor_si128(x, t);
  y = _mm_xor_si128(y, _mm_slli_epi16(t, kShift));
}

// Four columns of exchanged bytes, side by side, to their 32 pixels.
void FourColumns(__m128i x, uint8_t* out) {
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(x, 4), low_nibbles);
  const __m128i low = _mm_and_si128(x, low_nibbles);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(high, low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi32(high, low));
}

__m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 16 columns a step: the planes' bits exchanged, their bytes laid side by
// side, four columns a register.
void DrawGraphicsSse2(const Page& page, int from, int to, uint8_t* pixels) {
  int at = from;
  for (; at + 16 <= to; at += 16) {
    __m128i blue = Load(page[0] + at), red = Load(page[1] + at);
    __m128i green = Load(page[2] + at), intensity = Load(page[3] + at);
    Exchange<1>(intensity, green, kSwapMask0);
    Exchange<1>(red, blue, kSwapMask0);
    Exchange<2>(intensity, red, kSwapMask1);
    Exchange<2>(green, blue, kSwapMask1);
    const __m128i ig_low = _mm_unpacklo_epi8(intensity, green);
    const __m128i ig_high = _mm_unpackhi_epi8(intensity, green);
    const __m128i rb_low = _mm_unpacklo_epi8(red, blue);
    const __m128i rb_high = _mm_unpackhi_epi8(red, blue);
    uint8_t* out = pixels + at * 8;
    FourColumns(_mm_unpacklo_epi16(ig_low, rb_low), out);
    FourColumns(_mm_unpackhi_epi16(ig_low, rb_low), out + 32);
    FourColumns(_mm_unpacklo_epi16(ig_high, rb_high), out + 64);
    FourColumns(_mm_unpackhi_epi16(ig_high, rb_high), out + 96);
  }
  DrawColumnsScalar(page, at, to, pixels);
}

#endif

}  // namespace

void ComposeFrameScalar(const Machine& machine, Frame& frame) {
  ComposeWith(machine, frame, DrawColumnsScalar);
}

#if defined(PAVO_FRAME_X86)
void ComposeFrameSse2(const Machine& machine, Frame& frame) {
  ComposeWith(machine, frame, DrawGraphicsSse2);
}
#endif

}  // namespace pavo

// Copies and clears of the few bytes of one plane line (at most 80), done in
// registers: the row routines make thousands of them per picture, and a
// library call for each costs more than the bytes.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace pavo {

inline constexpr unsigned kShortCopyMax = 80;

// Copies count bytes (at most 80) like memmove: every byte is read before
// any is written, so the two places may overlap.
inline void MoveShort(uint8_t* to, const uint8_t* from, unsigned count) {
#if defined(__x86_64__)
  if (count >= 16) {
    __m128i chunk[5];
    const unsigned whole = (count - 1) / 16;  // chunks before the last
    for (unsigned i = 0; i < whole; ++i)
      chunk[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16));
    for (unsigned i = 0; i < whole; ++i)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i), chunk[i]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 16), last);
    return;
  }
#endif
  if (count >= 8 && count <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else if (count >= 4 && count < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + count - 4, &tail, 4);
  } else if (count >= 2 && count < 4) {
    uint16_t head, tail;
    std::memcpy(&head, from, 2);
    std::memcpy(&tail, from + count - 2, 2);
    std::memcpy(to, &head, 2);
    std::memcpy(to + count - 2, &tail, 2);
  } else if (count == 1) {
    *to = *from;
  } else if (count > 16) {
    std::memmove(to, from, count);
  }
}

// Sets count bytes (at most 80) to 0.
inline void ClearShort(uint8_t* to, unsigned count) {
#if defined(__x86_64__)
  if (count >= 16) {
    const __m128i zero = _mm_setzero_si128();
    for (unsigned i = 0; i + 16 <= count; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 16), zero);
    return;
  }
#endif
  if (count >= 8 && count <= 16) {
    const uint64_t zero = 0;
    std::memcpy(to, &zero, 8);
    std::memcpy(to + count - 8, &zero, 8);
  } else if (count >= 4 && count < 8) {
    const uint32_t zero = 0;
    std::memcpy(to, &zero, 4);
    std::memcpy(to + count - 4, &zero, 4);
  } else if (count >= 2 && count < 4) {
    const uint16_t zero = 0;
    std::memcpy(to, &zero, 2);
    std::memcpy(to + count - 2, &zero, 2);
  } else if (count == 1) {
    *to = 0;
  } else if (count > 16) {
    std::memset(to, 0, count);
  }
}

}  // namespace pavo

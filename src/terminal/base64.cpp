/*
 * Converts between bytes and base64 text through one alphabet, which also yields the decoding
 * table at compile time. Both directions append to the caller's container and leave what it
 * already holds.
 */
#include "terminal/base64.h"

#include <array>

namespace pavo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> DecodeTable() {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr std::array<int8_t, 256> kDecode = DecodeTable();

}  // namespace

void AppendBase64(const uint8_t* bytes, size_t count, std::string& out) {
  out.reserve(out.size() + (count + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  // One or two bytes are left, padded with zero bits: "f" (0x66) gives the values 25 and 32, so
  // "Zg==".
  if (i < count) {
    const bool two = i + 1 < count;
    const uint32_t group = uint32_t{bytes[i]} << 16 | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += two ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
}

// On false, bytes may already hold what was decoded before the bad character.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& bytes) {
  uint32_t group = 0;
  int bits = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    const int value = kDecode[static_cast<uint8_t>(text[i])];
    if (value < 0) return false;
    group = group << 6 | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The cast keeps the low eight bits, so older bits still in group do no harm. For "Zg",
      // group is 1632 with 12 bits; shifted right by 4 it gives 102, "f".
      bytes.push_back(static_cast<uint8_t>(group >> bits));
    }
  }
  const size_t padding = text.size() - i;
  for (; i < text.size(); ++i) {
    if (text[i] != '=') return false;
  }
  // Whole groups of four characters, the padding included.
  return text.size() % 4 == 0 && padding <= 2;
}

}  // namespace pavo

// The text codec of the whole program: UTF-8 sequences (the program's own
// texts and the host's file names), Shift-JIS (the PC-9801's code page 932,
// which DOS file names and console bytes may be in) and the cells a
// character takes on the text screen.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pavo {

// ---- UTF-8 -------------------------------------------------------------------

// What stands for bytes that are no character.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

enum class Utf8Status : uint8_t {
  Valid,       // a whole character
  Invalid,     // the first byte starts no valid sequence
  Incomplete,  // the bytes end inside a sequence that is valid so far
};

struct Utf8Char {
  Utf8Status Status = Utf8Status::Invalid;
  std::size_t Length = 0;  // bytes of a valid character
  char32_t Ch = 0;         // the character, when valid
};

// The bytes of the UTF-8 sequence that starts with lead, 0 for a byte that
// starts none (a continuation byte, C0h, C1h, F5h-FFh).
constexpr std::size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The character at the start of bytes. Only shortest forms of the code
// points up to 10FFFFh outside the surrogates are valid. Empty bytes are
// incomplete.
constexpr Utf8Char DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return {Utf8Status::Incomplete, 0, 0};
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const std::size_t length = Utf8SequenceLength(lead);
  if (length == 0) return {};
  if (length == 1) return {Utf8Status::Valid, 1, lead};
  // The second byte's range rules out overlong forms (E0h, F0h), the
  // surrogates (EDh) and code points above 10FFFFh (F4h).
  const uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {Utf8Status::Incomplete, 0, 0};
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return {};
    value = (value << 6) | (byte & 0x3F);
  }
  return {Utf8Status::Valid, length, value};
}

// Appends the UTF-8 form of ch (a code point up to 10FFFFh).
void AppendUtf8(std::string& out, char32_t ch);

// ---- Shift-JIS -------------------------------------------------------------------

// The first byte of a double-byte character: 81h-9Fh or E0h-FCh.
constexpr bool IsShiftJisLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// The second byte of a double-byte character: 40h-7Eh or 80h-FCh.
constexpr bool IsShiftJisTrail(uint8_t b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The half-width katakana U+FF61-U+FF9F are the single bytes A1h-DFh.
inline constexpr char32_t kHalfWidthKatakanaFirst = 0xFF61;
inline constexpr char32_t kHalfWidthKatakanaLast = 0xFF9F;

constexpr bool IsHalfWidthKatakana(char32_t ch) {
  return ch >= kHalfWidthKatakanaFirst && ch <= kHalfWidthKatakanaLast;
}
// The katakana of a single byte A1h-DFh, none for any other byte.
constexpr std::optional<char32_t> HalfWidthKatakanaOfByte(uint8_t b) {
  if (b < 0xA1 || b > 0xDF) return std::nullopt;
  return static_cast<char32_t>(kHalfWidthKatakanaFirst + (b - 0xA1));
}
// The single byte of a half-width katakana, none for any other character.
constexpr std::optional<uint8_t> ByteOfHalfWidthKatakana(char32_t ch) {
  if (!IsHalfWidthKatakana(ch)) return std::nullopt;
  return static_cast<uint8_t>(0xA1 + (ch - kHalfWidthKatakanaFirst));
}

// Double-byte characters to Unicode through the system's CP932 table, opened
// when first needed.
class ShiftJisDecoder {
 public:
  ShiftJisDecoder() = default;
  ~ShiftJisDecoder();
  ShiftJisDecoder(const ShiftJisDecoder&) = delete;
  ShiftJisDecoder& operator=(const ShiftJisDecoder&) = delete;

  // False when the system has no CP932 table.
  bool Available();
  // The character of a lead and trail byte, none when the pair has no
  // character (or no table is available).
  std::optional<char32_t> Decode(uint8_t lead, uint8_t trail);

 private:
  iconv_t table_ = reinterpret_cast<iconv_t>(-1);
  bool tried_ = false;
};

// ---- Host text ---------------------------------------------------------------------

// What stands for a Shift-JIS pair that has no character.
inline constexpr char32_t kGeta = 0x3013;  // 〓

// One character of host text: bytes that are UTF-8 or Shift-JIS, as file
// names and the program's console bytes may be.
struct HostChar {
  std::size_t Length = 1;
  char32_t Ch = kReplacementCharacter;
  int Cells = 1;  // on the text screen
};

// The character at the start of bytes (not empty), taken as the bytes stand:
// a valid UTF-8 sequence; else a Shift-JIS lead byte with a trail byte, the
// pair's character through the CP932 table (kGeta when it has none), two
// cells; else the one byte: a half-width katakana (A1h-DFh), or
// kReplacementCharacter, one cell.
HostChar DecodeHostChar(std::string_view bytes, ShiftJisDecoder& shift_jis);

// Host text as UTF-8, each character as DecodeHostChar reads it, control
// codes as kReplacementCharacter: a file name to show (a window title).
std::string HostTextToUtf8(std::string_view bytes);

// ---- Cells of the text screen ------------------------------------------------------

// ASCII and half-width katakana take one cell, every other character two.
constexpr int CellWidth(char32_t ch) {
  return (ch < 0x80 || IsHalfWidthKatakana(ch)) ? 1 : 2;
}

// The cells a UTF-8 text takes on the text screen; a byte that is no valid
// UTF-8 counts as one cell.
constexpr int Utf8Cells(std::string_view text) {
  int cells = 0;
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    const bool valid = c.Status == Utf8Status::Valid;
    cells += valid ? CellWidth(c.Ch) : 1;
    text.remove_prefix(valid ? c.Length : 1);
  }
  return cells;
}

}  // namespace pavo

/*
 * Writes code points as UTF-8 and reads host bytes that may be UTF-8 or CP932. HostTextToUtf8
 * walks a text one character at a time: DecodeHostChar tries UTF-8 first, then a Shift-JIS pair
 * through ShiftJisDecoder, then a single byte, and AppendUtf8 writes the result. The iconv table
 * is opened on the first pair that needs it and stays open for the life of the decoder.
 */
#include "common/text_codec.h"

namespace pavo {

// The first branch that fits gives the shortest form, the only one DecodeUtf8 takes back. U+3042
// goes to the third branch and becomes E3h 81h 82h.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

ShiftJisDecoder::~ShiftJisDecoder() {
  if (table_ != reinterpret_cast<iconv_t>(-1)) iconv_close(table_);
}

bool ShiftJisDecoder::Available() {
  if (!tried_) {
    // Set before the result is known, so a failed open is remembered and not tried again for each
    // pair.
    tried_ = true;
    table_ = iconv_open("UTF-32LE", "CP932");
  }
  return table_ != reinterpret_cast<iconv_t>(-1);
}

std::optional<char32_t> ShiftJisDecoder::Decode(uint8_t lead, uint8_t trail) {
  if (!Available()) return std::nullopt;
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char out[8] = {};
  char* in_p = in;
  char* out_p = reinterpret_cast<char*>(out);
  std::size_t in_left = sizeof in, out_left = sizeof out;
  // Puts the converter back in its initial state, so a pair that failed earlier cannot affect this
  // one.
  iconv(table_, nullptr, nullptr, nullptr, nullptr);
  // The output has room for two characters; anything but exactly 4 bytes means the pair did not
  // become one character.
  if (iconv(table_, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1) ||
      sizeof out - out_left != 4) {
    return std::nullopt;
  }
  // Low byte first whatever the host's byte order: 82h A0h gives 42h 30h 00h 00h, which is U+3042.
  // The top byte is widened first so that its shift stays unsigned.
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                               (static_cast<uint32_t>(out[3]) << 24));
}

HostChar DecodeHostChar(std::string_view bytes, ShiftJisDecoder& shift_jis) {
  HostChar result;
  const Utf8Char utf8 = DecodeUtf8(bytes);
  if (utf8.Status == Utf8Status::Valid) {
    result.Length = utf8.Length;
    result.Ch = utf8.Ch;
    result.Cells = CellWidth(utf8.Ch);
    return result;
  }
  // Incomplete UTF-8 comes here as well as invalid: a text that ends after E3h 81h is read as a
  // Shift-JIS pair.
  const auto lead = static_cast<uint8_t>(bytes[0]);
  if (bytes.size() >= 2 && IsShiftJisLead(lead) &&
      IsShiftJisTrail(static_cast<uint8_t>(bytes[1]))) {
    result.Length = 2;
    result.Ch = shift_jis.Decode(lead, static_cast<uint8_t>(bytes[1])).value_or(kGeta);
    result.Cells = 2;
    return result;
  }
  result.Ch = HalfWidthKatakanaOfByte(lead).value_or(kReplacementCharacter);
  return result;
}

std::string HostTextToUtf8(std::string_view bytes) {
  ShiftJisDecoder shift_jis;
  std::string text;
  while (!bytes.empty()) {
    const HostChar c = DecodeHostChar(bytes, shift_jis);
    AppendUtf8(text, c.Ch < 0x20 || c.Ch == 0x7F ? kReplacementCharacter : c.Ch);
    // Length is at least 1 in every outcome, so the loop always ends.
    bytes.remove_prefix(c.Length);
  }
  return text;
}

}  // namespace pavo

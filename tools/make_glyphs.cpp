// Makes the text screen's glyph table: reads Unifont's Japanese glyphs (and
// Unifont itself for code points the Japanese file lacks) and writes a C++
// source file with the glyphs of every character the PC-9801's text screen
// can show: ASCII, the half-width katakana and every double-byte character of
// Shift-JIS (CP932), decoded by the program's text codec.
//
//   make_glyphs unifont_jp.hex unifont.hex glyph_table.cpp
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text_codec.h"

namespace {

using GlyphHex = std::map<uint32_t, std::string>;

// Each line is a hexadecimal code point, a colon and the glyph's rows as hex digits. False means
// only that the file could not be opened; lines that do not fit are passed over.
bool ReadHex(const char* path, GlyphHex& glyphs) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const uint32_t code = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    std::string hex = line.substr(colon + 1);
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    // 32 digits are 16 bytes, a glyph 8 pixels wide and 16 high; 64 digits are one 16 pixels wide.
    // Other lengths are dropped, and emplace keeps the first glyph when a code point comes twice.
    if (hex.size() == 32 || hex.size() == 64) glyphs.emplace(code, hex);
  }
  return true;
}

// The code points of CP932's double-byte characters.
bool AddCp932DoubleBytes(std::set<uint32_t>& codes) {
  pavo::ShiftJisDecoder decoder;
  if (!decoder.Available()) return false;
  for (int lead = 0; lead <= 0xFF; ++lead) {
    if (!pavo::IsShiftJisLead(static_cast<uint8_t>(lead))) continue;
    for (int trail = 0; trail <= 0xFF; ++trail) {
      if (!pavo::IsShiftJisTrail(static_cast<uint8_t>(trail))) continue;
      // A pair without a character gives no value and is skipped. Pairs that decode to the same
      // code point leave one entry in the set.
      const std::optional<char32_t> code =
          decoder.Decode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (code) codes.insert(*code);
    }
  }
  return true;
}

// One cell for ASCII and half-width katakana, two for everything else.
bool OneCell(uint32_t code) {
  return pavo::CellWidth(code) == 1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Two digits make a byte, the first one high. The lengths ReadHex lets through give 16 or 32
// bytes, and main tells narrow glyphs from wide ones by that size.
std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(HexDigit(hex[i]) << 4 | HexDigit(hex[i + 1])));
  }
  return bytes;
}

// A two-cell character with a narrow glyph is drawn centred in its 16 pixels.
std::vector<uint8_t> Widened(const std::vector<uint8_t>& narrow) {
  std::vector<uint8_t> wide;
  for (uint8_t row : narrow) {
    // Four blank pixels go on each side: a row 0xFF becomes 0x0FF0, stored as 0x0F and 0xF0, left
    // half first. So 16 bytes become 32.
    const unsigned shifted = static_cast<unsigned>(row) << 4;
    wide.push_back(static_cast<uint8_t>(shifted >> 8));
    wide.push_back(static_cast<uint8_t>(shifted & 0xFF));
  }
  return wide;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_glyphs unifont_jp.hex unifont.hex out.cpp\n";
    return 2;
  }
  GlyphHex japanese;
  GlyphHex fallback;
  if (!ReadHex(argv[1], japanese) || !ReadHex(argv[2], fallback)) {
    std::cerr << "make_glyphs: cannot read " << argv[1] << " or " << argv[2] << "\n";
    return 1;
  }

  // The set drops duplicates and iterates in ascending order, so the codes in the written table
  // are sorted too.
  std::set<uint32_t> codes;
  for (uint32_t c = 0x20; c <= 0x7E; ++c) codes.insert(c);
  for (char32_t c = pavo::kHalfWidthKatakanaFirst; c <= pavo::kHalfWidthKatakanaLast; ++c) {
    codes.insert(c);
  }
  if (!AddCp932DoubleBytes(codes)) {
    std::cerr << "make_glyphs: iconv knows no CP932\n";
    return 1;
  }

  std::vector<uint32_t> table_codes;
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> bits;
  for (uint32_t code : codes) {
    // kCodes is written as uint16_t, which holds nothing above 0xFFFF.
    if (code > 0xFFFF) continue;
    const std::string* hex = nullptr;
    // The Japanese file wins; the other one is asked only for code points it lacks.
    if (auto found = japanese.find(code); found != japanese.end()) {
      hex = &found->second;
    } else if (auto other = fallback.find(code); other != fallback.end()) {
      hex = &other->second;
    }
    if (hex == nullptr) continue;  // no glyph anywhere (the private use area)
    std::vector<uint8_t> glyph = HexBytes(*hex);
    // A wide glyph cannot be fitted into one cell, so this ends the run. The opposite case, a
    // narrow glyph for two cells, is mended by Widened below.
    if (OneCell(code) && glyph.size() != 16) {
      std::cerr << "make_glyphs: U+" << std::hex << code << " has no glyph of one cell\n";
      return 1;
    }
    if (!OneCell(code) && glyph.size() == 16) glyph = Widened(glyph);
    table_codes.push_back(code);
    // The offset is taken before the glyph's bytes are added, so it marks where they start.
    offsets.push_back(static_cast<uint32_t>(bits.size()));
    bits.insert(bits.end(), glyph.begin(), glyph.end());
  }
  // One more offset closes the last glyph, so glyph i spans kOffsets[i] to kOffsets[i + 1] and
  // needs no size of its own. A 16-byte glyph followed by a 32-byte one gives 0, 16, 48.
  offsets.push_back(static_cast<uint32_t>(bits.size()));

  // The output is opened only once the whole table is built, so a failure above leaves an existing
  // file untouched.
  FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) {
    std::cerr << "make_glyphs: cannot write " << argv[3] << "\n";
    return 1;
  }
  std::fprintf(out, "// Made by make_glyphs from Unifont's glyphs; not to be edited.\n");
  std::fprintf(out, "#include \"screen/glyph_table.h\"\n\nnamespace pavo::glyph_table {\n\n");
  // kCount is the number of codes; kOffsets has one entry more.
  std::fprintf(out, "const size_t kCount = %zu;\n\nconst uint16_t kCodes[] = {",
               table_codes.size());
  for (size_t i = 0; i < table_codes.size(); ++i) {
    std::fprintf(out, "%s0x%04X,", i % 12 == 0 ? "\n" : " ", table_codes[i]);
  }
  std::fprintf(out, "\n};\n\nconst uint32_t kOffsets[] = {");
  for (size_t i = 0; i < offsets.size(); ++i) {
    std::fprintf(out, "%s%u,", i % 12 == 0 ? "\n" : " ", offsets[i]);
  }
  std::fprintf(out, "\n};\n\nconst uint8_t kBits[] = {");
  for (size_t i = 0; i < bits.size(); ++i) {
    std::fprintf(out, "%s%u,", i % 32 == 0 ? "\n" : "", bits[i]);
  }
  std::fprintf(out, "\n};\n\n}  // namespace pavo::glyph_table\n");
  // Buffered output may reach the disk only here, so a full disk can first show as a failing
  // fclose.
  if (std::fclose(out) != 0) {
    std::cerr << "make_glyphs: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}

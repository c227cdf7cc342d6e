/*
 * Checks the glyph table through FindGlyph: which characters have a glyph, how wide it is, and
 * which have none. The fixed texts are decoded from UTF-8 into code points and looked up one by
 * one, so a text added to the list is covered without further code.
 */
#include "screen/glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/text_codec.h"

namespace pavo::testing {
namespace {

// Every text the program writes to its console, as the program writes it.
const std::vector<std::string_view> kFixedTexts = {
    "CEL fileの指定をして下さい。",
    "KCF fileが見つかりませんのでモノトーンパレットを使用します。",
    "BGI driver Error",
    "KCF fileが見つかりません。",
    "CEL が表示可能範囲を越えています。",
    "CEL fileが見つかりません。",
    " 読み込み中  ",
    "*****  ",
    " : ",
    " x ",
    " pixcel  *****",
    "何かキーを押して下さい．．．",
    "*****  PAVO  ver.",
    "0.05z",
    "  *****",
    "94/03/09",
    "PAVO  (-|/[Option]) [Cel file] ([KCF file])",
    "[Option] P    : 裏VRAMを使用して400Line超のCELを表示します。",
    "1～5 : 起動時のCEL表示位置を指定します。",
    "（1:左上,2:右上,3:左下,4:右下,5:任意。デフォルトは3です）",
    "H,?      : ヘルプ（この画面）",
    "[Cel file] : Cel file をfull pathで指定して下さい。",
    "[KCF file] : KCF file をfull pathで指定して下さい。",
    "キー操作     <BS>        : 画面を残さずに終了",
    "<ESQ>       : 画面を残して終了（パレット 50%）",
    "<TAB>       : 画面を残して終了（パレット 100%）",
    "<0>～<9>    : マルチパレット",
    "<INS>       : パレット 100% <-> 50% 切替え",
    "<DEL>       : 表示位置変更（任意）",
    "<RET>       : 表示位置変更（四隅）",
    "<HELP>      : ヘルプ表示",
    "<UP>,<DOWN> : /P指定時、画面スクロール",
    "<ROLL UP>   : 終了時、ファンクションキーを再表示する",
    "<ROLL DOWN> : 終了時、ファンクションキーを再表示しない",
    " 表示中...",
    " pixcel",
    "　　[SPACE]:確定／[ESC]:中断",
    "^C",
};

std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> codes;
  while (!utf8.empty()) {
    const Utf8Char c = DecodeUtf8(utf8);
    EXPECT_EQ(c.Status, Utf8Status::Valid) << utf8;
    // EXPECT_EQ only records the failure, and ASSERT_EQ cannot be used in a function that returns
    // a value; the break ends the decoding and the codes found so far are returned.
    if (c.Status != Utf8Status::Valid) break;
    codes.push_back(c.Ch);
    utf8.remove_prefix(c.Length);
  }
  return codes;
}

TEST(Glyphs, EveryCharacterOfTheFixedTextsHasItsGlyph) {
  for (std::string_view text : kFixedTexts) {
    for (char32_t code : CodePoints(text)) {
      const Glyph glyph = FindGlyph(code);
      ASSERT_NE(glyph.Rows, nullptr)
          << "U+" << std::hex << static_cast<uint32_t>(code) << " in " << text;
      // The glyph must fill just the cells that CellWidth gives the character: 8 pixels for one,
      // 16 for two.
      EXPECT_EQ(glyph.Width, CellWidth(code) * 8) << std::hex << static_cast<uint32_t>(code);
    }
  }
}

TEST(Glyphs, OneCellForAsciiAndHalfWidthKatakanaTwoForTheRest) {
  struct Case {
    char32_t Code;
    int Width;
  };
  // U+FF61 and U+FF9F are the two ends of the half-width katakana. U+00A7 shows that a low code
  // does not imply a narrow glyph.
  for (Case c :
       {Case{U' ', 8}, Case{U'~', 8}, Case{U'\uFF61', 8}, Case{U'\uFF9F', 8}, Case{U'\u3000', 16},
        Case{U'\u8868', 16}, Case{U'\u2460', 16}, Case{U'\u00A7', 16}}) {
    const Glyph glyph = FindGlyph(c.Code);
    ASSERT_NE(glyph.Rows, nullptr) << std::hex << static_cast<uint32_t>(c.Code);
    EXPECT_EQ(glyph.Width, c.Width) << std::hex << static_cast<uint32_t>(c.Code);
  }
  // The letter A has set pixels; the blank has none.
  int set = 0;
  // Indexing by row alone works because both glyphs are 8 pixels wide, one byte a row. The sum
  // counts rows with some pixel set, not pixels.
  for (int row = 0; row < kGlyphHeight; ++row) set += FindGlyph(U'A').Rows[row] != 0;
  EXPECT_GT(set, 4);
  for (int row = 0; row < kGlyphHeight; ++row) EXPECT_EQ(FindGlyph(U' ').Rows[row], 0);
}

TEST(Glyphs, NoneForWhatTheTextScreenCannotShow) {
  // U+1F600 is turned away by its range before the search; the others are searched for and not
  // found.
  for (char32_t code : {U'\0', U'\x1F', U'\x7F', U'\u00E9', U'\U0001F600', U'\uE000'}) {
    EXPECT_EQ(FindGlyph(code).Rows, nullptr) << std::hex << static_cast<uint32_t>(code);
  }
}

}  // namespace
}  // namespace pavo::testing

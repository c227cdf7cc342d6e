// The viewer's fixed texts, all in one place, as UTF-8. On the PC-9801 text
// screen ASCII and half-width katakana take one cell and every other
// character two; every help line measures exactly 78 cells, so none wraps on
// the 80-column screen (and each is 78 bytes in Shift-JIS).
#pragma once

#include <array>
#include <string_view>

#include "common/text_codec.h"

namespace pavo::texts {

// The banner, written in two pieces on one line.
inline constexpr std::string_view kBannerTitle = "*****  PAVO  ver.0.05z  *****";
inline constexpr std::string_view kBannerDate = "    94/03/09";

// The help screen: the usage line and what the options and keys do.
inline constexpr std::array<std::string_view, 21> kHelpLines = {
    "                                                                              ",
    " PAVO  (-|/[Option]) [Cel file] ([KCF file])                                  ",
    "                                                                              ",
    "    [Option] P    : 裏VRAMを使用して400Line超のCELを表示します。              ",
    "             1～5 : 起動時のCEL表示位置を指定します。                         ",
    "                    （1:左上,2:右上,3:左下,4:右下,5:任意。デフォルトは3です） ",
    "             H,?      : ヘルプ（この画面）                                    ",
    "    [Cel file] : Cel file をfull pathで指定して下さい。                       ",
    "    [KCF file] : KCF file をfull pathで指定して下さい。                       ",
    "                                                                              ",
    "    キー操作     <BS>        : 画面を残さずに終了                             ",
    "                 <ESQ>       : 画面を残して終了（パレット 50%）               ",
    "                 <TAB>       : 画面を残して終了（パレット 100%）              ",
    "                 <0>～<9>    : マルチパレット                                 ",
    "                 <INS>       : パレット 100% <-> 50% 切替え                   ",
    "                 <DEL>       : 表示位置変更（任意）                           ",
    "                 <RET>       : 表示位置変更（四隅）                           ",
    "                 <HELP>      : ヘルプ表示                                     ",
    "                 <UP>,<DOWN> : /P指定時、画面スクロール                       ",
    "                 <ROLL UP>   : 終了時、ファンクションキーを再表示する         ",
    "                 <ROLL DOWN> : 終了時、ファンクションキーを再表示しない       ",
};

// Start-up notices and error messages.
inline constexpr std::string_view kNameCelFile = "CEL fileの指定をして下さい。";
inline constexpr std::string_view kMonotoneNotice =
    "KCF fileが見つかりませんのでモノトーンパレットを使用します。";
inline constexpr std::string_view kDriverError = "BGI driver Error";
inline constexpr std::string_view kKcfNotFound = "KCF fileが見つかりません。";
inline constexpr std::string_view kCelTooLarge = "CEL が表示可能範囲を越えています。";
inline constexpr std::string_view kCelNotFound = "CEL fileが見つかりません。";

// Status texts written after the CEL path.
inline constexpr std::string_view kLoading = " 読み込み中  ";
inline constexpr std::string_view kShowing = " 表示中...";

// The HELP key's size line and prompt.
inline constexpr std::string_view kSizeLineStart = "*****  ";
inline constexpr std::string_view kSizeLineColon = " : ";
inline constexpr std::string_view kSizeLineTimes = " x ";
inline constexpr std::string_view kSizeLineEnd = " pixcel  *****";
inline constexpr std::string_view kPressAnyKey = "何かキーを押して下さい．．．";

// The two spellings of a CEL file's extension.
inline constexpr std::string_view kCelExtension = ".CEL";
inline constexpr std::string_view kCelExtensionLower = ".cel";

// The KCF file names looked for beside the CEL file, and the palette word.
inline constexpr std::string_view kKcfPattern = "*.KCF";
inline constexpr std::string_view kCcbPattern = "*.CCB";
inline constexpr std::string_view kMono = "mono";

constexpr bool EveryHelpLineMeasures78() {
  for (std::string_view line : kHelpLines) {
    if (Utf8Cells(line) != 78) return false;
  }
  return true;
}
static_assert(EveryHelpLineMeasures78(), "a help line that is not 78 cells wide");

}  // namespace pavo::texts

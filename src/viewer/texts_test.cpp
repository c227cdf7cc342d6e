// The fixed texts: the cells they take on the text screen and, for the help
// lines, their length in Shift-JIS.
#include "viewer/texts.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace pavo::texts {
namespace {

std::string ToShiftJis(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(utf8);
  std::string out(in.size() * 2 + 4, '\0');
  char* in_p = in.data();
  char* out_p = out.data();
  size_t in_left = in.size(), out_left = out.size();
  const size_t done = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - out_left);
  return out;
}

// Their 78 cells on the screen are checked where the lines are defined.
TEST(ViewerTexts, EveryHelpLineIs78BytesInShiftJis) {
  for (std::string_view line : kHelpLines) {
    EXPECT_EQ(ToShiftJis(line).size(), 78u) << line;
    EXPECT_EQ(line.back(), ' ');
  }
}

TEST(ViewerTexts, EveryFixedTextConvertsToShiftJis) {
  for (std::string_view text :
       {kBannerTitle, kBannerDate, kNameCelFile, kMonotoneNotice, kDriverError, kKcfNotFound,
        kCelTooLarge, kCelNotFound, kLoading, kShowing, kSizeLineEnd, kPressAnyKey}) {
    EXPECT_FALSE(ToShiftJis(text).empty()) << text;
    EXPECT_EQ(ToShiftJis(text).size(), static_cast<size_t>(Utf8Cells(text))) << text;
  }
}

}  // namespace
}  // namespace pavo::texts

/*
 * Checks the help layout and the value lookups on fixed text. The layout cases run as a
 * parameterized suite that compares whole entries, so a single space too many fails. The number
 * and word tests call the functions directly and expect nullopt for what is refused.
 */
#include "common/option_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pavo {
namespace {

struct EntryCase {
  const char* Name;
  std::string Synopsis;
  std::string Text;
  std::string Entry;
};

class HelpEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(HelpEntry, LinesUpAtColumn21) {
  EXPECT_EQ(OptionHelpEntry(GetParam().Synopsis, GetParam().Text), GetParam().Entry);
}

// With the two-column indent the synopses end at 8, 20, 21 and 23: padded, padded by one space,
// followed by two spaces, and put on a line of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpEntry,
    ::testing::Values(EntryCase{"Short", "--sjis", "Shift-JIS", "  --sjis             Shift-JIS\n"},
                      EntryCase{"EndingBeforeTheColumn", "--aspect=16:10|4:3", "shape",
                                "  --aspect=16:10|4:3 shape\n"},
                      EntryCase{"ReachingTheColumn", "-d, --directory DIR", "every output",
                                "  -d, --directory DIR  every output\n"},
                      EntryCase{"PastTheColumn", "--screenshot=FILE.png", "at the end,\nthe screen",
                                "  --screenshot=FILE.png\n"
                                "                     at the end,\n"
                                "                     the screen\n"}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST(OptionNumber, DigitsInTheRangeOnly) {
  EXPECT_EQ(ReadOptionNumber("16", 1, 16), 16);
  EXPECT_EQ(ReadOptionNumber("0009", 0, 9), 9);
  // "17" and "0" are numbers out of range; signs, letters and spaces are no digits. The long run
  // of nines is refused at its third digit, when value is already 99.
  for (const char* text : {"", "17", "0", "-1", "+3", "3x", " 3", "99999999999999999999"}) {
    EXPECT_EQ(ReadOptionNumber(text, 1, 16), std::nullopt) << text;
  }
}

TEST(OptionWords, JoinedAndListed) {
  constexpr std::string_view kWords[] = {"auto", "headless", "window"};
  EXPECT_EQ(JoinOptionWords(kWords, "|"), "auto|headless|window");
  EXPECT_EQ(ListOptionWords(kWords), "auto, headless or window");
  EXPECT_EQ(ListOptionWords(std::span(kWords).first(2)), "auto or headless");
  EXPECT_EQ(FindOptionWord(kWords, "window"), 2);
  // Words match by exact case.
  EXPECT_EQ(FindOptionWord(kWords, "Window"), std::nullopt);
}

}  // namespace
}  // namespace pavo

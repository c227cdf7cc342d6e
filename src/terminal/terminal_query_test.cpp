// The terminal's answers taken out of what it sends, whole or in pieces,
// with keys typed between them kept as typed.
#include "terminal/terminal_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pavo {
namespace {

// TakeStringAnswer needs both "i=31", the id that the query carried, and ";OK" before it sets
// KittyGraphics.
constexpr char kKittyAnswer[] = "\x1B_Gi=31;OK\x1B\\";
constexpr char kXtermName[] = "\x1BP>|XTerm(379)\x1B\\";
// The 2 and the 0 must both match before the size is taken; width comes first here, so 1000 is the
// width and 896 the height.
constexpr char kSixelLimit[] = "\x1B[?2;0;1000;896S";
// Height comes before width in this answer, the other way round from the sixel limit: 20 is
// CellHeight and 10 is CellWidth.
constexpr char kCellSize[] = "\x1B[6;20;10t";
// The 4 sets Sixel. The first number, 63, is skipped in that search, because the loop over the
// values starts at index 1.
constexpr char kXtermAttributes[] = "\x1B[?63;1;2;4;6;9;15;16;22c";

struct AnswerCase {
  const char* Name;
  // Each piece is passed to one TakeAnswers call, so a piece boundary is where a read would have
  // cut the bytes.
  std::vector<std::string> Pieces;  // as read
  bool Done;
  TerminalAnswers Expected;
  std::string Typed;
};

class TakeAnswersTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TakeAnswersTest, FillsTheAnswersAndKeepsTheKeys) {
  const AnswerCase& c = GetParam();
  std::string pending, typed;
  TerminalAnswers answers;
  bool done = false;
  // The same pending, answers and typed go through every call, which lets a cut answer be
  // completed by the next piece. Only the last call's result is kept in done.
  for (const std::string& piece : c.Pieces) done = TakeAnswers(pending, piece, answers, typed);
  EXPECT_EQ(done, c.Done);
  // The fields are compared one by one and Asked is left out: TakeAnswers does not set it,
  // AskTerminal does.
  EXPECT_EQ(answers.Answered, c.Expected.Answered);
  EXPECT_EQ(answers.KittyGraphics, c.Expected.KittyGraphics);
  EXPECT_EQ(answers.Sixel, c.Expected.Sixel);
  EXPECT_EQ(answers.Name, c.Expected.Name);
  EXPECT_EQ(answers.CellWidth, c.Expected.CellWidth);
  EXPECT_EQ(answers.CellHeight, c.Expected.CellHeight);
  EXPECT_EQ(answers.SixelMaxWidth, c.Expected.SixelMaxWidth);
  EXPECT_EQ(answers.SixelMaxHeight, c.Expected.SixelMaxHeight);
  EXPECT_EQ(typed, c.Typed);
}

std::string Joined(std::initializer_list<const char*> parts) {
  std::string joined;
  for (const char* part : parts) joined += part;
  return joined;
}

// In InPiecesWithKeys the first piece gives "3" and the arrow's three bytes to typed and leaves
// the start of kitty's answer pending. The second ends on a bare ESC, so the answer still has no
// end; the third supplies the backslash and begins the attributes, which the "c" of the fourth
// completes, leaving the tab as typed.
INSTANTIATE_TEST_SUITE_P(
    Terminals, TakeAnswersTest,
    ::testing::Values(
        AnswerCase{"Kitty",
                   {Joined({kKittyAnswer, "\x1BP>|kitty(0.26.5)\x1B\\", "\x1B[?62;c"})},
                   true,
                   {.Answered = true, .KittyGraphics = true, .Name = "kitty(0.26.5)"},
                   ""},
        AnswerCase{"SixelXterm",
                   {Joined({kXtermName, kSixelLimit, kCellSize, kXtermAttributes})},
                   true,
                   {.Answered = true,
                    .Sixel = true,
                    .Name = "XTerm(379)",
                    .CellWidth = 10,
                    .CellHeight = 20,
                    .SixelMaxWidth = 1000,
                    .SixelMaxHeight = 896},
                   ""},
        // Cut anywhere, the answers still come whole; keys typed before and
        // after them stay keys, an arrow among them too.
        AnswerCase{"InPiecesWithKeys",
                   {"3\x1B[A\x1B_Gi=3", "1;OK\x1B", "\\\x1B[?1;2", "c\t"},
                   true,
                   {.Answered = true, .KittyGraphics = true, .Name = ""},
                   "3\x1B[A\t"},
        // kitty's error and a graphics answer of another id say no.
        AnswerCase{"KittyRefused",
                   {"\x1B_Gi=31;ENOTSUPPORTED:no\x1B\\\x1B_Gi=7;OK\x1B\\\x1B[?62;22c"},
                   true,
                   {.Answered = true, .Name = ""},
                   ""},
        AnswerCase{"NothingYet", {"\x1B[?6"}, false, {}, ""}),
    [](const ::testing::TestParamInfo<AnswerCase>& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace pavo

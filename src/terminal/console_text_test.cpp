// The console's text over the symbols: runs at the columns where their
// cells fall, cut at the next run, and nothing that acts on the terminal.
#include "terminal/console_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pavo {
namespace {

void Put(Machine& machine, int row, int column, std::u32string_view text) {
  for (const char32_t ch : text) machine.Console.Cells[row][column++].Ch = ch;
}

TEST(ConsoleText, RunsAreWrittenWhereTheirCellsFall) {
  auto machine = std::make_unique<Machine>();
  machine->Console.FunctionKeyLine = false;
  Put(*machine, 0, 0, U"ab c");  // one run: a single blank joins
  Put(*machine, 0, 40, U"HELP");
  Put(*machine, 24, 73, U"x\x1B[2Jy\x9B");  // controls from a file name
  auto frame = std::make_unique<Frame>();
  const ConsoleText text = ReadConsoleText(*machine);
  ASSERT_EQ(text.Runs.size(), 3u);
  EXPECT_EQ(text.Runs[0].Text, U"ab c");
  EXPECT_EQ(text.Runs[2].Text, U"x?[2Jy?");
  // 40 x 25 cells: column 40 of 80 is the 20th, row 24 the last.
  const std::string out =
      TextOverSymbols(text, *frame, {2, 1, 40, 25, 8, 16}, TerminalForm::Symbols256, true);
  EXPECT_NE(out.find("\x1B[2;3H"), std::string::npos);
  EXPECT_NE(out.find("\x1B[2;23H"), std::string::npos);
  EXPECT_NE(out.find("\x1B[26;39H"), std::string::npos);
  EXPECT_EQ(out.find("\x1B[2J"), std::string::npos);
  EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos);
  // The last run is cut at the block's edge: 4 of its 7 characters.
  EXPECT_NE(out.find("x?[2"), std::string::npos);
  EXPECT_EQ(out.find("x?[2J"), std::string::npos);
}

// Two runs that would meet at a narrow block: the first is cut before the
// second's column.
TEST(ConsoleText, ARunEndsBeforeTheNext) {
  auto machine = std::make_unique<Machine>();
  machine->Console.FunctionKeyLine = false;
  Put(*machine, 0, 0, U"abcdefgh");
  Put(*machine, 0, 10, U"XY");
  auto frame = std::make_unique<Frame>();
  const std::string out = TextOverSymbols(ReadConsoleText(*machine), *frame, {0, 0, 40, 25, 8, 16},
                                          TerminalForm::Symbols16, true);
  // Column 10 of 80 is the 5th of 40: the first run keeps 4 cells.
  EXPECT_NE(out.find("abcd\x1B[0m"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1B[1;6H"), std::string::npos);
}

}  // namespace
}  // namespace pavo

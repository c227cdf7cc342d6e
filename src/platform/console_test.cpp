/*
 * Drives the console through its public calls on a machine built for each test and checks the
 * result in three places: the ConsoleState fields, the cells of the screen, and what a recording
 * host was told. Row and Cursor turn the state into values that are easy to compare, and the
 * parameterised suites run one body over a table of inputs and expected states. Text and escape
 * sequences go in through ConsoleWrite, keys and STOP through the keyboard calls, and RunUntilExit
 * catches the process end that STOP causes. Where a host is used it is declared before the machine
 * that gets its address, so it is destroyed after it.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::NewMachine;
using testing::RecordingHost;
using testing::RunUntilExit;

// A screen row without its trailing blanks.
std::string Row(const Machine& m, int row) {
  std::string text = ScreenRowText(m, row);
  // On a row of blanks alone find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
  // text is erased and the row compares equal to "".
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Column first, then row, both 1-based on the screen and not relative to the window, unlike the
// arguments of MoveTextCursor.
std::pair<int, int> Cursor(const Machine& m) {
  return {m.Console.CursorColumn, m.Console.CursorRow};
}

// The other tests build on this state. In the word 0x0102 the low two bits are 2, which selects 25
// lines, and bit 8 shows the key line, which leaves 24 rows for text.
TEST(ConsoleStart, TwentyFiveLinesWithTheKeyLineAndTheCursorShown) {
  auto m = NewMachine();
  EXPECT_EQ(m->Console.ModeWord, 0x0102);
  EXPECT_EQ(m->Console.SavedModeWord, 0x0102);
  EXPECT_EQ(m->Console.TextLines, 25);
  EXPECT_TRUE(m->Console.FunctionKeyLine);
  EXPECT_EQ(ScreenRows(*m), 24);
  EXPECT_EQ(ReadCursorForm(*m) & 1, 1);
}

// The first four fields stand in the argument order of SetTextWindow. KeyLine is the state before
// the call and decides whether row 25 belongs to the screen.
struct WindowCase {
  int Left, Top, Right, Bottom;
  bool KeyLine;
  bool Accepted;
};

void PrintTo(const WindowCase& w, std::ostream* os) {
  *os << w.Left << "," << w.Top << "-" << w.Right << "," << w.Bottom
      << (w.KeyLine ? " with key line" : " without key line");
}

class SetTextWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SetTextWindowTest, AcceptsOnlyWindowsOnTheScreen) {
  const WindowCase& w = GetParam();
  auto m = NewMachine();
  // A new machine shows the key line, so hiding it raises ScreenRows from 24 to 25 and makes a
  // window down to row 25 acceptable.
  if (!w.KeyLine) ConsoleWrite(*m, "\x1b[>1h");
  // A known window with the cursor away from its first cell, so that a refused call can be told
  // from one that resets anything. Cell (2, 2) of a window starting at (3, 4) is screen cell (4,
  // 5), which must survive a refusal.
  SetTextWindow(*m, 3, 4, 10, 12);
  MoveTextCursor(*m, 2, 2);
  SetTextWindow(*m, w.Left, w.Top, w.Right, w.Bottom);
  const ConsoleState& c = m->Console;
  if (w.Accepted) {
    EXPECT_EQ(c.WindowLeft, w.Left);
    EXPECT_EQ(c.WindowTop, w.Top);
    EXPECT_EQ(c.WindowRight, w.Right);
    EXPECT_EQ(c.WindowBottom, w.Bottom);
    EXPECT_EQ(Cursor(*m), std::make_pair(w.Left, w.Top));
  } else {
    EXPECT_EQ(c.WindowLeft, 3);
    EXPECT_EQ(c.WindowBottom, 12);
    EXPECT_EQ(Cursor(*m), std::make_pair(4, 5));
  }
}

// Each limit is tried from both sides where it matters: bottom row 25 with and without the key
// line, a window of one single cell, left and top just past right and bottom, zero for left and
// top, and column 81.
INSTANTIATE_TEST_SUITE_P(
    Windows, SetTextWindowTest,
    ::testing::Values(WindowCase{1, 1, 80, 24, true, true}, WindowCase{1, 1, 80, 25, true, false},
                      WindowCase{1, 1, 80, 25, false, true}, WindowCase{1, 1, 80, 26, false, false},
                      WindowCase{5, 5, 5, 5, true, true}, WindowCase{6, 5, 5, 5, true, false},
                      WindowCase{5, 6, 5, 5, true, false}, WindowCase{0, 1, 80, 24, true, false},
                      WindowCase{1, 0, 80, 24, true, false}, WindowCase{1, 1, 81, 24, true, false},
                      WindowCase{42, 1, 80, 19, true, true}),
    testing::PrintedName());

TEST(ConsoleWindow, MoveTextCursorIsWindowRelativeAndIgnoresCellsOutside) {
  auto m = NewMachine();
  SetTextWindow(*m, 11, 6, 20, 9);  // 10 columns, 4 rows
  // The last cell of the window: 11 + 10 - 1 = 20 and 6 + 4 - 1 = 9.
  MoveTextCursor(*m, 10, 4);
  EXPECT_EQ(Cursor(*m), std::make_pair(20, 9));
  // The nearest values outside on each side, 0 and one past the 10 columns and 4 rows. The cursor
  // must stay put and not be clamped to the edge.
  for (auto [column, row] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {11, 1}, {1, 5}}) {
    MoveTextCursor(*m, column, row);
    EXPECT_EQ(Cursor(*m), std::make_pair(20, 9)) << column << "," << row;
  }
  MoveTextCursor(*m, 1, 1);
  ConsoleWrite(*m, "x");
  EXPECT_EQ(Row(*m, 6), std::string(10, ' ') + "x");
}

TEST(ConsoleWindow, ClearBlanksOnlyTheWindowAndHomesTheCursor) {
  auto m = NewMachine();
  for (int i = 0; i < 4; ++i) ConsoleWriteLine(*m, "abcdef");
  // Columns 2-4 of rows 2 and 3, so that text remains on all four sides of the window to show that
  // the clear stays inside it.
  SetTextWindow(*m, 2, 2, 4, 3);
  MoveTextCursor(*m, 3, 2);
  ClearTextWindow(*m);
  EXPECT_EQ(Row(*m, 1), "abcdef");
  EXPECT_EQ(Row(*m, 2), "a   ef");
  EXPECT_EQ(Row(*m, 3), "a   ef");
  EXPECT_EQ(Row(*m, 4), "abcdef");
  EXPECT_EQ(Cursor(*m), std::make_pair(2, 2));
}

// The host hears of every jump of the cursor that text did not make: a
// clear, or a window or cursor move to another row.
TEST(ConsoleWindow, TheHostHearsOfTheCursorPutOnAnotherRow) {
  RecordingHost host;
  auto m = NewMachine(&host);
  ConsoleWriteLine(*m, "banner");
  // 23 + 80 = 103 characters starting on row 2: the text wraps once and leaves the cursor on row
  // 3, yet the host is not told, since the text writer moves the cursor without calling
  // ConsoleCursorPlaced.
  ConsoleWrite(*m, "a long line that wraps " + std::string(80, 'x'));
  EXPECT_EQ(host.CursorPlacements, 0) << "text moves the cursor itself";
  ClearTextWindow(*m);
  EXPECT_EQ(host.CursorPlacements, 1) << "a clear, even on the row it was";
  // Both calls leave the cursor on row 1, where the clear put it. A change of column alone is not
  // reported.
  MoveTextCursor(*m, 40, 1);
  SetTextWindow(*m, 1, 1, 80, 20);
  EXPECT_EQ(host.CursorPlacements, 1) << "the same row";
  // Two reports: the move goes from row 1 to row 3, then the new window puts the cursor on its top
  // row, 5.
  MoveTextCursor(*m, 40, 3);
  SetTextWindow(*m, 10, 5, 20, 9);
  MoveTextCursor(*m, 0, 7);  // ignored
  EXPECT_EQ(host.CursorPlacements, 3);
  // The changed line count homes the cursor from row 5 to row 1. SetConsoleMode reports this once
  // at its end, however many sequences it sent on the way.
  SetConsoleMode(*m, 0x0001);  // 20 lines: the text screen is cleared
  EXPECT_EQ(host.CursorPlacements, 4);
}

TEST(ConsoleWindow, ClearingHalfADoubleByteCharacterBlanksTheOtherHalf) {
  auto m = NewMachine();
  ConsoleWrite(*m, "a\xe3\x81\x82z");  // a, あ in columns 2-3, z
  // The window starts on the right half of あ, in column 3. The clear must reach one cell out of
  // the window and blank column 2 as well, or a left half without its partner would remain.
  SetTextWindow(*m, 3, 1, 80, 1);
  ClearTextWindow(*m);
  EXPECT_EQ(Row(*m, 1), "a");
}

TEST(ConsoleWrite, WrapsAtTheWindowsRightEdge) {
  auto m = NewMachine();
  SetTextWindow(*m, 3, 2, 6, 5);
  ConsoleWrite(*m, "ABCDEFGHIJ");
  EXPECT_EQ(Row(*m, 2), "  ABCD");
  EXPECT_EQ(Row(*m, 3), "  EFGH");
  EXPECT_EQ(Row(*m, 4), "  IJ");
  EXPECT_EQ(Cursor(*m), std::make_pair(5, 4));
  ConsoleWrite(*m, "\rK\nL");
  EXPECT_EQ(Row(*m, 4), "  KJ");
  EXPECT_EQ(Row(*m, 5), "   L");
}

TEST(ConsoleWrite, ADoubleByteCharacterMovesWholeToTheNextRow) {
  auto m = NewMachine();
  SetTextWindow(*m, 1, 1, 5, 3);
  // The literal is cut before E because E is a hexadecimal digit and would otherwise be read as
  // part of the escape \x82. The same cut is needed below wherever such a letter follows.
  ConsoleWrite(*m,
               "ABCD\xe3\x81\x82"
               "E");  // あ finds one cell left
  EXPECT_EQ(Row(*m, 1), "ABCD");
  EXPECT_EQ(Row(*m, 2),
            "\xe3\x81\x82"
            "E");
  const ConsoleState& c = m->Console;
  // The cell that was too narrow for あ is skipped, not written: it keeps the 0 of a blank cell.
  EXPECT_EQ(c.Cells[0][4].Ch, 0u);
  EXPECT_TRUE(c.Cells[1][0].WideLeft);
  EXPECT_TRUE(c.Cells[1][1].WideRight);
  EXPECT_EQ(Cursor(*m), std::make_pair(4, 2));
}

TEST(ConsoleWrite, OverwritingHalfADoubleByteCharacterBlanksTheOtherHalf) {
  auto m = NewMachine();
  // The two characters take columns 1-2 and 3-4. The x then hits the left half of the first and
  // the y the right half of the second, so both directions of the repair are covered: columns 2
  // and 3 become blank.
  ConsoleWrite(*m, "\xe3\x81\x82\xe3\x81\x84\r");  // あい
  ConsoleWrite(*m, "x");
  MoveTextCursor(*m, 4, 1);
  ConsoleWrite(*m, "y");
  EXPECT_EQ(Row(*m, 1), "x  y");
  for (const TextCell& cell : m->Console.Cells[0]) EXPECT_FALSE(cell.WideLeft || cell.WideRight);
}

// Characters written, and windows cleared, over every mix of halves, against
// the row as a whole repair after each step leaves it: a double-byte
// character that lost a half is blank, every other cell as written.
TEST(ConsoleWrite, OverwritingAndClearingKeepEveryRowWhole) {
  struct Character {
    const char* Bytes;
    char32_t Ch;
    int Cells;
  };
  const Character characters[] = {
      {"a", U'a', 1}, {"b", U'b', 1}, {"\xe3\x81\x82", U'あ', 2}, {"\xe3\x81\x84", U'い', 2}};
  // A plain model of the rule, scanning the whole row: a left half stays only if a right half with
  // the same Ch follows, and that right half is then skipped so that it is not taken for a stray
  // one. The console looks only at the two ends of what it writes, and must come to the same row.
  const auto repair = [](TextCell* cells) {
    for (int i = 0; i < kTextColumns; ++i) {
      if (cells[i].WideLeft) {
        if (i + 1 < kTextColumns && cells[i + 1].WideRight && cells[i + 1].Ch == cells[i].Ch) {
          ++i;
        } else {
          cells[i] = TextCell{};
        }
      } else if (cells[i].WideRight) {
        cells[i] = TextCell{};
      }
    }
  };
  auto m = NewMachine();
  TextCell expected[kTextColumns] = {};
  // The fixed seed repeats the same steps in every run, so the step number in a failure message
  // can be reached again.
  std::mt19937 rng(5);
  for (int step = 0; step < 20000; ++step) {
    if (rng() % 8 == 0) {
      const int left = 1 + static_cast<int>(rng() % kTextColumns);
      // Between left and the last column inclusive: with left = 80 the modulus is 1 and right is
      // 80 too.
      const int right = left + static_cast<int>(rng() % (kTextColumns - left + 1));
      SetTextWindow(*m, left, 3, right, 3);
      ClearTextWindow(*m);
      // Back to the whole screen, because MoveTextCursor counts from the window. In the one-row
      // window left by the clear, row 3 would be refused and the next character would land
      // elsewhere.
      SetTextWindow(*m, 1, 1, kTextColumns, ScreenRows(*m));
      for (int i = left; i <= right; ++i) expected[i - 1] = TextCell{};
    } else {
      const Character& c = characters[rng() % 4];
      // A two-cell character starts in column 79 at the latest, so no step wraps and the model
      // needs just the one row. A wrap left pending by a character ending in column 80 is dropped
      // by the next cursor move.
      const int column = 1 + static_cast<int>(rng() % (kTextColumns - c.Cells + 1));
      MoveTextCursor(*m, column, 3);
      ConsoleWrite(*m, c.Bytes);
      expected[column - 1] = TextCell{c.Ch, c.Cells == 2, false};
      if (c.Cells == 2) expected[column] = TextCell{c.Ch, false, true};
    }
    // Repaired after each step and not once at the end, since a half blanked now must stay blank
    // even if a later character is written beside it.
    repair(expected);
    const TextCell* row = m->Console.Cells[2];
    for (int i = 0; i < kTextColumns; ++i) {
      ASSERT_TRUE(row[i].Ch == expected[i].Ch && row[i].WideLeft == expected[i].WideLeft &&
                  row[i].WideRight == expected[i].WideRight)
          << "step " << step << ", column " << i + 1;
    }
  }
}

TEST(ConsoleWrite, ADoubleByteCharacterFindsNoRoomInAOneColumnWindow) {
  RecordingHost host;
  auto m = NewMachine(&host);
  SetTextWindow(*m, 5, 1, 5, 3);
  // After a the wrap is pending. あ is dropped before that wrap is carried out, so b takes row 2
  // and not row 3. The dropped bytes still go to the transcript, which records what was written
  // and not what was shown.
  ConsoleWrite(*m,
               "a\xe3\x81\x82"
               "b");
  EXPECT_EQ(Row(*m, 1), "    a");
  EXPECT_EQ(Row(*m, 2), "    b");
  EXPECT_EQ(host.Transcript,
            "a\xe3\x81\x82"
            "b");
}

// The 80th character leaves the cursor in column 80 with the wrap pending, and the CR LF cancels
// it. If the wrap happened at once, the line end would add an empty row and "next" would stand on
// row 3.
TEST(ConsoleWrite, AFullRowThenALineEndTakesOneRow) {
  auto m = NewMachine();
  ConsoleWriteLine(*m, std::string(80, '-'));
  ConsoleWrite(*m, "next");
  EXPECT_EQ(Row(*m, 1), std::string(80, '-'));
  EXPECT_EQ(Row(*m, 2), "next");
}

TEST(ConsoleWrite, ALineEndOnTheLastRowScrollsOnlyTheWindow) {
  auto m = NewMachine();
  for (int i = 0; i < 5; ++i) ConsoleWriteLine(*m, "#########");
  SetTextWindow(*m, 3, 2, 6, 4);
  ConsoleWrite(*m, "1111\r\n2222\r\n3333");
  EXPECT_EQ(Row(*m, 4), "##3333###");
  // An empty text still sends its CR LF. With the cursor on row 4, the window's last, that scrolls
  // columns 3-6 while the # on both sides stay where they are.
  ConsoleWriteLine(*m);
  EXPECT_EQ(Row(*m, 1), "#########");
  EXPECT_EQ(Row(*m, 2), "##2222###");
  EXPECT_EQ(Row(*m, 3), "##3333###");
  EXPECT_EQ(Row(*m, 4), "##    ###");
  EXPECT_EQ(Row(*m, 5), "#########");
  EXPECT_EQ(Cursor(*m), std::make_pair(3, 4));
  // Wrapping past the last row scrolls likewise.
  ConsoleWrite(*m, "ABCDE");
  EXPECT_EQ(Row(*m, 3), "##ABCD###");
  EXPECT_EQ(Row(*m, 4), "##E   ###");
}

// A window whose edges split double-byte characters scrolls only its own
// columns: a half moved next to the half of another character makes no
// character, and both are blanked; the half left outside the window when its
// other half is blanked goes too.
TEST(ConsoleWrite, ScrollingANarrowedWindowKeepsOnlyWholeCharacters) {
  auto m = NewMachine();
  ConsoleWriteLine(*m, "abcde\xe3\x81\x84");  // い in columns 6-7
  ConsoleWrite(*m, "ABCDE\xe3\x81\x82");      // あ in columns 6-7
  // The right edge, column 6, runs between the halves of both い and あ.
  SetTextWindow(*m, 3, 1, 6, 2);
  MoveTextCursor(*m, 1, 2);
  // The scroll copies C, D, E and the left half of あ to row 1, where the right half of い stands in
  // column 7. The Ch of the two halves differ, so both go blank. On row 2, blanking columns 3-6
  // takes the left half of あ, and its right half in column 7 goes with it.
  ConsoleWriteLine(*m);
  EXPECT_EQ(Row(*m, 1), "abCDE");
  EXPECT_EQ(Row(*m, 2), "AB");
}

TEST(ConsoleWrite, TheWholeScreenScrollsOnItsLastRow) {
  auto m = NewMachine();
  // The line ends after 24 and 25 each scroll the 24 rows once, so 1 and 2 leave at the top and
  // the last row is empty.
  for (int i = 1; i <= 25; ++i) ConsoleWriteLine(*m, std::to_string(i));
  EXPECT_EQ(Row(*m, 1), "3");
  EXPECT_EQ(Row(*m, 23), "25");
  EXPECT_EQ(Row(*m, 24), "");
}

TEST(ConsoleWrite, TheTranscriptHoldsEveryByteButTheConsolesSequences) {
  RecordingHost host;
  auto m = NewMachine(&host);
  const std::string path = "C:\\\x95\x5c\\\xff\x80.CEL";  // Shift-JIS with a trail byte 5Ch
  ConsoleWrite(*m, "\x1b[>1h" + path + " \xe8\xaa\xad\x1b[>3l");
  // The first sequence is carried out and left out of the transcript. ESC followed by x begins
  // none of the known sequences, so both bytes count as text and are passed on.
  ConsoleWriteLine(*m, "\x1b[?5l\x1bx");
  EXPECT_EQ(host.Transcript, path + " \xe8\xaa\xad\x1bx\r\n");
}

struct DecodeCase {
  const char* Name;
  std::string Bytes;
  std::vector<char32_t> Cells;  // the cells of row 1; 0 for a continuation
};

void PrintTo(const DecodeCase& d, std::ostream* os) {
  *os << d.Name;
}

class ConsoleDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Every way of splitting the bytes over two writes gives the same screen and
// the same transcript.
TEST_P(ConsoleDecodeTest, SameCellsHoweverTheBytesAreSplit) {
  const DecodeCase& d = GetParam();
  // Both ends are included, so one of the two writes is empty in the first and last round. Every
  // round needs its own host and machine, as the cells and the transcript are compared from their
  // start.
  for (std::size_t split = 0; split <= d.Bytes.size(); ++split) {
    RecordingHost host;
    auto m = NewMachine(&host);
    ConsoleWrite(*m, d.Bytes.substr(0, split));
    ConsoleWrite(*m, d.Bytes.substr(split));
    // A byte that settles whatever is still held back: an ESC at the end of the bytes is kept,
    // unshown and out of the transcript, until the next byte proves that no sequence follows. It
    // also marks the cell where the text must end.
    ConsoleWrite(*m, "|");
    std::vector<char32_t> cells;
    for (std::size_t i = 0; i < d.Cells.size(); ++i) {
      const TextCell& cell = m->Console.Cells[0][i];
      // Both halves of a double-byte character hold the same Ch, so the right half is written as 0
      // to tell a pair from two equal characters.
      cells.push_back(cell.WideRight ? 0 : cell.Ch);
    }
    EXPECT_EQ(cells, d.Cells) << "split at " << split;
    EXPECT_EQ(m->Console.Cells[0][d.Cells.size()].Ch, U'|') << "split at " << split;
    EXPECT_EQ(host.Transcript, d.Bytes + "|") << "split at " << split;
  }
}

// Bytes that are not valid UTF-8 are tried as Shift-JIS: ED A0 80 would encode a surrogate, which
// UTF-8 forbids, so ED A0 becomes one double-byte character and 80 is left as a stray byte. In the
// last case ESC [ > is held as a possible sequence until 2 rules it out; then ESC shows as the
// replacement character and the rest as plain text.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ConsoleDecodeTest,
    ::testing::Values(
        DecodeCase{"Ascii", "Ab", {U'A', U'b'}},
        DecodeCase{"Utf8TwoCells", "\xe8\xaa\xad\xe3\x81\xbf", {U'読', 0, U'み', 0}},
        DecodeCase{"Utf8FourBytes", "\xf0\x9f\x98\x80", {U'\U0001F600', 0}},
        DecodeCase{"Utf8HalfWidthKatakana", "\xef\xbd\xb1", {U'ｱ'}},
        DecodeCase{"Utf8TwoByteLatin", "\xc3\xa9", {U'é', 0}},
        DecodeCase{"ShiftJisPair", "\x82\xa0\x93\xc7", {U'あ', 0, U'読', 0}},
        DecodeCase{"ShiftJisTrail5C", "\x95\x5c", {U'表', 0}},
        DecodeCase{"ShiftJisHalfWidthKatakana", "\xb1\xdd", {U'ｱ', U'ﾝ'}},
        DecodeCase{"ShiftJisLeadBeforeAControlCode", "\x82\x1b", {0xFFFD, 0xFFFD}},
        DecodeCase{"StrayBytes", "\x80\xa0\xfd\xff", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        DecodeCase{"Utf8SurrogateIsShiftJis", "\xed\xa0\x80", {U'恝', 0, 0xFFFD}},
        DecodeCase{"UndefinedDoubleByteCode", "\x85\x40", {U'〓', 0}},
        DecodeCase{"AnEscapeThatIsNoSequence", "\x1b[>2h", {0xFFFD, U'[', U'>', U'2', U'h'}}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(ConsoleWrite, AnUnfinishedCharacterIsShownAtAKeyWait) {
  RecordingHost host;
  // The key that ends the wait. Without it the host would queue nothing, and ReadKeyByte would end
  // the process as STOP does.
  host.KeyGroups = {{'y'}};
  auto m = NewMachine(&host);
  // E3 opens a three-byte UTF-8 character, so it is held back from the screen although the
  // transcript gets it at once.
  ConsoleWrite(*m, "ab\xe3");
  EXPECT_EQ(Row(*m, 1), "ab");
  ReadKeyByte(*m);
  EXPECT_EQ(m->Console.Cells[0][2].Ch, 0xFFFDu);
  EXPECT_EQ(host.Transcript, "ab\xe3");  // passed on once, when it was written
}

// ---- Escape sequences and mode words ---------------------------------------------

TEST(ConsoleSequences, KeyLineLineCountAndBit9SplitOverWrites) {
  RecordingHost host;
  auto m = NewMachine(&host);
  const ConsoleState& c = m->Console;
  const std::string all = "\x1b[>1h\x1b[>3h\x1b[?5h";
  for (std::size_t split = 0; split <= all.size(); ++split) {
    // Without the reset, the state left by the previous split would satisfy the checks even if the
    // sequences were lost.
    ResetMachine(*m);
    ConsoleWrite(*m, all.substr(0, split));
    ConsoleWrite(*m, all.substr(split));
    EXPECT_FALSE(c.FunctionKeyLine);
    EXPECT_EQ(c.TextLines, 20);
    EXPECT_EQ(ScreenRows(*m), 20);
    EXPECT_TRUE(c.Bit9State);
  }
  ConsoleWrite(*m, "\x1b[>1l\x1b[>3n\x1b[?5l");
  EXPECT_TRUE(c.FunctionKeyLine);
  EXPECT_EQ(ScreenRows(*m), 30);
  EXPECT_FALSE(c.Bit9State);
  ConsoleWrite(*m, "\x1b[>3l");
  EXPECT_EQ(ScreenRows(*m), 24);
  EXPECT_EQ(host.Transcript, "");
}

// Showing the key line takes row 25: a cursor standing there moves up with
// the whole screen; one on row 24 or above stays, and so does the text.
struct KeyLineCase {
  const char* What;
  int CursorRow;
  const char* FirstRow;  // after the key line is shown
  friend void PrintTo(const KeyLineCase& c, std::ostream* os) { *os << c.What; }
};

class ShowKeyLineTest : public ::testing::TestWithParam<KeyLineCase> {};

TEST_P(ShowKeyLineTest, MovesTheScreenUpOnlyUnderTheCursor) {
  auto m = NewMachine();
  // 25 lines without the key line, so that row 25 can take text and the cursor.
  SetConsoleMode(*m, 0x0002);
  const int last = GetParam().CursorRow;
  for (int i = 1; i < last; ++i) ConsoleWriteLine(*m, std::to_string(i));
  // Written without a line end, which on row 25 would already scroll the screen and hide what the
  // key line does.
  ConsoleWrite(*m, std::to_string(last));
  ConsoleWrite(*m, "\x1b[>1l");
  EXPECT_EQ(Row(*m, 1), GetParam().FirstRow);
  // The same row in both cases: 25 has moved up from the last row, while 24 has stayed where it
  // was written.
  EXPECT_EQ(Row(*m, 24), std::to_string(last));
  EXPECT_EQ(Row(*m, 25), "");
  EXPECT_EQ(m->Console.WindowBottom, 24);
  EXPECT_EQ(Cursor(*m), std::make_pair(3, 24));
}

INSTANTIATE_TEST_SUITE_P(Rows, ShowKeyLineTest,
                         ::testing::Values(KeyLineCase{"CursorOnTheKeyLinesRow", 25, "2"},
                                           KeyLineCase{"CursorAboveIt", 24, "1"}),
                         [](const auto& named) { return std::string(named.param.What); });

struct ModeCase {
  uint16_t Word;
  bool HighResolution;
  bool Bit9Feature;
  bool Valid;
  // The state expected after the call. For a refused word these are the 25 lines and hidden key
  // line that the test sets up first.
  int Lines;
  bool KeyLine;
};

void PrintTo(const ModeCase& t, std::ostream* os) {
  *os << "0x" << std::hex << t.Word << (t.HighResolution ? " high resolution" : "")
      << (t.Bit9Feature ? " with bit 9" : "");
}

class SetConsoleModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SetConsoleModeTest, ChecksTheWordAndSetsTheScreen) {
  const ModeCase& t = GetParam();
  RecordingHost host;
  auto m = NewMachine(&host);
  m->Graphics.HighResolution = t.HighResolution;
  m->Console.ReportsBit9Feature = t.Bit9Feature;
  SetConsoleMode(*m, 0x0002);  // 25 lines without the key line
  // A small window away from the corner, so that a valid word, which widens it to the whole
  // screen, can be told from a refused one, which leaves it alone.
  SetTextWindow(*m, 2, 2, 3, 3);
  SetConsoleMode(*m, t.Word);
  const ConsoleState& c = m->Console;
  // Holds for refused words too, because the current word is saved before the new one is checked.
  EXPECT_EQ(c.SavedModeWord, 0x0002);
  EXPECT_EQ(c.ModeWord, t.Valid ? t.Word : 0x0002);
  EXPECT_EQ(c.TextLines, t.Lines);
  EXPECT_EQ(c.FunctionKeyLine, t.KeyLine);
  EXPECT_EQ(c.Bit9State, t.Valid && (t.Word & 0x200) != 0);
  if (t.Valid) {
    EXPECT_EQ(c.WindowLeft, 1);
    EXPECT_EQ(c.WindowTop, 1);
    EXPECT_EQ(c.WindowRight, 80);
    EXPECT_EQ(c.WindowBottom, ScreenRows(*m));
  } else {
    EXPECT_EQ(c.WindowRight, 3);
  }
  EXPECT_EQ(host.Transcript, "");
}

// The low two bits pick the lines: 2 is valid in both resolutions, 1 without high resolution, 3
// with it, and 0 in neither. Bit 9 is refused unless the machine reports the feature: 0x0302
// appears once each way, with the same line code and key line.
INSTANTIATE_TEST_SUITE_P(Words, SetConsoleModeTest,
                         ::testing::Values(ModeCase{0x0102, false, false, true, 25, true},
                                           ModeCase{0x0002, false, false, true, 25, false},
                                           ModeCase{0x0101, false, false, true, 20, true},
                                           ModeCase{0x0001, true, false, false, 25, false},
                                           ModeCase{0x0103, true, false, true, 31, true},
                                           ModeCase{0x0003, false, false, false, 25, false},
                                           ModeCase{0x0100, false, false, false, 25, false},
                                           ModeCase{0x0302, false, false, false, 25, false},
                                           ModeCase{0x0302, false, true, true, 25, true},
                                           ModeCase{0x0202, false, true, true, 25, false},
                                           ModeCase{0x0002, false, true, true, 25, false}),
                         testing::PrintedName());

TEST(SetConsoleMode, AnUnchangedLineCountKeepsTheTextAChangedOneClearsIt) {
  auto m = NewMachine();
  ConsoleWriteLine(*m, "kept");
  // The line count is 25 already, so no line sequence is sent and the text survives. Just the key
  // line goes.
  SetConsoleMode(*m, 0x0002);
  EXPECT_EQ(Row(*m, 1), "kept");
  EXPECT_EQ(Cursor(*m), std::make_pair(1, 2));  // the cursor stays
  SetConsoleMode(*m, 0x0101);
  EXPECT_EQ(Row(*m, 1), "");
  EXPECT_EQ(m->Console.TextLines, 20);
  EXPECT_EQ(m->Console.SavedModeWord, 0x0002);
}

TEST(SetConsoleMode, BitNineIsSentOnlyWhereTheMachineHasIt) {
  auto m = NewMachine();
  m->Console.Bit9State = true;  // set by an earlier program
  // Bit 9 of the word is clear, but without the feature no sequence is sent for it, so the earlier
  // state remains. With the feature the same word sends the sequence that turns it off.
  SetConsoleMode(*m, 0x0002);
  EXPECT_TRUE(m->Console.Bit9State);
  m->Console.ReportsBit9Feature = true;
  SetConsoleMode(*m, 0x0002);
  EXPECT_FALSE(m->Console.Bit9State);
}

// ---- Cursor form ----------------------------------------------------------------

struct FormCase {
  uint16_t Before, Argument, After;
};

void PrintTo(const FormCase& f, std::ostream* os) {
  *os << "0x" << std::hex << f.Before << " with 0x" << f.Argument;
}

class SetCursorFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(SetCursorFormTest, TakesOnlyTheGroupsTheArgumentMarks) {
  auto m = NewMachine();
  m->Console.CursorFormWord = GetParam().Before;
  SetCursorForm(*m, GetParam().Argument);
  EXPECT_EQ(ReadCursorForm(*m), GetParam().After);
}

// Each group has a marking bit: 1, 7 and 12. 0x1500 has bit 12 alone of these, so 0x0141 keeps its
// low byte 41 and takes 15 as its high byte. 0x0141 as the argument has none of the three, and
// changes nothing.
INSTANTIATE_TEST_SUITE_P(Words, SetCursorFormTest,
                         ::testing::Values(FormCase{0x0141, 0x1F83, 0x1F83},   // steady full block
                                           FormCase{0x0141, 0x0002, 0x0142},   // hidden
                                           FormCase{0x0142, 0x0003, 0x0143},   // shown
                                           FormCase{0x1F83, 0x0141, 0x1F83},   // no group marked
                                           FormCase{0x0141, 0x00C0, 0x01C1},   // bits 6-7 only
                                           FormCase{0x0141, 0x1500, 0x1541},   // bits 8-12 only
                                           FormCase{0xE141, 0x1F82, 0xFF82}),  // other bits stay
                         testing::PrintedName());

// ---- Keys --------------------------------------------------------------------------

TEST(ConsoleKeys, QueueDeliversBytesInOrderWithSpecialKeysAsZeroAndCode) {
  auto m = NewMachine();
  EXPECT_FALSE(KeyWaiting(*m));
  TypeKeys(*m, {'3', 0, kKeyUp, kKeyReturn});
  TypeKeys(*m, {0, kKeyF1});
  std::vector<uint8_t> read;
  while (KeyWaiting(*m)) read.push_back(ReadKeyByte(*m));
  // Plain numbers instead of the key constants, so that a changed code is noticed here. The bytes
  // of separate TypeKeys calls join into one queue, and each read takes a single byte, so a
  // special key needs two reads.
  EXPECT_EQ(read, (std::vector<uint8_t>{'3', 0, 0x3A, 13, 0, 0x62}));
}

TEST(ConsoleKeys, AnEmptyQueueAsksTheHostOnceAndNothingTypedActsAsStop) {
  RecordingHost host;
  host.KeyGroups = {{0, kKeyDown}};
  auto m = NewMachine(&host);
  // The queue is empty, so the host types its whole group during this wait. The code after the 0
  // is then served from the queue without another wait.
  EXPECT_EQ(ReadKeyByte(*m), 0);
  EXPECT_TRUE(KeyWaiting(*m));
  EXPECT_EQ(ReadKeyByte(*m), kKeyDown);
  EXPECT_TRUE(host.KeyGroups.empty());
  // Queue and key groups are both used up. The wait returns with nothing queued, which is treated
  // as STOP so that a reader cannot go on without a byte.
  EXPECT_EQ(RunUntilExit([&] { ReadKeyByte(*m); }), 255);
  EXPECT_EQ(host.Transcript, "^C\r\n");
}

// ---- STOP -----------------------------------------------------------------------------

TEST(ConsoleStop, AtAKeyWaitEvenWithKeysQueued) {
  RecordingHost host;
  auto m = NewMachine(&host);
  ConsoleWrite(*m, "wait");
  TypeKeys(*m, {'a'});
  PressStop(*m);
  EXPECT_TRUE(KeyWaiting(*m));  // asking is no wait
  // The flag is looked at before the queue, so the waiting a is not returned.
  EXPECT_EQ(RunUntilExit([&] { ReadKeyByte(*m); }), 255);
  EXPECT_EQ(host.Transcript, "wait^C\r\n");
  EXPECT_EQ(Row(*m, 1), "wait^C");
  EXPECT_EQ(Cursor(*m), std::make_pair(1, 2));
  EXPECT_EQ(m->Console.StopPressed, 0);
}

TEST(ConsoleStop, AtAWriteBeforeTheTextIsShown) {
  RecordingHost host;
  auto m = NewMachine(&host);
  ConsoleWriteLine(*m, "one");
  PressStop(*m);
  // The process ends inside the call, before any byte of "two" is written: neither the transcript
  // nor the screen shows it.
  EXPECT_EQ(RunUntilExit([&] { ConsoleWriteLine(*m, "two"); }), 255);
  EXPECT_EQ(host.Transcript, "one\r\n^C\r\n");
  EXPECT_EQ(Row(*m, 2), "^C");
}

TEST(ConsoleStop, PressedByTheHostDuringTheWait) {
  // Types a key as well as pressing STOP, so that the process end comes from the flag and not from
  // an empty queue: ReadKeyByte must look at the flag again after the wait.
  struct StopHost : RecordingHost {
    void WaitForKey(Machine& machine) override {
      TypeKeys(machine, {'k'});
      PressStop(machine);
    }
  } host;
  auto m = NewMachine(&host);
  EXPECT_EQ(RunUntilExit([&] { ReadKeyByte(*m); }), 255);
  EXPECT_EQ(host.Transcript, "^C\r\n");
}

}  // namespace
}  // namespace pavo

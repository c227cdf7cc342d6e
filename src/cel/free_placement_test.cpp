#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cel/cel_reader.h"
#include "cel/cel_test_fixtures.h"
#include "cel/placement.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

// What the console showed each time the program waited for a key.
struct Waiting {
  uint16_t Form;
  int Left, Top, Right, Bottom;
  int Column, Row;
};

struct ProbingHost : RecordingHost {
  std::vector<Waiting> Waits;
  void WaitForKey(Machine& machine) override {
    const ConsoleState& c = machine.Console;
    Waits.push_back({c.CursorFormWord, c.WindowLeft, c.WindowTop, c.WindowRight, c.WindowBottom,
                     c.CursorColumn, c.CursorRow});
    RecordingHost::WaitForKey(machine);
  }
};

// A cursor form with every part marked as taken, so that handing it back
// shows: shown, blinking, a block of 12 lines.
constexpr uint16_t kFormOnEntry = 0x1CC3;
constexpr uint16_t kFormOnEntryHidden = 0x1CC2;
constexpr uint16_t kBlockCursor = 0x1F83;

// Keys as letters, one key group each: U D L R the cursor keys, H the HELP
// key, S a special key with the code of SPACE, Q one with the code of ESC,
// E ESC; anything else is typed as it is.
std::vector<std::vector<uint8_t>> Keys(const std::string& letters) {
  std::vector<std::vector<uint8_t>> groups;
  for (char ch : letters) {
    switch (ch) {
      case 'U':
        groups.push_back({0, kKeyUp});
        break;
      case 'D':
        groups.push_back({0, kKeyDown});
        break;
      case 'L':
        groups.push_back({0, kKeyLeft});
        break;
      case 'R':
        groups.push_back({0, kKeyRight});
        break;
      case 'H':
        groups.push_back({0, kKeyHelp});
        break;
      case 'S':
        groups.push_back({0, kKeySpace});
        break;
      case 'Q':
        groups.push_back({0, kKeyEsc});
        break;
      case 'E':
        groups.push_back({kKeyEsc});
        break;
      default:
        groups.push_back({static_cast<uint8_t>(ch)});
        break;
    }
  }
  return groups;
}

void Type(ProbingHost& host, const std::string& letters) {
  const std::vector<std::vector<uint8_t>> groups = Keys(letters);
  host.KeyGroups.assign(groups.begin(), groups.end());
}

std::unique_ptr<Machine> StartedMachine(ProbingHost& host) {
  auto machine = NewMachine(&host);
  // As at start-up: 25 lines without the function-key line.
  SetConsoleMode(*machine, 2);
  machine->Console.CursorFormWord = kFormOnEntry;
  return machine;
}

struct PickCase {
  uint16_t Width;
  uint16_t Height;
  std::string Keys;
  int Column, Row;  // the cell the cursor ends on
  uint16_t X, Y;    // where the picture goes
};

void PrintTo(const PickCase& c, std::ostream* os) {
  *os << c.Width << "x" << c.Height << " keys \"" << c.Keys << "\"";
}

class FreePlacement : public ::testing::TestWithParam<PickCase> {};

TEST_P(FreePlacement, PutsThePictureWhereTheCursorIsAccepted) {
  const PickCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.Write("PIC.CEL", CelBytes(c.Width, c.Height));
  ProbingHost host;
  auto machine = StartedMachine(host);
  auto expected = NewMachine();
  Type(host, c.Keys);
  CelInfo cel;
  ViewerOptions options;
  options.PositionMode = PositionMode::FreePlacement;

  ASSERT_EQ(ReadCel(*machine, cel, options, path, PositionMode::FreePlacement),
            ReadResult::Success);
  EXPECT_EQ(host.Transcript, std::to_string(c.Width) + " x " + std::to_string(c.Height) +
                                 " pixcel　　[SPACE]:確定／[ESC]:中断\r\n");
  EXPECT_TRUE(host.KeyGroups.empty());
  EXPECT_EQ(cel.Current.X, c.X);
  EXPECT_EQ(cel.Current.Column, c.X / 8);
  EXPECT_EQ(cel.Current.Y, c.Y);
  EXPECT_EQ(cel.Current.Line, c.Y);

  // While choosing: the grid's window, a steady block, the cursor inside the
  // grid and on cell (1, 1) at first.
  const int columns = GridColumns(cel);
  const int rows = GridRows(cel);
  ASSERT_EQ(host.Waits.size(), c.Keys.size());
  EXPECT_EQ(host.Waits.front().Column, 1);
  EXPECT_EQ(host.Waits.front().Row, 1);
  for (const Waiting& w : host.Waits) {
    EXPECT_EQ(w.Form, kBlockCursor);
    EXPECT_EQ(std::vector<int>({w.Left, w.Top, w.Right, w.Bottom}),
              std::vector<int>({1, 1, columns, rows}));
    EXPECT_GE(w.Column, 1);
    EXPECT_LE(w.Column, columns);
    EXPECT_GE(w.Row, 1);
    EXPECT_LE(w.Row, rows);
  }
  // Afterwards: the window stays the grid's, the cursor on the chosen cell,
  // the form found on entry handed back and the cursor hidden.
  EXPECT_EQ(host.Waits.back().Column, c.Column);
  EXPECT_EQ(host.Waits.back().Row, c.Row);
  EXPECT_EQ(machine->Console.WindowRight, columns);
  EXPECT_EQ(machine->Console.WindowBottom, rows);
  EXPECT_EQ(machine->Console.CursorFormWord, kFormOnEntryHidden);

  // Without the second page the picture ends on line 399.
  const int drawn = std::min<int>(c.Height, 400 - c.Y);
  DrawExpected(*expected, {.Width = c.Width, .Rows = drawn, .X = c.X, .Top = c.Y});
  EXPECT_EQ(DisplayDifference(*machine, *expected), "");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FreePlacement,
    ::testing::Values(
        // A 42 x 19 grid.
        PickCase{300, 100, " ", 1, 1, 0, 0}, PickCase{300, 100, "RRDL ", 2, 2, 8, 16},
        // Moves past the edges do nothing; nothing wraps.
        PickCase{300, 100, "ULUL ", 1, 1, 0, 0}, PickCase{300, 100, "LRU ", 2, 1, 8, 0},
        PickCase{300, 100, std::string(45, 'R') + std::string(20, 'D') + " ", 42, 19, 328, 288},
        PickCase{300, 100, std::string(45, 'R') + std::string(20, 'D') + "RDRD ", 42, 19, 328, 288},
        // Keys without a meaning here, special keys that carry the codes of
        // SPACE and ESC included, are passed over.
        PickCase{300, 100, "x\r\x09HSQ0R ", 2, 1, 8, 0},
        // ESC: the bottom-left corner, wherever the cursor was.
        PickCase{300, 100, "RRDDE", 3, 3, 0, 300}, PickCase{300, 100, "E", 1, 1, 0, 300},
        // One cell: only SPACE and ESC count.
        PickCase{640, 400, "RDLU ", 1, 1, 0, 0}, PickCase{640, 400, "RDE", 1, 1, 0, 0},
        // Wide: one column. Tall: one row, and ESC still gives line 0.
        PickCase{636, 50, "RRDDD ", 1, 4, 0, 48}, PickCase{100, 500, "RD ", 2, 1, 8, 0},
        PickCase{100, 500, "RDE", 2, 1, 0, 0},
        // The lowest row of a 1-line picture: line 384, 15 lines left free.
        PickCase{8, 1, std::string(30, 'D') + std::string(90, 'R') + " ", 79, 25, 624, 384}),
    [](const auto& named) {
      // The keys in short: SPACE, RETURN and TAB by name, a run of three or
      // more as the key and its count.
      const std::string& keys = named.param.Keys;
      std::string name =
          std::to_string(named.param.Width) + "x" + std::to_string(named.param.Height) + "Keys";
      for (size_t i = 0, run = 1; i < keys.size(); i += run) {
        run = 1;
        while (i + run < keys.size() && keys[i + run] == keys[i]) ++run;
        const std::string key = keys[i] == ' '    ? "Space"
                                : keys[i] == '\r' ? "Ret"
                                : keys[i] == '\t' ? "Tab"
                                                  : std::string(1, keys[i]);
        name += run >= 3 ? key + std::to_string(run) : run == 2 ? key + key : key;
      }
      return name;
    });

TEST(PickOrigin, LeavesTheOriginAloneWhenCancelled) {
  ProbingHost host;
  auto machine = StartedMachine(host);
  CelInfo cel;
  cel.Width = 160;
  cel.Height = 200;
  cel.ColumnBytes = 20;
  cel.Current = {9, 11, 72, 11};
  Type(host, "RRDE");
  EXPECT_EQ(PickOrigin(*machine, cel), kPickCancelled);
  EXPECT_EQ(cel.Current.Column, 9);
  EXPECT_EQ(cel.Current.Line, 11);
  EXPECT_EQ(cel.Current.X, 72);
  EXPECT_EQ(cel.Current.Y, 11);
  EXPECT_EQ(machine->Console.CursorFormWord, kFormOnEntryHidden);

  Type(host, "RRD ");
  EXPECT_EQ(PickOrigin(*machine, cel), 0);
  EXPECT_EQ(cel.Current.Column, 2);
  EXPECT_EQ(cel.Current.Line, 16);
  EXPECT_EQ(cel.Current.X, 16);
  EXPECT_EQ(cel.Current.Y, 16);
}

}  // namespace
}  // namespace pavo::testing

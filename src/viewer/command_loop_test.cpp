// The key command loop in-process: palette groups, brightness, the
// function-key choice, the help screen, keys typed ahead, and the three ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console.h"
#include "viewer/texts.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

using enum PositionMode;

// A copy taken at one wait. Holding it by value keeps each step of a script apart, since the next
// key overwrites the same registers and record in the machine.
struct Sighting {
  PaletteRegister Palette[16];
  ViewState State;
};

// Runs the script on a small picture with the test palette and records the
// registers and the loop's record at every wait.
struct Session {
  // Must stay ahead of Cel and Kcf: members are initialised in declaration order, and both of
  // those write their files through Dir.
  ScratchDir Dir;
  std::string Cel = Dir.Write("PIC.CEL", StripedCel(64, 48));
  std::string Kcf = Dir.Write("PAL.KCF", KcfBytes());
  std::vector<Sighting> Seen;
  std::unique_ptr<ViewerRun> Run;

  // The callback runs inside RunViewer, so Run is still null at that moment; it has to read the
  // machine and the program through r.
  explicit Session(const std::string& keys) {
    Run = RunViewer({Cel, Kcf}, keys, [this](ViewerRun& r, int) {
      Sighting s;
      std::copy(std::begin(r.Pc->Palette), std::end(r.Pc->Palette), s.Palette);
      s.State = r.Program.State;
      Seen.push_back(s);
    });
  }
  // PaletteShows takes a whole machine, so the recorded registers are put into a fresh one.
  // Brightness 1 is the full brightness the viewer starts with, 2 the other setting that INS
  // switches to.
  static bool Shows(const Sighting& s, int group, int brightness) {
    auto machine = NewMachine();
    std::copy(std::begin(s.Palette), std::end(s.Palette), machine->Palette);
    return PaletteShows(*machine, group, brightness);
  }
};

TEST(ViewerKeys, EveryDigitAppliesItsGroup) {
  // Eleven keys give twelve waits: wait 0 comes before the first key, wait n after the n-th key
  // has been handled, and the last one finds the script used up.
  Session s("0 1 2 3 4 5 6 7 8 9 0");
  ASSERT_EQ(s.Seen.size(), 12u);
  EXPECT_TRUE(Session::Shows(s.Seen[0], 0, 1));
  for (int wait = 1; wait <= 11; ++wait) {
    // Wait 1 follows the key 0 and gives group 0, wait 10 follows the 9 and gives group 9, and
    // wait 11 gives (11 - 1) % 10 = 0, the step back from the last group to the first.
    const int group = (wait - 1) % 10;
    EXPECT_TRUE(Session::Shows(s.Seen[wait], group, 1)) << group;
    EXPECT_EQ(s.Seen[wait].State.CurrentGroup, group);
  }
  EXPECT_EQ(s.Run->Code, 255);
}

// One script and what must hold at its last wait. PrintTo makes GoogleTest name a failing case by
// What instead of dumping the bytes of the struct.
struct KeyCase {
  const char* What;
  const char* Keys;
  int Group;       // shown when the script is used up
  int Brightness;  // likewise
  bool FunctionKeyLineOnExit;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerKeyCommands : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ViewerKeyCommands, LeaveThePaletteAsExpected) {
  Session s(GetParam().Keys);
  ASSERT_FALSE(s.Seen.empty());
  const Sighting& last = s.Seen.back();
  // The registers are compared as well as the loop's record, so a command that updates only one of
  // the two fails here.
  EXPECT_TRUE(Session::Shows(last, GetParam().Group, GetParam().Brightness));
  EXPECT_EQ(last.State.CurrentGroup, GetParam().Group);
  EXPECT_EQ(static_cast<int>(last.State.CurrentBrightness), GetParam().Brightness);
  EXPECT_EQ(last.State.FunctionKeyLineOnExit, GetParam().FunctionKeyLineOnExit);
  EXPECT_TRUE(last.State.Running);
  EXPECT_EQ(s.Run->Code, 255);  // the used-up script acts as STOP
}

// What becomes part of the test name, so it must be unique and made of letters and digits. A space
// in Keys separates keys that each get a wait, a plus joins keys typed ahead of the one before. "6
// INS DEL SPACE" picks group 6, switches to brightness 2, then reloads and places the picture, and
// must still end at 6 and 2. INS typed ahead alone is lost, yet in "RET+1+INS" it is the second
// key: the digit has no effect and the run ends at group 0, brightness 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerKeyCommands,
    ::testing::Values(KeyCase{"Ins", "INS", 0, 2, true}, KeyCase{"InsTwice", "INS INS", 0, 1, true},
                      KeyCase{"InsKeepsTheGroup", "7 INS", 7, 2, true},
                      KeyCase{"DigitKeepsTheBrightness", "INS 7", 7, 2, true},
                      KeyCase{"RollDown", "ROLLDOWN", 0, 1, false},
                      KeyCase{"RollDownRollUp", "ROLLDOWN ROLLUP", 0, 1, true},
                      KeyCase{"KeysWithoutCommand", "A F1 HOME LEFT SPACE", 0, 1, true},
                      // Leaving the help screen with any key carries out no command.
                      KeyCase{"HelpLeftWithADigit", "HELP 5", 0, 1, true},
                      KeyCase{"HelpLeftWithIns", "HELP INS", 0, 1, true},
                      KeyCase{"HelpLeftWithRollDown", "HELP ROLLDOWN", 0, 1, true},
                      KeyCase{"HelpThenADigit", "HELP 5 3", 3, 1, true},
                      KeyCase{"HelpLeftWithInsThenADigit", "HELP INS 3", 3, 1, true},
                      // A special key typed during a redraw is dropped whole.
                      KeyCase{"InsTypedAhead", "RET+INS", 0, 1, true},
                      KeyCase{"DelTypedAhead", "RET+DEL", 0, 1, true},
                      KeyCase{"RollUpTypedAhead", "4 RET+ROLLUP", 4, 1, true},
                      KeyCase{"RollDownTypedAhead", "RET+ROLLDOWN", 0, 1, true},
                      KeyCase{"HelpTypedAhead", "RET+HELP 2", 2, 1, true},
                      // Of two ordinary keys typed ahead the second is carried out, a
                      // third is dropped at the top of the following pass.
                      KeyCase{"TwoDigitsTypedAhead", "RET+1+2", 2, 1, true},
                      KeyCase{"ThreeDigitsTypedAhead", "RET+1+2+3", 2, 1, true},
                      KeyCase{"DigitThenInsTypedAhead", "RET+1+INS", 0, 2, true},
                      // The palette survives redraws.
                      KeyCase{"GroupSurvivesReturn", "6 INS RET RET", 6, 2, true},
                      KeyCase{"GroupSurvivesDel", "6 INS DEL SPACE", 6, 2, true}),
    [](const auto& named) { return std::string(named.param.What); });

// PictureKept decides two checks at once: whether graphics mode is still on, and whether the pages
// hold the picture or are blank.
struct EndCase {
  const char* What;
  const char* Keys;
  int Group;
  int Brightness;
  bool PictureKept;
  bool FunctionKeyLine;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerEndKeys : public ::testing::TestWithParam<EndCase> {};

TEST_P(ViewerEndKeys, EndWithExitCodeZero) {
  ScratchDir dir;
  const auto cel_bytes = StripedCel(64, 48);
  const std::string cel = dir.Write("PIC.CEL", cel_bytes);
  const std::string kcf = dir.Write("PAL.KCF", KcfBytes());
  // No callback is needed: an end key leaves the machine in its final state, which is examined
  // after the run. Exit code 0 tells such an end from the 255 of a used-up script.
  auto run = RunViewer({cel, kcf}, GetParam().Keys);
  const Machine& m = *run->Pc;
  EXPECT_EQ(run->Code, 0);
  EXPECT_TRUE(PaletteShows(m, GetParam().Group, GetParam().Brightness));
  EXPECT_EQ(m.Graphics.GraphicsOn, GetParam().PictureKept);
  auto blank = std::make_unique<Pages>();
  EXPECT_TRUE(*PagesOf(m) ==
              (GetParam().PictureKept ? *DrawnAtCorner(cel_bytes, BottomLeft, false) : *blank));
  // The two low bits of the cursor form word are the shown form, the value of kCursorShown.
  EXPECT_EQ(m.Console.CursorFormWord & 3, 3);
  EXPECT_EQ(m.Console.FunctionKeyLine, GetParam().FunctionKeyLine);
  // The function-key line takes one of the 25 text rows while it is shown.
  EXPECT_EQ(ScreenRows(m), GetParam().FunctionKeyLine ? 24 : 25);
  // Nothing is written on the way out.
  EXPECT_EQ(run->Host.Transcript.substr(run->Host.Transcript.size() - 6), "pixcel");
}

// ESC and BS end at brightness 2 and TAB at 1, whatever was set before: "INS ESC" is already at 2
// and stays there, "INS TAB" goes back from 2 to 1. The end keys therefore set the brightness,
// they do not switch it. BS is the one that takes the picture away.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerEndKeys,
    ::testing::Values(EndCase{"Esc", "ESC", 0, 2, true, true},
                      EndCase{"Tab", "TAB", 0, 1, true, true},
                      EndCase{"EscAfterIns", "INS ESC", 0, 2, true, true},
                      EndCase{"TabAfterIns", "INS TAB", 0, 1, true, true},
                      EndCase{"Bs", "BS", 0, 2, false, true},
                      EndCase{"BsAfterIns", "INS BS", 0, 2, false, true},
                      EndCase{"GroupKept", "4 TAB", 4, 1, true, true},
                      EndCase{"RollDownThenEsc", "ROLLDOWN ESC", 0, 2, true, false},
                      EndCase{"RollDownRollUpThenEsc", "ROLLDOWN ROLLUP ESC", 0, 2, true, true}),
    [](const auto& named) { return std::string(named.param.What); });

std::string RightTrimmed(std::string text) {
  // For a blank or empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
  // is erased. For "AB  " it gives 1 and erasing starts at 2.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Screen rows are compared without their padding, so expected texts that may end in blanks have to
// lose them too.
std::string Trimmed(std::string_view text) {
  return RightTrimmed(std::string(text));
}

TEST(ViewerHelpKey, ShowsTwentyFiveLinesAndClearsThemAgain) {
  ScratchDir dir;
  const std::string cel = dir.Write("PIC.CEL", StripedCel(64, 48));
  std::vector<std::string> help_rows, after_rows;
  // Wait 0 comes before HELP, wait 1 while the help screen stands, wait 2 after the digit has left
  // it. Rows are appended at each later wait, so the size of 25 checked for after_rows also proves
  // that just one wait followed.
  auto run = RunViewer({cel, "mono"}, "HELP 1", [&](ViewerRun& r, int wait) {
    auto& rows = wait == 1 ? help_rows : after_rows;
    if (wait == 0) return;
    for (int row = 1; row <= 25; ++row) rows.push_back(RightTrimmed(ScreenRowText(*r.Pc, row)));
  });
  ASSERT_EQ(help_rows.size(), 25u);
  EXPECT_EQ(help_rows[0], std::string(texts::kBannerTitle) + std::string(texts::kBannerDate));
  // Index 0 is screen row 1 with the banner, so the 21 help lines fill indices 1 to 21, rows 2 to
  // 22. Row 23 is empty, row 24 holds the size line and row 25 the prompt.
  for (int i = 0; i < 21; ++i) EXPECT_EQ(help_rows[1 + i], Trimmed(texts::kHelpLines[i])) << i;
  EXPECT_EQ(help_rows[22], "");
  EXPECT_EQ(help_rows[23], "*****  " + cel + " : 64 x 48 pixcel  *****");
  EXPECT_EQ(help_rows[24], "何かキーを押して下さい．．．");
  ASSERT_EQ(after_rows.size(), 25u);
  for (const auto& row : after_rows) EXPECT_EQ(row, "");
  // The digit that left the help screen did nothing.
  EXPECT_TRUE(PaletteShows(*run->Pc, -1, 1));
}

TEST(ViewerHelpKey, SizeLineShowsTheHeightKeptAfterPlacing) {
  ScratchDir dir;
  // The file holds 900 lines, more than the 800 that two pages of 400 take; the help screen must
  // report the height the reader kept, not the one stored.
  const std::string cel = dir.Write("TALL.CEL", StripedCel(8, 900));
  std::string size_row;
  RunViewer({"-P", cel, "mono"}, "HELP", [&](ViewerRun& r, int wait) {
    if (wait == 1) size_row = RightTrimmed(ScreenRowText(*r.Pc, 24));
  });
  EXPECT_EQ(size_row, "*****  " + cel + " : 8 x 800 pixcel  *****");
}

TEST(ViewerHelpKey, ALongPathWrapsAndScrollsTheBannerAway) {
  ScratchDir dir;
  // Sixty letters plus "/PIC.CEL" and the text around the path exceed the 80 columns, so the size
  // line takes two rows and the whole screen moves up by one.
  const std::string sub = dir / std::string(60, 'D');
  std::filesystem::create_directory(sub);
  const std::string cel = sub + "/PIC.CEL";
  dir.Write(std::string(60, 'D') + "/PIC.CEL", StripedCel(16, 16));
  std::vector<std::string> rows;
  RunViewer({cel, "mono"}, "HELP", [&](ViewerRun& r, int wait) {
    if (wait != 1) return;
    for (int row = 1; row <= 25; ++row) rows.push_back(RightTrimmed(ScreenRowText(*r.Pc, row)));
  });
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], Trimmed(texts::kHelpLines[0]));
  EXPECT_EQ(rows[1], Trimmed(texts::kHelpLines[1]));
  // Joining works because the first of the two rows is full. A blank in column 80 would be trimmed
  // and be missing from the joined text, so the break has to fall on a visible character, as it
  // does inside a long path.
  EXPECT_EQ(rows[22] + rows[23], "*****  " + cel + " : 16 x 16 pixcel  *****");
  EXPECT_EQ(rows[24], "何かキーを押して下さい．．．");
}

}  // namespace
}  // namespace pavo::testing

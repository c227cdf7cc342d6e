// The terminal front end through the real program on a pseudo-terminal of a
// known size: the images it draws are the screen scaled to the terminal, the
// symbols fill it, a change of size draws anew, nothing is written while
// nothing changes, every ending gives the terminal back as it was, and auto
// picks the terminal where it should.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_pavo.h"
#include "support/scratch_dir.h"
#include "support/terminal_images.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

constexpr std::string_view kEnterScreen = "\x1B[?1049h";
constexpr std::string_view kLeaveScreen = "\x1B[?1049l";
constexpr std::string_view kKittyEnd = "m=0;";
constexpr std::string_view kSixelEnd = "\x1B\\";
constexpr char kPageUp[] = "\x1B[5~";  // ROLL DOWN: the function-key line stays hidden at the end

// Blocks of 40 x 40 pixels in the fifteen colours: flat areas with edges
// between them.
int Blocks(int x, int y) {
  return (x / 40 + y / 40) % 15 + 1;
}

struct Fixture {
  ScratchDir Dir;
  Fixture() {
    Dir.Write("PIC.CEL", CelBytes(640, 400, Blocks));
    Dir.Write("PIC.KCF", KcfBytes());
  }
  // pavo on a terminal of the given size, its standard input and output.
  PavoRunOptions OnTerminal(int columns = 80, int rows = 24, int width = 0, int height = 0) const {
    return {.Directory = Dir.Path().string(),
            .Environment = {{"TERM", "xterm-256color"}},
            .Terminal = true,
            .OutputOnTerminal = true,
            .Columns = columns,
            .Rows = rows,
            .WidthPixels = width,
            .HeightPixels = height};
  }
  PixelImage Screenshot() const { return ReadPngAsRgb(Dir / "shot.png"); }
};

size_t Count(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// What was drawn on the alternate screen, the last time it was left.
std::string_view AlternateScreen(std::string_view out) {
  const size_t enter = out.rfind(kEnterScreen);
  const size_t leave = out.rfind(kLeaveScreen);
  if (enter == std::string_view::npos || leave == std::string_view::npos || leave < enter)
    return {};
  return out.substr(enter, leave - enter);
}

// Types the keys once the program has taken what was typed before and waits
// again: keys typed while it is busy are dropped.
void TypeAtKeyWait(PavoProcess& process, std::string_view keys) {
  process.Pump(300);
  EXPECT_TRUE(process.WaitForQuiet("", process.Out().size()));
  process.Type(keys);
}

// Once the picture is drawn, applies palette group 3 (the screen is drawn
// again), keeps the function-key line hidden at the end and ends with TAB,
// leaving the picture: so the last image drawn before TAB is the screenshot.
PavoRun ShowThenTab(PavoProcess& process, std::string_view drawn) {
  EXPECT_TRUE(process.WaitForQuiet(drawn));
  TypeAtKeyWait(process, "3");
  TypeAtKeyWait(process, kPageUp);
  TypeAtKeyWait(process, "\t");
  return process.Finish();
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

struct ImageCase {
  const char* Name;
  const char* Graphics;
  int Columns, Rows, WidthPixels, HeightPixels;
  int ImageWidth, ImageHeight;  // the image in its own pixels
  const char* Place;            // where the cursor goes for it
  const char* Cells;            // how it is told the cells it covers
  int FlatTolerance, EdgeTolerance;
};

// What ends an image of the form.
std::string_view ImageEnd(std::string_view graphics) {
  if (graphics == "kitty") return "m=0;";
  if (graphics == "iterm") return "\a";
  return kSixelEnd;
}

PixelImage DrawnImage(std::string_view graphics, std::string_view bytes) {
  if (graphics == "kitty") return LastKittyImage(bytes).Image;
  if (graphics == "iterm") return LastItermImage(bytes).Image;
  return LastSixelImage(bytes);
}

class TerminalImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(TerminalImage, IsTheScreenScaledToTheTerminal) {
  const ImageCase& c = GetParam();
  Fixture fixture;
  const std::string_view graphics = c.Graphics;
  PavoProcess process({"--display=terminal", std::string("--terminal-graphics=") + c.Graphics,
                       "--screenshot=shot.png", "PIC.CEL", "PIC.KCF"},
                      fixture.OnTerminal(c.Columns, c.Rows, c.WidthPixels, c.HeightPixels));
  const PavoRun run = ShowThenTab(process, ImageEnd(graphics));
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const PixelImage screen = fixture.Screenshot();
  ASSERT_TRUE(screen.Ok());

  const std::string_view shown = AlternateScreen(run.Out);
  ASSERT_FALSE(shown.empty());
  const PixelImage drawn = DrawnImage(graphics, shown);
  ASSERT_TRUE(drawn.Ok());
  EXPECT_EQ(drawn.Width, c.ImageWidth);
  EXPECT_EQ(drawn.Height, c.ImageHeight);
  const ScaledComparison compared =
      CompareWithScaledScreen(screen, drawn, c.FlatTolerance, c.EdgeTolerance);
  EXPECT_EQ(compared.Bad, 0) << compared.FirstBad << " (" << compared.Bad << " of "
                             << compared.Pixels << ")";
  EXPECT_NE(shown.rfind(c.Place), std::string_view::npos) << c.Place;
  EXPECT_NE(shown.rfind(c.Cells), std::string_view::npos) << c.Cells;
  if (graphics != "sixel") {
    // The redraw of a palette key (every pixel changed): within half as much
    // again as the screen's PNG file.
    const size_t redraw = shown.rfind(c.Place);
    EXPECT_LE(shown.size() - redraw, std::filesystem::file_size(fixture.Dir / "shot.png") * 3 / 2);
  }

  // TAB left the picture: it is drawn once more on the terminal's own screen,
  // in a row fewer, and the transcript follows it.
  const size_t left = run.Out.rfind(kLeaveScreen);
  const std::string_view after = std::string_view(run.Out).substr(left);
  const PixelImage final_screen = DrawnImage(graphics, after);
  EXPECT_GT(final_screen.Width, 0);
  EXPECT_LE(final_screen.Width, drawn.Width);
  // As the screenshot (no text cursor), centred across as during the run.
  if (graphics != "sixel") {
    EXPECT_TRUE(SamePixels(final_screen, screen));
  }
  EXPECT_NE(after.find("\r\x1B["), std::string_view::npos);
  const size_t transcript = after.find("pixcel");
  EXPECT_NE(transcript, std::string_view::npos);
  EXPECT_GT(transcript, after.rfind(ImageEnd(graphics)));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TerminalImage,
    ::testing::Values(
        // Kitty and iTerm2 get the screen's own pixels, to scale to the cells:
        // 96 x 30 cells of 8 x 16.
        ImageCase{"Kitty", "kitty", 100, 31, 800, 496, 640, 400, "\x1B[1;3H", "c=96,r=30", 0, 0},
        ImageCase{"Iterm", "iterm", 100, 31, 800, 496, 640, 400, "\x1B[1;3H", "width=96;height=30;",
                  0, 0},
        // Cells of 10 x 20: 64 x 20 of them hold the 640 x 400 pixels as they
        // are. A sixel image's rows come in bands of six: 396 of the 400.
        ImageCase{"SixelOneToOne", "sixel", 80, 21, 800, 420, 640, 396, "\x1B[1;9H",
                  "\"1;1;640;396", 3, 3},
        ImageCase{"SixelScaled", "sixel", 100, 31, 800, 496, 768, 480, "\x1B[1;3H", "\"1;1;768;480",
                  3, 3}),
    [](const ::testing::TestParamInfo<ImageCase>& test) { return std::string(test.param.Name); });

// The text of a row of symbols: its characters, without the colours.
size_t PrintedCharacters(std::string_view row) {
  size_t count = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\x1B') {
      while (i < row.size() && !(row[i] >= 'A' && row[i] <= 'Z') &&
             !(row[i] >= 'a' && row[i] <= 'z')) {
        ++i;
      }
    } else if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

TEST(TerminalSymbols, FillTheTerminalInTheScreensShape) {
  Fixture fixture;
  // 80 x 24, no pixel size: cells of 8 x 16.
  PavoProcess process({"--display=terminal", "--terminal-graphics=symbols", "PIC.CEL", "PIC.KCF"},
                      fixture.OnTerminal());
  const PavoRun run = ShowThenTab(process, "\x1B[24;2H");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string_view shown = AlternateScreen(run.Out);
  // The last drawing: 24 rows of 77 symbols from column 2, every row of the
  // terminal.
  const size_t last = shown.rfind("\x1B[1;2H");
  ASSERT_NE(last, std::string_view::npos);
  for (int row = 1; row <= 24; ++row) {
    const std::string here = "\x1B[" + std::to_string(row) + ";2H";
    const size_t start = shown.find(here, last);
    ASSERT_NE(start, std::string_view::npos) << row;
    const size_t end =
        std::min(shown.find("\x1B[" + std::to_string(row + 1) + ";2H", start), shown.size());
    EXPECT_EQ(PrintedCharacters(shown.substr(start + here.size(), end - start - here.size())), 77u)
        << row;
  }
  EXPECT_EQ(shown.find("\x1B[25;"), std::string_view::npos);
}

// The bytes without their colour settings (CSI ... m).
std::string WithoutColours(std::string_view bytes) {
  std::string kept;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.substr(i, 2) == "\x1B[") {
      size_t end = i + 2;
      while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
        ++end;
      if (end < bytes.size() && bytes[end] == 'm') {
        i = end;
        continue;
      }
    }
    kept += bytes[i];
  }
  return kept;
}

// In symbols the console's text is the terminal's own text over the
// symbols: HELP's screen reads as the transcript has it, at 100 columns and at
// 40 (where runs are cut at the next one), and the last row is not passed.
TEST(TerminalSymbols, TextIsWrittenAsText) {
  Fixture fixture;
  for (const int columns : {100, 40}) {
    PavoProcess process({"--display=terminal", "--terminal-graphics=symbols", "PIC.CEL", "PIC.KCF"},
                        fixture.OnTerminal(columns, 31));
    ASSERT_TRUE(process.WaitForQuiet("\x1B[0m"));
    TypeAtKeyWait(process, "\x1B[F");  // End: HELP
    process.Pump(300);
    ASSERT_TRUE(process.WaitForQuiet("", process.Out().size()));
    const std::string shown = WithoutColours(process.Out());
    const std::vector<std::string> texts =
        columns == 100 ? std::vector<std::string>{"<HELP>", ": ヘルプ表示", "キー操作", "<TAB>"}
                       : std::vector<std::string>{": ヘルプ表示", "<TAB>"};
    for (const std::string& text : texts) {
      EXPECT_NE(shown.find(text), std::string::npos) << text << " at " << columns;
    }
    EXPECT_EQ(shown.find("\x1B[32;"), std::string::npos);
    TypeAtKeyWait(process, " ");
    TypeAtKeyWait(process, "\t");
    const PavoRun run = process.Finish();
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
  }
}

TEST(TerminalResize, DrawsAnewAtTheNewSize) {
  Fixture fixture;
  PavoProcess process({"--display=terminal", "--terminal-graphics=kitty", "--screenshot=shot.png",
                       "PIC.CEL", "PIC.KCF"},
                      fixture.OnTerminal(80, 21, 800, 420));
  ASSERT_TRUE(process.WaitForQuiet(kKittyEnd));
  // Cells of 10 x 20 again: 48 x 15 of them.
  process.Resize(60, 16, 600, 320);
  const PavoRun run = ShowThenTab(process, "c=48,r=15");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const PixelImage drawn = LastKittyImage(AlternateScreen(run.Out)).Image;
  EXPECT_TRUE(SamePixels(drawn, fixture.Screenshot()));
  EXPECT_NE(AlternateScreen(run.Out).rfind("\x1B[1;7H"), std::string_view::npos);
}

// A key's screen comes as one drawing: RET (the next corner), DEL (placing
// by hand) and HELP each draw once, with no state between.
TEST(TerminalRedraw, AKeyDrawsOnce) {
  Fixture fixture;
  fixture.Dir.Write("SMALL.CEL", CelBytes(320, 200, Blocks));
  for (const char* key : {"\r", "\x1B[3~", "\x1B[F"}) {
    PavoProcess process({"--display=terminal", "--terminal-graphics=kitty", "SMALL.CEL", "PIC.KCF"},
                        fixture.OnTerminal(100, 31, 800, 496));
    ASSERT_TRUE(process.WaitForQuiet(kKittyEnd));
    process.Pump(500);
    ASSERT_TRUE(process.WaitForQuiet("", process.Out().size()));
    const size_t before = process.Out().size();
    process.Type(key);
    process.Pump(300);
    ASSERT_TRUE(process.WaitForQuiet("", process.Out().size()));
    EXPECT_EQ(Count(std::string_view(process.Out()).substr(before), "a=T,"), 1u) << key;
    process.Signal(SIGTERM);
    process.Finish();
  }
}

TEST(TerminalIdle, WritesNothingWhileNothingChanges) {
  Fixture fixture;
  PavoProcess process({"--display=terminal", "--terminal-graphics=kitty", "PIC.CEL", "PIC.KCF"},
                      fixture.OnTerminal(80, 24, 640, 384));
  ASSERT_TRUE(process.WaitForQuiet(kKittyEnd));
  // On a busy machine the loading can pause long enough to look quiet after a
  // drawing of its own; the screen at the key wait is drawn within this.
  process.Pump(500);
  const size_t drawn = process.Out().size();
  process.Pump(1500);
  EXPECT_EQ(process.Out().size(), drawn);
  process.Type("\t");
  EXPECT_EQ(process.Finish().ExitCode, 0);
}

// ---- Asking the terminal ------------------------------------------------------

// A terminal that answers the questions as kitty does, as xterm with sixel
// does, or not at all, with TERM=xterm-256color and nothing else to go by.
// Its answers are typed before pavo starts: they are taken as answers (their
// digits, typed as keys, would change the palette group).
TEST(TerminalAsked, AnswersChooseTheFormAndNeverReachTheProgram) {
  Fixture fixture;
  const PavoRun base =
      RunPavo({"--display=headless", "--keys=TAB", "--screenshot=base.png", "PIC.CEL", "PIC.KCF"},
              {.Directory = fixture.Dir.Path().string()});
  ASSERT_EQ(base.ExitCode, 0) << base.Err;
  struct Case {
    const char* Name;
    std::string Answers;
    std::string Drawn;  // what marks the form in the output
    std::string Said;   // on standard error at the end
  };
  for (const Case& c :
       {Case{"kitty", "\x1B_Gi=31;OK\x1B\\\x1BP>|kitty(0.26.5)\x1B\\\x1B[?62;c", "a=T,f=100",
             "pavo: the terminal drew the screen as kitty (the terminal's answer to kitty's "
             "graphics query, kitty(0.26.5))\n"},
        Case{"sixel",
             "\x1BP>|XTerm(379)\x1B\\\x1B[?2;0;1000;896S\x1B[6;20;10t\x1B[?63;1;2;4;6;9;15;22c",
             "\"1;1;",
             "pavo: the terminal drew the screen as sixel (the terminal's device attributes "
             "(sixel), XTerm(379))\n"},
        Case{"symbols", "", "\x1B[38;2;",
             "pavo: the terminal drew the screen as symbols-truecolor (no answer from the "
             "terminal)\n"}}) {
    PavoRunOptions options = fixture.OnTerminal(100, 31, 0, 0);
    options.Input = c.Answers;
    PavoProcess process(
        {"--display=terminal", "--verbose", "--screenshot=shot.png", "PIC.CEL", "PIC.KCF"},
        options);
    TypeAtKeyWait(process, "\t");
    const PavoRun run = process.Finish();
    EXPECT_EQ(run.ExitCode, 0) << c.Name << run.Err;
    EXPECT_EQ(run.Err, c.Said);
    EXPECT_NE(run.Out.find("\x1B_Gi=31,s=1,v=1,a=q"), std::string::npos) << c.Name;
    EXPECT_NE(AlternateScreen(run.Out).find(c.Drawn), std::string_view::npos) << c.Name;
    EXPECT_TRUE(SamePixels(fixture.Screenshot(), ReadPngAsRgb(fixture.Dir / "base.png"))) << c.Name;
  }
}

// xterm's sixel limit of 1000 x 896 and its cells of 10 x 20 (from CSI 16 t,
// where TIOCGWINSZ's pixels have 30 spare below the cells): the image stays
// within both, and above the last row.
TEST(TerminalAsked, SixelStaysWithinTheTerminalsLimits) {
  Fixture fixture;
  PavoRunOptions options = fixture.OnTerminal(200, 50, 2000, 1030);
  options.Input = "\x1B[?2;0;1000;896S\x1B[6;20;10t\x1B[?63;4c";
  options.Environment = {{"TERM", "xterm-256color"}};
  PavoProcess process({"--display=terminal", "PIC.CEL", "PIC.KCF"}, options);
  ASSERT_TRUE(process.WaitForQuiet(kSixelEnd));
  TypeAtKeyWait(process, "\t");
  const PavoRun run = process.Finish();
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const PixelImage drawn = LastSixelImage(AlternateScreen(run.Out));
  ASSERT_TRUE(drawn.Ok());
  EXPECT_LE(drawn.Width, 1000);
  EXPECT_LE(drawn.Height, 49 * 20);
  // 100 x 31 cells of 10 x 20 (1000 x 620 pixels), centred across.
  EXPECT_NE(AlternateScreen(run.Out).find("\x1B[10;51H\x1BP"), std::string_view::npos);
}

// Inside tmux, tmux itself is asked whether it passes images on: with
// allow-passthrough on and kitty outside, kitty's image wrapped for tmux;
// with it off, symbols. (A tmux of the test's own answers the question.)
TEST(TerminalAsked, TmuxPassesImagesOnlyWhenAllowed) {
  Fixture fixture;
  std::filesystem::create_directory(fixture.Dir / "bin");
  for (const bool on : {true, false}) {
    const std::string tmux = fixture.Dir / "bin/tmux";
    const std::string script =
        std::string("#!/bin/sh\necho '") + (on ? "1" : "0") + "|xterm-kitty|kitty(0.26.5)|'\n";
    fixture.Dir.Write("bin/tmux", std::vector<uint8_t>(script.begin(), script.end()));
    std::filesystem::permissions(tmux, std::filesystem::perms::owner_all);
    PavoRunOptions options = fixture.OnTerminal(100, 31, 800, 496);
    options.Environment = {{"TERM", "tmux-256color"},
                           {"TMUX", "/tmp/tmux-0/default,1,0"},
                           {"PATH", fixture.Dir / "bin:/usr/bin:/bin"}};
    const PavoRun run =
        RunPavo({"--display=terminal", "--keys=TAB", "PIC.CEL", "PIC.KCF"}, options);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string_view shown = AlternateScreen(run.Out);
    EXPECT_EQ(shown.find("\x1BPtmux;\x1B\x1B_Ga=T,f=100") != std::string_view::npos, on);
    EXPECT_EQ(shown.find("\x1B_Ga=T") != std::string_view::npos, on);
    EXPECT_EQ(shown.find("\x1B[38;") != std::string_view::npos, !on);
  }
}

// ---- Any size ---------------------------------------------------------------

// Sixel and symbols at every kind of size, down to 1 x 1 cells and a block
// too small for a sixel band, up to pixels and cells past the largest
// drawing: the run ends as it should, the terminal is given back, the
// screenshot is written.
TEST(TerminalSizes, EveryKindOfSizeEndsWell) {
  Fixture fixture;
  struct Size {
    int Columns, Rows, WidthPixels, HeightPixels;
  };
  for (const char* graphics : {"sixel", "symbols"}) {
    for (const Size& size :
         {Size{1, 1, 0, 0}, Size{1, 1, 1, 1}, Size{2, 2, 5, 5}, Size{3, 3, 30, 15},
          Size{1, 2, 65535, 65535}, Size{80, 24, 65535, 65535}, Size{3000, 2000, 0, 0}}) {
      std::filesystem::remove(fixture.Dir / "shot.png");
      const std::string name = std::string(graphics) + " " + std::to_string(size.Columns) + "x" +
                               std::to_string(size.Rows) + " " + std::to_string(size.WidthPixels) +
                               "x" + std::to_string(size.HeightPixels);
      const PavoRun run =
          RunPavo({"--display=terminal", std::string("--terminal-graphics=") + graphics,
                   "--keys=TAB", "--screenshot=shot.png", "PIC.CEL", "PIC.KCF"},
                  fixture.OnTerminal(size.Columns, size.Rows, size.WidthPixels, size.HeightPixels));
      EXPECT_EQ(run.ExitCode, 0) << name << run.Err;
      EXPECT_TRUE(SameModes(run.TerminalBefore, run.TerminalAfter)) << name;
      EXPECT_TRUE(fixture.Screenshot().Ok()) << name;
      EXPECT_GT(run.Out.rfind("\x1B[?25h"), run.Out.rfind("\x1B[?25l")) << name;
    }
  }
}

// A storm of sizes while the picture is shown, tiny ones among them.
TEST(TerminalSizes, ResizeStormEndsWell) {
  Fixture fixture;
  PavoProcess process({"--display=terminal", "--terminal-graphics=sixel", "--screenshot=shot.png",
                       "PIC.CEL", "PIC.KCF"},
                      fixture.OnTerminal(80, 24, 800, 480));
  ASSERT_TRUE(process.WaitForQuiet(kSixelEnd));
  for (int i = 0; i < 60; ++i) {
    const int columns = 1 + (i * 7) % 90, rows = 1 + (i * 5) % 30;
    process.Resize(columns, rows, columns * (1 + i % 11), rows * (1 + i % 13));
    process.Pump(5);
  }
  TypeAtKeyWait(process, "\t");
  const PavoRun run = process.Finish();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(SameModes(run.TerminalBefore, run.TerminalAfter));
  EXPECT_TRUE(fixture.Screenshot().Ok());
}

// ---- Endings -----------------------------------------------------------------

struct EndingCase {
  const char* Name;
  std::string Type;  // typed once the picture is shown
  int Signal;        // or sent
  bool Suspend;      // Ctrl+Z first, then fg, then TAB
  int ExitCode;
};

class TerminalEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TerminalEnding, GivesTheTerminalBackAsItWas) {
  const EndingCase& c = GetParam();
  Fixture fixture;
  PavoRunOptions options = fixture.OnTerminal();
  options.JobControl = c.Suspend;
  PavoProcess process({"--display=terminal", "--terminal-graphics=kitty", "PIC.CEL", "PIC.KCF"},
                      options);
  ASSERT_TRUE(process.WaitForQuiet(kKittyEnd));
  if (!c.Type.empty()) TypeAtKeyWait(process, c.Type);
  if (c.Signal != 0) process.Signal(c.Signal);
  if (c.Suspend) {
    // After fg the screen is taken and drawn again.
    ASSERT_TRUE(process.WaitForStops(1));
    ASSERT_TRUE(process.WaitForQuiet(kKittyEnd, process.Out().rfind(kLeaveScreen)));
    process.Type("\t");
  }
  const PavoRun run = process.Finish();
  EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
  EXPECT_TRUE(SameModes(run.TerminalBefore, run.TerminalAfter));
  // Every alternate screen taken is left, and the cursor is shown after it
  // was last hidden.
  const size_t screens = c.Suspend ? 2 : 1;
  EXPECT_EQ(Count(run.Out, kEnterScreen), screens);
  EXPECT_EQ(Count(run.Out, kLeaveScreen), screens);
  EXPECT_GT(run.Out.rfind("\x1B[?25h"), run.Out.rfind("\x1B[?25l"));
  // While it was stopped, the terminal had its own modes.
  if (c.Suspend) {
    ASSERT_EQ(run.TerminalWhenStopped.size(), 1u);
    EXPECT_TRUE(SameModes(run.TerminalWhenStopped[0], run.TerminalBefore));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalEnding,
                         ::testing::Values(EndingCase{"Tab", "\t", 0, false, 0},
                                           EndingCase{"CtrlC", "\x03", 0, false, 255},
                                           EndingCase{"Sigint", "", SIGINT, false, 255},
                                           EndingCase{"Sigterm", "", SIGTERM, false, 255},
                                           EndingCase{"Sighup", "", SIGHUP, false, 255},
                                           EndingCase{"CtrlZThenFg", "\x1A", 0, true, 0}),
                         [](const ::testing::TestParamInfo<EndingCase>& test) {
                           return std::string(test.param.Name);
                         });

// pavo as its terminal's session leader (`xterm -e pavo`, `ssh -t host pavo`):
// no shell would take the job, so Ctrl+Z is ignored and the picture stays.
TEST(TerminalEnding, CtrlZWithoutAShellKeepsThePicture) {
  Fixture fixture;
  PavoProcess process({"--display=terminal", "--terminal-graphics=kitty", "PIC.CEL", "PIC.KCF"},
                      fixture.OnTerminal());
  ASSERT_TRUE(process.WaitForQuiet(kKittyEnd));
  const termios running = process.TerminalModes();
  TypeAtKeyWait(process, "\x1A");
  process.Pump(300);
  EXPECT_EQ(process.Out().find(kLeaveScreen), std::string::npos);
  EXPECT_TRUE(SameModes(process.TerminalModes(), running));
  TypeAtKeyWait(process, "\t");
  const PavoRun run = process.Finish();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Count(run.Out, kLeaveScreen), 1u);
  EXPECT_TRUE(SameModes(run.TerminalBefore, run.TerminalAfter));
}

// Ctrl+Z, bg, fg: the screen is taken and drawn again at fg, with no key.
TEST(TerminalEnding, FgAfterBgDrawsAtOnce) {
  Fixture fixture;
  PavoRunOptions options = fixture.OnTerminal();
  options.JobControl = true;
  options.BackgroundFirst = true;
  PavoProcess process({"--display=terminal", "--terminal-graphics=kitty", "PIC.CEL", "PIC.KCF"},
                      options);
  ASSERT_TRUE(process.WaitForQuiet(kKittyEnd));
  TypeAtKeyWait(process, "\x1A");
  ASSERT_TRUE(process.WaitForStops(1));
  ASSERT_TRUE(process.WaitFor(kLeaveScreen));
  const size_t left = process.Out().rfind(kLeaveScreen);
  ASSERT_TRUE(process.WaitForQuiet(kKittyEnd, left));
  EXPECT_NE(process.Out().find(kEnterScreen, left), std::string::npos);
  TypeAtKeyWait(process, "\t");
  const PavoRun run = process.Finish();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(SameModes(run.TerminalBefore, run.TerminalAfter));
}

// STOP and BS leave nothing on the screen: it is not drawn again at the end.
TEST(TerminalEnding, StopAndBsDrawNoFinalScreen) {
  Fixture fixture;
  for (const char* key : {"\x03", "\b"}) {
    PavoProcess process({"--display=terminal", "--terminal-graphics=kitty", "PIC.CEL", "PIC.KCF"},
                        fixture.OnTerminal());
    ASSERT_TRUE(process.WaitForQuiet(kKittyEnd));
    TypeAtKeyWait(process, key);
    const PavoRun run = process.Finish();
    const std::string_view after = std::string_view(run.Out).substr(run.Out.rfind(kLeaveScreen));
    EXPECT_EQ(after.find("\x1B_G"), std::string_view::npos) << key;
  }
}

// ---- The choice of front end -------------------------------------------------

TEST(TerminalChoice, AutoDrawsInATerminalThatCanShowIt) {
  Fixture fixture;
  struct Case {
    const char* Term;
    bool Drawn;
  };
  for (const Case& c : {Case{"xterm-256color", true}, Case{"dumb", false}}) {
    PavoRunOptions options = fixture.OnTerminal();
    options.Environment = {{"TERM", c.Term}};
    const PavoRun run = RunPavo({"--keys=TAB", "PIC.CEL", "PIC.KCF"}, options);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Count(run.Out, kEnterScreen), c.Drawn ? 1u : 0u) << c.Term;
    EXPECT_NE(run.Out.find("pixcel"), std::string::npos);
  }
}

TEST(TerminalChoice, AutoRunsHeadlessWithoutATerminal) {
  Fixture fixture;
  const PavoRun run =
      RunPavo({"--keys=TAB", "PIC.CEL", "PIC.KCF"}, {.Directory = fixture.Dir.Path().string()});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out.find(kEnterScreen), std::string::npos);
  EXPECT_NE(run.Out.find("pixcel"), std::string::npos);
}

TEST(TerminalChoice, TerminalIsRefusedWhereStandardOutputIsNone) {
  Fixture fixture;
  const PavoRun run = RunPavo({"--display=terminal", "--keys=TAB", "PIC.CEL"},
                              {.Directory = fixture.Dir.Path().string()});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Err.find("standard output is not a terminal"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out, "");
}

// pavo copied where no terminal module stands beside it: --display=terminal
// is refused before the banner; auto, on a terminal that could show the
// screen, runs headless.
TEST(TerminalChoice, WithoutTheModuleTerminalIsRefusedAndAutoRunsHeadless) {
  Fixture fixture;
  const std::string binary = fixture.Dir / "pavo";
  std::filesystem::copy_file(PAVO_BINARY, binary);
  PavoRunOptions options = fixture.OnTerminal();
  options.Program = binary;

  const PavoRun terminal = RunPavo({"--display=terminal", "--keys=TAB", "PIC.CEL"}, options);
  EXPECT_EQ(terminal.ExitCode, 2);
  EXPECT_NE(terminal.Err.find("pavo-terminal.so is not installed"), std::string::npos)
      << terminal.Err;
  EXPECT_NE(terminal.Err.find("--display=headless"), std::string::npos);
  EXPECT_EQ(terminal.Out.find("PAVO"), std::string::npos) << terminal.Out;

  const PavoRun automatic = RunPavo({"--keys=TAB", "PIC.CEL", "PIC.KCF"}, options);
  EXPECT_EQ(automatic.ExitCode, 0) << automatic.Err;
  EXPECT_EQ(automatic.Out.find(kEnterScreen), std::string::npos);
  EXPECT_NE(automatic.Out.find("pixcel"), std::string::npos);
  EXPECT_EQ(automatic.Err, "");
}

}  // namespace
}  // namespace pavo::testing

// The pavo binary run as a user runs it: host options, key scripts, the
// transcript on standard output, screenshots, STOP and signals.
#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "robust_files.h"
#include "screen/glyphs.h"
#include "support/cel_files.h"
#include "support/param_names.h"
#include "support/png_reader.h"
#include "support/run_pavo.h"
#include "support/test_machine.h"
#include "viewer/texts.h"

namespace pavo::testing {
namespace {

// The text is plain ASCII, so its size in bytes is also its width in columns. The transcript tests
// compare it whole, and the screenshot test indexes it by column and pads the rest of the row with
// blanks.
constexpr char kBanner[] = "*****  PAVO  ver.0.05z  *****    94/03/09";

// A 16 x 2 picture: row 0 shows colours 0 to 15, row 1 colours 15 to 0.
std::vector<uint8_t> TestCel() {
  // Colour k stands at x = k in row 0 and at x = 15 - k in row 1; column 3, for example, holds 3
  // above 12. The two rows differ in every column, so swapped rows, a mirrored picture or a lost
  // colour bit all show up as wrong pixels.
  return CelBytes(16, 2, [](int x, int y) { return y == 0 ? x : 15 - x; });
}

// Group 0 colour k is red k, green 15 - k, blue k / 2; the other groups are black.
struct Rgb {
  // Components run from 0 to 15 and are kept as int, so that a test can divide them by the
  // brightness divisor before anything is narrowed to a byte.
  int Red, Green, Blue;
};
// Colour 7 gives {7, 8, 3} and colour 0 gives {0, 15, 0}. As colour 0 is a full green and not
// black, an empty page in this palette can be told from a screen whose graphics were left.
Rgb TestColour(int k) {
  return {k, 15 - k, k / 2};
}

std::vector<uint8_t> TestKcf() {
  // With every group but 0 black, a picture left in the wrong group cannot pass for one in group
  // 0: the pixel checks would find black.
  return KcfBytes([](int g, int k) {
    const Rgb c = TestColour(k);
    return g != 0 ? PaletteEntry{}
                  : PaletteEntry{static_cast<uint8_t>(c.Red), static_cast<uint8_t>(c.Green),
                                 static_cast<uint8_t>(c.Blue)};
  });
}

// Each fixture has a scratch directory with its own copies of the picture and the palette, so a
// test may add, lock or remove files without touching another test's.
struct Fixture {
  ScratchDir Dir;
  Fixture() {
    Dir.Write("PIC.CEL", TestCel());
    Dir.Write("PIC.KCF", TestKcf());
  }
  // The directory is always replaced by the fixture's own, so relative names such as PIC.CEL in
  // args mean the files written by the constructor. The other options pass through as given, and
  // the caller's copy is unchanged because options is taken by value.
  PavoRun Run(const std::vector<std::string>& args, PavoRunOptions options = {}) const {
    options.Directory = Dir.Path().string();
    return RunPavo(args, options);
  }
};

// A file that cannot be opened gives an empty string and no error, so a comparison of two results
// says something only when at least one file is known to exist.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test has to come first: with a text shorter than end the subtraction would wrap
  // around, and compare would throw for a position past the end.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- Refusals ---------------------------------------------------------------

// Arguments as a test name shows them.
void PrintArguments(const std::vector<std::string>& args, std::ostream* os) {
  // An empty list would otherwise print as nothing and leave the help screen case of
  // ScreenshotOnEveryEnding without a description.
  if (args.empty()) *os << "no arguments";
  for (const std::string& a : args) *os << a << " ";
}

struct Refusal {
  std::vector<std::string> Args;
  // This is searched for as a substring of standard error. Where the expected text includes the
  // quotes, the quoted word must match in full: "--bogus" in quotes is not found in a message that
  // quotes "--bogus=1".
  std::string Named;  // what the message must name
  friend void PrintTo(const Refusal& c, std::ostream* os) { PrintArguments(c.Args, os); }
};

class HostRefuses : public ::testing::TestWithParam<Refusal> {};

// A valid screenshot option goes in front of the bad arguments, so a program that ran in spite of
// them would leave shot.png behind. Empty standard output shows that the refusal came before the
// banner.
TEST_P(HostRefuses, WithExitCode2BeforeAnythingElse) {
  Fixture fixture;
  std::vector<std::string> args = {"--screenshot=shot.png"};
  args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
  const PavoRun run = fixture.Run(args);
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Out, "");
  EXPECT_NE(run.Err.find(GetParam().Named), std::string::npos) << run.Err;
  // The message repeats the user's argument, so control characters in it must be made visible: ESC
  // is expected as ^[ and BEL as ^G. Sent raw, they would act on the terminal that shows the
  // message.
  EXPECT_EQ(run.Err.find('\x1b'), std::string::npos) << "an escape sent to the terminal";
  EXPECT_FALSE(std::filesystem::exists(fixture.Dir / "shot.png"));
}

// Some cases fix an order or a parsing rule. A bad key script is refused even when --help follows
// it. "--keys" takes the next argument whatever it is, so PIC.CEL is refused as a key name; as the
// last argument it has no value at all. An unknown option is named without its value, as "--bogus"
// for "--bogus=1".
INSTANTIATE_TEST_SUITE_P(
    BadOptions, HostRefuses,
    ::testing::Values(Refusal{{"--bogus", "PIC.CEL"}, "\"--bogus\""},
                      Refusal{{"PIC.CEL", "PIC.KCF", "--loud"}, "\"--loud\""},
                      Refusal{{"--keys=RET WAIT", "PIC.CEL"}, "\"WAIT\""},
                      Refusal{{"--keys=1+", "PIC.CEL"}, "\"1+\""},
                      Refusal{{"--keys=F11", "--help"}, "\"F11\""},
                      Refusal{{"PIC.CEL", "--keys"}, "--keys"},
                      Refusal{{"--keys", "PIC.CEL"}, "\"PIC.CEL\""},
                      Refusal{{"--scale", "0", "PIC.CEL"}, "\"0\""},
                      Refusal{{"--display=tv", "PIC.CEL"}, "\"tv\""},
                      Refusal{{"--sjis=yes", "PIC.CEL"}, "--sjis"},
                      Refusal{{"--bogus=1", "PIC.CEL"}, "unknown host option \"--bogus\""},
                      Refusal{{"--screenshot=", "PIC.CEL"}, "--screenshot"},
                      Refusal{{"--\x1b]0;owned\x07", "PIC.CEL"}, "\"--^[]0;owned^G\""}),
    PrintedName());

// A screenshot that could not be written is refused before the program
// starts: a missing or unwritable directory, a name that is not *.png.
class ScreenshotRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(ScreenshotRefused, WithExitCode2AndTheReason) {
  Fixture fixture;
  std::filesystem::create_directory(fixture.Dir / "locked");
  // The owner may list and enter the directory but not create a file in it.
  std::filesystem::permissions(fixture.Dir / "locked", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
  // Only the case of the locked directory has "writable" in its message, so only that one is
  // skipped where permissions cannot be put to the test; the others run everywhere.
  if (GetParam().Named.find("writable") != std::string::npos && !PermissionsBindChildren()) {
    GTEST_SKIP() << "no user that permissions bind";
  }
  // The child runs as an ordinary user who need not own the scratch directory. With full rights on
  // it, a refusal comes from the place named in the option and not from the directory around it.
  std::filesystem::permissions(fixture.Dir.Path(), std::filesystem::perms::all);
  const PavoRunOptions options = {.AsOrdinaryUser = true};  // root may write anywhere
  std::vector<std::string> args = {"--display=headless", "--keys=TAB"};
  args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
  args.push_back("PIC.CEL");
  const PavoRun run = fixture.Run(args, options);
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Out, "");
  EXPECT_NE(run.Err.find(GetParam().Named), std::string::npos) << run.Err;
}

// The first three cases tell a missing parent directory from a parent that exists but is a file.
// "shots/" has no file name at all, and only the end of its message is checked.
INSTANTIATE_TEST_SUITE_P(
    Places, ScreenshotRefused,
    ::testing::Values(
        Refusal{{"--screenshot=/nonexistent/x.png"}, "its directory /nonexistent does not exist"},
        Refusal{{"--screenshot", "missing/x.png"}, "its directory missing does not exist"},
        Refusal{{"--screenshot=PIC.CEL/x.png"}, "PIC.CEL is not a directory"},
        Refusal{{"--screenshot=locked/x.png"}, "its directory locked is not writable"},
        Refusal{{"--screenshot=out.jpg"}, "out.jpg does not end in .png"},
        Refusal{{"--screenshot=shots/"}, "does not end in .png"}),
    PrintedName());

TEST(HostProcess, AScreenshotNameEndsInPngInAnyCase) {
  Fixture fixture;
  const PavoRun run =
      fixture.Run({"--display=headless", "--keys=TAB", "--screenshot=A.PnG", "PIC.CEL"});
  // The suffix is compared without regard to case, but the file must appear under the name exactly
  // as typed and must decode as a PNG.
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(ReadPng(fixture.Dir / "A.PnG").Ok);
}

// Every option with a value takes it after "=" or as the next argument.
TEST(HostProcess, OptionValuesAsTheNextArgument) {
  Fixture fixture;
  const PavoRun joined = fixture.Run(
      {"--display=headless", "--keys=3 TAB", "--screenshot=a.png", "--scale=3", "PIC.CEL"});
  // The second run repeats the first with each value as an argument of its own and writes to
  // b.png, so that both screenshots exist for the comparison of their bytes. The script "3 TAB"
  // contains a blank, which shows that one whole argument is taken as the value.
  const PavoRun apart = fixture.Run({"--display", "headless", "--keys", "3 TAB", "--screenshot",
                                     "b.png", "--scale", "3", "PIC.CEL"});
  EXPECT_EQ(joined.ExitCode, 0) << joined.Err;
  EXPECT_EQ(apart.ExitCode, 0) << apart.Err;
  EXPECT_EQ(apart.Out, joined.Out);
  EXPECT_EQ(ReadWhole(fixture.Dir / "b.png"), ReadWhole(fixture.Dir / "a.png"));
}

// What of the command line reaches the viewer: everything after "--", and
// option words counted in characters (a UTF-8 sequence is one), so that "/"
// and one character is an ignored option word and a longer word a path.
struct ViewerWordsCase {
  const char* Name;
  std::vector<std::string> Args;  // after --display=headless --keys=TAB
  bool AsPictureAlone;            // the run is that of PIC.CEL alone; else no KCF is found
};

class ViewerWords : public ::testing::TestWithParam<ViewerWordsCase> {};

// The expected output is not written out here: a word counts as ignored when the run prints
// exactly what the same run prints with PIC.CEL alone. A word taken as a path instead becomes the
// palette file, which does not exist, and the run ends with 1 and the message for that.
TEST_P(ViewerWords, ReachTheViewer) {
  Fixture fixture;
  const std::vector<std::string> head = {"--display=headless", "--keys=TAB"};
  std::vector<std::string> args = head;
  args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
  std::vector<std::string> alone = head;
  alone.push_back("PIC.CEL");
  const PavoRun run = fixture.Run(args);
  if (GetParam().AsPictureAlone) {
    const PavoRun picture_alone = fixture.Run(alone);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, picture_alone.Out);
    EXPECT_EQ(run.Err, picture_alone.Err);
  } else {
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(EndsWith(run.Out, std::string(texts::kKcfNotFound) + "\n")) << run.Out;
  }
}

// The count is in characters, not bytes. "/" with C3 A9 is three bytes but two characters, hence
// an ignored option word; with an x after it there are three characters, hence a path. In "/", C3,
// x the lead byte has no continuation byte, so it counts by itself and the word is again three
// characters long.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerWords,
    ::testing::Values(
        // "--help" after "--" is the viewer's: an option word it ignores.
        ViewerWordsCase{"HelpAfterTheEndOfHostOptions", {"--", "--help", "PIC.CEL"}, true},
        ViewerWordsCase{"HostOptionAfterTheEnd", {"--", "--display=window", "PIC.CEL"}, true},
        ViewerWordsCase{"SlashAndATwoByteCharacter", {"PIC.CEL", "/\xC3\xA9"}, true},
        ViewerWordsCase{"SlashAndAThreeByteCharacter", {"/\xE8\xAA\xAD", "PIC.CEL"}, true},
        ViewerWordsCase{"SlashAndTwoCharacters", {"PIC.CEL", "/\xC3\xA9x"}, false},
        ViewerWordsCase{"SlashAndTwoBytesNotUtf8", {"PIC.CEL", "/\xC3x"}, false}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

TEST(HostProcess, AScreenshotNeverOverwritesAFileThatIsNotAPng) {
  Fixture fixture;
  const PavoRun run = fixture.Run({"--keys=TAB", "--screenshot=PIC.KCF", "PIC.CEL"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Out, "");
  EXPECT_NE(run.Err.find("PIC.KCF"), std::string::npos) << run.Err;
  const std::vector<uint8_t> kcf = TestKcf();
  // The exit code and the message do not show that the file survived. Its bytes are compared with
  // a freshly built palette, because a program that opened the file for writing before it checked
  // the name would have emptied it.
  EXPECT_EQ(ReadWhole(fixture.Dir / "PIC.KCF"), std::string(kcf.begin(), kcf.end()));
}

TEST(HostProcess, VersionAndNothingElse) {
  // The exact output also shows that the picture named after the option is not displayed, since
  // the viewer would print its banner first.
  const PavoRun run = RunPavo({"--version", "PIC.CEL"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "pavo 0.1.0\n");
  EXPECT_EQ(run.Err, "");
}

TEST(HostProcess, AWindowThatCannotBeOpenedIsRefused) {
  Fixture fixture;
  // This needs surroundings in which the program cannot open a window. Any exit code but 0 is
  // accepted; what counts is that the program does not print a transcript as if the picture had
  // been shown.
  const PavoRun run = fixture.Run({"--display=window", "--keys=TAB", "PIC.CEL"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_NE(run.Err.find("window"), std::string::npos) << run.Err;
}

// ---- Screenshots ------------------------------------------------------------

struct Ending {
  std::vector<std::string> Args;
  int ExitCode;
  friend void PrintTo(const Ending& c, std::ostream* os) { PrintArguments(c.Args, os); }
};

class ScreenshotOnEveryEnding : public ::testing::TestWithParam<Ending> {};

// The size is that of the whole screen, 640 x 400, whatever was on it: the 16 x 2 picture, the
// help screen or an error message.
TEST_P(ScreenshotOnEveryEnding, IsWritten) {
  Fixture fixture;
  std::vector<std::string> args = {"--display=headless", "--screenshot=shot.png"};
  args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
  const PavoRun run = fixture.Run(args);
  EXPECT_EQ(run.ExitCode, GetParam().ExitCode) << run.Err;
  const DecodedPng png = ReadPng(fixture.Dir / "shot.png");
  ASSERT_TRUE(png.Ok) << png.Error;
  EXPECT_EQ(png.Width, 640);
  EXPECT_EQ(png.Height, 400);
}

// The endings leave the program by different ways, and each must still write the file. A script
// that runs out without an end key counts as STOP, so "--keys=" gives 255 just as "--keys=STOP"
// does.
INSTANTIATE_TEST_SUITE_P(Endings, ScreenshotOnEveryEnding,
                         ::testing::Values(Ending{{}, 1},                            // help screen
                                           Ending{{"--keys=TAB", "PIC.CEL"}, 0},     // an end key
                                           Ending{{"--keys=STOP", "PIC.CEL"}, 255},  // STOP
                                           Ending{{"--keys=", "PIC.CEL"}, 255},  // used-up script
                                           Ending{{"--keys=TAB", "PIC.TXT"},
                                                  1}),  // a start-up error
                         PrintedName());

// The directory was there at the start and is gone at the end.
TEST(HostProcess, AScreenshotThatCannotBeWrittenIsReportedAndTheRunKept) {
  Fixture fixture;
  // The directory is made anew for each run because the run before removed it. It must exist until
  // the viewer waits for a key; if it were missing earlier, the check at the start would refuse
  // the option with exit code 2 and the late failure would never be reached.
  auto run = [&fixture](const char* key) {
    std::filesystem::create_directory(fixture.Dir / "shots");
    PavoProcess process({"--display=headless", "--screenshot=shots/shot.png", "PIC.CEL", "PIC.KCF"},
                        {.Directory = fixture.Dir.Path().string(), .KeepInputOpen = true});
    // EXPECT is used because ASSERT returns without a value, which a lambda that returns a PavoRun
    // does not allow.
    EXPECT_TRUE(process.WaitForKeyWait("pixcel")) << process.Err() << process.Out();
    // This remove deletes a directory only if it is empty and throws otherwise, so it also shows
    // that nothing was written there before the end.
    std::filesystem::remove(fixture.Dir / "shots");
    process.Type(key);
    return process.Finish();
  };
  const PavoRun ended_well = run("\t");
  // TAB alone would end with 0; the lost screenshot turns that into 1. After STOP the code stays
  // 255, as checked below, so the failure never hides how the run ended.
  EXPECT_EQ(ended_well.ExitCode, 1);
  EXPECT_NE(ended_well.Err.find("shots/shot.png"), std::string::npos) << ended_well.Err;
  EXPECT_NE(ended_well.Out.find("pixcel"), std::string::npos);

  const PavoRun stopped = run("\x03");  // Ctrl+C from a pipe: STOP
  EXPECT_EQ(stopped.ExitCode, 255);
  EXPECT_NE(stopped.Err.find("shots/shot.png"), std::string::npos);
  EXPECT_TRUE(EndsWith(stopped.Out, "^C\n"));
}

struct PictureEnding {
  const char* Key;
  int Brightness;  // the palette divisor the end leaves; 0: graphics mode left
  friend void PrintTo(const PictureEnding& c, std::ostream* os) { *os << c.Key; }
};

class ScreenshotOfThePicture : public ::testing::TestWithParam<PictureEnding> {};

// The picture at the top left in the palette of the KCF file, the rest of the
// page in colour 0, the function-key line back at the end, no cursor.
TEST_P(ScreenshotOfThePicture, ShowsTheDisplayMemoryInThePaletteColours) {
  Fixture fixture;
  // "-1" places the picture at the top left, so picture and screen coordinates agree. Without it
  // the default position 3, the lower left, would apply.
  const PavoRun run = fixture.Run({"--display=headless", std::string("--keys=") + GetParam().Key,
                                   "--screenshot=shot.png", "-1", "PIC.CEL", "PIC.KCF"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const DecodedPng png = ReadPng(fixture.Dir / "shot.png");
  ASSERT_TRUE(png.Ok) << png.Error;
  const int d = GetParam().Brightness;
  auto expect_colour = [&](int x, int y, int k) {
    const Rgb c = TestColour(k);
    // The division comes before the scaling from 0..15 to 0..255, and it drops the remainder.
    // Colour 7 is {7, 8, 3}; at divisor 2 it becomes {3, 4, 1} and then {51, 68, 17}. Scaling
    // first would give 59 for red. Divisor 0 is handled apart, as black, and is never divided by.
    const std::array<uint8_t, 3> want =
        d == 0 ? std::array<uint8_t, 3>{0, 0, 0}
               : std::array<uint8_t, 3>{static_cast<uint8_t>(17 * (c.Red / d)),
                                        static_cast<uint8_t>(17 * (c.Green / d)),
                                        static_cast<uint8_t>(17 * (c.Blue / d))};
    EXPECT_EQ(png.Colour(x, y), want) << "pixel " << x << "," << y << " colour " << k;
  };
  for (int x = 0; x < 16; ++x) {
    expect_colour(x, 0, x);
    expect_colour(x, 1, 15 - x);
  }
  for (int y = 2; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) expect_colour(x, y, 0);  // where a cursor would stand
  }
  // These points lie just right of the picture, in the middle of the page and at its last pixel
  // above the function-key line. That line is the 25th text row and starts at y = 24 * 16 = 384.
  expect_colour(16, 0, 0);
  expect_colour(320, 200, 0);
  expect_colour(639, 383, 0);
  const std::array<uint8_t, 3> white = {255, 255, 255};
  // The first field covers six character cells from column 4, so its last pixel is at x = 32 + 48
  // - 1 = 79. The pixel at x = 31, just left of the field, must still show the graphics.
  EXPECT_EQ(png.Colour(4 * 8 + 6 * 8 - 1, 384), white);  // the end of the first field
  expect_colour(4 * 8 - 1, 390, 0);
}

// "INS TAB" shows that TAB leaves full brightness even after INS has switched to half. "1 0 ESC"
// goes through a black group and back, so the colours must be those of group 0 again. After BS the
// graphics are black, but the white function-key line is still expected.
INSTANTIATE_TEST_SUITE_P(EndKeys, ScreenshotOfThePicture,
                         ::testing::Values(PictureEnding{"TAB", 1}, PictureEnding{"ESC", 2},
                                           PictureEnding{"INS TAB", 1}, PictureEnding{"1 0 ESC", 2},
                                           PictureEnding{"BS", 0}),
                         PrintedName());

// The text screen's characters in white over black graphics: the banner on
// the second row, the message on the third, no cursor on the fourth.
TEST(HostProcess, ScreenshotDrawsTheTextInWhite) {
  Fixture fixture;
  const PavoRun run = fixture.Run({"--display=headless", "--screenshot=shot.png", "PIC.TXT"});
  ASSERT_EQ(run.ExitCode, 1) << run.Err;
  const DecodedPng png = ReadPng(fixture.Dir / "shot.png");
  ASSERT_TRUE(png.Ok) << png.Error;
  const std::array<uint8_t, 3> white = {255, 255, 255};
  const std::array<uint8_t, 3> black = {0, 0, 0};
  const std::string banner = kBanner;
  int mismatches = 0;
  // All 80 columns are compared, with blanks after the banner, so stray pixels to the right of it
  // count as mismatches too.
  for (int column = 0; column < 80; ++column) {
    const char32_t code = column < static_cast<int>(banner.size()) ? banner[column] : U' ';
    const Glyph glyph = FindGlyph(code);
    ASSERT_NE(glyph.Rows, nullptr);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Bit 7 of a glyph row is its leftmost pixel: x = 0 reads bit 7 and x = 7 reads bit 0.
        const bool set = (glyph.Rows[y] >> (7 - x) & 1) != 0;
        // Mismatches are added up and checked once, because a banner one pixel out of place would
        // otherwise report thousands of failures. The offset 16 is the top of the second text row.
        mismatches += png.Colour(column * 8 + x, 16 + y) != (set ? white : black);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  int white_in_message = 0;
  for (int y = 32; y < 48; ++y) {
    for (int x = 0; x < 640; ++x) white_in_message += png.Colour(x, y) == white;
  }
  // The message is not compared glyph by glyph; the count only shows that a good deal of text was
  // drawn in the third row.
  EXPECT_GT(white_in_message, 100);
  for (int y = 48; y < 64; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(png.Colour(x, y), black) << x << "," << y;
  }
}

// ---- The transcript ---------------------------------------------------------

TEST(HostProcess, TranscriptInUtf8WithNewlines) {
  Fixture fixture;
  const PavoRun run = fixture.Run({"--display=headless", "PIC.TXT"});
  EXPECT_EQ(run.ExitCode, 1);
  // The leading line end stands for the empty first row of the screen, which is why the banner
  // appears on the second.
  EXPECT_EQ(run.Out, std::string("\n") + kBanner + "\nCEL fileの指定をして下さい。\n");
}

TEST(HostProcess, TranscriptInShiftJisWithCrLf) {
  Fixture fixture;
  const PavoRun run = fixture.Run({"--display=headless", "--sjis", "PIC.TXT"});
  EXPECT_EQ(run.ExitCode, 1);
  // This is the message of the UTF-8 test in other bytes: の is 82 CC and 。 is 81 42. They are
  // written as escapes because this source file is itself UTF-8. Each line end, the first
  // included, becomes CR LF.
  EXPECT_EQ(run.Out, std::string("\r\n") + kBanner +
                         "\r\nCEL file\x82\xCC\x8E\x77\x92\xE8\x82\xF0\x82\xB5\x82\xC4\x89\xBA\x82"
                         "\xB3\x82\xA2\x81\x42\r\n");
}

TEST(HostProcess, TranscriptKeepsShiftJisPathBytes) {
  Fixture fixture;
  // "表.CEL" in Shift-JIS: its second byte is 5Ch.
  const std::string name = "\x95\x5C.CEL";
  fixture.Dir.Write(name, TestCel());
  // The path must come out with the bytes it was given in both encodings, and only the program's
  // own words after it change. The byte 5C is also the ASCII backslash, so code that looks at
  // single bytes could take it for a separator and cut the name in two.
  for (bool sjis : {false, true}) {
    std::vector<std::string> args = {"--display=headless", "--keys=TAB", name, "PIC.KCF"};
    if (sjis) args.insert(args.begin(), "--sjis");
    const PavoRun run = fixture.Run(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find(name + (sjis ? " \x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x92\x86  16 x 2 pixcel"
                                        : " 読み込み中  16 x 2 pixcel")),
              std::string::npos)
        << run.Out;
  }
}

// The help screen's lines: leading blanks and text, without the blanks that
// make each up to 78 columns.
const std::vector<std::string> kHelpLines = {
    "",
    " PAVO  (-|/[Option]) [Cel file] ([KCF file])",
    "",
    "    [Option] P    : 裏VRAMを使用して400Line超のCELを表示します。",
    "             1～5 : 起動時のCEL表示位置を指定します。",
    "                    （1:左上,2:右上,3:左下,4:右下,5:任意。デフォルトは3です）",
    "             H,?      : ヘルプ（この画面）",
    "    [Cel file] : Cel file をfull pathで指定して下さい。",
    "    [KCF file] : KCF file をfull pathで指定して下さい。",
    "",
    "    キー操作     <BS>        : 画面を残さずに終了",
    "                 <ESQ>       : 画面を残して終了（パレット 50%）",
    "                 <TAB>       : 画面を残して終了（パレット 100%）",
    "                 <0>～<9>    : マルチパレット",
    "                 <INS>       : パレット 100% <-> 50% 切替え",
    "                 <DEL>       : 表示位置変更（任意）",
    "                 <RET>       : 表示位置変更（四隅）",
    "                 <HELP>      : ヘルプ表示",
    "                 <UP>,<DOWN> : /P指定時、画面スクロール",
    "                 <ROLL UP>   : 終了時、ファンクションキーを再表示する",
    "                 <ROLL DOWN> : 終了時、ファンクションキーを再表示しない",
};

// The line ends are dropped and empty lines are kept. A final line end adds no empty line, while
// text after the last one still counts as a line: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Only ASCII blanks are removed. A line of nothing but blanks becomes empty, which is how the
// padded blank lines of the help screen match the empty entries of kHelpLines.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Blank line, banner, the 21 help lines; host_lines follow for --help.
void ExpectHelpScreen(const std::string& out) {
  const std::vector<std::string> lines = Lines(out);
  // This guards the indexing below. More lines are allowed because --help adds the host options. A
  // failure here leaves only this function, and the calling test goes on.
  ASSERT_GE(lines.size(), 2 + kHelpLines.size()) << out;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], kBanner);
  for (size_t i = 0; i < kHelpLines.size(); ++i) EXPECT_EQ(TrimRight(lines[2 + i]), kHelpLines[i]);
}

TEST(HostProcess, NoArgumentsShowTheHelpScreenWithExitCode1) {
  const PavoRun run = RunPavo({"--display=headless"});
  EXPECT_EQ(run.ExitCode, 1);
  ExpectHelpScreen(run.Out);
  // The last help line is 71 columns wide, with each Japanese character taking two, so seven
  // blanks fill it up to 78. ExpectHelpScreen trims the blanks, so this is where the padding is
  // checked.
  EXPECT_TRUE(EndsWith(run.Out, "再表示しない" + std::string(78 - 71, ' ') + "\n"));
  // The exact count shows that no host options follow when the help screen comes from a run
  // without arguments.
  EXPECT_EQ(Lines(run.Out).size(), 2 + kHelpLines.size());
}

TEST(HostProcess, HelpOptionShowsTheHelpScreenAndTheHostOptions) {
  const PavoRun run = RunPavo({"--help", "PIC.CEL"});
  EXPECT_EQ(run.ExitCode, 0);
  ExpectHelpScreen(run.Out);
  for (const char* option : {"--display=auto|headless|window", "--keys=SCRIPT",
                             "--screenshot=FILE.png", "--sjis", "--version", "ROLLDOWN"}) {
    EXPECT_NE(run.Out.find(option), std::string::npos) << option;
  }
  // In English after the host options: the keys by the help screen's names,
  // the PC's keys for them in a window and in a terminal, the exit codes.
  const size_t host_options = run.Out.find("Host options");
  // Without this check a missing heading would make substr throw on npos instead of reporting a
  // plain failure.
  ASSERT_NE(host_options, std::string::npos);
  const std::string added = run.Out.substr(host_options);
  for (const char* line :
       {"  <ESQ> (ESC)        end, leaving the picture at 50% brightness\n",
        "  <ROLL DOWN>        leave the function-key line hidden at the end\n",
        "  PC-9801 key        in a window                    in a terminal\n",
        "  ROLL UP, ROLL DOWN Page Down, Page Up             Page Down, Page Up\n",
        "  STOP               Pause, Ctrl+C, closing it      Ctrl+C, Ctrl+\\\n", "Exit codes:\n",
        "  255  STOP, also by SIGINT, SIGTERM, SIGHUP or SIGQUIT\n"}) {
    EXPECT_NE(added.find(line), std::string::npos) << line;
  }
  // Only the added part is checked, since the help screen above it is Japanese. The loop variable
  // is unsigned because a signed char would make bytes from 80h up negative, and they would pass
  // the comparison.
  for (unsigned char c : added) EXPECT_LT(c, 0x80) << "English, in ASCII";
}

// The palette the viewer takes, named on standard error where the program
// does not say it: the file its search found, or a CEL picture given as the
// palette. The program runs as it does without the notice.
struct PaletteCase {
  const char* Name;
  std::vector<std::string> Files;  // beside PIC.CEL, in pics/
  std::vector<std::string> Args;
  // This is the whole of standard error, not a part of it; an empty string demands that no notice
  // is given.
  std::string Err;
};

class PaletteNamed : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteNamed, NamesThePaletteTaken) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "pics");
  dir.Write("pics/PIC.CEL", TestCel());
  dir.Write("pics/ROSE71.CEL", TestCel());
  // All palette files get the same contents, so only their names can decide which one is taken.
  for (const std::string& name : GetParam().Files) dir.Write("pics/" + name, TestKcf());
  std::vector<std::string> args = {"--display=headless", "--keys=TAB"};
  args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
  PavoRunOptions options;
  options.Directory = dir.Path().string();
  const PavoRun run = RunPavo(args, options);
  EXPECT_EQ(run.ExitCode, 0) << run.Out;
  EXPECT_EQ(run.Err, GetParam().Err);
}

// A *.KCF file is preferred to a *.CCB file, so CAMERA.KCF is taken although A.CCB sorts before
// it. Names match in any case: B.ccb is found, and pic.kcf counts as the own palette of PIC.CEL.
// The own palette is only mentioned unless --own-palette asks for it, and then PIC.KCF goes before
// PIC.CCB. A palette named as an argument overrides both and needs no notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteNamed,
    ::testing::Values(
        PaletteCase{"FoundBeside",
                    {"CAMERA.KCF", "ZOOM.KCF", "A.CCB"},
                    {"pics/PIC.CEL"},
                    "pavo: palette: pics/CAMERA.KCF (first *.KCF beside the picture)\n"},
        PaletteCase{"FoundByItsCcb",
                    {"B.ccb"},
                    {"pics/PIC.CEL"},
                    "pavo: palette: pics/B.ccb (first *.CCB beside the picture)\n"},
        PaletteCase{"ACelPictureAsThePalette",
                    {"CAMERA.KCF"},
                    {"pics/PIC.CEL", "pics/ROSE71.CEL"},
                    "pavo: palette file pics/ROSE71.CEL is a CEL picture, not a KCF palette\n"},
        PaletteCase{"NamedPalette", {"CAMERA.KCF"}, {"pics/PIC.CEL", "pics/CAMERA.KCF"}, ""},
        PaletteCase{"Mono", {"CAMERA.KCF"}, {"pics/PIC.CEL", "mono"}, ""},
        PaletteCase{"NoneFound", {}, {"pics/PIC.CEL"}, ""},
        PaletteCase{"ItsOwnNotTheFirst",
                    {"CAMERA.KCF", "pic.kcf"},
                    {"pics/PIC.CEL"},
                    "pavo: palette: pics/CAMERA.KCF (first *.KCF beside the picture)\n"
                    "pavo: pics/pic.kcf is the picture's own palette; pavo --own-palette shows "
                    "the picture in it\n"},
        PaletteCase{"ItsOwnCcbNotTheFirstCcb",
                    {"A.CCB", "PIC.CCB"},
                    {"pics/PIC.CEL"},
                    "pavo: palette: pics/A.CCB (first *.CCB beside the picture)\n"
                    "pavo: pics/PIC.CCB is the picture's own palette; pavo --own-palette shows "
                    "the picture in it\n"},
        PaletteCase{"ItsOwnIsTheFirst",
                    {"PIC.KCF", "ZOOM.KCF"},
                    {"pics/PIC.CEL"},
                    "pavo: palette: pics/PIC.KCF (first *.KCF beside the picture)\n"},
        PaletteCase{"OwnPaletteAskedFor",
                    {"CAMERA.KCF", "PIC.CCB", "PIC.KCF"},
                    {"--own-palette", "pics/PIC.CEL"},
                    "pavo: palette: pics/PIC.KCF (own palette)\n"},
        PaletteCase{"OwnPaletteAskedForWithNone",
                    {"CAMERA.KCF"},
                    {"--own-palette", "pics/PIC.CEL"},
                    "pavo: palette: pics/CAMERA.KCF (first *.KCF beside the picture)\n"},
        PaletteCase{"OwnPaletteAskedForButOneNamed",
                    {"CAMERA.KCF", "PIC.KCF"},
                    {"--own-palette", "pics/PIC.CEL", "pics/CAMERA.KCF"},
                    ""}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

// Standard output that cannot be written is said once on standard error; a
// run that ended well then ends with 1, never by SIGPIPE.
struct OutputFailure {
  const char* Name;
  std::vector<std::string> Args;
  bool Closed;  // the reader went away; otherwise /dev/full
  int ExitCode;
  const char* Reason;
};

class StandardOutputFails : public ::testing::TestWithParam<OutputFailure> {};

TEST_P(StandardOutputFails, IsReportedOnce) {
  Fixture fixture;
  PavoRunOptions options;
  if (GetParam().Closed) {
    options.OutputClosed = true;
  } else {
    // Every write to this device fails for lack of space, so the error arises without filling a
    // disk.
    options.OutputPath = "/dev/full";
  }
  const PavoRun run = fixture.Run(GetParam().Args, options);
  // Signal 0 means that the program ended by itself. The comparison of all of standard error below
  // then shows that the failure was reported exactly once, however many writes failed.
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitCode, GetParam().ExitCode);
  EXPECT_EQ(run.Err,
            std::string("pavo: cannot write to standard output: ") + GetParam().Reason + "\n");
}

// The failure only replaces an exit code of 0: TAB, --help and --version end with 1 instead, while
// STOP keeps its 255. The reasons are the system's texts for a full device and for a pipe without
// a reader.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandardOutputFails,
    ::testing::Values(
        OutputFailure{"FullAfterTab",
                      {"--display=headless", "--keys=TAB", "PIC.CEL", "PIC.KCF"},
                      false,
                      1,
                      "No space left on device"},
        OutputFailure{
            "FullAfterStop",
            {"--display=headless", "--keys=STOP", "--screenshot=s.png", "PIC.CEL", "PIC.KCF"},
            false,
            255,
            "No space left on device"},
        OutputFailure{"ClosedAfterTab",
                      {"--display=headless", "--keys=1 TAB", "PIC.CEL", "PIC.KCF"},
                      true,
                      1,
                      "Broken pipe"},
        OutputFailure{"ClosedHelpScreen", {"--display=headless"}, true, 1, "Broken pipe"},
        OutputFailure{"ClosedHelp", {"--help"}, true, 1, "Broken pipe"},
        OutputFailure{"FullVersion", {"--version"}, false, 1, "No space left on device"}),
    [](const auto& param_info) { return std::string(param_info.param.Name); });

// Each status line stands on a line of its own once the console clears its
// text or puts its cursor elsewhere, and the transcript ends with a line end.
TEST(HostProcess, TranscriptStartsANewLineWhereTheConsoleJumps) {
  Fixture fixture;
  const PavoRun run =
      fixture.Run({"--display=headless", "--keys=RET HELP 1 DEL SPACE TAB", "PIC.CEL"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<std::string> lines = Lines(run.Out);
  // The whole line must match. A search in the output would also succeed where a status line was
  // glued to the text before it, which is the very thing this test rules out.
  const auto has_line = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has_line("PIC.CEL 読み込み中  16 x 2 pixcel")) << run.Out;
  EXPECT_TRUE(has_line("PIC.CEL 表示中...")) << run.Out;
  EXPECT_TRUE(has_line("何かキーを押して下さい．．．")) << run.Out;
  EXPECT_TRUE(has_line(std::string(kBanner))) << run.Out;
  EXPECT_TRUE(EndsWith(run.Out, "\n")) << run.Out;
}

// ---- STOP -------------------------------------------------------------------

class StopByKeys : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(StopByKeys, EndsWithCaretCAndExitCode255) {
  Fixture fixture;
  std::vector<std::string> args = {"--display=headless"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  args.insert(args.end(), {"PIC.CEL", "PIC.KCF"});
  const PavoRun run = fixture.Run(args);
  EXPECT_EQ(run.ExitCode, 255) << run.Err;
  // "^C" must stand on a line of its own, so the status line before it has to be closed first.
  EXPECT_TRUE(EndsWith(run.Out, "pixcel\n^C\n")) << run.Out;
}

// Key names are accepted in lower case, and STOP counts even when it is joined to another key, as
// in RET+STOP. "5 ROLLDOWN" contains neither STOP nor an end key, so it ends by running out. The
// empty list gives no script at all and leaves the keys to standard input.
INSTANTIATE_TEST_SUITE_P(Scripts, StopByKeys,
                         ::testing::Values(std::vector<std::string>{"--keys=STOP"},
                                           std::vector<std::string>{"--keys=1 INS stop"},
                                           std::vector<std::string>{"--keys=RET+STOP"},
                                           std::vector<std::string>{"--keys="},  // used up at once
                                           std::vector<std::string>{"--keys=5 ROLLDOWN"},
                                           std::vector<std::string>{}),  // standard input ends
                         [](const auto& named) {
                           // The empty list has to be tested first, because it has no element 0
                           // for the lines below to read.
                           if (named.param.empty()) return std::string("StandardInputEnds");
                           if (named.param[0] == "--keys=") return std::string("EmptyScript");
                           return NameOf(named.param[0]);
                         });

class StopBySignal : public ::testing::TestWithParam<int> {};

TEST_P(StopBySignal, WhileTheViewerWaitsForAKey) {
  Fixture fixture;
  PavoProcess process({"--display=headless", "--screenshot=shot.png", "PIC.CEL", "PIC.KCF"},
                      {.Directory = fixture.Dir.Path().string(),
                       .KeepInputOpen = true});  // no key ever comes: the viewer waits
  // The signal must not be sent before the viewer waits for a key. During the start it could reach
  // the program before it is ready to treat a signal as STOP, and the result would depend on
  // timing.
  ASSERT_TRUE(process.WaitForKeyWait("pixcel")) << process.Err() << process.Out();
  process.Signal(GetParam());
  const PavoRun run = process.Finish();
  // The program must turn the signal into an ordinary end with code 255, not be killed by it; only
  // then are the "^C" line and the screenshot still written.
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitCode, 255) << run.Err;
  EXPECT_TRUE(EndsWith(run.Out, "^C\n")) << run.Out;
  EXPECT_TRUE(ReadPng(fixture.Dir / "shot.png").Ok);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopBySignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& named) {
                           return std::string(named.param == SIGINT ? "Sigint" : "Sigterm");
                         });

// In a terminal the keys come one by one without echo, and the terminal gets
// its modes back however the program ends.
TEST(HostProcess, KeysFromATerminalWhichGetsItsModesBack) {
  Fixture fixture;
  struct TerminalRun {
    const char* Keys;  // typed once the picture is shown
    int ExitCode;
  };
  // Both a normal end and STOP are run, each in a process with a terminal of its own, because the
  // modes must be given back on either way out.
  for (TerminalRun typed : {TerminalRun{"\t", 0}, TerminalRun{"\x03", 255}}) {  // TAB; Ctrl+C
    PavoProcess process({"--display=headless", "PIC.CEL", "PIC.KCF"},
                        {.Directory = fixture.Dir.Path().string(), .Terminal = true});
    ASSERT_TRUE(process.WaitForKeyWait("pixcel")) << process.Err() << process.Out();
    process.Type(typed.Keys);
    const PavoRun run = process.Finish();
    EXPECT_EQ(run.ExitCode, typed.ExitCode) << run.Err << run.Out;
    const termios& before = run.TerminalBefore;
    const termios& after = run.TerminalAfter;
    // The terminal must start with line input, echo and signal keys all switched on. Otherwise the
    // comparison after the run could succeed without the program having restored anything.
    ASSERT_EQ(before.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ICANON | ECHO | ISIG});
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  }
}

TEST(HostProcess, KeysFromStandardInput) {
  Fixture fixture;
  PavoRunOptions options;
  options.Input = "\x1B[2~\t";  // Insert typed ahead (the viewer drops it whole), then TAB
  const PavoRun run = fixture.Run({"--display=headless", "PIC.CEL", "PIC.KCF"}, options);
  // Exit code 0 shows that the TAB behind the Insert sequence was still read as a key: input that
  // ended without an end key would be a STOP and give 255.
  EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
}

}  // namespace
}  // namespace pavo::testing

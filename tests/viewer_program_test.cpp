// The viewer through the real program, headless: the help screen as bytes
// (UTF-8 and Shift-JIS), every start-up failure with its message and exit
// code, screenshots after key scripts compared with the row writer's picture,
// and a CEL file that goes away before RETURN.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "support/png_reader.h"
#include "support/run_pavo.h"
#include "viewer/texts.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

using enum PositionMode;

// Converts with iconv to CP932, Microsoft's form of Shift-JIS, so that expected texts can be
// compared byte by byte with what the program prints under --sjis.
std::string ToShiftJis(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  // A UTF-8 character takes at least one byte and a CP932 character at most two, so twice the
  // input length is always room enough.
  std::string in(utf8), out(in.size() * 2 + 4, '\0');
  char* in_p = in.data();
  char* out_p = out.data();
  size_t in_left = in.size(), out_left = out.size();
  iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  // iconv counts out_left down as it writes. A three-byte kana gets a buffer of 10, uses 2 and
  // leaves 8, so the string is cut to 2 bytes.
  out.resize(out.size() - out_left);
  return out;
}

// Splits at '\n' and drops it. "a\n\nb" gives "a", "" and "b"; a last '\n' adds no empty line
// after it, and empty output gives no lines at all. A caller that cares whether the output ended
// with a newline must look at the raw text.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  // Keeps a last line that has no newline, so that cut-off output still shows up in the
  // comparison.
  if (start < out.size()) lines.push_back(out.substr(start));
  return lines;
}

const std::string kBanner = std::string(texts::kBannerTitle) + std::string(texts::kBannerDate);

TEST(ViewerProgram, HelpScreenFromTheCommandLine) {
  // The screen begins with an empty line, then the banner, then the help lines, and nothing may
  // follow, since the whole output is compared.
  std::string expected = "\n" + kBanner + "\n";
  for (auto line : texts::kHelpLines) expected += std::string(line) + "\n";
  // No arguments at all, -h even with a CEL name after it, and the DOS form /? must give the same
  // screen. PIC.CEL is never created here, so help must win before the file is opened.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-h", "PIC.CEL"}, {"/?"}}) {
    const PavoRun run = RunPavo([&] {
      std::vector<std::string> a = {"--display=headless"};
      a.insert(a.end(), arguments.begin(), arguments.end());
      return a;
    }());
    // The help screen counts as a start that failed, hence 1 and not 0.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, expected);
  }
}

TEST(ViewerProgram, HelpScreenInShiftJisIs78BytesALine) {
  const PavoRun run = RunPavo({"--display=headless", "--sjis"});
  EXPECT_EQ(run.ExitCode, 1);
  // With --sjis the lines end in CR LF, where the UTF-8 output has LF alone.
  std::string expected = "\r\n" + ToShiftJis(kBanner) + "\r\n";
  for (auto line : texts::kHelpLines) expected += ToShiftJis(line) + "\r\n";
  EXPECT_EQ(run.Out, expected);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Lines() would leave the '\r' on each line and make the lengths below one too large, so this
  // splits at the pair and steps over both bytes.
  for (std::size_t end; (end = run.Out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(run.Out.substr(start, end - start));
  }
  // The empty line, the banner and 21 help lines. It has to be an ASSERT, because the loop below
  // indexes up to lines[22].
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[0], "");
  // Starts at 2 to pass over the empty line and the banner, which have other lengths. Full-width
  // characters take two bytes in Shift-JIS, so equal byte counts keep the right edge of the screen
  // straight.
  for (int i = 2; i < 23; ++i) EXPECT_EQ(lines[i].size(), 78u) << i;
}

struct ProgramFailure {
  const char* What;
  std::vector<std::string> Arguments;  // "DIR/" stands for the scratch directory
  const char* Keys;                    // nullptr: no key script
  std::string Message;
  // With 1 the message must also be the last line of the output; with 0 it only has to stand
  // somewhere on a line of its own, as the run goes on after it.
  int Code;
  // GoogleTest finds this by argument lookup and prints the case's name instead of a dump of the
  // struct's bytes.
  friend void PrintTo(const ProgramFailure& c, std::ostream* os) { *os << c.What; }
};

class ViewerProgramFailure : public ::testing::TestWithParam<ProgramFailure> {};

// Every case gets the same directory tree, built afresh, and picks from it through its arguments.
// A new file in the tree can change what the KCF search finds for the other cases.
TEST_P(ViewerProgramFailure, EndsWithTheMessageOnALineOfItsOwn) {
  ScratchDir dir;
  dir.Write("PIC.CEL", StripedCel(40, 30));
  dir.Write("A.KCF", KcfBytes());
  // One pixel wider than the 640 of the screen, so it sits just past the limit.
  dir.Write("WIDE.CEL", StripedCel(641, 2));
  dir.Write("SHORT.CEL", {0x10, 0x00, 0x10});
  // A directory of its own, because A.KCF beside the first PIC.CEL would be found by the search
  // and the monotone notice would not appear.
  std::filesystem::create_directory(dir / "BARE");
  dir.Write("BARE/PIC.CEL", StripedCel(16, 16));
  // X.KCF is made as a directory: the search meets a fitting name that cannot be read as a
  // palette. That must end the run with an error, not fall back to monotone.
  std::filesystem::create_directories(dir / "DIRKCF/X.KCF");
  dir.Write("DIRKCF/PIC.CEL", StripedCel(16, 16));
  std::vector<std::string> arguments = {"--display=headless"};
  if (GetParam().Keys != nullptr) arguments.push_back(std::string("--keys=") + GetParam().Keys);
  for (const std::string& a : GetParam().Arguments) {
    // rfind with position 0 tests the start of the word only. "DIR/BARE/PIC.CEL" becomes
    // BARE/PIC.CEL below the scratch directory, while "mono", "-P" and "PIC.TXT" go through
    // unchanged.
    arguments.push_back(a.rfind("DIR/", 0) == 0 ? dir / a.substr(4) : a);
  }
  const PavoRun run = RunPavo(arguments);
  EXPECT_EQ(run.ExitCode, GetParam().Code);
  const auto lines = Lines(run.Out);
  // Compares whole lines, so a message run together with other text on the same line does not
  // count.
  EXPECT_NE(std::find(lines.begin(), lines.end(), GetParam().Message), lines.end()) << run.Out;
  if (GetParam().Code == 1) {
    // back() on an empty vector or string is undefined, so the test has to stop here when nothing
    // was printed.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), GetParam().Message);
    // Lines() drops the newline, so that the message ends with one can only be seen in the raw
    // output.
    EXPECT_EQ(run.Out.back(), '\n');
  }
}

// The order of the checks matters in some cases: a wrong extension is reported even when -h
// follows, and a KCF file that is named but missing is an error although A.KCF lies beside the
// picture. A short CEL file gives the same message as a missing one. NoKcfFound is the one case
// that starts up, so it alone needs a key, TAB, to end the run.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerProgramFailure,
    ::testing::Values(
        ProgramFailure{
            "WrongExtension", {"DIR/A.KCF"}, nullptr, std::string(texts::kNameCelFile), 1},
        ProgramFailure{
            "ExtensionBeforeHelp", {"PIC.TXT", "-h"}, nullptr, std::string(texts::kNameCelFile), 1},
        ProgramFailure{
            "OptionWordsOnly", {"-P", "-"}, nullptr, std::string(texts::kNameCelFile), 1},
        ProgramFailure{"KcfMissing",
                       {"DIR/PIC.CEL", "DIR/NONE.KCF"},
                       nullptr,
                       std::string(texts::kKcfNotFound),
                       1},
        ProgramFailure{
            "CelMissing", {"DIR/NONE.CEL", "mono"}, nullptr, std::string(texts::kCelNotFound), 1},
        ProgramFailure{"CelHeaderShort",
                       {"DIR/SHORT.CEL", "mono"},
                       nullptr,
                       std::string(texts::kCelNotFound),
                       1},
        ProgramFailure{
            "CelTooWide", {"DIR/WIDE.CEL", "mono"}, nullptr, std::string(texts::kCelTooLarge), 1},
        ProgramFailure{"KcfFoundIsADirectory",
                       {"DIR/DIRKCF/PIC.CEL"},
                       nullptr,
                       std::string(texts::kKcfNotFound),
                       1},
        ProgramFailure{
            "NoKcfFound", {"DIR/BARE/PIC.CEL"}, "TAB", std::string(texts::kMonotoneNotice), 0}),
    [](const auto& named) { return std::string(named.param.What); });

// The screenshot shows page 0 as the row writer draws the picture at the
// corner, each colour number c in group 0's colour, 17 x each component.
// Lines from `lines` on are not compared (the function-key line).
void ExpectScreenshotOfPicture(const std::string& png_path, const Pages& pages,
                               const std::function<PaletteEntry(int)>& colour, int lines = 400) {
  // A failed ASSERT leaves only this function, not the test that called it, so callers go on with
  // their own checks.
  const DecodedPng png = ReadPng(png_path);
  ASSERT_TRUE(png.Ok) << png.Error;
  ASSERT_EQ(png.Width, 640);
  ASSERT_EQ(png.Height, 400);
  int wrong = 0;
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < 640; ++x) {
      // A row is 80 bytes of eight pixels, the leftmost in the highest bit. Pixel (10, 2) is in
      // byte 2 * 80 + 1 = 161, bit 5.
      const int at = y * 80 + x / 8, bit = 7 - x % 8;
      // The planes are not in the order of the bits: plane 0 gives bit 0, plane 2 bit 1, plane 1
      // bit 2 and plane 3 bit 3. A pixel set in planes 0 and 1 is therefore colour 5, not 3.
      const int c =
          ((pages.Bytes[0][0][at] >> bit) & 1) | ((pages.Bytes[0][2][at] >> bit) & 1) << 1 |
          ((pages.Bytes[0][1][at] >> bit) & 1) << 2 | ((pages.Bytes[0][3][at] >> bit) & 1) << 3;
      const PaletteEntry e = colour(c);
      // 17 spreads a four-bit component over the whole byte: 0 stays 0, 9 becomes 153 and 15
      // becomes 255.
      const std::array<uint8_t, 3> want = {static_cast<uint8_t>(17 * e.Red),
                                           static_cast<uint8_t>(17 * e.Green),
                                           static_cast<uint8_t>(17 * e.Blue)};
      // Every wrong pixel is counted but only the first three are reported, so a shifted picture
      // does not flood the log with up to 256000 failures.
      if (png.Colour(x, y) != want && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " colour number " << c;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

struct ShotCase {
  const char* What;
  std::vector<std::string> Options;
  uint16_t Width;
  uint16_t Height;
  const char* Keys;  // before ROLLDOWN TAB
  // Where the picture must stand after all the keys, not where it starts.
  PositionMode Corner;
  friend void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerProgramScreenshot : public ::testing::TestWithParam<ShotCase> {};

// ROLLDOWN takes the function-key line away, so that all 400 lines can be compared, and TAB ends
// the run with the palette at full brightness.
TEST_P(ViewerProgramScreenshot, ShowsThePictureAtTheCornerInGroupZero) {
  const ShotCase& c = GetParam();
  ScratchDir dir;
  const auto bytes = StripedCel(c.Width, c.Height);
  const std::string cel = dir.Write("PIC.CEL", bytes);
  const std::string kcf = dir.Write("PAL.KCF", KcfBytes());
  const std::string shot = dir / "shot.png";
  std::vector<std::string> arguments = {"--display=headless",
                                        std::string("--keys=") + c.Keys + " ROLLDOWN TAB",
                                        "--screenshot=" + shot};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  arguments.push_back(cel);
  arguments.push_back(kcf);
  const PavoRun run = RunPavo(arguments);
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  // The expected picture has to be drawn in the same page mode as the program used.
  const bool two_page = std::find(c.Options.begin(), c.Options.end(), "-P") != c.Options.end();
  ExpectScreenshotOfPicture(shot, *DrawnAtCorner(bytes, c.Corner, two_page),
                            [](int k) { return KcfEntry(0, k); });
}

// RETURN moves the picture on by one corner, so four bring it back to where it began. After DEL,
// even one cancelled with ESC, and after a free start with -5, the next RETURN begins again at the
// bottom left instead of going on to the bottom right. Scrolling with -P does not restart the
// round, and without -P UP and DOWN leave the picture where it is.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerProgramScreenshot,
    ::testing::Values(
        ShotCase{"AfterStart", {}, 200, 120, "", BottomLeft},
        ShotCase{"AfterStartTopRight", {"-2"}, 77, 333, "", TopRight},
        ShotCase{"FourReturns", {"-4"}, 320, 240, "RET RET RET RET", BottomRight},
        ShotCase{"OneReturn", {}, 316, 200, "RET", BottomRight},
        ShotCase{"ReturnAfterDel", {}, 100, 50, "DEL RIGHT DOWN SPACE RET", BottomLeft},
        ShotCase{"ReturnAfterCancelledDel", {}, 100, 50, "DEL ESC RET", BottomLeft},
        ShotCase{"ReturnAfterFreeStart", {"-5", "-P"}, 100, 450, "RIGHT SPACE RET", BottomLeft},
        ShotCase{"ReturnAfterScroll", {"-P"}, 100, 300, "DOWN RET", BottomRight},
        ShotCase{"UpDownWithoutTwoPage", {}, 100, 300, "UP DOWN", BottomLeft}),
    [](const auto& named) { return std::string(named.param.What); });

// The key loop, the option words and the KCF search, each seen in the
// screenshot at the end: where the picture stands, the palette group and
// brightness it shows, graphics on or off, the function-key line.
enum class PaletteSource { Named, BesideAsCcb, Mono, NoneFound };

struct ProgramKeyCase {
  const char* What;
  std::vector<std::string> Options;
  const char* Keys;
  // Named and Mono add an argument; BesideAsCcb only writes a file for the search to find, and
  // NoneFound does neither.
  PaletteSource Palette;
  std::optional<PositionMode> Corner;  // none: graphics off, the screen black
  int Group;                           // -1: the grey ramp
  // A divisor, not a level: 1 is full brightness, 2 is the half brightness left by ESC.
  int Brightness;
  // When true, the lowest 16 lines are left out of the picture comparison and searched for white
  // pixels instead.
  bool KeyLine;
  friend void PrintTo(const ProgramKeyCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerProgramKeys : public ::testing::TestWithParam<ProgramKeyCase> {};

TEST_P(ViewerProgramKeys, EndWithTheScreenAsExpected) {
  const ProgramKeyCase& c = GetParam();
  ScratchDir dir;
  const auto bytes = StripedCel(120, 90);
  const std::string cel = dir.Write("PIC.CEL", bytes);
  // The / binds tighter than the +, so the path is built first and then put after the option's
  // name.
  std::vector<std::string> arguments = {"--display=headless", std::string("--keys=") + c.Keys,
                                        "--screenshot=" + dir / "shot.png"};
  arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
  arguments.push_back(cel);
  if (c.Palette == PaletteSource::Named) arguments.push_back(dir.Write("PAL.KCF", KcfBytes()));
  // The name differs from the picture's and is not passed on, so the program must find the file by
  // its extension.
  if (c.Palette == PaletteSource::BesideAsCcb) dir.Write("ANY.CCB", KcfBytes());
  if (c.Palette == PaletteSource::Mono) arguments.push_back("mono");
  const PavoRun run = RunPavo(arguments);
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  const auto lines = Lines(run.Out);
  // The notice belongs to a search that found nothing; asking for mono gives the same grey palette
  // but must stay silent.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(texts::kMonotoneNotice)),
            c.Palette == PaletteSource::NoneFound ? 1 : 0);
  const bool two_page = std::find(c.Options.begin(), c.Options.end(), "-P") != c.Options.end();
  // make_unique value-initializes the pages, so all planes are zero; they are too large to be put
  // on the stack lightly.
  auto blank = std::make_unique<Pages>();
  ExpectScreenshotOfPicture(
      dir / "shot.png", !c.Corner ? *blank : *DrawnAtCorner(bytes, *c.Corner, two_page),
      [&](int k) {
        // With graphics off the screen must be black whatever colour number 0 has in the palette.
        if (!c.Corner) return PaletteEntry{};
        // In the grey ramp the colour number itself is the level of all three components, so
        // colour 9 shows as 153, 153, 153.
        const PaletteEntry e = c.Group < 0
                                   ? PaletteEntry{static_cast<uint8_t>(k), static_cast<uint8_t>(k),
                                                  static_cast<uint8_t>(k)}
                                   : KcfEntry(c.Group, k);
        // The division comes before the scaling by 17 and drops the remainder: 15 at half
        // brightness is 7 and shows as 119, not 127.
        return PaletteEntry{static_cast<uint8_t>(e.Red / c.Brightness),
                            static_cast<uint8_t>(e.Green / c.Brightness),
                            static_cast<uint8_t>(e.Blue / c.Brightness)};
      },
      c.KeyLine ? 384 : 400);
  if (c.KeyLine) {
    // The labels of the function-key line are drawn in white on its row.
    const DecodedPng png = ReadPng(dir / "shot.png");
    int white = 0;
    for (int y = 384; y < 400; ++y) {
      for (int x = 0; x < 640; ++x)
        white += png.Colour(x, y) == std::array<uint8_t, 3>{255, 255, 255};
    }
    EXPECT_GT(white, 0);
  }
}

// The expected values tell which key took effect. After HELP the next key only leaves the help
// screen, so the 5 there does not choose group 5. An INS that arrives together with RETURN is
// lost. "-3P" counts as -3 alone, so DOWN does not scroll. After a free start ESC ends the placing
// and the run goes on to TAB, where ESC otherwise ends it at half brightness.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerProgramKeys,
    ::testing::Values(
        ProgramKeyCase{
            "Digit0", {}, "0 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 0, 1, false},
        ProgramKeyCase{
            "Digit1", {}, "1 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 1, 1, false},
        ProgramKeyCase{
            "Digit2", {}, "2 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 2, 1, false},
        ProgramKeyCase{
            "Digit3", {}, "3 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 3, 1, false},
        ProgramKeyCase{
            "Digit4", {}, "4 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 4, 1, false},
        ProgramKeyCase{
            "Digit5", {}, "5 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 5, 1, false},
        ProgramKeyCase{
            "Digit6", {}, "6 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 6, 1, false},
        ProgramKeyCase{
            "Digit7", {}, "7 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 7, 1, false},
        ProgramKeyCase{
            "Digit8", {}, "8 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 8, 1, false},
        ProgramKeyCase{
            "Digit9", {}, "9 ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 9, 1, false},
        ProgramKeyCase{
            "InsTwice", {}, "INS INS ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 0, 1, false},
        ProgramKeyCase{
            "EscAfterIns", {}, "INS 6 ROLLDOWN ESC", PaletteSource::Named, BottomLeft, 6, 2, false},
        ProgramKeyCase{
            "TabAfterIns", {}, "INS ROLLDOWN TAB", PaletteSource::Named, BottomLeft, 0, 1, false},
        ProgramKeyCase{"Esc", {}, "ESC", PaletteSource::Named, BottomLeft, 0, 2, true},
        ProgramKeyCase{"RollDownRollUp",
                       {},
                       "ROLLDOWN ROLLUP TAB",
                       PaletteSource::Named,
                       BottomLeft,
                       0,
                       1,
                       true},
        ProgramKeyCase{"Bs", {}, "BS", PaletteSource::Named, std::nullopt, 0, 2, true},
        ProgramKeyCase{"HelpAndBackWithADigit",
                       {},
                       "HELP 5 ROLLDOWN TAB",
                       PaletteSource::Named,
                       BottomLeft,
                       0,
                       1,
                       false},
        ProgramKeyCase{"HelpAndBackWithIns",
                       {},
                       "HELP INS ROLLDOWN TAB",
                       PaletteSource::Named,
                       BottomLeft,
                       0,
                       1,
                       false},
        ProgramKeyCase{"InsTypedAheadDoesNothing",
                       {},
                       "RET+INS ROLLDOWN TAB",
                       PaletteSource::Named,
                       BottomRight,
                       0,
                       1,
                       false},
        ProgramKeyCase{"OptionsTwoPageAndFree",
                       {"/P", "-5"},
                       "ESC ROLLDOWN TAB",
                       PaletteSource::Named,
                       BottomLeft,
                       0,
                       1,
                       false},
        ProgramKeyCase{"OptionSecondCharacterOnly",
                       {"-3P"},
                       "DOWN ROLLDOWN TAB",
                       PaletteSource::Named,
                       BottomLeft,
                       0,
                       1,
                       false},
        ProgramKeyCase{"OptionUnknownIgnored",
                       {"-x", "-"},
                       "ROLLDOWN TAB",
                       PaletteSource::Named,
                       BottomLeft,
                       0,
                       1,
                       false},
        ProgramKeyCase{"OptionLastModeCounts",
                       {"-2", "-4"},
                       "ROLLDOWN TAB",
                       PaletteSource::Named,
                       BottomRight,
                       0,
                       1,
                       false},
        ProgramKeyCase{"CcbBesideTheCel",
                       {},
                       "3 ROLLDOWN TAB",
                       PaletteSource::BesideAsCcb,
                       BottomLeft,
                       3,
                       1,
                       false},
        ProgramKeyCase{
            "MonoWithoutNotice", {}, "ROLLDOWN TAB", PaletteSource::Mono, BottomLeft, -1, 1, false},
        ProgramKeyCase{"NoneFoundGivesTheNotice",
                       {},
                       "ROLLDOWN TAB",
                       PaletteSource::NoneFound,
                       BottomLeft,
                       -1,
                       1,
                       false}),
    [](const auto& named) { return std::string(named.param.What); });

TEST(ViewerProgram, TheSampleShowsAtTheBottomLeft) {
  const std::string dir = PAVO_SAMPLE_DIR;
  std::ifstream in(dir + "/SAMPLE.CEL", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4u);
  std::ifstream pin(dir + "/SAMPLE.KCF", std::ios::binary);
  const std::vector<uint8_t> kcf((std::istreambuf_iterator<char>(pin)),
                                 std::istreambuf_iterator<char>());
  // Ten groups of 16 colours at two bytes each make 320; the colour function below reads the first
  // 32 bytes, group 0.
  ASSERT_EQ(kcf.size(), 320u);
  ScratchDir scratch;
  const std::string shot = scratch / "sample.png";
  const PavoRun run = RunPavo({"--display=headless", "--keys=ROLLDOWN TAB", "--screenshot=" + shot,
                               dir + "/SAMPLE.CEL", dir + "/SAMPLE.KCF"});
  EXPECT_EQ(run.ExitCode, 0);
  ExpectScreenshotOfPicture(shot, *DrawnAtCorner(bytes, BottomLeft, false), [&](int k) {
    // The first byte holds red in its high half and blue in its low half, the second holds green.
    // The bytes 0x5A 0x03 mean red 5, green 3, blue 10.
    return PaletteEntry{static_cast<uint8_t>(kcf[2 * k] >> 4), kcf[2 * k + 1],
                        static_cast<uint8_t>(kcf[2 * k] & 15)};
  });
}

// A run whose keys come from a pipe on standard input, so that the test can
// act between two keys.
const PavoRunOptions kPipedKeys = {.KeepInputOpen = true, .TimeoutMs = 20000};

TEST(ViewerProgram, ACelFileRemovedBeforeReturnEndsWithTheMessage) {
  // A picture too wide to be moved: RETURN reads the file again.
  ScratchDir dir;
  const std::string cel = dir.Write("PIC.CEL", StripedCel(400, 20));
  PavoProcess run({"--display=headless", cel, "mono"}, kPipedKeys);
  // The program must have read the picture and be waiting for a key before the file is removed;
  // earlier, the run would fail at start-up instead of at RETURN.
  ASSERT_TRUE(run.WaitForKeyWait("400 x 20 pixcel"));
  std::filesystem::remove(cel);
  run.Type("\r");
  run.CloseInput();
  const PavoRun ended = run.Finish();
  EXPECT_EQ(ended.ExitCode, 1) << ended.Err;
  // The second load names the file again before it fails, and the error must start on a new line.
  // Only the end of the output is compared, as the banner and the first load stand before it.
  const std::string tail = cel + " 表示中...\n" + std::string(texts::kCelNotFound) + "\n";
  // Without this the subtraction below would wrap round for shorter output and substr would throw.
  ASSERT_GE(ended.Out.size(), tail.size());
  EXPECT_EQ(ended.Out.substr(ended.Out.size() - tail.size()), tail);
}

// The counterpart of the test above: at 320 pixels, half the screen's width, the picture is moved
// within the screen, so RETURN must succeed with the file gone.
TEST(ViewerProgram, AMoveNeedsNoFile) {
  ScratchDir dir;
  const std::string cel = dir.Write("PIC.CEL", StripedCel(320, 20));
  PavoProcess run({"--display=headless", cel, "mono"}, kPipedKeys);
  ASSERT_TRUE(run.WaitForKeyWait("320 x 20 pixcel"));
  std::filesystem::remove(cel);
  run.Type("\r");
  // The name and size are printed again as if the file had been loaded, which shows that the move
  // was completed and the program is back at its key wait.
  EXPECT_TRUE(run.WaitForKeyWait(cel + " 表示中...\n320 x 20 pixcel\n")) << run.Out();
  run.Type("\t");
  run.CloseInput();
  EXPECT_EQ(run.Finish().ExitCode, 0);
}

}  // namespace
}  // namespace pavo::testing

// The start-up in-process: the command line, the KCF search beside the CEL
// file, the failures with their messages and exit codes, and the state the
// key loop starts with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/console.h"
#include "platform/dos.h"
#include "viewer/texts.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

using enum PositionMode;

// The code of a run whose script is used up in the key loop. Seeing it in these tests means that
// the start-up went through without a failure.
constexpr int kStopExit = 255;

std::string Banner() {
  return std::string(texts::kBannerTitle) + std::string(texts::kBannerDate);
}

std::string HelpScreen() {
  // StartUp writes an empty line and the banner before it looks at the command line, so both stand
  // ahead of the help lines.
  std::string text = "\r\n" + Banner() + "\r\n";
  for (auto line : texts::kHelpLines) text += std::string(line) + "\r\n";
  return text;
}

// The console as every error exit leaves it: cursor shown, the start's line
// mode with the function-key line.
void ExpectConsoleRestored(const Machine& machine) {
  EXPECT_EQ(machine.Console.CursorFormWord & 3, 3);
  EXPECT_TRUE(machine.Console.FunctionKeyLine);
  // The error exit sets the line mode saved at start with the key-line bit added: 0x100 on top of
  // 2 gives 0x0102.
  EXPECT_EQ(machine.Console.ModeWord, 0x0102);
}

// The KCF lies beside the CEL, so a run given only the CEL path finds a palette by itself. Dir
// comes first because the two paths are initialised through it.
struct Files {
  ScratchDir Dir;
  std::string Cel = Dir.Write("PIC.CEL", StripedCel(40, 30));
  std::string Kcf = Dir.Write("A.KCF", KcfBytes());
};

TEST(ViewerHelpScreen, EmptyCommandLineShowsHelpAndNeverEntersGraphics) {
  auto run = RunViewer({});
  EXPECT_EQ(run->Code, 1);
  EXPECT_EQ(run->Host.Transcript, HelpScreen());
  // Zero mode changes show that the run ended before EnterGraphics; the transcript alone could not
  // tell.
  EXPECT_EQ(run->Host.GraphicsModeChanges, 0);
  ExpectConsoleRestored(*run->Pc);
}

TEST(ViewerHelpScreen, HelpOptionStopsTheCommandLine) {
  // The words after the help option are never looked at, a wrong CEL path
  // included; before it they are.
  Files f;
  // "-hx" counts as help because of its second character, and "-h" after a valid CEL path still
  // ends in the help screen.
  const std::vector<std::vector<std::string>> helps = {
      {"-h", "PIC.TXT"}, {"-H"}, {"-?"}, {"/h"}, {"/?", f.Cel}, {"-P", "-hx"}, {f.Cel, "-h"}};
  for (const auto& arguments : helps) {
    auto run = RunViewer(arguments);
    EXPECT_EQ(run->Code, 1) << arguments[0];
    EXPECT_EQ(run->Host.Transcript, HelpScreen()) << arguments[0];
    EXPECT_EQ(run->Host.GraphicsModeChanges, 0);
  }
  // The reverse order: the words are taken from left to right, so the wrong path ends the run
  // before the help option is reached.
  auto late = RunViewer({"PIC.TXT", "-h"});
  EXPECT_EQ(late->Code, 1);
  EXPECT_EQ(late->Host.Transcript,
            "\r\n" + Banner() + "\r\n" + std::string(texts::kNameCelFile) + "\r\n");
}

// One command line that must fail, with the message expected as a whole line of the transcript.
struct FailureCase {
  const char* What;
  std::vector<std::string> Arguments;  // "DIR/" stands for the scratch directory
  std::string Message;
  int Code;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerStartUpFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ViewerStartUpFailure, WritesTheMessageOnItsOwnLineAndEnds) {
  ScratchDir dir;
  dir.Write("PIC.CEL", StripedCel(40, 30));
  dir.Write("A.KCF", KcfBytes());
  // One pixel wider than the 640 the screen has across.
  dir.Write("WIDE.CEL", StripedCel(641, 2));
  dir.Write("EDGE.CEL", StripedCel(640, 2));
  // Three bytes end inside the header, which takes four bytes ahead of the picture rows.
  dir.Write("SHORT.CEL", {0x10, 0x00, 0x10});
  // A sound picture, so only the mixed case of its extension can be the reason for refusing it.
  dir.Write("Mixed.Cel", StripedCel(8, 8));
  // A directory whose name looks like a palette file: it exists, but cannot be read as one.
  std::filesystem::create_directory(dir / "SUB.KCF");
  std::vector<std::string> arguments;
  for (const std::string& a : GetParam().Arguments) {
    // rfind with position 0 matches only at the start, so "DIR/A.KCF" becomes A.KCF in the scratch
    // directory, while "PIC" or "-P" is passed on unchanged.
    arguments.push_back(a.rfind("DIR/", 0) == 0 ? dir / a.substr(4) : a);
  }
  auto run = RunViewer(arguments);
  EXPECT_EQ(run->Code, GetParam().Code);
  EXPECT_TRUE(HasLine(run->Host.Transcript, GetParam().Message)) << run->Host.Transcript;
  EXPECT_EQ(run->Host.Transcript.substr(run->Host.Transcript.size() - 2), "\r\n");
  ExpectConsoleRestored(*run->Pc);
}

// String copies of the texts, for the Message field of the table and for joining with + in the
// test after it.
const std::string kNameCel(texts::kNameCelFile);
const std::string kKcfMissing(texts::kKcfNotFound);
const std::string kTooLarge(texts::kCelTooLarge);
const std::string kCelMissing(texts::kCelNotFound);

// Extensions are checked before a file is opened, which is why "PIC" and "PIC.C" need none on
// disk. Options without a path ask for a CEL file, unlike the empty command line, which gives
// help. The palette is read before the picture, so the rows about a bad CEL pass "mono" to keep
// the palette step from failing first.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerStartUpFailure,
    ::testing::Values(
        FailureCase{"WrongExtension", {"DIR/A.KCF"}, kNameCel, 1},
        FailureCase{"NoExtension", {"PIC"}, kNameCel, 1},
        FailureCase{"MixedCase", {"DIR/Mixed.Cel"}, kNameCel, 1},
        FailureCase{"ShortExtension", {"PIC.C"}, kNameCel, 1},
        FailureCase{"EmptyArgument", {""}, kNameCel, 1},
        FailureCase{"SlashAloneIsAPath", {"/"}, kNameCel, 1},
        FailureCase{"OptionWordsOnly", {"-P", "-5"}, kNameCel, 1},
        FailureCase{"DashAlone", {"-"}, kNameCel, 1},
        FailureCase{"KcfMissing", {"DIR/PIC.CEL", "DIR/NONE.KCF"}, kKcfMissing, 1},
        FailureCase{"KcfDirectoryMissing", {"DIR/PIC.CEL", "DIR/NO/A.KCF"}, kKcfMissing, 1},
        FailureCase{"KcfIsADirectory", {"DIR/PIC.CEL", "DIR/SUB.KCF"}, kKcfMissing, 1},
        FailureCase{"CelMissing", {"DIR/NONE.CEL", "mono"}, kCelMissing, 1},
        FailureCase{"CelDirectoryMissing", {"DIR/NO/PIC.CEL", "mono"}, kCelMissing, 1},
        FailureCase{"CelHeaderShort", {"DIR/SHORT.CEL", "mono"}, kCelMissing, 1},
        FailureCase{"CelTooWide", {"DIR/WIDE.CEL", "mono"}, kTooLarge, 1}),
    [](const auto& named) { return std::string(named.param.What); });

TEST(ViewerStartUp, LoadFailuresEndTheStatusLineFirst) {
  ScratchDir dir;
  const std::string wide = dir.Write("WIDE.CEL", StripedCel(641, 3));
  auto too_wide = RunViewer({wide, "mono"});
  // The size is already on the status line when the width is refused, because the reader reports
  // it from the header. For a missing file nothing follows the loading text, and the message comes
  // right below it.
  EXPECT_TRUE(HasLine(too_wide->Host.Transcript, wide + " 読み込み中  641 x 3 pixcel"));
  EXPECT_NE(too_wide->Host.Transcript.find("pixcel\r\n" + kTooLarge + "\r\n"), std::string::npos);
  // Graphics stay on with the cleared pages.
  EXPECT_TRUE(too_wide->Pc->Graphics.GraphicsOn);

  const std::string missing = dir / "NONE.CEL";
  auto not_found = RunViewer({missing, "mono"});
  EXPECT_NE(not_found->Host.Transcript.find(missing + " 読み込み中  \r\n" + kCelMissing + "\r\n"),
            std::string::npos);
}

// A CEL file whose reads fail past a point, as a disk's do at a bad sector:
// wherever the failure comes (in the header, in the first block the DOS file
// layer reads ahead, after it, in the last chunk of rows) the load fails
// with the message of a missing picture and exit code 1. A file that only
// ends early there is shown.
long failing_from = 0;
ssize_t ReadFailingFrom(int fd, void* buffer, std::size_t count) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at >= failing_from) {
    errno = EIO;
    return -1;
  }
  return ::read(fd, buffer,
                std::min<std::size_t>(count, static_cast<std::size_t>(failing_from - at)));
}

class ViewerStartUpReadError : public ::testing::TestWithParam<long> {};

TEST_P(ViewerStartUpReadError, FailsTheLoadAsAMissingPicture) {
  ScratchDir dir;
  const std::vector<uint8_t> bytes = StripedCel(640, 250);  // 80004 bytes, three blocks
  const std::string cel = dir.Write("PIC.CEL", bytes);
  failing_from = GetParam();
  SetHostRead(ReadFailingFrom);
  auto failed = RunViewer({cel, "mono"});
  SetHostRead(nullptr);
  EXPECT_EQ(failed->Code, 1);
  EXPECT_NE(failed->Host.Transcript.find("\r\n" + kCelMissing + "\r\n"), std::string::npos)
      << failed->Host.Transcript;

  const std::string cut = dir.Write("CUT.CEL", {bytes.begin(), bytes.begin() + GetParam()});
  auto shown = RunViewer({cut, "mono"});
  EXPECT_EQ(shown->Code, GetParam() < 4 ? 1 : kStopExit) << shown->Host.Transcript;
}

INSTANTIATE_TEST_SUITE_P(Offsets, ViewerStartUpReadError,
                         ::testing::Values(2, 4, 1000, 32768, 32769, 65536, 80000),
                         [](const auto& named) { return "At" + std::to_string(named.param); });

TEST(ViewerStartUp, DriverFailuresGiveTheDriverMessage) {
  Files f;
  // Two machines that fail on the way into graphics, one at the driver's registration and one
  // because it is a high-resolution machine. Both must end with the same message.
  const std::function<void(Machine&)> machines[] = {
      [](Machine& m) { m.Graphics.DriverRegistrationFails = true; },
      [](Machine& m) { m.Graphics.HighResolution = true; }};
  for (const auto& set_up : machines) {
    auto run = RunViewer({f.Cel}, "", {}, set_up);
    EXPECT_EQ(run->Code, 1);
    EXPECT_TRUE(HasLine(run->Host.Transcript, "BGI driver Error"));
    ExpectConsoleRestored(*run->Pc);
  }
}

TEST(ViewerStartUp, StartsWithBannerStatusAndAClearTextScreen) {
  Files f;
  std::vector<std::string> rows;
  // The expectations sit inside the callback, so without this flag a run that never reached the
  // first wait would pass unnoticed.
  bool checked = false;
  auto run = RunViewer({f.Cel}, "", [&](ViewerRun& r, int wait) {
    if (wait != 0) return;
    checked = true;
    const Machine& m = *r.Pc;
    // The text is gone from the screen although the transcript keeps it, since drawing the picture
    // ends with clearing the text window.
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(ScreenRowText(m, row).find_first_not_of(' '), std::string::npos) << row;
    }
    // The low ten bits hold the viewing mode, 2, in which bit 0x100 is off: no function-key line,
    // and all 25 rows for text.
    EXPECT_EQ(m.Console.ModeWord & 0x3FF, 2);
    EXPECT_FALSE(m.Console.FunctionKeyLine);
    EXPECT_EQ(ScreenRows(m), 25);
    EXPECT_TRUE(m.Graphics.GraphicsOn);
    EXPECT_EQ(m.Display.AccessPage, 0);
    EXPECT_EQ(m.Display.DisplayPage, 0);
    EXPECT_TRUE(PaletteShows(m, 0, 1));
    EXPECT_TRUE(*PagesOf(m) == *DrawnAtCorner(StripedCel(40, 30), BottomLeft, false));
    EXPECT_TRUE(r.Program.State.CornerShown);
    EXPECT_FALSE(r.Program.State.Scrolled);
    EXPECT_TRUE(r.Program.State.Running);
    EXPECT_TRUE(r.Program.State.FunctionKeyLineOnExit);
    EXPECT_EQ(r.Program.State.CurrentGroup, 0);
    EXPECT_EQ(r.Program.State.CurrentBrightness, Brightness::Full);
  });
  EXPECT_TRUE(checked);
  EXPECT_EQ(run->Code, kStopExit);
  // The banner appears twice, once from StartUp itself and once after graphics mode is entered.
  // The ^C at the end comes from the used-up script acting as STOP.
  EXPECT_EQ(run->Host.Transcript, "\r\n" + Banner() + "\r\n" + Banner() + "\r\n" + f.Cel +
                                      " 読み込み中  40 x 30 pixcel^C\r\n");
}

TEST(ViewerStartUp, TwoPageClearsBothPagesBeforeDrawing) {
  Files f;
  auto run = RunViewer({"-P", f.Cel}, "", {}, [](Machine& m) {
    // Fills both pages with a pattern, so whatever was not cleared shows up as a difference from
    // the fresh drawing.
    std::memset(m.Display.Planes, 0x5A, sizeof m.Display.Planes);
  });
  EXPECT_TRUE(*PagesOf(*run->Pc) == *DrawnAtCorner(StripedCel(40, 30), BottomLeft, true));

  // Without it page 1 keeps what it held.
  auto one = RunViewer({f.Cel}, "", {}, [](Machine& m) {
    std::memset(m.Display.Planes[1], 0x5A, sizeof m.Display.Planes[1]);
  });
  // One byte of page 1 is enough here: had the page been cleared, the pattern would be gone from
  // it.
  EXPECT_EQ(one->Pc->Display.Planes[1][2][123], 0x5A);
}

struct OptionCase {
  const char* What;
  std::vector<std::string> Words;  // before the CEL path; "CEL" stands for it
  PositionMode Mode;
  bool TwoPage;
  friend void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerOptionWords : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ViewerOptionWords, SetPositionModeAndTwoPage) {
  Files f;
  std::vector<std::string> arguments;
  // The placeholder can stand anywhere among the words, which lets a row put options after the
  // path.
  for (const std::string& w : GetParam().Words) arguments.push_back(w == "CEL" ? f.Cel : w);
  // Free placement is left with ESC, which places at the bottom left.
  auto run = RunViewer(arguments, GetParam().Mode == FreePlacement ? "ESC" : "");
  EXPECT_EQ(run->Code, kStopExit);
  EXPECT_EQ(run->Program.Options.PositionMode, GetParam().Mode);
  EXPECT_EQ(run->Program.Options.TwoPage, GetParam().TwoPage);
  // The two differ for a cancelled free placement: the option keeps the free mode while the
  // picture stands at the bottom left, and CornerShown stays false.
  const PositionMode drawn = GetParam().Mode == FreePlacement ? BottomLeft : GetParam().Mode;
  EXPECT_TRUE(*PagesOf(*run->Pc) == *DrawnAtCorner(StripedCel(40, 30), drawn, GetParam().TwoPage));
  EXPECT_EQ(run->Program.State.CornerShown, GetParam().Mode != FreePlacement);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewerOptionWords,
    ::testing::Values(OptionCase{"Default", {"CEL"}, BottomLeft, false},
                      OptionCase{"SlashPDashFive", {"/P", "-5", "CEL"}, FreePlacement, true},
                      OptionCase{"OnlySecondCharacterCounts", {"-3P", "CEL"}, BottomLeft, false},
                      OptionCase{"UnknownLetterIgnored", {"-x", "CEL"}, BottomLeft, false},
                      OptionCase{"DashAloneIgnored", {"-", "CEL"}, BottomLeft, false},
                      // "/" and one character, whatever its length in UTF-8.
                      OptionCase{"SlashAndOneCharacter", {"/\xC3\xA9", "CEL"}, BottomLeft, false},
                      OptionCase{"LastModeCounts", {"-2", "-4", "CEL"}, BottomRight, false},
                      OptionCase{"TwoPageStays", {"-p", "-1", "/2", "CEL"}, TopRight, true},
                      OptionCase{"OptionsAfterThePath", {"CEL", "-1", "/p"}, TopLeft, true}),
    [](const auto& named) { return std::string(named.param.What); });

TEST(ViewerStartUp, TheLastKcfArgumentCountsAndMonoNeedsNoFile) {
  Files f;
  f.Dir.Write("B.KCF", KcfBytes());
  // NONE.KCF does not exist, yet the run succeeds: a later path replaces an earlier one before
  // either is opened. The key 3 then shows that B.KCF was really loaded.
  auto run = RunViewer({f.Cel, f.Dir / "NONE.KCF", f.Dir / "B.KCF"}, "3");
  EXPECT_EQ(run->Program.KcfPath, f.Dir / "B.KCF");
  EXPECT_TRUE(PaletteShows(*run->Pc, 3, 1));

  // A longer word that begins with "/" is a path, as on the host.
  auto slash = RunViewer({f.Cel, "/1x"});
  EXPECT_EQ(slash->Code, 1);
  // With a dash the same length would still be an option, as "-3P" is. Here the word lands in
  // KcfPath, the mode keeps its default, and the run ends because no such palette can be read.
  EXPECT_EQ(slash->Program.KcfPath, "/1x");
  EXPECT_EQ(slash->Program.Options.PositionMode, BottomLeft);

  auto mono = RunViewer({f.Cel, "mono"});
  EXPECT_EQ(mono->Program.KcfPath, "mono");
  EXPECT_TRUE(PaletteShows(*mono->Pc, -1, 1));
  // The notice belongs to a search that found nothing; asking for "mono" skips the search and
  // stays silent.
  EXPECT_EQ(mono->Host.Transcript.find(std::string(texts::kMonotoneNotice)), std::string::npos);
}

TEST(ViewerStartUp, ExtensionPassesOnItsFirstFourCharactersAndTheWholeNameIsOpened) {
  // ".CELX" passes as ".CEL", and "PIC.cel.bak" passes on ".cel" although the name ends in ".bak".
  // Each name is the only file in its directory, so opening a shortened name would fail.
  for (const char* name : {"PIC.CELX", "PIC.cel.bak", "pic.cel"}) {
    ScratchDir dir;
    const std::string cel = dir.Write(name, StripedCel(16, 8));
    auto run = RunViewer({cel, "mono"});
    EXPECT_EQ(run->Code, kStopExit) << name;
    EXPECT_TRUE(*PagesOf(*run->Pc) == *DrawnAtCorner(StripedCel(16, 8), BottomLeft, false));
  }
}

// The KCF search beside the CEL file.
struct DiscoveryCase {
  const char* What;
  std::vector<std::string> Entries;  // files; a trailing "/" makes a directory
  std::string Found;                 // "" for the monotone palette
  int Code;
  friend void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.What; }
};

class ViewerKcfDiscovery : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(ViewerKcfDiscovery, TakesTheFirstMatchBesideTheCel) {
  ScratchDir dir;
  const std::string cel = dir.Write("PIC.CEL", StripedCel(24, 12));
  for (const std::string& e : GetParam().Entries) {
    // "X.KCF/" creates a directory X.KCF; the slash is cut off before the call.
    if (e.back() == '/') {
      std::filesystem::create_directory(dir / e.substr(0, e.size() - 1));
    } else {
      dir.Write(e, KcfBytes());
    }
  }
  auto run = RunViewer({cel});
  EXPECT_EQ(run->Code, GetParam().Code);
  const bool mono = GetParam().Found.empty();
  EXPECT_EQ(run->Program.KcfPath, mono ? "mono" : dir / GetParam().Found);
  // The comparison with mono works both ways: the transcript must begin with banner, notice and
  // second banner when nothing was found, and must not when a file was taken.
  const std::string notice(texts::kMonotoneNotice);
  // The notice comes before graphics mode: right after the first banner.
  EXPECT_EQ(run->Host.Transcript.find("\r\n" + Banner() + "\r\n" + notice + "\r\n" + Banner()) == 0,
            mono)
      << run->Host.Transcript;
  // A run that failed while reading the palette has none to compare, so the registers are checked
  // only when the key loop was reached.
  if (run->Code == kStopExit) {
    EXPECT_TRUE(PaletteShows(*run->Pc, mono ? -1 : 0, 1));
  }
}

// A KCF wins over a CCB even when the CCB sorts first, as Z.KCF does over A.CCB. Files are created
// in the order C, B, D and B.KCF is taken, so creation order plays no part. The match goes by name
// alone: the directory X.KCF is chosen, reading it fails, and the run ends with 1 without trying
// Y.KCF. "KCF" without a dot is no match.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerKcfDiscovery,
    ::testing::Values(DiscoveryCase{"NothingFound", {}, "", kStopExit},
                      DiscoveryCase{"OtherFilesOnly", {"A.TXT", "KCF"}, "", kStopExit},
                      DiscoveryCase{"CcbAlone", {"X.CCB"}, "X.CCB", kStopExit},
                      DiscoveryCase{"KcfBeforeCcb", {"A.CCB", "Z.KCF"}, "Z.KCF", kStopExit},
                      DiscoveryCase{
                          "FirstInByteOrder", {"C.KCF", "B.KCF", "D.KCF"}, "B.KCF", kStopExit},
                      DiscoveryCase{"AnyCase", {"lower.kcf"}, "lower.kcf", kStopExit},
                      DiscoveryCase{"DirectoryTaken", {"X.KCF/", "Y.KCF"}, "X.KCF", 1}),
    [](const auto& named) { return std::string(named.param.What); });

TEST(ViewerStartUp, BarePathSearchesTheCurrentDirectory) {
  ScratchDir dir;
  dir.Write("PIC.CEL", StripedCel(24, 12));
  dir.Write("Q.KCF", KcfBytes());
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  auto run = RunViewer({"PIC.CEL"});
  // The current directory belongs to the whole process, so it is set back right after the run,
  // before the checks and before the scratch directory goes out of scope.
  std::filesystem::current_path(before);
  EXPECT_EQ(run->Code, kStopExit);
  // A CEL path without a directory gives a palette path without one.
  EXPECT_EQ(run->Program.KcfPath, "Q.KCF");
}

}  // namespace
}  // namespace pavo::testing

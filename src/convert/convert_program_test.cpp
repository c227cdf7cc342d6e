// The real pavo-convert program: its messages, exit codes and outputs, and
// that no run changes an input or leaves a file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/convert_test_support.h"
#include "robust_files.h"
#include "support/ordinary_user.h"
#include "support/run_pavo.h"

namespace pavo::testing {
namespace {

namespace fs = std::filesystem;

// A directory of pictures and palettes to convert.
struct Fixture {
  // In() hands this directory to the program to run in, so a test names its files in the arguments
  // without a path, and the messages expected from the program carry none either.
  ScratchDir Dir;
  // Kept after it is written to PAL.KCF, so that a test can compare the colours of a PNG with the
  // palette they came from.
  PaletteTable Table = DistinctTable();

  // PAL.KCF does not share its name with A.CEL, so a run without --kcf or --mono reaches it by the
  // viewer's search and not as the picture's own palette. A file A.KCF written here would change
  // the notices that the tests compare word for word. The picture is 12 pixels wide at two pixels
  // to a byte: 5 rows of 6 bytes after a header of 4.
  Fixture() {
    Dir.Write("A.CEL", CelBytes(12, 5, Mixed));
    Dir.Write("PAL.KCF", KcfOf(Table));
  }
  // Returned by value: a test adds its own input, terminal or child setup to the copy, and later
  // runs of the same fixture do not see it.
  PavoRunOptions In() const {
    PavoRunOptions options;
    options.Directory = Dir.Path().string();
    return options;
  }
  PavoRun Run(const std::vector<std::string>& args) const { return RunPavoConvert(args, In()); }
  // The full path of a file, for the test's own process, which looks at the files from outside the
  // directory the program runs in.
  std::string operator/(const std::string& name) const { return Dir / name; }
};

// Whatever a run did, no temporary file of it is left anywhere under root.
void ExpectNoTemporaryFiles(const fs::path& root) {
  // Recursive, because outputs also go to directories below the root such as out and thumbs. The
  // root itself is not among the entries, so its own name is not judged.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(entry.path().filename().string().find(".pavo-"), std::string::npos) << entry.path();
  }
}

// Neither --kcf nor --mono is given, which sends the picture through the search in ChoosePalettes.
TEST(ConvertProgram, ConvertsAPictureBesideItNamingThePaletteItFound) {
  Fixture f;
  const PavoRun run = f.Run({"A.CEL"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // The whole of standard error is compared, so a second notice or a stray warning fails the test
  // as well. A palette that is the picture's own would add "(own palette)" to this line.
  EXPECT_EQ(run.Err, "pavo-convert: A.CEL: palette PAL.KCF\n");
  const ReadBack png = ReadPngBack(f / "A.png");
  ASSERT_TRUE(png.Ok);
  EXPECT_EQ(png.Header.Width, 12u);
  // Compared as a colour number, not as a colour: two entries of the palette changed over would
  // not be noticed by their colours alone.
  EXPECT_EQ(png.IndexAt(5, 2), Mixed(5, 2));
  // The run names no group and no --half, so entry 3 has to be colour 3 of the table's first group
  // at full brightness.
  EXPECT_EQ(png.Header.Palette[3].Green, ShownColour(f.Table[0][3], Brightness::Full).Green);
  ExpectNoTemporaryFiles(f.Dir.Path());
}

TEST(ConvertProgram, WithNoPaletteBesideThePictureTheGreyRampIsUsedAndSaid) {
  // A bare directory instead of a Fixture, whose PAL.KCF the search would find.
  ScratchDir dir;
  dir.Write("P.CEL", CelBytes(4, 4, Mixed));
  PavoRunOptions options;
  options.Directory = dir.Path().string();
  PavoRun run = RunPavoConvert({"P.CEL"}, options);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err,
            "pavo-convert: P.CEL: no *.KCF or *.CCB file beside it; the grey ramp is used\n");
  // The last entry of the ramp at its brightest, which shows that the ramp reached the PNG and was
  // not only announced.
  EXPECT_EQ(ReadPngBack(dir / "P.png").Header.Palette[15].Red, 255);
  // The first run left P.png behind, and a second one to that name would stop with exit code 3;
  // hence the other output name. --quiet takes away the notice and leaves the choice of palette as
  // it was.
  run = RunPavoConvert({"--quiet", "P.CEL", "-o", "Q.png"}, options);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
}

TEST(ConvertProgram, APngBecomesACelAndAKcfThatConvertBackToTheSamePixels) {
  Fixture f;
  // Group 4 gives the PNG colours other than those of a plain run. The last conversion below names
  // no group, so its picture matches only if the new KCF holds these colours where a run without
  // --group looks for them.
  ASSERT_EQ(f.Run({"--group=4", "A.CEL", "-o", "A4.png"}).ExitCode, 0);
  PavoRun run = f.Run({"A4.png", "-o", "B.CEL"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // ChoosePalettes passes over images, so this direction has no palette notice to say.
  EXPECT_EQ(run.Err, "");
  // Equal bytes ask for more than an equal picture: the size and the colour number of each pixel
  // must come back unchanged, not merely numbers that lead to the same colours.
  EXPECT_EQ(FileBytes(f / "B.CEL"), FileBytes(f / "A.CEL"));
  // B.KCF was not asked for by name: KcfBeside made it from B.CEL. Naming it with --kcf skips the
  // search, so PAL.KCF in the same directory cannot stand in for it.
  run = f.Run({"--kcf", "B.KCF", "B.CEL", "-o", "B.png"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const ReadBack a4 = ReadPngBack(f / "A4.png"), b = ReadPngBack(f / "B.png");
  // Compared as colours, which takes in the palette written to B.KCF as well as the pixels of
  // B.CEL.
  EXPECT_EQ(a4.Rgba, b.Rgba);
}

TEST(ConvertProgram, ManyInputsInParallelIntoADirectory) {
  Fixture f;
  // With -q there are no palette notices, and the failure of the missing input is left as the only
  // line on standard error.
  std::vector<std::string> args = {"-j", "4", "-q", "-d", "out"};
  fs::create_directory(f.Dir.Path() / "out");
  for (int i = 0; i < 40; ++i) {
    const std::string name = "P" + std::to_string(i) + ".CEL";
    // Each picture has a width of its own, from 1 to 40, so an output written under another
    // input's name is found by its width below.
    f.Dir.Write(name, CelBytes(static_cast<uint16_t>(i + 1), 3, Mixed));
    args.push_back(name);
  }
  // This input fails while the run is still being planned: Sniff cannot open it, and its plan is
  // marked as failed. The other plans go on, and the one failure is enough for exit code 1.
  args.push_back("MISSING.CEL");
  const PavoRun run = f.Run(args);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "pavo-convert: MISSING.CEL: no such file\n");
  for (int i = 0; i < 40; ++i) {
    const ReadBack png = ReadPngBack(f / ("out/P" + std::to_string(i) + ".png"));
    ASSERT_TRUE(png.Ok) << i;
    EXPECT_EQ(png.Header.Width, static_cast<uint32_t>(i + 1));
  }
  ExpectNoTemporaryFiles(f.Dir.Path());
}

TEST(ConvertProgram, OnATerminalManyInputsShowAProgressLine) {
  Fixture f;
  // --mono keeps palette notices out of standard error, and --force lets the second run below
  // write the same eight names again.
  std::vector<std::string> args = {"--mono", "--force", "-d", "out"};
  fs::create_directory(f.Dir.Path() / "out");
  for (int i = 0; i < 8; ++i) {
    args.push_back(f.Dir.Write("T" + std::to_string(i) + ".CEL", CelBytes(8, 8, Mixed)));
  }
  PavoRunOptions options = f.In();
  options.Terminal = true;
  options.ErrOnTerminal = true;
  const PavoRun run = RunPavoConvert(args, options);
  EXPECT_EQ(run.ExitCode, 0);
  // Searched for and not compared whole, because the line is drawn again as the count grows and
  // all its earlier states are in the text too.
  EXPECT_NE(run.Err.find("pavo-convert: 8 of 8 converted"), std::string::npos) << run.Err;
  // Four characters: a carriage return, then the escape sequence that erases to the end of the
  // line. Coming last, they leave the terminal's line empty for the shell.
  EXPECT_EQ(run.Err.substr(run.Err.size() - 4), "\r\x1b[K");  // taken away at the end
  // Not on a terminal: no progress line.
  options.Terminal = options.ErrOnTerminal = false;
  EXPECT_EQ(RunPavoConvert(args, options).Err, "");
}

// ---- Refused -----------------------------------------------------------------

struct RefusedCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* Name;
  std::vector<std::string> Args;
  // In the table, 1 is an input or a named palette that failed, 2 a usage error, whose text ends
  // with the line that points to --help, and 3 an output that exists.
  int ExitCode;
  const char* Err;  // the whole of standard error
};

class ConvertRefused : public ::testing::TestWithParam<RefusedCase> {};

// Every input stays as it was; nothing but what is named is written.
TEST_P(ConvertRefused, SaysWhyAndWritesNothing) {
  // Built anew for each case, with the files of all the cases in it. A file added for one case is
  // there for the others too: another palette, for example, could be found by the search in place
  // of PAL.KCF, which OutputIsThePaletteFound expects by name.
  Fixture f;
  // Half of the four header bytes, which gives the "2 of its 4 bytes" of the message.
  f.Dir.Write("SHORT.CEL", {7, 0});
  // The width comes first, low byte first: 0 wide and 9 high.
  f.Dir.Write("ZERO.CEL", {0, 0, 9, 0});
  // Only the width is over the limit of 640.
  WriteRgbaPng(f / "WIDE.png", 700, 2, [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{}; });
  WriteRgbaPng(f / "SMALL.png", 2, 2, [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{}; });
  fs::create_directory(f.Dir.Path() / "DIR.CEL");
  ::mkfifo((f / "FIFO.CEL").c_str(), 0644);
  fs::create_directories(f.Dir.Path() / "a");
  fs::create_directories(f.Dir.Path() / "b");
  // Two inputs with the same last name. With -d out, NameOutputs drops their directories and gives
  // both out/X.png.
  f.Dir.Write("a/X.CEL", CelBytes(2, 2, Mixed));
  f.Dir.Write("b/X.CEL", CelBytes(2, 2, Mixed));
  // Links that lead to a file the run reads. They are refused as that file, not as links, because
  // files are compared by device and inode; this is also why the hard link, which no look at the
  // name would tell from a separate file, is caught.
  fs::create_symlink("A.CEL", f.Dir.Path() / "LINK.png");
  fs::create_hard_link(f / "A.CEL", f.Dir.Path() / "HARD.png");
  // Leads to nothing, so it cannot be one of the run's inputs, and it is refused for being a
  // symbolic link.
  fs::create_symlink("elsewhere.png", f.Dir.Path() / "SYMBOLIC.png");
  // The palette becomes one of the run's inputs only when ChoosePalettes has found and read it.
  // The outputs therefore have to be checked after that step, and the case expects the notice of
  // the palette before the refusal.
  fs::create_symlink("PAL.KCF", f.Dir.Path() / "PALLINK.png");
  // The same trap in the other direction. The name ends in .CEL because CheckOutputName would
  // otherwise stop the run with a usage error first.
  fs::create_symlink("SMALL.png", f.Dir.Path() / "IMAGE.CEL");
  fs::create_directory(f.Dir.Path() / "out");
  f.Dir.Write("PIC.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B});
  // Read as a CEL header, "he" is 0x6568 or 25960 and "ll" is 0x6C6C or 27756. A row of 25960
  // pixels takes 12980 bytes, and only the letter o and the newline are left to fill it.
  f.Dir.Write("NOTES.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  // The largest size a header can state, with nothing after it. The odd width rounds up to whole
  // bytes: 65535 pixels need 32768.
  f.Dir.Write("HUGE.CEL", {0xFF, 0xFF, 0xFF, 0xFF});
  f.Dir.Write("B.CEL", CelBytes(3, 3, Mixed));
  // Not a real PNG, and it need not be: CheckOutputs asks only whether the name exists.
  f.Dir.Write("B.png", {1, 2, 3});
  // There is no W.CEL, so a run that writes W.CEL is stopped by its second output alone.
  f.Dir.Write("W.KCF", {4, 5, 6});
  WriteJpeg(f / "FULL.jpg", 64, 48, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 7};
  });
  std::vector<uint8_t> cut = FileBytes(f / "FULL.jpg");
  // The file still begins as a JPEG and is planned as one. The missing third comes to light when
  // the picture is read, at which point no output may have been left behind.
  cut.resize(cut.size() * 2 / 3);
  f.Dir.Write("CUT.jpg", cut);
  fs::remove(f / "FULL.jpg");
  // Taken after all of the setup, so that whatever differs at the end is the work of the run.
  const std::vector<std::string> before = DirectoryState(f.Dir.Path());

  const PavoRun run = f.Run(GetParam().Args);
  EXPECT_EQ(run.ExitCode, GetParam().ExitCode);
  // Exact text, so a palette notice would fail a case that is about something else. Many of the
  // cases pass --mono for that reason alone.
  EXPECT_EQ(run.Err, GetParam().Err);
  EXPECT_EQ(DirectoryState(f.Dir.Path()), before);
}

const char kSeeHelp[] = "pavo-convert: see pavo-convert --help\n";

// The cases follow the checks of the plan. A usage error is found before the outputs are looked
// at, so "-o A.CEL" gives exit code 2 although A.CEL exists and is the input; its message says
// ".cel" because Extension turns the letters small. --force lifts only the refusal of an existing
// file: the hard link to the input is refused with it and without it. To add a case, write its
// files in the test above and give the whole of standard error here.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertRefused,
    ::testing::Values(
        RefusedCase{"Missing", {"NONE.CEL"}, 1, "pavo-convert: NONE.CEL: no such file\n"},
        RefusedCase{"MissingDirectory",
                    {"NODIR/A.CEL"},
                    1,
                    "pavo-convert: NODIR/A.CEL: no such directory\n"},
        RefusedCase{
            "Directory", {"DIR.CEL"}, 1, "pavo-convert: DIR.CEL: a directory, not a file\n"},
        RefusedCase{"Fifo", {"FIFO.CEL"}, 1, "pavo-convert: FIFO.CEL: not a regular file\n"},
        RefusedCase{"HeaderCutShort",
                    {"--mono", "SHORT.CEL"},
                    1,
                    "pavo-convert: SHORT.CEL: the header ends after 2 of its 4 bytes; nothing to "
                    "convert\n"},
        RefusedCase{
            "WidthZero",
            {"--mono", "ZERO.CEL"},
            1,
            "pavo-convert: ZERO.CEL: Width 0: a picture of no pixels; nothing to convert\n"},
        RefusedCase{"TooWide",
                    {"WIDE.png"},
                    1,
                    "pavo-convert: WIDE.png: 700 pixels wide; a CEL picture is at most 640 pixels "
                    "wide (--fit scales it down to fit)\n"},
        RefusedCase{"OutputNamedForTheOtherDirection",
                    {"--mono", "A.CEL", "-o", "A.CEL"},
                    2,
                    "pavo-convert: -o A.CEL: a CEL picture becomes a PNG image, not a .cel file\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"ImageOutputNamedForTheOtherDirection",
                    {"SMALL.png", "-o", "SMALL.png"},
                    2,
                    "pavo-convert: -o SMALL.png: an image becomes a CEL picture, not a .png file\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"EmptyOutputName",
                    {"A.CEL", "-o", ""},
                    2,
                    "pavo-convert: -o needs a file name (or - for standard output)\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"ExistingOutput",
                    {"--mono", "B.CEL"},
                    3,
                    "pavo-convert: B.png exists; not replaced without --force\n"},
        RefusedCase{"ExistingPaletteBesideTheCel",
                    {"SMALL.png", "-o", "W.CEL"},
                    3,
                    "pavo-convert: W.KCF exists; not replaced without --force\n"},
        RefusedCase{"Gif",
                    {"PIC.gif"},
                    1,
                    "pavo-convert: PIC.gif: a GIF image; pavo-convert reads PNG and JPEG images "
                    "and CEL pictures: convert it to PNG first\n"},
        RefusedCase{"JpegCutShort",
                    {"CUT.jpg", "-o", "CUT.CEL"},
                    1,
                    "pavo-convert: CUT.jpg: the file ends early; nothing written\n"},
        RefusedCase{"Text",
                    {"--mono", "NOTES.txt"},
                    1,
                    "pavo-convert: NOTES.txt: not a CEL picture: its first bytes declare 25960 x "
                    "27756 pixels, and the 2 bytes after them do not hold one row of 12980\n"},
        RefusedCase{"HeaderAlone",
                    {"--mono", "HUGE.CEL"},
                    1,
                    "pavo-convert: HUGE.CEL: not a CEL picture: its first bytes declare 65535 x "
                    "65535 pixels, and the 0 bytes after them do not hold one row of 32768\n"},
        RefusedCase{"GroupOutOfRange",
                    {"--palette", "PAL.KCF:10", "SMALL.png", "-o", "S.CEL"},
                    2,
                    "pavo-convert: --palette FILE:G takes a group G from 0 to 9, not \"10\" (a "
                    "file whose name holds a colon is named with --palette FILE --group G)\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"GroupNotANumber",
                    {"--palette=PAL.KCF:x", "SMALL.png", "-o", "S.CEL"},
                    2,
                    "pavo-convert: --palette FILE:G takes a group G from 0 to 9, not \"x\" (a "
                    "file whose name holds a colon is named with --palette FILE --group G)\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"StandardOutputWithoutAPaletteName",
                    {"SMALL.png", "-o", "-"},
                    2,
                    "pavo-convert: -o - writes the CEL picture to standard output: name its "
                    "palette with --kcf-out FILE\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"StandardInputWithoutAnOutputName",
                    {"-"},
                    2,
                    "pavo-convert: standard input has no name for its output: name it with -o "
                    "FILE (or -o -)\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"AspectWithoutFit",
                    {"--aspect=square", "SMALL.png"},
                    2,
                    "pavo-convert: --aspect goes with --fit\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"OutputLinksToTheInput",
                    {"--mono", "A.CEL", "-o", "LINK.png"},
                    1,
                    "pavo-convert: A.CEL: the output LINK.png is a file this run reads; nothing "
                    "written\n"},
        RefusedCase{"OutputIsAHardLinkOfTheInput",
                    {"--mono", "A.CEL", "-o", "HARD.png"},
                    1,
                    "pavo-convert: A.CEL: the output HARD.png is a file this run reads; nothing "
                    "written\n"},
        RefusedCase{"OutputIsTheInputEvenWithForce",
                    {"--force", "--mono", "A.CEL", "-o", "HARD.png"},
                    1,
                    "pavo-convert: A.CEL: the output HARD.png is a file this run reads; nothing "
                    "written\n"},
        RefusedCase{"OutputIsASymbolicLink",
                    {"--mono", "A.CEL", "-o", "SYMBOLIC.png"},
                    1,
                    "pavo-convert: A.CEL: the output SYMBOLIC.png is a symbolic link; nothing "
                    "written\n"},
        RefusedCase{"OutputIsADirectory",
                    {"--mono", "A.CEL", "-o", "out"},
                    1,
                    "pavo-convert: A.CEL: the output out is a directory; nothing written\n"},
        RefusedCase{"OutputIsThePaletteFound",
                    {"A.CEL", "-o", "PALLINK.png"},
                    1,
                    "pavo-convert: A.CEL: palette PAL.KCF\n"
                    "pavo-convert: A.CEL: the output PALLINK.png is a file this run reads; "
                    "nothing written\n"},
        RefusedCase{
            "CelOutputIsTheImage",
            {"SMALL.png", "-o", "IMAGE.CEL"},
            1,
            "pavo-convert: SMALL.png: the output IMAGE.CEL is a file this run reads; nothing "
            "written\n"},
        RefusedCase{
            "KcfOutputIsTheImage",
            {"SMALL.png", "-o", "S.CEL", "--kcf-out", "SMALL.png"},
            1,
            "pavo-convert: SMALL.png: the output SMALL.png is a file this run reads; nothing "
            "written\n"},
        RefusedCase{"SameNamesUnderADirectory",
                    {"--mono", "a/X.CEL", "b/X.CEL", "-d", "out"},
                    2,
                    "pavo-convert: a/X.CEL and b/X.CEL would both be written to out/X.png; "
                    "nothing written\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"NoSuchOutputDirectory",
                    {"A.CEL", "-d", "nowhere/deeper"},
                    2,
                    "pavo-convert: -d nowhere/deeper: no such directory (only its last part is "
                    "made)\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"OptionForNoInput",
                    {"--dither", "A.CEL"},
                    2,
                    "pavo-convert: --dither is for PNG and JPEG images; no input is one\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"UnreadableNamedPalette",
                    {"--kcf", "NONE.KCF", "A.CEL"},
                    1,
                    "pavo-convert: --kcf NONE.KCF: no such file\n"},
        // Names from the command line reach standard error with the control
        // characters a terminal would act on shown, not sent.
        RefusedCase{"MissingNamedWithControlCharacters",
                    {"\x1b]0;owned\x07\xc2\x9b"
                     "1m\r.CEL"},
                    1,
                    "pavo-convert: ^[]0;owned^G<U+009B>1m^M.CEL: no such file\n"},
        RefusedCase{"NamedPaletteWithControlCharacters",
                    {"--kcf", "\x1b]0;owned\x07\r.KCF", "A.CEL"},
                    1,
                    "pavo-convert: --kcf ^[]0;owned^G^M.KCF: no such file\n"},
        RefusedCase{"DirectoryWithControlCharacters",
                    {"A.CEL", "-d", "\x1b]0;owned\x07\xc2\x9b\r/out"},
                    2,
                    "pavo-convert: -d ^[]0;owned^G<U+009B>^M/out: no such directory (only its "
                    "last part is made)\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"OptionWithControlCharacters",
                    {"--\x1b]0;owned\x07"},
                    2,
                    "pavo-convert: unknown option --^[]0;owned^G\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"NoArguments",
                    {},
                    2,
                    "pavo-convert: no input files\npavo-convert: see pavo-convert --help\n"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param_info) {
      // googletest appends this to the test's name, so a single case can be run by filter, for
      // example the one ending in "/Gif".
      return std::string(param_info.param.Name);
    });

TEST(ConvertProgram, AnUnreadableInputIsAnErrorForItAloneTheOthersConvert) {
  Fixture f;
  // Made unreadable by its mode just below. The directory is then opened to everyone, since the
  // program runs as another user here and has to create A.png in it.
  f.Dir.Write("LOCKED.CEL", CelBytes(2, 2, Mixed));
  ::chmod((f / "LOCKED.CEL").c_str(), 0);
  ::chmod(f.Dir.Path().c_str(), 0777);
  // Permission bits do not stop root. Without an ordinary user to run as, LOCKED.CEL would be read
  // and converted, and the expectations below would not hold.
  if (!PermissionsBindChildren()) GTEST_SKIP() << "root without a user to run as";
  PavoRunOptions options = f.In();
  options.AsOrdinaryUser = true;
  const PavoRun run = RunPavoConvert({"--mono", "LOCKED.CEL", "A.CEL"}, options);
  // One failed input decides the exit code even though the other one was converted.
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "pavo-convert: LOCKED.CEL: cannot be read: permission denied\n");
  EXPECT_TRUE(ReadPngBack(f / "A.png").Ok);
  EXPECT_FALSE(fs::exists(f / "LOCKED.png"));
}

TEST(ConvertProgram, APictureCutShortConvertsWithAWarningAndExitCodeZero) {
  Fixture f;
  std::vector<uint8_t> cel = CelBytes(12, 5, Mixed);
  // The header and two whole rows of 6 bytes: 12 of the 30 pixel bytes, so the picture breaks off
  // at the start of row 3.
  cel.resize(4 + 6 * 2);
  f.Dir.Write("CUT.CEL", cel);
  const PavoRun run = f.Run({"--mono", "CUT.CEL"});
  // A warning is not a failure: there is a picture to write, and it is written.
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err,
            "pavo-convert: CUT.CEL: the file ends after 12 of its 30 pixel bytes (in row 3 of 5); "
            "the rest is colour 0\n");
  // The last pixel of the last row, well inside the part that the file does not hold.
  EXPECT_EQ(ReadPngBack(f / "CUT.png").IndexAt(11, 4), 0);
}

TEST(ConvertProgram, AThumbnailAsAFileManagerAsksForIt) {
  Fixture f;
  const std::string out = f / "thumbs/t.png";
  fs::create_directory(f.Dir.Path() / "thumbs");
  // The output follows the picture as a plain argument, without -o.
  const PavoRun run = f.Run({"--thumbnail", "8", f / "A.CEL", out});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const ReadBack png = ReadPngBack(out);
  ASSERT_TRUE(png.Ok);
  // The longer side becomes 8 and the other keeps the proportion: 5 x 8 / 12 is 3.33, so 3 rows.
  EXPECT_EQ(png.Header.Width, 8u);
  EXPECT_EQ(png.Header.Height, 3u);

  // A thumbnail service makes the output itself, keeps it open and reads the
  // PNG back through its descriptor: the thumbnail goes into that file.
  const std::string placeholder = f / "thumbs/placeholder.png";
  // An existing output does not stop this run, although --force is not given: CheckOutputs leaves
  // out that question when a thumbnail is asked for.
  f.Dir.Write("thumbs/placeholder.png", std::vector<uint8_t>{});
  // Opened before the run, so the descriptor stays with this very file whatever happens to its
  // name.
  const int held = ::open(placeholder.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_EQ(f.Run({"--thumbnail", "8", f / "A.CEL", placeholder}).ExitCode, 0);
  struct stat through {};
  EXPECT_EQ(::fstat(held, &through), 0);
  ::close(held);
  // A new file renamed over the placeholder would have taken its name away, and the held file
  // would count 0 links.
  EXPECT_EQ(through.st_nlink, 1u);
  // The same picture at the same size gives as many bytes as the first thumbnail. A held file that
  // was passed by would still be empty.
  EXPECT_EQ(static_cast<std::size_t>(through.st_size), fs::file_size(out));

  // The picture itself is never written.
  const PavoRun onto_input = f.Run({"--thumbnail", "8", f / "A.CEL", f / "A.CEL"});
  // CheckOutputName does not judge the extension of a thumbnail's output, so it is the comparison
  // with the run's inputs that has to refuse A.CEL here.
  EXPECT_NE(onto_input.ExitCode, 0);
  EXPECT_NE(onto_input.Err.find("is a file this run reads"), std::string::npos) << onto_input.Err;
}

TEST(ConvertProgram, AnExistingOutputIsReplacedOnlyWithForceAndAnInputNever) {
  Fixture f;
  ASSERT_EQ(f.Run({"--mono", "A.CEL"}).ExitCode, 0);
  const std::vector<uint8_t> grey = FileBytes(f / "A.png");
  // Another palette than the first run's, so that a replaced A.png would differ from the grey one
  // kept above.
  PavoRun run = f.Run({"--kcf", "PAL.KCF", "A.CEL"});
  EXPECT_EQ(run.ExitCode, 3);
  EXPECT_EQ(run.Err, "pavo-convert: A.png exists; not replaced without --force\n");
  EXPECT_EQ(FileBytes(f / "A.png"), grey);
  run = f.Run({"--force", "--kcf", "PAL.KCF", "A.CEL"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(FileBytes(f / "A.png"), grey);
  // The picture's PNG converted back beside it would replace the picture.
  const std::vector<uint8_t> cel = FileBytes(f / "A.CEL");
  // This run reads A.png and not A.CEL, so A.CEL is to it an ordinary existing file, kept because
  // --force is missing.
  run = f.Run({"A.png"});
  EXPECT_EQ(run.ExitCode, 3);
  EXPECT_EQ(run.Err, "pavo-convert: A.CEL exists; not replaced without --force\n");
  EXPECT_EQ(FileBytes(f / "A.CEL"), cel);
  // The KCF's name was free, yet it is not written either: the check covers both outputs before
  // the first one is made.
  EXPECT_FALSE(fs::exists(f / "A.KCF"));
  ExpectNoTemporaryFiles(f.Dir.Path());
}

TEST(ConvertProgram, StandardInputAndOutputAreNamedWithADash) {
  Fixture f;
  // The same conversion through named files gives the bytes that the piped one is compared with.
  ASSERT_EQ(f.Run({"--mono", "A.CEL", "-o", "A.png"}).ExitCode, 0);
  PavoRunOptions options = f.In();
  // Built with a length, because the bytes of a CEL include zeros and a string made from the
  // pointer alone would end at the first.
  options.Input = std::string(reinterpret_cast<const char*>(FileBytes(f / "A.CEL").data()),
                              FileBytes(f / "A.CEL").size());
  PavoRun run = RunPavoConvert({"--mono", "-", "-o", "-"}, options);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<uint8_t> png = FileBytes(f / "A.png");
  // Equal to the last byte, so no message was mixed into the picture on standard output.
  EXPECT_EQ(run.Out, std::string(png.begin(), png.end()));
  // A PNG image on standard input, its CEL on standard output and its
  // palette named.
  options.Input = run.Out;
  // Without --kcf-out the palette would have no name to go to, and CheckOutputName would refuse
  // the run.
  run = RunPavoConvert({"-", "-o", "-", "--kcf-out", "OUT.KCF"}, options);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<uint8_t> cel = FileBytes(f / "A.CEL");
  EXPECT_EQ(run.Out, std::string(cel.begin(), cel.end()));
  EXPECT_TRUE(fs::exists(f / "OUT.KCF"));
  // Nothing reaches standard output from a conversion that fails.
  options.Input = "GIF89a";
  run = RunPavoConvert({"-", "-o", "-", "--kcf-out", "NONE.KCF"}, options);
  // Exit code 1 and not 2: with no input of a known kind, CheckOptionsHaveInputs does not complain
  // that --kcf-out has no image to serve.
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  // True only when the text begins with this; the advice that follows in the message is left open.
  EXPECT_EQ(run.Err.rfind("pavo-convert: standard input: a GIF image; ", 0), 0u) << run.Err;
}

TEST(ConvertProgram, KeepTimeGivesTheOutputsTheInputsModificationTime) {
  Fixture f;
  f.Dir.Write("OLD.CEL", CelBytes(4, 4, Mixed));
  // First the access time, then the modification time. They differ by 500 nanoseconds, so an
  // output given the wrong one of the two, or only whole seconds, is noticed.
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (f / "OLD.CEL").c_str(), long_ago, 0), 0);
  ASSERT_EQ(f.Run({"--mono", "--keep-time", "OLD.CEL"}).ExitCode, 0);
  struct stat status {};
  ASSERT_EQ(::stat((f / "OLD.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(status.st_mtim.tv_nsec, 500);
  // OLD.png carries the old time itself by now, which makes it an input for the other direction.
  // That direction writes two files, and both must take the time.
  ASSERT_EQ(f.Run({"--keep-time", "OLD.png", "-o", "NEW.CEL"}).ExitCode, 0);
  for (const char* name : {"NEW.CEL", "NEW.KCF"}) {
    ASSERT_EQ(::stat((f / name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000) << name;
  }
  // Without it, the outputs are new.
  ASSERT_EQ(f.Run({"--mono", "OLD.CEL", "-o", "NOW.png"}).ExitCode, 0);
  ASSERT_EQ(::stat((f / "NOW.png").c_str(), &status), 0);
  // OLD.CEL still has its old time, so a later one here can only come from the writing.
  EXPECT_GT(status.st_mtim.tv_sec, 1000000000);
}

TEST(ConvertProgram, TheDirectoryNamedIsMadeWhenMissing) {
  Fixture f;
  // The slash at the end is part of the test. CheckDirectory drops it before it looks for the
  // parent directory, and NameOutputs does not add a second one.
  const PavoRun run = f.Run({"--mono", "A.CEL", "-d", "made/"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(ReadPngBack(f / "made/A.png").Ok);
}

// ChoosePalettes counts the pictures under one key for each palette found and speaks at the first
// of them, so B.CEL and C.CEL get no line of their own.
TEST(ConvertProgram, ThePaletteNoticeCountsTheOtherPictures) {
  Fixture f;
  f.Dir.Write("B.CEL", CelBytes(3, 3, Mixed));
  EXPECT_EQ(f.Run({"A.CEL", "B.CEL"}).Err,
            "pavo-convert: A.CEL: palette PAL.KCF (and for the 1 other picture beside it)\n");
  f.Dir.Write("C.CEL", CelBytes(3, 3, Mixed));
  // --force because the first run left A.png and B.png. Three pictures share the palette: the one
  // named and 2 others, which also brings in the plural.
  EXPECT_EQ(f.Run({"--force", "A.CEL", "B.CEL", "C.CEL"}).Err,
            "pavo-convert: A.CEL: palette PAL.KCF (and for the 2 other pictures beside it)\n");
}

TEST(ConvertProgram, AClosedStandardErrorNeverStopsTheConversions) {
  Fixture f;
  PavoRunOptions options = f.In();
  // Closed, or a pipe whose reader has gone (... 2>&1 | head -1).
  for (bool closed : {true, false}) {
    // Done in the child, so the test's own standard error stays open. The result says whether the
    // setup worked.
    options.InChild = closed ? std::function<bool()>([] { return ::close(STDERR_FILENO) == 0; })
                             : std::function<bool()>([] {
                                 // With the reading end closed, a write to this pipe fails, and it
                                 // raises SIGPIPE, which ends a process that has not arranged
                                 // otherwise.
                                 int ends[2];
                                 return ::pipe(ends) == 0 && ::close(ends[0]) == 0 &&
                                        ::dup2(ends[1], STDERR_FILENO) == STDERR_FILENO;
                               });
    // NONE.CEL makes sure there is an error to report, and without -q there is a palette notice as
    // well. The second round finds out/A.png from the first, hence --force.
    const PavoRun run = RunPavoConvert({"--force", "A.CEL", "NONE.CEL", "-d", "out"}, options);
    // The failure of NONE.CEL still reaches the exit code when its message reaches nobody.
    EXPECT_EQ(run.ExitCode, 1) << closed;
    // Zero means that the program ended by itself and was not killed by SIGPIPE.
    EXPECT_EQ(run.Signal, 0) << closed;
    EXPECT_TRUE(ReadPngBack(f / "out/A.png").Ok) << closed;
    ExpectNoTemporaryFiles(f.Dir.Path());
  }
}

TEST(ConvertProgram, HelpOrVersionThatCannotBeWrittenIsAFailure) {
  for (const char* option : {"--help", "--version"}) {
    PavoRunOptions options;
    // A Linux device on which each write fails for want of space, which is where the text of the
    // message comes from.
    options.OutputPath = "/dev/full";
    const PavoRun run = RunPavoConvert({option}, options);
    EXPECT_EQ(run.ExitCode, 1) << option;
    EXPECT_EQ(run.Err, "pavo-convert: cannot write to standard output: No space left on device\n");
  }
}

// A small PNG with 400 text chunks that each inflate to 512 KiB: libpng would
// keep 200 MiB of text the converter never uses.
std::vector<uint8_t> TextBomb(const std::vector<uint8_t>& png) {
  const std::vector<uint8_t> text(1 << 19, 'A');
  // The most room zlib can need. compress2 takes this as the size of the buffer and puts the size
  // it used in its place, so the buffer is cut down afterwards; otherwise unused bytes would end
  // up in the chunks.
  uLongf packed_size = compressBound(text.size());
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, text.data(), text.size(), 9);
  packed.resize(packed_size);
  // A PNG chunk: the length of its data, four letters of type, the data and a CRC. Both numbers
  // have their high byte first.
  auto chunk = [](const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<uint8_t>(data.size() >> shift));
    }
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Runs over the type and the data but not the length. With a wrong sum a reader could drop the
    // chunk for that alone, and the test would show nothing about skipped text.
    const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(),
                            static_cast<uInt>(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<uint8_t>(crc >> shift));
    return bytes;
  };
  // A keyword, the zero that ends it, and 0 for the deflate method; the packed text follows.
  std::vector<uint8_t> ztxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  ztxt.insert(ztxt.end(), packed.begin(), packed.end());
  // A keyword and its zero, 1 for packed text, 0 for deflate, then an empty language and an empty
  // translated keyword, each only its closing zero.
  std::vector<uint8_t> itxt = {'T', 'e', 'x', 't', 0, 1, 0, 0, 0};
  itxt.insert(itxt.end(), packed.begin(), packed.end());
  // The signature has 8 bytes and IHDR 25: length 4, type 4, data 13, CRC 4. IHDR must stay the
  // first chunk, so the text goes in after it.
  std::vector<uint8_t> bomb(png.begin(), png.begin() + 8 + 25);  // the signature and IHDR
  // 200 rounds of two chunks, one of each kind, as the two are read in different ways.
  for (int i = 0; i < 200; ++i) {
    for (const auto& part : {chunk("zTXt", ztxt), chunk("iTXt", itxt)}) {
      bomb.insert(bomb.end(), part.begin(), part.end());
    }
  }
  bomb.insert(bomb.end(), png.begin() + 8 + 25, png.end());
  return bomb;
}

// The peak memory of pavo-convert, run from a child of its own so that no
// other program the tests ran counts; in KiB, or -1.
long PeakKib(const std::vector<std::string>& args, const PavoRunOptions& options) {
  // The kernel reports one peak for all the children a process has waited for, so an earlier and
  // larger run would hide this one. The forked child has no earlier runs, and it sends its figure
  // back through this pipe.
  int report[2];
  if (::pipe(report) != 0) return -1;
  const pid_t child = ::fork();
  // This branch leaves by _exit, so the copy of the test program does not go on to run tests or
  // write out buffers it shares with its parent.
  if (child == 0) {
    ::close(report[0]);
    const PavoRun run = RunPavoConvert(args, options);
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // A conversion that failed may have stopped early and used little memory, so its figure is not
    // passed on.
    const long peak = run.ExitCode == 0 ? usage.ru_maxrss : -1;
    ::write(report[1], &peak, sizeof peak);
    ::_exit(0);
  }
  ::close(report[1]);
  long peak = -1;
  // A child that died before writing leaves nothing to read. The parent has closed its own writing
  // end by now, so the read then ends at once instead of waiting.
  if (::read(report[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = -1;
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return peak;
}

TEST(ConvertProgram, TextChunksAreSkippedSoASmallImageTakesLittleMemory) {
  Fixture f;
  WriteRgbaPng(f / "SMALL.png", 64, 40, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 6), 0, 255};
  });
  f.Dir.Write("BOMB.png", TextBomb(FileBytes(f / "SMALL.png")));
  // The same picture without the text is the measure: what the program and its libraries need
  // anyway drops out of the difference.
  const long small = PeakKib({"SMALL.png", "-o", "SMALL.CEL"}, f.In());
  const long bomb = PeakKib({"BOMB.png", "-o", "BOMB.CEL"}, f.In());
  // Asserted, because a -1 from a failed run would make the difference below meaningless and could
  // even let it pass.
  ASSERT_GT(small, 0);
  ASSERT_GT(bomb, 0);
  // The text would be 200 MiB; what the two runs need differs by little.
  EXPECT_LT(bomb - small, 8 * 1024) << small << " KiB, " << bomb << " KiB";
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer adds memory of its own, so the fixed limit counts only without it; the
  // difference is checked in both builds.
  EXPECT_LT(bomb, 12 * 1024) << "KiB at the peak";
#endif
  // Low memory is no success if the picture was lost with the text: the image data after the 400
  // chunks must still be read in full.
  EXPECT_EQ(FileBytes(f / "BOMB.CEL"), FileBytes(f / "SMALL.CEL"));
}

TEST(ConvertProgram, AJpegPhotographBecomesACelAndAKcfBesideIt) {
  Fixture f;
  WriteJpeg(f / "photo.jpeg", 40, 30, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 128};
  });
  // Written in small letters on purpose: KcfBeside then names the palette photo.kcf, where
  // photo.CEL would give photo.KCF.
  PavoRun run = f.Run({"photo.jpeg", "-o", "photo.cel"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // The header, then 30 rows of 40 pixels at two to a byte: 604 bytes.
  EXPECT_EQ(FileBytes(f / "photo.cel").size(), 4 + 20 * 30u);
  EXPECT_EQ(FileBytes(f / "photo.kcf").size(), 320u);  // the KCF in the CEL's letters
  WriteJpeg(f / "wide.jpg", 1280, 960, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0};
  });
  run = f.Run({"wide.jpg"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "pavo-convert: wide.jpg: 1280 pixels wide; a CEL picture is at most 640 pixels wide "
            "(--fit scales it down to fit)\n");
  // The refused run before left no wide.CEL, so --force is not needed here.
  run = f.Run({"--fit", "wide.jpg"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Without -o the name is the input's stem and .CEL in capitals, whatever the letters of the
  // input's own extension.
  const std::vector<uint8_t> cel = FileBytes(f / "wide.CEL");
  ASSERT_GE(cel.size(), 4u);
  EXPECT_EQ(cel[0] | cel[1] << 8, 640);  // 1280 x 960 as the monitor shows it
  // Plain halving would give 480 rows. The pixels of a 640 x 400 picture filling a 4:3 screen are
  // taller than wide, by 6 to 5, and 480 x 5 / 6 is 400.
  EXPECT_EQ(cel[2] | cel[3] << 8, 400);
}

TEST(ConvertProgram, HelpAndVersionOnStandardOutput) {
  PavoRun run = RunPavoConvert({"--help"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out.rfind("Usage: pavo-convert", 0), 0u) << run.Out;
  EXPECT_NE(run.Out.find("--thumbnail SIZE"), std::string::npos);
  // Help that was asked for is the program's output and not an error, so it can be piped.
  EXPECT_EQ(run.Err, "");
  run = RunPavoConvert({"--version"});
  EXPECT_EQ(run.ExitCode, 0);
  // Only the beginning is compared, up to the space after the name, so a new version number does
  // not break the test.
  EXPECT_EQ(run.Out.rfind("pavo-convert ", 0), 0u);
}

}  // namespace
}  // namespace pavo::testing

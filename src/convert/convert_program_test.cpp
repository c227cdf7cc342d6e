// The real pavo-convert program: its messages, exit codes and outputs, and
// that no run changes an input or leaves a file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

PavoRun RunConvert(const std::vector<std::string>& args, PavoRunOptions options = {}) {
  options.Binary = PAVO_CONVERT_BINARY;
  return RunPavo(args, options);
}

// A directory of pictures and palettes to convert.
struct Fixture {
  ScratchDir Dir;
  PaletteTable Table = DistinctTable();

  Fixture() {
    Dir.Write("A.CEL", CelBytes(12, 5, Mixed));
    Dir.Write("PAL.KCF", KcfOf(Table));
  }
  PavoRunOptions In() const {
    PavoRunOptions options;
    options.Directory = Dir.Path().string();
    return options;
  }
  PavoRun Run(const std::vector<std::string>& args) const { return RunConvert(args, In()); }
  std::string operator/(const std::string& name) const { return Dir / name; }
};

// Whatever a run did, no temporary file of it is left anywhere under root.
void ExpectNoTemporaryFiles(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(entry.path().filename().string().find(".pavo-"), std::string::npos) << entry.path();
  }
}

TEST(ConvertProgram, ConvertsAPictureBesideItNamingThePaletteItFound) {
  Fixture f;
  const PavoRun run = f.Run({"A.CEL"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "pavo-convert: A.CEL: palette PAL.KCF\n");
  const ReadBack png = ReadPngBack(f / "A.png");
  ASSERT_TRUE(png.Ok);
  EXPECT_EQ(png.Header.Width, 12u);
  EXPECT_EQ(png.IndexAt(5, 2), Mixed(5, 2));
  EXPECT_EQ(png.Header.Palette[3].Green, ShownColour(f.Table[0][3], Brightness::Full).Green);
  ExpectNoTemporaryFiles(f.Dir.Path());
}

TEST(ConvertProgram, WithNoPaletteBesideThePictureTheGreyRampIsUsedAndSaid) {
  ScratchDir dir;
  dir.Write("P.CEL", CelBytes(4, 4, Mixed));
  PavoRunOptions options;
  options.Directory = dir.Path().string();
  PavoRun run = RunConvert({"P.CEL"}, options);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err,
            "pavo-convert: P.CEL: no *.KCF or *.CCB file beside it; the grey ramp is used\n");
  EXPECT_EQ(ReadPngBack(dir / "P.png").Header.Palette[15].Red, 255);
  run = RunConvert({"--quiet", "P.CEL", "-o", "Q.png"}, options);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "");
}

TEST(ConvertProgram, APngBecomesACelAndAKcfThatConvertBackToTheSamePixels) {
  Fixture f;
  ASSERT_EQ(f.Run({"--group=4", "A.CEL", "-o", "A4.png"}).ExitCode, 0);
  PavoRun run = f.Run({"A4.png", "-o", "B.CEL"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(FileBytes(f / "B.CEL"), FileBytes(f / "A.CEL"));
  run = f.Run({"--kcf", "B.KCF", "B.CEL", "-o", "B.png"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const ReadBack a4 = ReadPngBack(f / "A4.png"), b = ReadPngBack(f / "B.png");
  EXPECT_EQ(a4.Rgba, b.Rgba);
}

TEST(ConvertProgram, ManyInputsInParallelIntoADirectory) {
  Fixture f;
  std::vector<std::string> args = {"-j", "4", "-q", "-d", "out"};
  fs::create_directory(f.Dir.Path() / "out");
  for (int i = 0; i < 40; ++i) {
    const std::string name = "P" + std::to_string(i) + ".CEL";
    f.Dir.Write(name, CelBytes(static_cast<uint16_t>(i + 1), 3, Mixed));
    args.push_back(name);
  }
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
  std::vector<std::string> args = {"--mono", "-d", "out"};
  fs::create_directory(f.Dir.Path() / "out");
  for (int i = 0; i < 8; ++i) {
    args.push_back(f.Dir.Write("T" + std::to_string(i) + ".CEL", CelBytes(8, 8, Mixed)));
  }
  PavoRunOptions options = f.In();
  options.Terminal = true;
  options.ErrOnTerminal = true;
  const PavoRun run = RunConvert(args, options);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Err.find("pavo-convert: 8 of 8 converted"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.substr(run.Err.size() - 4), "\r\x1b[K");  // taken away at the end
  // Not on a terminal: no progress line.
  options.Terminal = options.ErrOnTerminal = false;
  EXPECT_EQ(RunConvert(args, options).Err, "");
}

// ---- Refused -----------------------------------------------------------------

struct RefusedCase {
  const char* Name;
  std::vector<std::string> Args;
  int ExitCode;
  const char* Err;  // the whole of standard error
};

class ConvertRefused : public ::testing::TestWithParam<RefusedCase> {};

// Every input stays as it was; nothing but what is named is written.
TEST_P(ConvertRefused, SaysWhyAndWritesNothing) {
  Fixture f;
  f.Dir.Write("SHORT.CEL", {7, 0});
  f.Dir.Write("ZERO.CEL", {0, 0, 9, 0});
  WriteRgbaPng(f / "WIDE.png", 700, 2, [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{}; });
  WriteRgbaPng(f / "SMALL.png", 2, 2, [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{}; });
  fs::create_directory(f.Dir.Path() / "DIR.CEL");
  ::mkfifo((f / "FIFO.CEL").c_str(), 0644);
  fs::create_directories(f.Dir.Path() / "a");
  fs::create_directories(f.Dir.Path() / "b");
  f.Dir.Write("a/X.CEL", CelBytes(2, 2, Mixed));
  f.Dir.Write("b/X.CEL", CelBytes(2, 2, Mixed));
  fs::create_symlink("A.CEL", f.Dir.Path() / "LINK.png");
  fs::create_hard_link(f / "A.CEL", f.Dir.Path() / "HARD.png");
  fs::create_symlink("elsewhere.png", f.Dir.Path() / "SYMBOLIC.png");
  fs::create_directory(f.Dir.Path() / "out");
  const std::vector<std::string> before = DirectoryState(f.Dir.Path());

  const PavoRun run = f.Run(GetParam().Args);
  EXPECT_EQ(run.ExitCode, GetParam().ExitCode);
  EXPECT_EQ(run.Err, GetParam().Err);
  EXPECT_EQ(DirectoryState(f.Dir.Path()), before);
}

const char kSeeHelp[] = "pavo-convert: see pavo-convert --help\n";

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
                    "wide (resize the image in an image editor)\n"},
        RefusedCase{
            "OutputIsTheInput",
            {"--mono", "A.CEL", "-o", "A.CEL"},
            1,
            "pavo-convert: A.CEL: the output A.CEL is a file this run reads; nothing written\n"},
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
                    {"A.CEL", "-o", "PAL.KCF"},
                    1,
                    "pavo-convert: A.CEL: palette PAL.KCF\n"
                    "pavo-convert: A.CEL: the output PAL.KCF is a file this run reads; nothing "
                    "written\n"},
        RefusedCase{
            "CelOutputIsTheImage",
            {"SMALL.png", "-o", "SMALL.png"},
            1,
            "pavo-convert: SMALL.png: the output SMALL.png is a file this run reads; nothing "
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
                    {"A.CEL", "-d", "nowhere"},
                    2,
                    "pavo-convert: -d nowhere: no such directory\n"
                    "pavo-convert: see pavo-convert --help\n"},
        RefusedCase{"OptionForNoInput",
                    {"--dither", "A.CEL"},
                    2,
                    "pavo-convert: --dither is for PNG images; no input is one\n"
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
                    {"A.CEL", "-d", "\x1b]0;owned\x07\xc2\x9b\r"},
                    2,
                    "pavo-convert: -d ^[]0;owned^G<U+009B>^M: no such directory\n"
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
      return std::string(param_info.param.Name);
    });

TEST(ConvertProgram, AnUnreadableInputIsAnErrorForItAloneTheOthersConvert) {
  Fixture f;
  f.Dir.Write("LOCKED.CEL", CelBytes(2, 2, Mixed));
  ::chmod((f / "LOCKED.CEL").c_str(), 0);
  ::chmod(f.Dir.Path().c_str(), 0777);
  if (!PermissionsBindChildren()) GTEST_SKIP() << "root without a user to run as";
  PavoRunOptions options = f.In();
  options.AsOrdinaryUser = true;
  const PavoRun run = RunConvert({"--mono", "LOCKED.CEL", "A.CEL"}, options);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "pavo-convert: LOCKED.CEL: cannot be read: permission denied\n");
  EXPECT_TRUE(ReadPngBack(f / "A.png").Ok);
  EXPECT_FALSE(fs::exists(f / "LOCKED.png"));
}

TEST(ConvertProgram, APictureCutShortConvertsWithAWarningAndExitCodeZero) {
  Fixture f;
  std::vector<uint8_t> cel = CelBytes(12, 5, Mixed);
  cel.resize(4 + 6 * 2);
  f.Dir.Write("CUT.CEL", cel);
  const PavoRun run = f.Run({"--mono", "CUT.CEL"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err,
            "pavo-convert: CUT.CEL: the file ends after 12 of its 30 pixel bytes (in row 3 of 5); "
            "the rest is colour 0\n");
  EXPECT_EQ(ReadPngBack(f / "CUT.png").IndexAt(11, 4), 0);
}

TEST(ConvertProgram, AThumbnailAsAFileManagerAsksForIt) {
  Fixture f;
  const std::string out = f / "thumbs/t.png";
  fs::create_directory(f.Dir.Path() / "thumbs");
  const PavoRun run = f.Run({"--thumbnail", "8", f / "A.CEL", out});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const ReadBack png = ReadPngBack(out);
  ASSERT_TRUE(png.Ok);
  EXPECT_EQ(png.Header.Width, 8u);
  EXPECT_EQ(png.Header.Height, 3u);

  // A thumbnail service makes the output itself, keeps it open and reads the
  // PNG back through its descriptor: the thumbnail goes into that file.
  const std::string placeholder = f / "thumbs/placeholder.png";
  f.Dir.Write("thumbs/placeholder.png", std::vector<uint8_t>{});
  const int held = ::open(placeholder.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_EQ(f.Run({"--thumbnail", "8", f / "A.CEL", placeholder}).ExitCode, 0);
  struct stat through {};
  EXPECT_EQ(::fstat(held, &through), 0);
  ::close(held);
  EXPECT_EQ(through.st_nlink, 1u);
  EXPECT_EQ(static_cast<std::size_t>(through.st_size), fs::file_size(out));

  // The picture itself is never written.
  const PavoRun onto_input = f.Run({"--thumbnail", "8", f / "A.CEL", f / "A.CEL"});
  EXPECT_NE(onto_input.ExitCode, 0);
  EXPECT_NE(onto_input.Err.find("is a file this run reads"), std::string::npos) << onto_input.Err;
}

TEST(ConvertProgram, HelpAndVersionOnStandardOutput) {
  PavoRun run = RunConvert({"--help"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out.rfind("Usage: pavo-convert", 0), 0u) << run.Out;
  EXPECT_NE(run.Out.find("--thumbnail SIZE"), std::string::npos);
  EXPECT_EQ(run.Err, "");
  run = RunConvert({"--version"});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out.rfind("pavo-convert ", 0), 0u);
}

}  // namespace
}  // namespace pavo::testing

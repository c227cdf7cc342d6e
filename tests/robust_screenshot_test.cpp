// What stands under the screenshot's name, at the start and when it is
// written, through the real program: a file of the run, a file that is not a
// whole PNG file, one that appears or is swapped during the run; a name
// longer than a temporary one derived from it could be; a file size limit
// and a full disk. No file that may not be replaced is ever changed, and no
// temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "png/png_writer.h"
#include "robust_files.h"
#include "support/png_reader.h"
#include "support/run_pavo.h"
#include "viewer/texts.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

// A whole PNG file, as an earlier screenshot left it.
const std::vector<uint8_t>& PngBytes() {
  static const std::vector<uint8_t> bytes = [] {
    ScratchDir dir;
    auto frame = std::make_unique<Frame>();
    Placed placed;
    std::string error;
    WritePng(*frame, dir / "old.png", OutputRules{}, placed, error);
    std::ifstream in(dir / "old.png", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

std::vector<uint8_t> Text(const std::string& text) {
  return {text.begin(), text.end()};
}

// The run's files: a picture, one of noise (its screenshot is larger than a
// buffer of the C library), its palette, the palettes P.KCF and P.png that
// are whole PNG files as well, and empty files.
void MakeFixtures(const ScratchDir& dir) {
  dir.Write("PIC.CEL", StripedCel(40, 30));
  dir.Write("NOISE.CEL",
            CelBytes(640, 400, [](int x, int y) { return (x * 7919 + y * 104729) % 16; }));
  dir.Write("A.KCF", KcfBytes());
  dir.Write("P.KCF", PngBytes());
  dir.Write("P.png", PngBytes());
  dir.Write("E.png", {});
  dir.Write("E.KCF", {});
  dir.Write("E.CEL", {});
}

const std::string kLong = std::string(246, 'n') + ".png";

struct ScreenshotCase {
  const char* What;
  std::vector<std::string> Arguments;                       // after --display=headless
  std::function<void(const ScratchDir&)> Before = nullptr;  // more files before the run
  std::function<void(const ScratchDir&)> During = nullptr;  // at the first key wait
  int Code = 0;
  std::string Message = {};  // what standard error holds; empty: nothing
  int MessageLines = 1;      // the lines it takes (with the refusal's pointer to --help)
  // Files the run adds (with the screenshot's PNG) or changes (to these bytes).
  std::vector<std::string> Written = {};
  std::function<bool()> InChild = nullptr;
  friend void PrintTo(const ScreenshotCase& c, std::ostream* os) { *os << c.What; }
};

class RobustScreenshot : public ::testing::TestWithParam<ScreenshotCase> {};

TEST_P(RobustScreenshot, NeverTakesThePlaceOfWhatMustStay) {
  const ScreenshotCase& c = GetParam();
  ScratchDir dir;
  MakeFixtures(dir);
  if (c.Before) c.Before(dir);
  std::vector<std::string> before = DirectoryState(dir.Path());

  PavoRunOptions options;
  options.Directory = dir.Path().string();
  options.TimeoutMs = 10000;
  options.InChild = c.InChild;
  std::vector<std::string> arguments = {"--display=headless"};
  // With a change during the run, keys come from a pipe: the change is made
  // while the viewer waits for its first key, then TAB ends the run.
  options.KeepInputOpen = c.During != nullptr;
  if (!c.During) arguments.push_back("--keys=TAB");
  arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
  PavoProcess process(arguments, options);
  if (c.During) {
    ASSERT_TRUE(process.WaitForKeyWait("pixcel")) << process.Out() << process.Err();
    c.During(dir);
    before = DirectoryState(dir.Path());
    process.Type("\t");
  }
  const PavoRun run = process.Finish();
  if (run.ExitCode == kInChildFailed) GTEST_SKIP() << "the run's limits cannot be set here";

  EXPECT_EQ(run.ExitCode, c.Code) << run.Err;
  if (c.Message.empty()) {
    EXPECT_EQ(run.Err, "");
  } else {
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), c.MessageLines) << run.Err;
  }
  if (c.Code == 2) {
    EXPECT_EQ(run.Out, "");
  }
  // Each written file is a whole screenshot; everything else is as it was.
  for (const std::string& name : c.Written) {
    const DecodedPng png = ReadPng(dir / name);
    EXPECT_TRUE(png.Ok && png.Width == 640 && png.Height == 400) << name << ": " << png.Error;
    std::filesystem::remove(dir / name);
  }
  std::erase_if(before, [&](const std::string& line) {
    for (const std::string& name : c.Written) {
      if (line.starts_with(name + " ")) return true;
    }
    return false;
  });
  EXPECT_EQ(DirectoryState(dir.Path()), before);
}

// The file size limit of the run, in bytes, with the signal at the limit as
// it comes (this process, which writes PNG files too, ignores it).
std::function<bool()> FileSizeLimit(rlim_t bytes) {
  return [bytes] {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
}

// The run sees a full file system of its own under FULL in its working
// directory (a mount namespace: root only).
bool FullDiskHere() {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", "FULL", "tmpfs", 0, "size=4k") != 0) {
    return false;
  }
  const int filler = ::open("FULL/filler", O_WRONLY | O_CREAT, 0644);
  if (filler < 0) return false;
  static constexpr char kPage[4096] = {};
  const bool filled = ::write(filler, kPage, sizeof kPage) == sizeof kPage;
  ::close(filler);
  return filled;
}

const std::string kLeftAlone = "; it is left alone";

std::vector<ScreenshotCase> Cases() {
  const auto notes = [](const ScratchDir& dir) { dir.Write("shot.png", Text("notes")); };
  const auto old_png = [](const ScratchDir& dir) { dir.Write("shot.png", PngBytes()); };
  return {
      // At the start: refused with exit code 2, before anything is written.
      {.What = "AnEmptyPaletteOfTheRun",
       .Arguments = {"--screenshot=E.png", "PIC.CEL", "E.png"},
       .Code = 2,
       .Message = "the screenshot E.png is a file this run reads" + kLeftAlone,
       .MessageLines = 2},
      {.What = "AnEmptyPictureOfTheRun",
       .Arguments = {"--screenshot=shot.png", "E.CEL"},
       .Before =
           [](const ScratchDir& d) {
             std::filesystem::create_hard_link(d / "E.CEL", d / "shot.png");
           },
       .Code = 2,
       .Message = "the screenshot shot.png is a file this run reads" + kLeftAlone,
       .MessageLines = 2},
      {.What = "APaletteOfTheRunThatIsAPngFile",
       .Arguments = {"--screenshot=P.png", "PIC.CEL", "P.png"},
       .Code = 2,
       .Message = "the screenshot P.png is a file this run reads" + kLeftAlone,
       .MessageLines = 2},
      {.What = "AHardLinkOfThePalette",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL", "P.KCF"},
       .Before =
           [](const ScratchDir& d) {
             std::filesystem::create_hard_link(d / "P.KCF", d / "shot.png");
           },
       .Code = 2,
       .Message = "the screenshot shot.png is a file this run reads" + kLeftAlone,
       .MessageLines = 2},
      {.What = "ASymbolicLinkToThePalette",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL", "P.KCF"},
       .Before =
           [](const ScratchDir& d) { std::filesystem::create_symlink("P.KCF", d / "shot.png"); },
       .Code = 2,
       .Message = "the screenshot shot.png is a file this run reads" + kLeftAlone,
       .MessageLines = 2},
      {.What = "AnEmptyFile",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL", "A.KCF"},
       .Before = [](const ScratchDir& d) { d.Write("shot.png", {}); },
       .Code = 2,
       .Message = "the screenshot shot.png exists and is not a PNG file" + kLeftAlone,
       .MessageLines = 2},
      {.What = "AFileThatOnlyBeginsLikeAPngFile",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL", "A.KCF"},
       .Before =
           [](const ScratchDir& d) {
             std::vector<uint8_t> head(PngBytes().begin(), PngBytes().begin() + 8);
             head.resize(100, 'x');
             d.Write("shot.png", head);
           },
       .Code = 2,
       .Message = "the screenshot shot.png exists and is not a PNG file" + kLeftAlone,
       .MessageLines = 2},

      // When it is written.
      {.What = "APngFileIsReplaced",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL", "A.KCF"},
       .Before = old_png,
       .Written = {"shot.png"}},
      {.What = "AFileThatAppearsDuringTheRunIsKept",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL", "A.KCF"},
       .During = notes,
       .Code = 1,
       .Message = "the screenshot shot.png exists and is not a PNG file" + kLeftAlone +
                  " and the screenshot was written to shot-2.png",
       .Written = {"shot-2.png"}},
      {.What = "APngFileSwappedForAnotherDuringTheRunIsKept",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL", "A.KCF"},
       .Before = old_png,
       .During = notes,
       .Code = 1,
       .Message = "the screenshot shot.png exists and is not a PNG file" + kLeftAlone +
                  " and the screenshot was written to shot-2.png",
       .Written = {"shot-2.png"}},
      // The palette found beside the picture (not named, so not known at
      // the start) has a second name, the screenshot's.
      {.What = "ThePaletteFoundBesideThePictureIsKept",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL"},
       .Before =
           [](const ScratchDir& d) {
             std::filesystem::remove(d / "A.KCF");
             std::filesystem::remove(d / "E.KCF");
             std::filesystem::create_hard_link(d / "P.KCF", d / "shot.png");
           },
       .Code = 1,
       .Message = "the screenshot shot.png is a file this run reads" + kLeftAlone +
                  " and the screenshot was written to shot-2.png",
       .MessageLines = 2,  // and the palette found
       .Written = {"shot-2.png"}},
      {.What = "ANameOf250Bytes",
       .Arguments = {"--screenshot=" + kLong, "PIC.CEL", "A.KCF"},
       .Written = {kLong}},
      {.What = "BeyondTheFileSizeLimit",
       .Arguments = {"--screenshot=shot.png", "PIC.CEL", "A.KCF"},
       .Code = 1,
       .Message = "cannot write the screenshot shot.png: File too large",
       .InChild = FileSizeLimit(1024)},
      {.What = "OnAFullDisk",
       .Arguments = {"--screenshot=FULL/shot.png", "NOISE.CEL", "A.KCF"},
       .Before = [](const ScratchDir& d) { std::filesystem::create_directory(d / "FULL"); },
       .Code = 1,
       .Message = "cannot write the screenshot FULL/shot.png: No space left on device",
       .InChild = FullDiskHere},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, RobustScreenshot, ::testing::ValuesIn(Cases()),
                         [](const auto& named) { return std::string(named.param.What); });

// Memory running out anywhere in the run, the screenshot's writing included
// (an address-space limit, as ulimit -v sets): the run ends with "out of
// memory" and exit code 203, never an abort. Every limit from the least at
// which the run succeeds down to where the program cannot even be loaded.
TEST(RobustScreenshotMemory, RunningOutEndsWithItsMessageAndExitCode) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer build reserves far more address space than such a limit";
#else
  ScratchDir dir;
  dir.Write("PIC.CEL", StripedCel(320, 200));
  dir.Write("PIC.KCF", KcfBytes());
  const auto run_within = [&dir](rlim_t bytes) {
    std::filesystem::remove(dir / "shot.png");
    return RunPavo(
        {"--display=headless", "--keys=TAB", "--screenshot=shot.png", "PIC.CEL", "PIC.KCF"},
        {.Directory = dir.Path().string(), .InChild = [bytes] {
           const rlimit limit{bytes, bytes};
           return ::setrlimit(RLIMIT_AS, &limit) == 0;
         }});
  };
  // The least limit that is enough, to 64 KiB.
  rlim_t enough = rlim_t{1} << 30, short_of = 0;
  ASSERT_EQ(run_within(enough).ExitCode, 0);
  while (enough - short_of > 64 * 1024) {
    const rlim_t middle = short_of + (enough - short_of) / 2;
    (run_within(middle).ExitCode == 0 ? enough : short_of) = middle;
  }
  int out_of_memory = 0, screenshot = 0, unloadable = 0;
  for (rlim_t bytes = enough; bytes > 16 * 1024 && unloadable < 8; bytes -= 16 * 1024) {
    const PavoRun run = run_within(bytes);
    const std::string at = "within " + std::to_string(bytes / 1024) + " KiB: ";
    if (run.ExitCode == 0) {
      EXPECT_TRUE(std::filesystem::exists(dir / "shot.png")) << at << "no screenshot";
    } else if (run.ExitCode == 203) {
      ++out_of_memory;
      if (run.Err == "pavo: cannot write the screenshot shot.png: out of memory\n") {
        ++screenshot;
      } else {
        EXPECT_EQ(run.Err, "pavo: out of memory\n") << at;
      }
    } else if (run.ExitCode == 127) {
      // The dynamic loader, before any of pavo runs.
      ++unloadable;
    } else {
      ADD_FAILURE() << at << "exit code " << run.ExitCode << ", signal " << run.Signal << ": "
                    << run.Err;
    }
  }
  EXPECT_GT(out_of_memory, 0);
  EXPECT_GT(screenshot, 0);
#endif
}

}  // namespace
}  // namespace pavo::testing

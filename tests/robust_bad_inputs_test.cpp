// Bad inputs through the real program: damaged CEL headers and rows, entries
// that are not regular files, links that lead nowhere, files whose reads fail, names in other
// encodings and beyond the host's limits, empty and oversized palette files.
// Each ends with the message and exit code of its rule, and the run leaves
// every file as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "robust_files.h"
#include "support/run_pavo.h"
#include "viewer/texts.h"
#include "viewer_fixtures.h"

namespace pavo::testing {
namespace {

const std::string kBanner = std::string(texts::kBannerTitle) + std::string(texts::kBannerDate);

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// A path to an existing file that is longer than the host takes: "./"
// repeated ahead of the name.
std::string BeyondPathMax(const std::string& name) {
  std::string path;
  while (path.size() <= PATH_MAX) path += "./";
  return path + name;
}

// Shift-JIS names whose second bytes are 5Ch: a directory "表" holding
// "ソ.CEL" and "能.KCF".
const std::string kSjisDirectory = "\x95\x5c";
const std::string kSjisCel = kSjisDirectory + "/\x83\x5c.CEL";
const std::string kSjisKcf = kSjisDirectory + "/\x94\x5c.KCF";
// Bytes that are neither UTF-8 nor Shift-JIS.
const std::string kInvalidUtf8 = "\xff\xfe";
// A name that would set a terminal's title, with a C1 code (CSI) besides.
const std::string kEscapesCel =
    "\x1b]0;owned\x07\xc2\x9b"
    "1m.CEL";
const std::string kEscapesCelShown = "^[]0;owned^G<U+009B>1m.CEL";

// The files of every case, in the run's working directory. Only A.KCF (and
// the Shift-JIS one in its own directory) ends in .KCF, so a KCF search
// finds just that one.
void MakeFixtures(const ScratchDir& dir) {
  const auto picture = StripedCel(16, 4);
  dir.Write("PIC.CEL", picture);
  dir.Write("A.KCF", KcfBytes());
  for (int size = 0; size <= 3; ++size) {
    dir.Write("E" + std::to_string(size) + ".CEL", Cut(CelHeaderBytes(16, 4), size));
  }
  auto w0 = CelHeaderBytes(0, 4);
  w0.insert(w0.end(), 32, 0x11);
  dir.Write("W0.CEL", w0);
  auto wide = CelHeaderBytes(65535, 1);
  wide.insert(wide.end(), 64, 0x22);
  dir.Write("WMAX.CEL", wide);
  auto tall = CelHeaderBytes(16, 65535);
  tall.insert(tall.end(), picture.begin() + 4, picture.end());
  dir.Write("HMAX.CEL", tall);
  dir.Write("HEAD.CEL", CelHeaderBytes(16, 16));
  dir.Write("CUT.CEL", Cut(picture, 4 + 2 * 8 + 3));

  std::filesystem::create_directory(dir / "DIR.CEL");
  std::filesystem::create_directory(dir / "dir.pal");
  ::mkfifo((dir / "FIFO.CEL").c_str(), 0644);
  ::mkfifo((dir / "fifo.pal").c_str(), 0644);
  std::filesystem::create_symlink("/dev/zero", dir / "ZERO.CEL");
  std::filesystem::create_symlink("/dev/null", dir / "NULL.CEL");
  dir.Write("LOCKED.CEL", picture);
  dir.Write("locked.pal", KcfBytes());
  ::chmod((dir / "LOCKED.CEL").c_str(), 0);
  ::chmod((dir / "locked.pal").c_str(), 0);
  dir.Write("RO.CEL", picture);
  dir.Write("ro.pal", KcfBytes());
  ::chmod((dir / "RO.CEL").c_str(), 0444);
  ::chmod((dir / "ro.pal").c_str(), 0444);
  std::filesystem::create_symlink("LOOP.CEL", dir / "LOOP.CEL");
  std::filesystem::create_symlink("loop2.pal", dir / "loop1.pal");
  std::filesystem::create_symlink("loop1.pal", dir / "loop2.pal");
  std::filesystem::create_symlink("NOWHERE.CEL", dir / "DANGLING.CEL");
  // A regular file whose reads fail: the process's own memory from address 0.
  std::filesystem::create_symlink("/proc/self/mem", dir / "MEM.CEL");
  std::filesystem::create_symlink("nowhere.pal", dir / "dangling.pal");

  dir.Write(kInvalidUtf8 + ".CEL", picture);
  dir.Write(kEscapesCel, picture);
  dir.Write(kInvalidUtf8 + ".pal", KcfBytes());
  std::filesystem::create_directory(dir / kSjisDirectory);
  dir.Write(kSjisCel, picture);
  dir.Write(kSjisKcf, KcfBytes());

  dir.Write("empty.pal", {});
  std::vector<uint8_t> big = KcfBytes();
  for (int i = 0; big.size() < 100000; ++i) big.push_back(static_cast<uint8_t>(i * 37));
  dir.Write("big.pal", big);
  // The runs may become another user; they must still reach the fixtures.
  ::chmod(dir.Path().c_str(), 0755);
}

struct BadInput {
  std::string What;
  std::vector<std::string> Arguments;  // relative to the working directory
  int Code;
  // The transcript's last lines: for exit code 1 the status line or banner
  // and the message; for a normal run (ended by TAB) the status line.
  std::vector<std::string> Tail;
  bool NeedsPermissions = false;  // only when a file without read permission is unreadable
  std::string Err = {};           // the host's notice on standard error
  friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.What; }
};

std::string Status(const std::string& cel, const std::string& size = "") {
  return cel + std::string(texts::kLoading) + size;
}

// A CEL that fails as CEL fileが見つかりません。 before its size is known.
BadInput CelNotFound(std::string what, std::string cel, bool needs_permissions = false) {
  return {std::move(what),
          {cel, "A.KCF"},
          1,
          {Status(cel), std::string(texts::kCelNotFound)},
          needs_permissions};
}

// A KCF that fails as KCF fileが見つかりません。 (the banner above it).
BadInput KcfNotFound(std::string what, std::string kcf, bool needs_permissions = false) {
  return {std::move(what),
          {"PIC.CEL", kcf},
          1,
          {kBanner, std::string(texts::kKcfNotFound)},
          needs_permissions};
}

BadInput Shown(std::string what, std::vector<std::string> arguments, std::string size) {
  const std::string cel = arguments.front();
  return {std::move(what), std::move(arguments), 0, {Status(cel, size)}};
}

// The host names the palette that the search found.
BadInput Found(BadInput c, const std::string& kcf) {
  c.Err = "pavo: palette: " + kcf + " (first *.KCF beside the picture)\n";
  return c;
}

std::vector<BadInput> Cases() {
  return {
      CelNotFound("CelOfNoBytes", "E0.CEL"),
      CelNotFound("CelOfOneByte", "E1.CEL"),
      CelNotFound("CelOfTwoBytes", "E2.CEL"),
      CelNotFound("CelOfThreeBytes", "E3.CEL"),
      Shown("WidthZero", {"W0.CEL", "A.KCF"}, "0 x 4 pixcel"),
      {"Width65535",
       {"WMAX.CEL", "A.KCF"},
       1,
       {Status("WMAX.CEL", "65535 x 1 pixcel"), std::string(texts::kCelTooLarge)}},
      Shown("Height65535", {"HMAX.CEL", "A.KCF"}, "16 x 65535 pixcel"),
      Shown("HeaderAlone", {"HEAD.CEL", "A.KCF"}, "16 x 16 pixcel"),
      Shown("RowsCutMidRow", {"CUT.CEL", "A.KCF"}, "16 x 4 pixcel"),
      Shown("ReadOnlyFiles", {"RO.CEL", "ro.pal"}, "16 x 4 pixcel"),

      CelNotFound("CelIsADirectory", "DIR.CEL"),
      KcfNotFound("KcfIsADirectory", "dir.pal"),
      CelNotFound("CelIsAFifo", "FIFO.CEL"),
      KcfNotFound("KcfIsAFifo", "fifo.pal"),
      CelNotFound("CelIsDevZero", "ZERO.CEL"),
      KcfNotFound("KcfIsDevZero", "/dev/zero"),
      CelNotFound("CelIsDevNull", "NULL.CEL"),
      KcfNotFound("KcfIsDevNull", "/dev/null"),
      CelNotFound("CelUnreadable", "LOCKED.CEL", true),
      KcfNotFound("KcfUnreadable", "locked.pal", true),
      CelNotFound("CelLinkLoop", "LOOP.CEL"),
      KcfNotFound("KcfLinkLoop", "loop1.pal"),
      CelNotFound("CelDanglingLink", "DANGLING.CEL"),
      KcfNotFound("KcfDanglingLink", "dangling.pal"),
      CelNotFound("CelReadFails", "MEM.CEL"),
      KcfNotFound("KcfReadFails", "/proc/self/mem"),

      Shown("CelNamedInInvalidUtf8", {kInvalidUtf8 + ".CEL", "A.KCF"}, "16 x 4 pixcel"),
      Shown("KcfNamedInInvalidUtf8", {"PIC.CEL", kInvalidUtf8 + ".pal"}, "16 x 4 pixcel"),
      CelNotFound("MissingCelNamedInInvalidUtf8", "\xc3(" + kInvalidUtf8 + ".CEL"),
      {"CelNamedWithControlCharacters",
       {kEscapesCel, "A.KCF"},
       0,
       {Status(kEscapesCelShown, "16 x 4 pixcel")}},
      {"MissingCelNamedWithControlCharacters",
       {"\x1b[2J" + kEscapesCel, "A.KCF"},
       1,
       {Status("^[[2J" + kEscapesCelShown), std::string(texts::kCelNotFound)}},
      // The KCF is found beside the CEL: the split did not end the directory
      // part at a second byte 5Ch.
      Found(Shown("ShiftJisNamesKcfFoundBeside", {kSjisCel}, "16 x 4 pixcel"), kSjisKcf),
      Shown("ShiftJisNamesKcfNamed", {kSjisCel, kSjisKcf}, "16 x 4 pixcel"),
      CelNotFound("CelPathBeyondPathMax", BeyondPathMax("PIC.CEL")),
      KcfNotFound("KcfPathBeyondPathMax", BeyondPathMax("A.KCF")),
      CelNotFound("CelNameBeyondNameMax", std::string(NAME_MAX + 1, 'N') + ".CEL"),
      KcfNotFound("KcfNameBeyondNameMax", std::string(NAME_MAX + 1, 'n')),

      {"EmptyCelArgument", {"", "A.KCF"}, 1, {kBanner, std::string(texts::kNameCelFile)}},
      // An empty KCF argument names no KCF file: the one beside is found.
      Found(Shown("EmptyKcfArgument", {"PIC.CEL", ""}, "16 x 4 pixcel"), "A.KCF"),
      Shown("KcfOfNoBytes", {"PIC.CEL", "empty.pal"}, "16 x 4 pixcel"),
      Shown("KcfOf100000Bytes", {"PIC.CEL", "big.pal"}, "16 x 4 pixcel"),
  };
}

class RobustBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(RobustBadInput, EndsByItsRuleAndChangesNothing) {
  const BadInput& c = GetParam();
  ScratchDir dir;
  MakeFixtures(dir);
  PavoRunOptions options;
  options.Directory = dir.Path().string();
  options.TimeoutMs = 10000;      // a read that blocks shows as a kill
  options.AsOrdinaryUser = true;  // so that a file without read permission is unreadable
  if (c.NeedsPermissions && !PermissionsBindChildren()) {
    GTEST_SKIP() << "root reads every file, and there is no user nobody to become";
  }
  const std::vector<std::string> before = DirectoryState(dir.Path());

  std::vector<std::string> arguments = {"--display=headless", "--keys=TAB"};
  arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
  const PavoRun run = RunPavo(arguments, options);

  EXPECT_EQ(run.ExitCode, c.Code) << run.Out << run.Err;
  EXPECT_EQ(run.Err, c.Err);
  // The transcript's lines ("\n" line ends), the last one ended too.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = run.Out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(run.Out.substr(start, end - start));
  }
  lines.push_back(run.Out.substr(start));
  ASSERT_EQ(lines.back(), "") << "the transcript ends with a line end";
  lines.pop_back();
  ASSERT_GE(lines.size(), c.Tail.size()) << run.Out;
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.Tail.size()), lines.end()),
            c.Tail)
      << run.Out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(texts::kMonotoneNotice)), 0);
  // Nothing that a terminal acts on but the line ends.
  EXPECT_EQ(std::count_if(run.Out.begin(), run.Out.end(),
                          [](char byte) {
                            return (byte >= 0 && byte < 0x20 && byte != '\n') || byte == 0x7F;
                          }),
            0)
      << run.Out;

  EXPECT_EQ(DirectoryState(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Table, RobustBadInput, ::testing::ValuesIn(Cases()),
                         [](const auto& named) { return named.param.What; });

// Opening a FIFO would let a writer waiting on it go on (and then lose its
// reader); opening a device can act on the device. Neither is opened at all.
TEST(RobustBadInputs, AFifoWithAWriterWaitingIsNeverOpened) {
  for (const bool as_kcf : {false, true}) {
    ScratchDir dir;
    const std::string fifo = dir / (as_kcf ? "wait.pal" : "WAIT.CEL");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    dir.Write("PIC.CEL", StripedCel(16, 4));
    std::atomic<bool> writer_went_on = false;
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
      writer_went_on = true;
      if (fd >= 0) ::close(fd);
    });
    const PavoRun run = RunPavo({"--display=headless", "--keys=TAB",
                                 as_kcf ? dir / "PIC.CEL" : fifo, as_kcf ? fifo : "mono"});
    EXPECT_EQ(run.ExitCode, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(writer_went_on) << (as_kcf ? "as the KCF" : "as the CEL");
    // Lets the writer go.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) ::close(reader);
  }
}

}  // namespace
}  // namespace pavo::testing

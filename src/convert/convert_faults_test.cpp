// The real pavo-convert program where the machine fails it: reads that fail,
// a file system without unnamed files interrupted by signals, and memory
// limits. Every input stays as it was; every output is whole or absent.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert_test_support.h"
#include "robust_files.h"
#include "support/run_pavo.h"

namespace pavo::testing {
namespace {

namespace fs = std::filesystem;

std::array<uint8_t, 4> Smooth(uint32_t x, uint32_t y) {
  return {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5),
          static_cast<uint8_t>((x * y) % 251), 255};
}

// The project's FUSE file system over Source, seen at Mount: no unnamed
// files, and reads of any file named with "EIO" fail after its first 256
// bytes. Skip says why it is not mounted where the machine does not allow it.
class PassThrough {
 public:
  PassThrough() {
#ifndef PAVO_PASS_THROUGH_FS
    Skip = "built without libfuse3 (Debian's libfuse3-dev)";
#else
    fs::create_directory(Dir.Path() / "source");
    fs::create_directory(Dir.Path() / "mount");
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      Skip = "no /dev/fuse to mount a FUSE file system with";
      return;
    }
    struct stat before {};
    ::stat(Mount().c_str(), &before);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(PAVO_PASS_THROUGH_FS, PAVO_PASS_THROUGH_FS, Source().c_str(), Mount().c_str(),
              nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      struct stat now {};
      if (::stat(Mount().c_str(), &now) == 0 && now.st_dev != before.st_dev) return;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Skip = "the FUSE file system could not be mounted here";
#endif
  }
  ~PassThrough() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // it unmounts itself
    ::waitpid(pid_, nullptr, 0);
  }
  PassThrough(const PassThrough&) = delete;
  PassThrough& operator=(const PassThrough&) = delete;

  std::string Source() const {
    return Dir / "source";
  }
  std::string Mount() const {
    return Dir / "mount";
  }

  ScratchDir Dir;
  std::string Skip;

 private:
  pid_t pid_ = -1;
};

void ExpectNoTemporaryFiles(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(entry.path().filename().string().find(".pavo-"), std::string::npos) << entry.path();
  }
}

TEST(ConvertFaults, AReadThatFailsIsAFailureInTheSystemsWordsAndWritesNothing) {
  PassThrough fuse;
  if (!fuse.Skip.empty()) GTEST_SKIP() << fuse.Skip;
  ScratchDir out;
  const std::string source = fuse.Source() + "/";
  // Each file larger than the 256 bytes that read.
  {
    const std::vector<uint8_t> cel = CelBytes(12, 400, Mixed);
    FILE* file = std::fopen((source + "EIO.CEL").c_str(), "wb");
    std::fwrite(cel.data(), 1, cel.size(), file);
    std::fclose(file);
  }
  WriteRgbaPng(source + "EIO.png", 64, 64, Smooth);
  WriteJpeg(source + "EIO.jpg", 64, 64, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 9};
  });
  {
    std::vector<uint8_t> kcf = KcfOf(DistinctTable());
    FILE* file = std::fopen((source + "EIO.KCF").c_str(), "wb");
    std::fwrite(kcf.data(), 1, kcf.size(), file);
    std::fclose(file);
  }
  const std::string cel = out.Write("A.CEL", CelBytes(4, 4, Mixed));
  fs::create_directory(source + "sub");
  fs::copy_file(cel, source + "sub/PIC.CEL");
  fs::copy_file(source + "EIO.KCF", source + "sub/EIO.KCF");
  const std::vector<std::string> before = DirectoryState(fuse.Source());
  const std::string mount = fuse.Mount() + "/";
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  };
  for (const Case& c : {
           Case{{"--mono", mount + "EIO.CEL"},
                mount + "EIO.CEL: cannot be read: Input/output error; nothing written"},
           Case{{mount + "EIO.png"},
                mount + "EIO.png: cannot be read: Input/output error; nothing written"},
           Case{{mount + "EIO.jpg"},
                mount + "EIO.jpg: cannot be read: Input/output error; nothing written"},
           Case{{"--kcf", mount + "EIO.KCF", cel},
                "--kcf " + mount + "EIO.KCF: cannot be read: Input/output error"},
           // The palette found beside a picture, read the same way.
           Case{{mount + "sub/PIC.CEL"},
                mount + "sub/PIC.CEL: the palette " + mount +
                    "sub/EIO.KCF found beside it: cannot be read: Input/output error; not "
                    "converted"},
       }) {
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"-d", out / "made"});
    const PavoRun run = RunPavoConvert(args);
    EXPECT_EQ(run.ExitCode, 1) << c.Err;
    EXPECT_EQ(run.Err, "pavo-convert: " + c.Err + "\n");
    EXPECT_TRUE(!fs::exists(out / "made") || fs::is_empty(out / "made")) << c.Err;
  }
  EXPECT_EQ(DirectoryState(fuse.Source()), before);
}

// A batch interrupted at some moment, again and again, on a file system
// without unnamed files: no temporary name is left, and no CEL without its
// KCF.
TEST(ConvertFaults, InterruptedBatchesLeaveNoTemporaryNamesAndNoCelWithoutItsKcf) {
  PassThrough fuse;
  ScratchDir local;
  std::vector<std::string> places = {local.Path().string()};
  if (fuse.Skip.empty()) {
    places.push_back(fuse.Mount());
  } else {
    std::printf("[ skipped  ] on FUSE: %s\n", fuse.Skip.c_str());
  }
  for (const std::string& place : places) {
    fs::create_directory(place + "/in");
    std::vector<std::string> args = {"-q", "-j", "4", "-d", place + "/out"};
    for (int i = 0; i < 24; ++i) {
      const std::string name = place + "/in/P" + std::to_string(i) + ".png";
      WriteRgbaPng(name, 96, 64 + i, Smooth);
      args.push_back(name);
    }
    const std::vector<std::string> inputs = DirectoryState(place + "/in");
    int interrupted = 0;
    for (int round = 0; round < 9; ++round) {
      const int signal = std::vector<int>{SIGINT, SIGTERM, SIGHUP}[round % 3];
      PavoRunOptions options;
      options.Binary = PAVO_CONVERT_BINARY;
      PavoProcess process(args, options);
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + 40 * round));
      process.Signal(signal);
      const PavoRun run = process.Finish();
      if (run.Signal == signal) {
        ++interrupted;
      } else {
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
      }
      ExpectNoTemporaryFiles(place);
      std::error_code no_directory;  // interrupted before it was made
      for (const auto& entry : fs::directory_iterator(place + "/out", no_directory)) {
        fs::path kcf = entry.path();
        if (kcf.extension() != ".CEL") continue;
        kcf.replace_extension(".KCF");
        EXPECT_TRUE(fs::exists(kcf)) << entry.path() << " in round " << round;
      }
      EXPECT_EQ(DirectoryState(place + "/in"), inputs);
      fs::remove_all(place + "/out");
    }
    std::printf("[ note     ] %s: %d of 9 runs ended by their signal\n", place.c_str(),
                interrupted);
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kNoLimits =
    "AddressSanitizer reserves more address space than a limit of it leaves";
#else
constexpr const char* kNoLimits = nullptr;
#endif

// Under ulimit -v: what does not fit is "out of memory" for that input
// alone, and a worker that cannot start leaves the work to the others.
TEST(ConvertFaults, UnderAMemoryLimitNothingAborts) {
  if (kNoLimits != nullptr) GTEST_SKIP() << kNoLimits;
  ScratchDir dir;
  // 640 x 40000 pixels of RGBA is 102 MB held: more than the limit allows.
  WriteJpeg(dir / "LONG.jpg", 640, 40000, [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0};
  });
  std::vector<std::string> args = {"-j", "64", "LONG.jpg"};
  for (int i = 0; i < 16; ++i) {
    args.push_back(dir.Write("P" + std::to_string(i) + ".CEL", CelBytes(64, 40, Mixed)));
  }
  PavoRunOptions options;
  options.Directory = dir.Path().string();
  options.InChild = [] {
    const rlimit limit{96 << 20, 96 << 20};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  };
  const PavoRun run = RunPavoConvert(args, options);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find("pavo-convert: LONG.jpg: out of memory; nothing written\n"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(run.Err.find("Thread creation"), std::string::npos) << run.Err;
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(ReadPngBack(dir / ("P" + std::to_string(i) + ".png")).Ok) << i;
  }
  EXPECT_FALSE(fs::exists(dir / "LONG.CEL"));
  ExpectNoTemporaryFiles(dir.Path());
}

}  // namespace
}  // namespace pavo::testing

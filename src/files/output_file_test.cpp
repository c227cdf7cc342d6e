// Output files: what stands under the name decides whether it is replaced,
// kept, or the output goes under another name; failures and a killed writer
// leave nothing behind; both kinds of temporary file behave alike.
#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace pavo::testing {
namespace {

// A file that cannot be opened reads as an empty string, so comparing the result with a text that
// is not empty also shows that the file is there.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates: a file already under the name keeps its inode and only its content changes.
// The stream is a temporary, closed at the end of the statement, so the bytes are in the file on
// return.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The directory is listed in no fixed order, hence the sort. Hidden names are listed too, so a
// leftover ".pavo-" file makes a comparison of the whole list fail.
std::vector<std::string> Names(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The rule of these tests: a file that begins with "OLD" may be replaced.
bool BeginsWithOld(int fd) {
  // A file shorter than three bytes gives a short count and is not replaceable: an empty one
  // returns 0, not 3. pread leaves the descriptor's offset where it was.
  char head[3] = {};
  return ::pread(fd, head, 3, 0) == 3 && std::string(head, 3) == "OLD";
}

// Inputs and OtherName stay empty, so a name that may not be taken ends in Refused unless the test
// adds other names.
OutputRules OldFilesRule() {
  OutputRules rules;
  rules.MayReplace = BeginsWithOld;
  rules.Replaceable = "an old output";
  return rules;
}

// Runs one output from Create to Place. When Create fails, placed is left as it was. The output is
// destroyed on return, so a directory listed afterwards shows what remains once the object is
// gone.
PlaceResult WriteOutput(const std::string& path, const OutputRules& rules, Placed& placed,
                        std::string& error, TemporaryKind kind = TemporaryKind::Unnamed,
                        const std::string& text = "NEW output") {
  OutputFile out(kind);
  if (!out.Create(path, error)) return PlaceResult::Failed;
  out.Write(text.data(), text.size());
  return out.Place(rules, placed, error);
}

class OutputFileKinds : public ::testing::TestWithParam<TemporaryKind> {};

TEST_P(OutputFileKinds, AFreeNameGetsTheOutputAndNothingElseRemains) {
  ScratchDir dir;
  Placed placed;
  std::string error;
  // A name of 250 bytes: the temporary name does not grow with it.
  const std::string long_name = std::string(246, 'n') + ".png";
  // With its 246 letters and ".png" the long name is close to the 255 bytes that Linux file
  // systems usually allow. Adding ".pavo-" and ten letters to it would make 266, too long to
  // create.
  for (const std::string& name : {std::string("out.png"), long_name}) {
    EXPECT_EQ(WriteOutput(dir / name, OldFilesRule(), placed, error, GetParam()),
              PlaceResult::AsAsked)
        << error;
    EXPECT_EQ(placed.Path, dir / name);
    EXPECT_EQ(ReadWhole(dir / name), "NEW output");
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{long_name, "out.png"}));
}

TEST_P(OutputFileKinds, AReplaceableFileIsReplacedAndNoTemporaryRemains) {
  ScratchDir dir;
  WriteText(dir / "out.png", "OLD output");
  Placed placed;
  std::string error;
  EXPECT_EQ(WriteOutput(dir / "out.png", OldFilesRule(), placed, error, GetParam()),
            PlaceResult::AsAsked)
      << error;
  EXPECT_EQ(ReadWhole(dir / "out.png"), "NEW output");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"out.png"});
}

TEST_P(OutputFileKinds, APlaceholderIsWrittenIntoAndReadsBackThroughItsOwnDescriptor) {
  ScratchDir dir;
  WriteText(dir / "out.png", "OLD and longer than the output");
  struct stat before {};
  ASSERT_EQ(::stat((dir / "out.png").c_str(), &before), 0);
  const int held = ::open((dir / "out.png").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  OutputRules rules = OldFilesRule();
  rules.IntoPlaceholder = true;
  Placed placed;
  std::string error;
  EXPECT_EQ(WriteOutput(dir / "out.png", rules, placed, error, GetParam()), PlaceResult::AsAsked)
      << error;
  char got[64] = {};
  const ssize_t n = ::pread(held, got, sizeof got, 0);
  ::close(held);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "NEW output");
  struct stat after {};
  ASSERT_EQ(::stat((dir / "out.png").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"out.png"});

  // An input under the name is still never written.
  rules.Inputs = IdentitiesOf({dir / "out.png"});
  EXPECT_EQ(WriteOutput(dir / "out.png", rules, placed, error, GetParam(), "LATER"),
            PlaceResult::Refused);
  EXPECT_EQ(ReadWhole(dir / "out.png"), "NEW output");
}

TEST_P(OutputFileKinds, AFailedWriteLeavesNothingAndSaysWhy) {
  ScratchDir dir;
  WriteText(dir / "out.png", "OLD output");
  // Beyond the file size limit: the write fails (SIGXFSZ is ignored).
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the old soft limit can be
  // set again without privileges.
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Placed placed;
  std::string error;
  // The result is held until the old limit is back, so that nothing the checks below write is cut
  // off at 4096 bytes. The 100000 bytes of output are far beyond that limit.
  const PlaceResult result = WriteOutput(dir / "out.png", OldFilesRule(), placed, error, GetParam(),
                                         std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(result, PlaceResult::Failed);
  EXPECT_EQ(error, "File too large");
  EXPECT_EQ(ReadWhole(dir / "out.png"), "OLD output");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"out.png"});
}

INSTANTIATE_TEST_SUITE_P(Temporaries, OutputFileKinds,
                         ::testing::Values(TemporaryKind::Unnamed, TemporaryKind::RandomName),
                         [](const auto& named) {
                           return named.param == TemporaryKind::Unnamed ? "Unnamed" : "RandomName";
                         });

// What stands under the name, made in the directory (with IN, an input of
// the run, beside it); the output is refused with the phrase given.
struct Standing {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* What;
  // Must leave an entry called out.png, or the test stops at its first lstat. A plain function
  // pointer is enough because the lambdas of the table capture nothing.
  void (*Make)(const ScratchDir& dir);
  // The whole phrase, expected alike from NameProblem beforehand and from Placed.Refused
  // afterwards.
  const char* Problem;
};

class OutputFileRefuses : public ::testing::TestWithParam<Standing> {};

TEST_P(OutputFileRefuses, WhatMayNotBeReplacedAndKeepsIt) {
  ScratchDir dir;
  // The content begins with "OLD", so MayReplace alone would let it go. In the rows that lead to
  // this file, only its identity in Inputs keeps it.
  WriteText(dir / "IN", "OLD and an input");
  GetParam().Make(dir);
  struct stat before {};
  // lstat looks at the entry itself; stat would fail on the dangling link and would describe the
  // target of the others.
  ASSERT_EQ(::lstat((dir / "out.png").c_str(), &before), 0);
  // Taken after Make, so that helper entries such as "old" count as having been there before.
  const std::vector<std::string> names = Names(dir);
  OutputRules rules = OldFilesRule();
  rules.Inputs = IdentitiesOf({dir / "IN"});

  EXPECT_EQ(NameProblem(dir / "out.png", rules), GetParam().Problem);
  Placed placed;
  std::string error;
  EXPECT_EQ(WriteOutput(dir / "out.png", rules, placed, error), PlaceResult::Refused);
  EXPECT_EQ(placed.Refused, GetParam().Problem);
  EXPECT_EQ(Names(dir), names);
  struct stat after {};
  ASSERT_EQ(::lstat((dir / "out.png").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The inode number alone would not show that the same inode had been altered, for instance by a
  // change of its link count; that moves the change time.
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// The two links that resolve show the order of the judgement: one to an input is reported as an
// input, one to another file as a symbolic link, although its target could be replaced.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputFileRefuses,
    ::testing::Values(
        Standing{"AnotherFile", [](const ScratchDir& d) { WriteText(d / "out.png", "notes"); },
                 "exists and is not an old output"},
        Standing{"AnEmptyFile", [](const ScratchDir& d) { WriteText(d / "out.png", ""); },
                 "exists and is not an old output"},
        Standing{
            "AHardLinkOfAnInput",
            [](const ScratchDir& d) { std::filesystem::create_hard_link(d / "IN", d / "out.png"); },
            "is a file this run reads"},
        Standing{"ASymbolicLinkToAnInput",
                 [](const ScratchDir& d) { std::filesystem::create_symlink("IN", d / "out.png"); },
                 "is a file this run reads"},
        Standing{"ASymbolicLinkToAReplaceableFile",
                 [](const ScratchDir& d) {
                   WriteText(d / "old", "OLD output");
                   std::filesystem::create_symlink("old", d / "out.png");
                 },
                 "is a symbolic link"},
        Standing{
            "ADanglingLink",
            [](const ScratchDir& d) { std::filesystem::create_symlink("nowhere", d / "out.png"); },
            "is a symbolic link"},
        Standing{"ADirectory",
                 [](const ScratchDir& d) { std::filesystem::create_directory(d / "out.png"); },
                 "is a directory"},
        Standing{"AFifo", [](const ScratchDir& d) { ::mkfifo((d / "out.png").c_str(), 0644); },
                 "is not a regular file"}),
    [](const auto& named) { return std::string(named.param.What); });

TEST(OutputFile, WithoutARuleNoFileIsReplaced) {
  ScratchDir dir;
  WriteText(dir / "out.png", "OLD output");
  Placed placed;
  std::string error;
  EXPECT_EQ(WriteOutput(dir / "out.png", OutputRules{}, placed, error), PlaceResult::Refused);
  // With no rule there is nothing the file fails to be, so the phrase ends after "exists".
  EXPECT_EQ(placed.Refused, "exists");
  EXPECT_EQ(ReadWhole(dir / "out.png"), "OLD output");
}

// A name that may not be taken sends the output to the next free other name,
// created exclusively: numbered names already there are skipped, not replaced.
TEST(OutputFile, TheNextFreeOtherName) {
  for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::RandomName}) {
    ScratchDir dir;
    WriteText(dir / "out.png", "notes");
    // MayReplace would accept this content, yet the name is passed over: the rule counts for the
    // name asked for, while other names must be free.
    WriteText(dir / "out-2.png", "OLD output");
    OutputRules rules = OldFilesRule();
    const std::string path = dir / "out.png";
    // Attempts start at 2: out-2.png is held, so attempt 3 gives out-3.png.
    rules.OtherName = [&](int attempt) { return NumberedName(path, attempt); };
    Placed placed;
    std::string error;
    EXPECT_EQ(WriteOutput(path, rules, placed, error, kind), PlaceResult::OtherName) << error;
    EXPECT_EQ(placed.Path, dir / "out-3.png");
    EXPECT_EQ(placed.Refused, "exists and is not an old output");
    EXPECT_EQ(ReadWhole(dir / "out.png"), "notes");
    EXPECT_EQ(ReadWhole(dir / "out-2.png"), "OLD output");
    EXPECT_EQ(ReadWhole(dir / "out-3.png"), "NEW output");
    // "-" sorts before ".", so the numbered names come before out.png.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"out-2.png", "out-3.png", "out.png"}));
  }
}

// Another file put under the name after the one there was judged replaceable
// (here by the rule itself, as another process could) is kept: the output
// never takes the place of a file that was not judged.
TEST(OutputFile, AFileSwappedInAfterTheJudgementIsKept) {
  for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::RandomName}) {
    ScratchDir dir;
    const std::string path = dir / "out.png";
    WriteText(path, "OLD output");
    int judged = 0;
    OutputRules rules = OldFilesRule();
    rules.MayReplace = [&](int fd) {
      const bool old = BeginsWithOld(fd);
      if (++judged == 1) {
        // Written under another name and then renamed, so that out.png becomes a different inode.
        // Writing to out.png directly would keep the inode, and the identity would not show a
        // swap.
        WriteText(dir / "swap", "notes");
        std::filesystem::rename(dir / "swap", path);
      }
      // The answer is about the file behind fd, which the rename has just unlinked; the first call
      // therefore allows a replacement that no longer fits the name.
      return old;
    };
    Placed placed;
    std::string error;
    EXPECT_EQ(WriteOutput(path, rules, placed, error, kind), PlaceResult::Refused) << error;
    // The first judgement accepts "OLD output", but another file now stands there, so the name is
    // judged again. The second reads "notes" and refuses.
    EXPECT_EQ(judged, 2);
    EXPECT_EQ(ReadWhole(path), "notes");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.png"});
  }
}

TEST(OutputFile, ADirectoryThatCannotTakeItSaysWhy) {
  ScratchDir dir;
  WriteText(dir / "file", "x");
  Placed placed;
  std::string error;
  EXPECT_EQ(WriteOutput(dir / "missing/out.png", OldFilesRule(), placed, error),
            PlaceResult::Failed);
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(WriteOutput(dir / "file/out.png", OldFilesRule(), placed, error), PlaceResult::Failed);
  EXPECT_EQ(error, "Not a directory");
  // The path ends in a slash, so it names the directory itself and leaves no last component for
  // the output.
  EXPECT_EQ(WriteOutput(dir.Path().string() + "/", OldFilesRule(), placed, error),
            PlaceResult::Failed);
  EXPECT_EQ(error, "Is a directory");
}

// A writer killed before its output is named leaves nothing at all.
TEST(OutputFile, AWriterKilledHalfWayLeavesNothing) {
  ScratchDir dir;
  const pid_t pid = ::fork();
  // The child never returns into the test runner. SIGKILL ends it while out is still alive, so no
  // destructor runs and the cleanup cannot come from Discard.
  if (pid == 0) {
    OutputFile out;
    std::string error;
    if (out.Create(dir / "out.png", error)) {
      const std::string text(200000, 'x');
      out.Write(text.data(), text.size());
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Tells death by the signal from an ordinary exit through _exit.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Names(dir), std::vector<std::string>{});
}

TEST(OutputFile, NumberedNames) {
  EXPECT_EQ(NumberedName("shot.png", 2), "shot-2.png");
  EXPECT_EQ(NumberedName("out/shot.png", 10), "out/shot-10.png");
  EXPECT_EQ(NumberedName("notes", 3), "notes-3");
  // The dot belongs to the directory, so the last component has no extension and the number goes
  // at the end.
  EXPECT_EQ(NumberedName("a.b/notes", 2), "a.b/notes-2");
  // A leading dot starts a hidden name, not an extension.
  EXPECT_EQ(NumberedName(".hidden", 2), ".hidden-2");
  // Only the last dot counts: "pic.tar" is the stem and ".png" the extension.
  EXPECT_EQ(NumberedName("pic.tar.png", 2), "pic.tar-2.png");
}

TEST(OutputFile, IdentitiesFollowLinks) {
  ScratchDir dir;
  WriteText(dir / "a", "x");
  std::filesystem::create_symlink("a", dir / "link");
  std::filesystem::create_hard_link(dir / "a", dir / "hard");
  ASSERT_TRUE(IdentityOf(dir / "a").has_value());
  EXPECT_EQ(IdentityOf(dir / "link"), IdentityOf(dir / "a"));
  EXPECT_EQ(IdentityOf(dir / "hard"), IdentityOf(dir / "a"));
  EXPECT_FALSE(IdentityOf(dir / "missing").has_value());
  // Three paths give two identities: the missing one is dropped, while the link is kept although
  // it repeats the identity of "a".
  EXPECT_EQ(IdentitiesOf({dir / "a", dir / "missing", dir / "link"}).size(), 2u);
}

}  // namespace
}  // namespace pavo::testing

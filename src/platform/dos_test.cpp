/*
 * Checks the DOS layer against the real host: path splitting, the directory search, read-only
 * files and the heap count. The split, search and open-error checks are tables of cases, each
 * printed through its PrintTo so that a failure shows its input. The file tests build what they
 * need in a scratch directory and then follow the order a program uses: open, read, close. The
 * heap tests set the free-byte count on a new machine themselves, so their sums depend on no
 * default.
 */
#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/ordinary_user.h"
#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

// ---- Path split --------------------------------------------------------------

struct SplitCase {
  const char* Path;
  const char* Directory;
  const char* Name;
  const char* Extension;
};
// Test names show the path with its high bytes as hex.
void PrintTo(const SplitCase& c, std::ostream* os) {
  for (const char* p = c.Path; *p != 0; ++p) {
    // Where plain char is signed, a byte such as 95h is negative: it would pass the test below as
    // ASCII and be written raw. The unsigned value takes the hex branch.
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      *os << *p;
    } else {
      *os << "\\x" << std::hex << std::uppercase << int(b) << std::dec;
    }
  }
}

class SplitPathTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTest, DividesDirectoryNameAndExtension) {
  const SplitCase& c = GetParam();
  const PathParts parts = SplitPath(c.Path);
  EXPECT_EQ(parts.Directory, c.Directory);
  EXPECT_EQ(parts.Name, c.Name);
  EXPECT_EQ(parts.Extension, c.Extension);
}

// A hex escape in a C++ literal runs on as long as hex digits follow. The high bytes here are
// followed by a backslash or a dot or slash, which end it; a letter from A to F or a digit
// straight after would become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitPathTest,
    ::testing::Values(
        SplitCase{"PIC.CEL", "", "PIC", ".CEL"}, SplitCase{"PIC.CELX", "", "PIC", ".CEL"},
        SplitCase{"PIC.cel.bak", "", "PIC", ".cel"}, SplitCase{"PIC.C", "", "PIC", ".C"},
        SplitCase{"PIC", "", "PIC", ""}, SplitCase{"PICTURES1.CEL", "", "PICTURES", ".CEL"},
        SplitCase{"A:\\PICS\\PIC.CEL", "A:\\PICS\\", "PIC", ".CEL"},
        SplitCase{"A:PIC.CEL", "A:", "PIC", ".CEL"},
        SplitCase{"/home/u/pics.d/PIC", "/home/u/pics.d/", "PIC", ""},
        SplitCase{"a\\b/c:PIC.CEL", "a\\b/c:", "PIC", ".CEL"}, SplitCase{".CEL", "", "", ".CEL"},
        // Shift-JIS: the trail byte 5Ch of a double-byte character is no "\".
        SplitCase{"A:\\\x95\x5C\\PIC.CEL", "A:\\\x95\x5C\\", "PIC", ".CEL"},
        SplitCase{"A:\\\x83\x5C\x83\x5C.CEL", "A:\\", "\x83\x5C\x83\x5C", ".CEL"},
        // Nine double-byte characters: the name keeps eight of them whole.
        SplitCase{"\x83\x41\x83\x42\x83\x43\x83\x44\x83\x45\x83\x46\x83\x47\x83\x48\x83\x49.CEL",
                  "", "\x83\x41\x83\x42\x83\x43\x83\x44\x83\x45\x83\x46\x83\x47\x83\x48", ".CEL"},
        // UTF-8: characters are counted, not bytes.
        SplitCase{"写真/絵.CEL", "写真/", "絵", ".CEL"},
        SplitCase{"あいうえおかきくけ.CEL", "", "あいうえおかきく", ".CEL"},
        SplitCase{"PIC.絵絵絵絵絵", "", "PIC", ".絵絵絵"},
        // U+30C1 is E3 83 81: read as Shift-JIS its last byte would take the
        // "\" after it as a trail byte; a valid UTF-8 sequence comes first.
        SplitCase{"チ\\PIC.CEL", "チ\\", "PIC", ".CEL"},
        // A stray high byte that no trail byte follows stands alone.
        SplitCase{"caf\xE9/PIC.CEL", "caf\xE9/", "PIC", ".CEL"},
        SplitCase{"caf\xE9.CEL", "", "caf\xE9", ".CEL"}),
    testing::PrintedName());

// ---- Directory search -----------------------------------------------------------

struct FindCase {
  const char* Pattern;
  // Only bits 02h (dot files) and 10h (directories) change what the search reports; 3Fh sets both.
  uint8_t Mask;
  uint8_t Error;
  // Compared only when Error is 0, so failing cases leave it empty.
  const char* Name;
};
void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.Pattern << " mask " << int(c.Mask);
}

class FindFirstTest : public ::testing::TestWithParam<FindCase> {
 protected:
  // The directory is shared by the tests of a suite, so they may only read it. In byte order its
  // entries are .z.kcf (2Eh), 0DIR.KCF (30h), B.KCF (42h), a.kcf (61h), c.CCB, d.KCF.bak and last
  // the UTF-8 name (E5h). The expected names follow from this order, and a new file can change
  // which one comes first.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    for (const char* file : {"a.kcf", "B.KCF", ".z.kcf", "c.CCB", "d.KCF.bak", "写真.KCF"}) {
      dir_->Write(file, {0});
    }
    // The name fits *.KCF and sorts before the plain files, so a search that failed to leave out
    // directories under mask 0 would report it instead of B.KCF.
    fs::create_directory(dir_->Path() / "0DIR.KCF");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static ScratchDir* dir_;
};
ScratchDir* FindFirstTest::dir_ = nullptr;

TEST_P(FindFirstTest, FirstMatchInByteOrder) {
  const FindCase& c = GetParam();
  const FindResult found = FindFirst(dir_->Path().string() + "/" + c.Pattern, c.Mask);
  EXPECT_EQ(found.Error, c.Error);
  if (c.Error == 0) {
    EXPECT_EQ(found.Name, c.Name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindFirstTest,
    ::testing::Values(
        // Every kind: the hidden dot file comes first in byte order.
        FindCase{"*.KCF", 0x3F, 0, ".z.kcf"}, FindCase{"*.KCF", kAttrHidden, 0, ".z.kcf"},
        FindCase{"*.KCF", kAttrDirectory, 0, "0DIR.KCF"},
        // Plain files: "B" sorts before "a"; letters match without case.
        FindCase{"*.KCF", 0, 0, "B.KCF"}, FindCase{"*.kcf", 0, 0, "B.KCF"},
        FindCase{"*.ccb", 0x3F, 0, "c.CCB"}, FindCase{"A*", 0, 0, "a.kcf"},
        FindCase{"?.KCF", 0, 0, "B.KCF"}, FindCase{"b.kcf**", 0, 0, "B.KCF"},
        FindCase{"??.KCF", 0, 0, "写真.KCF"},  // a UTF-8 character is one "?"
        FindCase{"*.bak", 0, 0, "d.KCF.bak"},  // the whole name is matched
        FindCase{"d.KCF", 0, kDosFileNotFound, ""}, FindCase{"*.BMP", 0x3F, kDosFileNotFound, ""},
        FindCase{"0DIR.KCF", 0, kDosFileNotFound, ""},
        FindCase{"nodir/*.KCF", 0x3F, kDosPathNotFound, ""},
        FindCase{"a.kcf/*.KCF", 0x3F, kDosPathNotFound, ""}),
    [](const auto& named) {
      // Wildcards spelled out: "*.KCF" and "?.KCF" name two cases.
      std::string name;
      for (const char* p = named.param.Pattern; *p != 0; ++p) {
        name += *p == '*'   ? std::string(" star ")
                : *p == '?' ? std::string(" any ")
                            : std::string(1, *p);
      }
      // GoogleTest wants the names within one instantiation to be unique, and *.KCF appears with
      // masks 3Fh, 02h, 10h and 0, so the mask has to be part of the name.
      return testing::NameOf(name + " mask " + std::to_string(named.param.Mask));
    });

// A plain TEST_F on a parameterized fixture: it has no parameter, so GetParam must not be called
// here. GoogleTest counts it as a suite apart from the cases above, and the shared directory is
// set up again for it.
TEST_F(FindFirstTest, FindAllListsEveryMatchInByteOrder) {
  const FindAllResult files = FindAll(dir_->Path().string() + "/*.KCF", 0);
  EXPECT_EQ(files.Error, 0);
  EXPECT_EQ(files.Names, (std::vector<std::string>{"B.KCF", "a.kcf", "写真.KCF"}));
  const FindAllResult every = FindAll(dir_->Path().string() + "/*.KCF", 0x3F);
  EXPECT_EQ(every.Names,
            (std::vector<std::string>{".z.kcf", "0DIR.KCF", "B.KCF", "a.kcf", "写真.KCF"}));
  EXPECT_EQ(FindAll(dir_->Path().string() + "/*.BMP", 0x3F).Error, kDosFileNotFound);
  EXPECT_EQ(FindAll(dir_->Path().string() + "/nodir/*", 0x3F).Error, kDosPathNotFound);
}

TEST(FindFirst, NeverReportsDotEntries) {
  ScratchDir dir;
  // Both patterns match "." itself, as a star may take nothing, and 3Fh admits hidden entries and
  // directories. Only the explicit skip in FindAll keeps the two dot entries out. An existing
  // directory with no match gives 2, not 3.
  EXPECT_EQ(FindFirst(dir / "*", 0x3F).Error, kDosFileNotFound);
  EXPECT_EQ(FindFirst(dir / "*.*", 0x3F).Error, kDosFileNotFound);
}

TEST(FindFirst, EmptyDirectoryPartSearchesTheCurrentDirectory) {
  ScratchDir dir;
  dir.Write("A.KCF", {0});
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  const FindResult found = FindFirst("*.KCF", 0x3F);
  // The current directory belongs to the whole process, so it is put back before the checks and
  // before the scratch directory goes away.
  fs::current_path(before);
  EXPECT_EQ(found.Error, 0);
  EXPECT_EQ(found.Name, "A.KCF");
}

TEST(FindFirst, DirectoryPartFollowedByTheNameIsTheEntrysPath) {
  // "x:" ends the directory part, but on the host it begins a name in dir.
  ScratchDir dir;
  fs::create_directory(dir.Path() / "x:");
  dir.Write("x:/A.KCF", {0});
  dir.Write("x:B.KCF", {0});
  // FindAll opens the part up to the last "/" and keeps "x:" as a prefix that host names must
  // start with. The entry "x:" is skipped because nothing follows the prefix; "x:B.KCF" loses it
  // and leaves B.KCF to match. A.KCF would turn up only if ":" were taken for a host directory.
  const std::string pattern = dir / "x:*.KCF";
  const FindResult found = FindFirst(pattern, 0);
  ASSERT_EQ(found.Error, 0);
  EXPECT_EQ(found.Name, "B.KCF");
  EXPECT_TRUE(fs::is_regular_file(SplitPath(pattern).Directory + found.Name));
}

TEST(FindFirst, ShiftJisDirectoryWithTrailByte5Ch) {
  ScratchDir dir;
  // The host sees a two-byte name that is not valid UTF-8, so the scratch file system must accept
  // such names.
  const std::string sub = dir / "\x95\x5C";
  fs::create_directory(sub);
  dir.Write("\x95\x5C/P.KCF", {0});
  const FindResult found = FindFirst(sub + "/*.KCF", 0);
  EXPECT_EQ(found.Error, 0);
  EXPECT_EQ(found.Name, "P.KCF");
}

// ---- Files -------------------------------------------------------------------------

struct OpenCase {
  const char* What;
  const char* Path;  // inside the fixture directory
  uint8_t Error;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.What;
}

class OpenErrorTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenErrorTest, MapsToDosErrorNumbers) {
  ScratchDir dir;
  dir.Write("FILE.CEL", {1, 2, 3});
  fs::create_directory(dir.Path() / "DIR");
  // Opening a FIFO for reading normally waits for a writer. OpenForReading refuses it on the stat
  // result, before any open.
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0644), 0);
  // stat fails on this link, so the open is tried and gives ENOENT. The parent directory exists,
  // which makes it 2; NODIR/PIC.CEL gives the same errno, but its parent is missing, which makes
  // it 3.
  fs::create_symlink("NOWHERE", dir.Path() / "DANGLING");
  fs::create_symlink("LOOP", dir.Path() / "LOOP");
  const OpenCase& c = GetParam();
  DosFile file;
  EXPECT_EQ(OpenForReading(dir / c.Path, file), c.Error) << c.What;
  // A refused open must leave no descriptor behind, as the destructor closes whatever Fd holds.
  EXPECT_EQ(file.Fd, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenErrorTest,
    ::testing::Values(OpenCase{"missing file", "NONE.CEL", kDosFileNotFound},
                      OpenCase{"dangling link", "DANGLING", kDosFileNotFound},
                      OpenCase{"missing directory", "NODIR/PIC.CEL", kDosPathNotFound},
                      OpenCase{"missing directories", "NO/DIR/PIC.CEL", kDosPathNotFound},
                      OpenCase{"file used as a directory", "FILE.CEL/PIC.CEL", kDosPathNotFound},
                      OpenCase{"link loop", "LOOP", kDosPathNotFound},
                      OpenCase{"directory", "DIR", kDosAccessDenied},
                      OpenCase{"FIFO without a writer", "FIFO", kDosAccessDenied}),
    testing::PrintedName());

TEST(OpenForReading, DeviceIsRefused) {
  DosFile file;
  EXPECT_EQ(OpenForReading("/dev/null", file), kDosAccessDenied);
}

// Root reads every file: the open is made in a child that has become
// another user, after it has opened a readable file beside.
TEST(OpenForReading, UnreadableFileIsAccessDenied) {
  if (!testing::PermissionsBindChildren()) GTEST_SKIP() << "root, and no user nobody to become";
  ScratchDir dir;
  // Search permission on the directory lets the other user reach a file by its name without being
  // able to list the directory.
  fs::permissions(dir.Path(), fs::perms::others_exec, fs::perm_options::add);
  const std::string readable = dir.Write("PIC.CEL", {1});
  const std::string locked = dir.Write("LOCKED.CEL", {1});
  fs::permissions(locked, fs::perms::none);
  // OpenForReading returns only 0, 2, 3 or 5, so 200 cannot be mistaken for its answer.
  constexpr int kReadableRefused = 200;
  const int error = testing::InChildAs(testing::OrdinaryUser(), [&] {
    DosFile beside, file;
    if (OpenForReading(readable, beside) != 0) return kReadableRefused;
    return static_cast<int>(OpenForReading(locked, file));
  });
  // Checked first, so that a directory the child cannot reach is not taken for the refusal under
  // test.
  EXPECT_NE(error, kReadableRefused) << "the child cannot reach " << dir.Path();
  EXPECT_EQ(error, int{kDosAccessDenied});
}

TEST(OpenForReading, ReadsBytesThenReportsTheEnd) {
  ScratchDir dir;
  const std::string path = dir.Write("PIC.CEL", {0x80, 0x02, 0x90, 0x01, 0x55});
  DosFile file;
  ASSERT_EQ(OpenForReading(path, file), 0);
  uint8_t byte = 0;
  EXPECT_EQ(ReadOneByte(file, byte), 0);
  EXPECT_EQ(byte, 0x80);
  uint8_t buffer[8] = {};
  EXPECT_EQ(ReadFromHandle(file, buffer, 3), 3);
  EXPECT_EQ(buffer[0], 0x02);
  EXPECT_EQ(buffer[2], 0x01);
  // One byte and then three are gone from the five, so one is left. The next read of the host
  // returns 0, which ends the loop with a short count and no error.
  EXPECT_EQ(ReadFromHandle(file, buffer, 8), 1);  // the count actually read
  EXPECT_EQ(buffer[0], 0x55);
  EXPECT_EQ(ReadFromHandle(file, buffer, 8), 0);
  EXPECT_EQ(file.ReadError, 0);  // the end is no failure
  EXPECT_EQ(ReadOneByte(file, byte), kReadPastEnd);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(file.Fd, -1);
  EXPECT_NE(CloseFile(file), 0);  // no longer a handle
}

// The host file is read ahead in large blocks: reads of every size, across
// the blocks' ends, give the file's bytes in order and then its end.
TEST(OpenForReading, ReadsOfAnySizeGiveTheBytesInOrder) {
  ScratchDir dir;
  std::vector<uint8_t> bytes(100000);
  // i * 7 alone repeats every 256 bytes, so blocks of 32768 bytes would all look the same. The i /
  // 251 term shifts each block by 130 or 131 against the one before, and a block repeated or lost
  // shows up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const std::string path = dir.Write("BIG.CEL", bytes);
  DosFile file;
  ASSERT_EQ(OpenForReading(path, file), 0);
  std::vector<uint8_t> read_back;
  // The first four reads take 40964 bytes, and the 40000 among them crosses the first block's end
  // at 32768. The last asks for 65535, the most a uint16_t count can hold, and gets the remaining
  // 59036.
  const uint16_t sizes[] = {960, 1, 40000, 3, 65535};
  std::vector<uint8_t> buffer(65535);
  for (int i = 0; read_back.size() < bytes.size(); ++i) {
    const uint16_t size = sizes[i % 5];
    if (size == 1) {
      uint8_t byte = 0;
      ASSERT_EQ(ReadOneByte(file, byte), 0);
      read_back.push_back(byte);
      continue;
    }
    const uint16_t got = ReadFromHandle(file, buffer.data(), size);
    ASSERT_EQ(got, std::min<size_t>(size, bytes.size() - read_back.size()));
    read_back.insert(read_back.end(), buffer.begin(), buffer.begin() + got);
  }
  EXPECT_EQ(read_back, bytes);
  EXPECT_EQ(ReadFromHandle(file, buffer.data(), 10), 0);
  uint8_t byte = 0;
  EXPECT_EQ(ReadOneByte(file, byte), kReadPastEnd);
  EXPECT_EQ(CloseFile(file), 0);
}

// A read that fails part way (here this process's memory, read up to a page
// that is not mapped) gives the bytes before it and sets the read error.
TEST(OpenForReading, AFailedReadIsReported) {
  const long page = ::sysconf(_SC_PAGESIZE);
  auto* pages = static_cast<uint8_t*>(
      ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  // Leaves a hole right after the first page, where a read of this memory has to stop.
  ASSERT_EQ(::munmap(pages + page, page), 0);
  pages[page - 100] = 0x5A;
  DosFile file;
  ASSERT_EQ(OpenForReading("/proc/self/mem", file), 0);
  // SeekFile takes a 32-bit offset, too small for a 64-bit address, so the descriptor is moved
  // directly. That works only because nothing has been read ahead yet.
  ASSERT_EQ(::lseek(file.Fd, reinterpret_cast<off_t>(pages + page - 100), SEEK_SET),
            reinterpret_cast<off_t>(pages + page - 100));
  uint8_t buffer[1000] = {};
  // The first host read stops at the hole with 100 bytes. The loop asks again for the other 900,
  // that read fails, and the 100 already copied are still returned, with the error kept in
  // ReadError.
  EXPECT_EQ(ReadFromHandle(file, buffer, sizeof buffer), 100);
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(file.ReadError, kDosAccessDenied);
  EXPECT_EQ(CloseFile(file), 0);
  ::munmap(pages, page);
}

TEST(OpenForReading, ReadOnlyFileStaysReadOnlyAndUnchanged) {
  ScratchDir dir;
  const std::vector<uint8_t> bytes(2000, 0xA5);
  const std::string path = dir.Write("RO.CEL", bytes);
  // A time far in the past, so that a write to the file would show as a newer modification time.
  const timeval old_times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(::utimes(path.c_str(), old_times), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

  DosFile file;
  ASSERT_EQ(OpenForReading(path, file), 0);
  std::vector<uint8_t> read_back(bytes.size());
  EXPECT_EQ(ReadFromHandle(file, read_back.data(), static_cast<uint16_t>(read_back.size())),
            bytes.size());
  EXPECT_EQ(read_back, bytes);
  EXPECT_EQ(CloseFile(file), 0);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(st.st_mtime, 1000000);
  EXPECT_EQ(st.st_size, 2000);
}

// ---- Heap --------------------------------------------------------------------------

TEST(Heap, BlocksComeFromTheFreeBytesAndGoBack) {
  auto m = testing::NewMachine();
  m->Dos.HeapFreeBytes = 64000;
  void* a = HeapAllocate(*m, 32000);
  // Exactly the bytes left: a request is refused only when it is larger than the free count, so
  // this one succeeds and brings it to 0.
  void* b = HeapAllocate(*m, 32000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(m->Dos.HeapFreeBytes, 0u);
  // The heap does not remember block sizes. The size given here is added back as it stands, so it
  // must equal the one allocated.
  HeapRelease(*m, b, 32000);
  HeapRelease(*m, a, 32000);
  EXPECT_EQ(m->Dos.HeapFreeBytes, 64000u);
}

TEST(Heap, ABlockTooLargeEndsTheProcessWith203) {
  auto m = testing::NewMachine();
  m->Dos.HeapFreeBytes = 63999;
  void* a = HeapAllocate(*m, 32000);
  // 63999 less 32000 leaves 31999, one byte short. The exit comes before the count is lowered, so
  // it still reads 31999 afterwards.
  EXPECT_EQ(testing::RunUntilExit([&] { HeapAllocate(*m, 32000); }), kExitHeapOverflow);
  EXPECT_EQ(m->Dos.HeapFreeBytes, 31999u);
  HeapRelease(*m, a, 32000);
}

}  // namespace
}  // namespace pavo

/*
 * Runs ReadCel on files built in a scratch directory and compares the display, the transcript, the
 * read counters and the picture record with what they should be. A Load holds two machines: the
 * reader draws on Pc, DrawExpected draws the wanted picture on Expected, and DisplayDifference
 * must then return an empty string. Where a test fills the display beforehand, it fills both
 * machines with the same byte, or the parts no picture covers would differ. Tables of cases cover
 * widths, heights, cut files and pictures that are not drawn; single tests cover the rest.
 */
#include "cel/cel_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cel/cel_test_fixtures.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

using enum PositionMode;

// The text is spelled out here rather than taken from SizeReport, so that a change to that
// function fails the tests.
std::string Report(uint16_t width, uint16_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixcel";
}

// Host stands before Pc because members are initialised in order of declaration and Pc is given
// its address. Expected needs no host, as it is only drawn on and compared. Each Load has new
// machines, so counters and display start afresh.
struct Load {
  RecordingHost Host;
  std::unique_ptr<Machine> Pc = NewMachine(&Host);
  std::unique_ptr<Machine> Expected = NewMachine();
  CelInfo Cel;
  ViewerOptions Options;

  ReadResult Read(const std::string& path, PositionMode mode) {
    return ReadCel(*Pc, Cel, Options, path, mode);
  }
};

// ---- Widths at every corner ---------------------------------------------------

struct WidthCase {
  uint16_t Width;
  uint8_t ColumnBytes;
  uint16_t RightX;  // the X of the right-hand corners
};

// In these rows RightX is 8 * (80 - ColumnBytes - 1), but not below 0: 2 columns give 8 * 77 =
// 616, 79 give 0, and 80 would give -8 and is held at 0. The widths lie on both sides of the steps
// in ColumnBytes, at 8 and 9 and at 632 and 633.
const WidthCase kWidths[] = {{1, 1, 624},  {7, 1, 624},  {8, 1, 624}, {9, 2, 616},
                             {632, 79, 0}, {633, 80, 0}, {640, 80, 0}};

class WidthAtCorner : public ::testing::TestWithParam<std::tuple<WidthCase, PositionMode>> {};

TEST_P(WidthAtCorner, IsReportedPlacedAndDrawnRowByRow) {
  const auto [c, mode] = GetParam();
  ScratchDir dir;
  const std::string path = dir.Write("PIC.CEL", CelBytes(c.Width, 5));
  Load load;
  // Whatever the pictures' words do not cover keeps what the page showed.
  FillDisplay(*load.Pc, 0x5A);
  FillDisplay(*load.Expected, 0x5A);

  ASSERT_EQ(load.Read(path, mode), ReadResult::Success);
  EXPECT_EQ(load.Host.Transcript, Report(c.Width, 5));
  EXPECT_EQ(load.Cel.Width, c.Width);
  EXPECT_EQ(load.Cel.Height, 5);
  EXPECT_EQ(load.Cel.ColumnBytes, c.ColumnBytes);
  const bool right = mode == TopRight || mode == BottomRight;
  const bool bottom = mode == BottomLeft || mode == BottomRight;
  const uint16_t x = right ? c.RightX : 0;
  const uint16_t line = bottom ? 395 : 0;
  EXPECT_EQ(load.Cel.Current.X, x);
  EXPECT_EQ(load.Cel.Current.Column, x / 8);
  EXPECT_EQ(load.Cel.Current.Line, line);
  EXPECT_EQ(load.Cel.Current.Y, line);

  // The origin worked out above is used here, not the one in load.Cel, so a wrong placement also
  // shows on the display.
  DrawExpected(*load.Expected, {.Width = c.Width, .Rows = 5, .X = x, .Top = line});
  EXPECT_EQ(DisplayDifference(*load.Pc, *load.Expected), "");
  EXPECT_EQ(load.Pc->Display.AccessPage, 0);
}

// Seven widths at four corners make 28 cases. FreePlacement is left out because its origin comes
// from the user's pick, not from a corner.
INSTANTIATE_TEST_SUITE_P(AllCorners, WidthAtCorner,
                         ::testing::Combine(::testing::ValuesIn(kWidths),
                                            ::testing::Values(TopLeft, TopRight, BottomLeft,
                                                              BottomRight)),
                         [](const auto& named) {
                           // Test names must differ within a suite, so the name joins both
                           // parameters.
                           return "Width" + std::to_string(std::get<0>(named.param).Width) +
                                  NameOf(::testing::PrintToString(std::get<1>(named.param)));
                         });

// ---- Heights, pages and the chunked reads -------------------------------------

struct LoadCase {
  uint16_t Width;
  uint16_t Height;
  bool TwoPage;
  PositionMode Mode;
  int Drawn;  // rows that reach the screen
  uint16_t Top;
  uint16_t X;
  uint32_t Reads;  // reads from the handle
  uint32_t ReadBytes;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// LoadCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.Width << "x" << c.Height << (c.TwoPage ? " two pages" : " one page") << " mode "
      << int(c.Mode);
}

class Loads : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Loads, DrawTheRowsThatFitInWholeRowChunks) {
  const LoadCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.Write("PIC.CEL", CelBytes(c.Width, c.Height));
  Load load;
  load.Options.TwoPage = c.TwoPage;

  ASSERT_EQ(load.Read(path, c.Mode), ReadResult::Success);
  // The report shows the header's Height; the record keeps at most 800.
  EXPECT_EQ(load.Host.Transcript, Report(c.Width, c.Height));
  EXPECT_EQ(load.Cel.Height, std::min<uint16_t>(c.Height, 800));
  EXPECT_EQ(load.Cel.Current.Y, c.Top);
  EXPECT_EQ(load.Cel.Current.X, c.X);
  // The counters cover the row chunks and not the four header bytes. For 24 x 400 a row is 12
  // bytes and a chunk 85 rows: four reads of 1020 bytes and one of 720 for the last 60 rows make 5
  // reads and 4800 bytes.
  EXPECT_EQ(load.Pc->Dos.HandleReads, c.Reads);
  EXPECT_EQ(load.Pc->Dos.HandleReadBytes, c.ReadBytes);

  DrawExpected(*load.Expected, {.Width = c.Width, .Rows = c.Drawn, .X = c.X, .Top = c.Top});
  EXPECT_EQ(DisplayDifference(*load.Pc, *load.Expected), "");
  EXPECT_EQ(load.Pc->Display.AccessPage, 0);
  EXPECT_EQ(load.Pc->Display.DisplayPage, 0);
}

INSTANTIATE_TEST_SUITE_P(
    HeightsAndChunks, Loads,
    ::testing::Values(
        // width, height, two pages, mode, drawn, top, x, reads, bytes read
        // One byte a row: 1024 rows to a chunk, 800 rows in one read.
        LoadCase{1, 800, true, TopLeft, 800, 0, 0, 1, 800},
        LoadCase{1, 800, false, BottomRight, 400, 0, 624, 1, 800},
        // 320 bytes a row: 3 rows to a chunk, 133 chunks and one of a single row.
        LoadCase{640, 400, false, BottomLeft, 400, 0, 0, 134, 128000},
        LoadCase{640, 400, true, BottomLeft, 400, 0, 0, 134, 128000},
        // Cut after the row on line 399: the rest of the file is never read.
        LoadCase{640, 401, false, TopLeft, 400, 0, 0, 134, 133 * 960 + 640},
        LoadCase{640, 401, true, TopLeft, 401, 0, 0, 134, 133 * 960 + 640},
        LoadCase{640, 800, true, TopLeft, 800, 0, 0, 267, 256000},
        LoadCase{640, 800, false, BottomLeft, 400, 0, 0, 134, 134 * 960},
        // Two bytes a row: the writer's read of a full chunk's last row runs 6
        // bytes past the chunk's 1024; the buffer's slack takes it.
        LoadCase{3, 800, true, TopRight, 800, 0, 624, 2, 1600},
        // 12 bytes a row, 85 rows to a chunk.
        LoadCase{24, 0, true, BottomRight, 0, 400, 608, 0, 0},
        LoadCase{24, 0, false, TopLeft, 0, 0, 0, 0, 0},
        LoadCase{24, 400, true, BottomRight, 400, 0, 608, 5, 4800},
        LoadCase{24, 399, true, BottomRight, 399, 1, 608, 5, 4788},
        LoadCase{24, 401, false, BottomRight, 400, 0, 608, 5, 4812},
        LoadCase{24, 401, true, BottomRight, 401, 0, 608, 5, 4812},
        LoadCase{24, 799, true, BottomLeft, 799, 0, 0, 10, 9588},
        // Taller than the canvas: 800 rows at the most are read.
        LoadCase{24, 1200, true, BottomRight, 800, 0, 608, 10, 9600},
        LoadCase{24, 1200, false, BottomRight, 400, 0, 608, 5, 5100},
        LoadCase{640, 1200, true, TopLeft, 800, 0, 0, 267, 256000}),
    PrintedName());

TEST(CelHeader, IsLittleEndian) {
  std::vector<uint8_t> bytes = CelBytes(640, 400);
  // The bytes are checked before the reader sees them, so CelBytes and the reader cannot agree on
  // a wrong order unnoticed.
  ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<uint8_t>{0x80, 0x02, 0x90, 0x01}));
  ScratchDir dir;
  Load load;
  ASSERT_EQ(load.Read(dir.Write("PIC.CEL", bytes), BottomLeft), ReadResult::Success);
  EXPECT_EQ(load.Host.Transcript, "640 x 400 pixcel");
  EXPECT_EQ(load.Cel.Width, 640);
  EXPECT_EQ(load.Cel.Height, 400);
  EXPECT_EQ(load.Cel.ColumnBytes, 80);
}

// ---- Files that say more or less than their header -----------------------------

TEST(CelFile, BytesAfterTheLastRowChangeNothing) {
  // Chunk sizes follow from the header and not from the file's length. Both loads ask for 50 rows
  // of 50 bytes, 2500 in all, and the 3000 bytes after them are never requested.
  ScratchDir dir;
  Load plain;
  Load padded;
  ASSERT_EQ(plain.Read(dir.Write("A.CEL", CelBytes(100, 50)), BottomRight), ReadResult::Success);
  ASSERT_EQ(padded.Read(dir.Write("B.CEL", CelBytes(100, 50, 0, -1, 3000)), BottomRight),
            ReadResult::Success);
  EXPECT_EQ(DisplayDifference(*padded.Pc, *plain.Pc), "");
  EXPECT_EQ(padded.Host.Transcript, plain.Host.Transcript);
  EXPECT_EQ(padded.Pc->Dos.HandleReadBytes, plain.Pc->Dos.HandleReadBytes);
}

struct ShortCase {
  uint16_t Width;
  uint16_t Height;
  long Supplied;  // bytes of pixel data the file holds
};

void PrintTo(const ShortCase& c, std::ostream* os) {
  *os << c.Width << "x" << c.Height << " with " << c.Supplied << " bytes of rows";
}

class ShortFile : public ::testing::TestWithParam<ShortCase> {};

// Drawn over a full picture of the same size: rows the file lacks show colour
// 0, never the earlier picture nor an earlier chunk of this one.
TEST_P(ShortFile, ShowsColourZeroWhereRowsAreMissing) {
  const ShortCase& c = GetParam();
  ScratchDir dir;
  // The difference between full and Supplied is what PART.CEL lacks at its end: 640 x 10 needs
  // 3200 bytes, so 1440 supplied leaves off 1760.
  const long full = static_cast<long>(c.Height) * RowBytesOf(c.Width);
  const std::string whole = dir.Write("WHOLE.CEL", CelBytes(c.Width, c.Height, 1));
  const std::string part = dir.Write(
      "PART.CEL", CelBytes(c.Width, c.Height, 2, -1, 0, static_cast<int>(full - c.Supplied)));
  Load load;
  ASSERT_EQ(load.Read(whole, TopLeft), ReadResult::Success);
  // Without this the transcript would hold the reports of both loads.
  load.Host.Transcript.clear();
  // A file that ends early still gives Success; only a read that fails changes the result.
  ASSERT_EQ(load.Read(part, TopLeft), ReadResult::Success);
  EXPECT_EQ(load.Host.Transcript, Report(c.Width, c.Height));

  // The same two pictures are drawn in the same order, so a missing row that the reader skipped
  // would still show the picture of Seed 1.
  DrawExpected(*load.Expected, {.Width = c.Width, .Rows = c.Height, .Seed = 1});
  DrawExpected(*load.Expected,
               {.Width = c.Width, .Rows = c.Height, .Seed = 2, .Supplied = c.Supplied});
  EXPECT_EQ(DisplayDifference(*load.Pc, *load.Expected), "");
}

// With width 9 a row is 5 bytes, so 12 bytes end two bytes into the third row. Width 1 with 150 of
// 300 rows ends inside its only chunk, and the last case lacks 11 bytes of the last row.
INSTANTIATE_TEST_SUITE_P(Cuts, ShortFile,
                         ::testing::Values(
                             // Three rows to a chunk: the file ends in the middle of the
                             // second chunk's second row.
                             ShortCase{640, 10, 4 * 320 + 160}, ShortCase{640, 10, 0},
                             ShortCase{9, 5, 12}, ShortCase{1, 300, 150},
                             ShortCase{24, 400, 399 * 12 + 1}),
                         PrintedName());

class ShortHeader : public ::testing::TestWithParam<int> {};

// Nothing is reported, placed or drawn; the record keeps the last picture.
TEST_P(ShortHeader, EndsWithCode100) {
  ScratchDir dir;
  std::vector<uint8_t> bytes = {0x20, 0x00, 0x10, 0x00};
  bytes.resize(static_cast<std::size_t>(GetParam()));
  Load load;
  // These values differ from the 32 x 16 that the header bytes spell, so a record set from a
  // partial header would show.
  load.Cel.Width = 77;
  load.Cel.Height = 66;
  load.Cel.ColumnBytes = 10;
  // The fields are Column, Line, X and Y; X is Column * 8, here 24.
  load.Cel.Current = {3, 4, 24, 4};
  const CelInfo before = load.Cel;
  FillDisplay(*load.Pc, 0x33);
  FillDisplay(*load.Expected, 0x33);
  EXPECT_EQ(load.Read(dir.Write("PIC.CEL", bytes), BottomLeft), ReadResult::ShortHeader);
  EXPECT_EQ(load.Host.Transcript, "");
  EXPECT_EQ(load.Cel.Width, before.Width);
  EXPECT_EQ(load.Cel.Height, before.Height);
  EXPECT_EQ(load.Cel.Current.X, before.Current.X);
  EXPECT_EQ(load.Cel.Current.Y, before.Current.Y);
  // The chunk reads have not begun when the header turns out short.
  EXPECT_EQ(load.Pc->Dos.HandleReads, 0u);
  EXPECT_EQ(DisplayDifference(*load.Pc, *load.Expected), "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortHeader, ::testing::Values(0, 1, 2, 3),
                         [](const auto& named) { return std::to_string(named.param) + "Bytes"; });

// ---- Pictures that are reported and not drawn ----------------------------------

struct UndrawnCase {
  uint16_t Width;
  PositionMode Mode;
  ReadResult Result;
};

void PrintTo(const UndrawnCase& c, std::ostream* os) {
  *os << "width " << c.Width << " mode " << int(c.Mode);
}

class Undrawn : public ::testing::TestWithParam<UndrawnCase> {};

// The header is whole in these cases, so Width, Height and ColumnBytes change, while the origin,
// the display and the key queue must not.
TEST_P(Undrawn, IsReportedAndLeavesScreenAndOriginAlone) {
  const UndrawnCase& c = GetParam();
  ScratchDir dir;
  Load load;
  load.Cel.Current = {5, 6, 40, 6};
  FillDisplay(*load.Pc, 0x77);
  FillDisplay(*load.Expected, 0x77);
  const uint16_t form = load.Pc->Console.CursorFormWord;
  // A free placement that started by mistake would find this key and take it, which the queue size
  // at the end would show.
  TypeKeys(*load.Pc, {' '});

  EXPECT_EQ(load.Read(dir.Write("PIC.CEL", CelBytes(c.Width, 7)), c.Mode), c.Result);
  std::string report = Report(c.Width, 7);
  // The prompt goes out with the size report, before the width is checked, so it appears even for
  // a picture that is then refused.
  if (c.Mode == FreePlacement) report += "　　[SPACE]:確定／[ESC]:中断\r\n";
  EXPECT_EQ(load.Host.Transcript, report);
  EXPECT_EQ(load.Cel.Width, c.Width);
  EXPECT_EQ(load.Cel.Height, 7);
  // ColumnBytes is a single byte: width 65535 is made even, 65536 / 8 is 8192, and its low byte is
  // 0.
  EXPECT_EQ(load.Cel.ColumnBytes, ColumnBytesFor(c.Width));
  EXPECT_EQ(load.Cel.Current.Column, 5);
  EXPECT_EQ(load.Cel.Current.Line, 6);
  EXPECT_EQ(load.Cel.Current.X, 40);
  EXPECT_EQ(load.Cel.Current.Y, 6);
  EXPECT_EQ(load.Pc->Dos.HandleReads, 0u);
  EXPECT_EQ(DisplayDifference(*load.Pc, *load.Expected), "");
  // No free placement ran: the key is still there and the cursor as it was.
  EXPECT_EQ(load.Pc->Console.KeyQueue.size(), 1u);
  EXPECT_EQ(load.Pc->Console.CursorFormWord, form);
}

// 641 is the first width refused and 65535 the largest a header can hold. Width 0 counts as a
// success with nothing to draw.
INSTANTIATE_TEST_SUITE_P(TooWideOrEmpty, Undrawn,
                         ::testing::Values(UndrawnCase{641, TopRight, ReadResult::TooWide},
                                           UndrawnCase{641, FreePlacement, ReadResult::TooWide},
                                           UndrawnCase{65535, BottomLeft, ReadResult::TooWide},
                                           UndrawnCase{0, BottomLeft, ReadResult::Success},
                                           UndrawnCase{0, FreePlacement, ReadResult::Success}),
                         PrintedName());

// ---- Opening --------------------------------------------------------------------

TEST(CelOpen, FailsWithTheDosErrorAndNoReport) {
  ScratchDir dir;
  dir.Write("FILE", {1, 2});
  std::filesystem::create_directory(dir / "SUB");
  struct Case {
    std::string Path;
    ReadResult Result;
  };
  // A missing last part gives FileNotFound. A missing directory, or a plain file standing where a
  // directory should be, gives PathNotFound, and opening a directory itself gives AccessDenied.
  const Case cases[] = {{dir / "NONE.CEL", ReadResult::FileNotFound},
                        {dir / "NODIR/PIC.CEL", ReadResult::PathNotFound},
                        {dir / "FILE/PIC.CEL", ReadResult::PathNotFound},
                        {dir / "SUB", ReadResult::AccessDenied}};
  for (const Case& c : cases) {
    Load load;
    // The open fails before any header is read, so this width has to survive.
    load.Cel.Width = 12;
    EXPECT_EQ(load.Read(c.Path, BottomLeft), c.Result) << c.Path;
    EXPECT_EQ(load.Host.Transcript, "") << c.Path;
    EXPECT_EQ(load.Cel.Width, 12) << c.Path;
  }
}

TEST(CelOpen, ReadOnlyFileIsReadAndStaysAsItWas) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  const std::vector<uint8_t> bytes = CelBytes(33, 20);
  const std::string path = dir.Write("RO.CEL", bytes);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The time is taken after the test's own last change to the file, so a later difference would
  // come from the load.
  const auto stamp = fs::last_write_time(path);

  Load load;
  ASSERT_EQ(load.Read(path, TopLeft), ReadResult::Success);
  DrawExpected(*load.Expected, {.Width = 33, .Rows = 20});
  EXPECT_EQ(DisplayDifference(*load.Pc, *load.Expected), "");

  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(fs::last_write_time(path), stamp);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes);
}

}  // namespace
}  // namespace pavo::testing

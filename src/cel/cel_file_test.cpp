/*
 * Checks the stored CEL form on small scratch files and byte arrays: the header both ways, rows
 * the file lacks, and pixel packing. Expected bytes are written out by hand, so a mistake made
 * alike in reading and encoding still shows.
 */
#include "cel/cel_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_machine.h"

namespace pavo::testing {
namespace {

TEST(ReadCelHeader, TakesWidthAndHeightLowByteFirst) {
  ScratchDir dir;
  DosFile file;
  // 0x0280 is 640 and 0x0190 is 400. The fifth byte lies past the header and must not be counted
  // in got.
  ASSERT_EQ(OpenForReading(dir.Write("A.CEL", {0x80, 0x02, 0x90, 0x01, 0xAB}), file), 0);
  CelHeader header;
  int got = 0;
  EXPECT_EQ(ReadCelHeader(file, header, &got), 0);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(header.Width, 640);
  EXPECT_EQ(header.Height, 400);
  uint8_t again[kCelHeaderBytes] = {};
  EncodeCelHeader(header, again);
  EXPECT_EQ(std::vector<uint8_t>(again, again + 4), (std::vector<uint8_t>{0x80, 0x02, 0x90, 0x01}));
}

TEST(ReadCelHeader, AHeaderCutShortSaysHowManyBytesItHadAndChangesNothing) {
  ScratchDir dir;
  for (int length = 0; length < kCelHeaderBytes; ++length) {
    const std::vector<uint8_t> bytes(static_cast<std::size_t>(length), 0x11);
    const std::string path = dir / ("H" + std::to_string(length) + ".CEL");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (length > 0) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    DosFile file;
    ASSERT_EQ(OpenForReading(path, file), 0);
    // Bytes of 0x11 could not give 7 or 9, so a header set in part would show.
    CelHeader header{7, 9};
    int got = -1;
    EXPECT_EQ(ReadCelHeader(file, header, &got), kReadPastEnd) << length;
    EXPECT_EQ(got, length);
    EXPECT_EQ(header.Width, 7);
    EXPECT_EQ(header.Height, 9);
  }
}

TEST(ReadCelRows, ClearsWhatTheFileDoesNotSupply) {
  ScratchDir dir;
  DosFile file;
  ASSERT_EQ(OpenForReading(dir.Write("S.CEL", {1, 2, 3}), file), 0);
  // The 0xEE filling shows both gaps being cleared: bytes 3 to 5, asked for but not supplied, and
  // bytes 6 and 7, beyond the count.
  std::vector<uint8_t> buffer(8, 0xEE);
  EXPECT_EQ(ReadCelRows(file, buffer.data(), 6, buffer.size()), 3);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST(PackCelRow, PutsTheLeftPixelHighAndClearsTheOddWidthsPadding) {
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7};
  uint8_t row[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  PackCelRow(pixels, 7, row);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x70}));
  for (int x = 0; x < 7; ++x) EXPECT_EQ(CelPixel(row, x), pixels[x]);
  // The low nibble C is padding here; clearing it must keep the 7 of the last pixel.
  row[3] = 0x7C;
  ClearCelRowPadding(row, 7);
  EXPECT_EQ(row[3], 0x70);
  ClearCelRowPadding(row, 8);  // an even width has no padding
  EXPECT_EQ(row[3], 0x70);
  EXPECT_EQ(CelRowBytes(7), 4);
  EXPECT_EQ(CelRowBytes(640), 320);
}

}  // namespace
}  // namespace pavo::testing

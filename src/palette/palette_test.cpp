/*
 * Checks the palette functions in both directions: KCF bytes decoded into a table of ten groups of
 * sixteen entries, and a table's group programmed into a Machine's palette registers. Expected
 * supplies the colours for both the bytes written and the values wanted back, so the decoding
 * tests share one formula. The reading tests put a file in a ScratchDir, start from a table of
 * known filler and look at what ReadKcf replaced. The register tests go through HardwareColour,
 * because a colour number and the register it selects differ. The rest cover the grey ramp, the
 * RGB colour shown, encoding back to bytes and the search for a palette file.
 */
#include "palette/palette.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "support/cel_files.h"
#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::NewMachine;
using testing::ScratchDir;

// A colour for every entry, different in each group and component, so that a
// swap of red and blue, of records or of groups shows.
PaletteEntry Expected(int group, int k) {
  // Group 0 colour 5 gives red 5, green (15 + 0 + 5) & 15 = 4 and blue 6. The mask keeps green and
  // blue within four bits; red is k itself, so it repeats from group to group and only green and
  // blue tell the groups apart.
  return PaletteEntry{static_cast<uint8_t>(k), static_cast<uint8_t>((3 * k + group + 5) & 15),
                      static_cast<uint8_t>((k + group + 1) & 15)};
}

// The bytes come from the same formula that ExpectDecoded checks against. A record is two bytes,
// red in the high and blue in the low half of the first, green in the second: group 0 colour 5 is
// 0x56, 0x04. Ten groups of sixteen records make 320 bytes.
std::vector<uint8_t> KcfBytes() {
  return testing::KcfBytes(Expected);
}

bool Same(const PaletteEntry& a, const PaletteEntry& b) {
  return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// Filler that shows which entries a call wrote. No entry of Expected is 9, 9, 9 (red and green are
// both 9 only in group 9, where blue is 3), so after Filled(9) an entry left alone fails
// ExpectDecoded, and it cannot pass for black either.
PaletteTable Filled(uint8_t value) {
  PaletteTable table;
  for (auto& group : table) group.fill(PaletteEntry{value, value, value});
  return table;
}

void ExpectDecoded(const PaletteTable& table) {
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) {
      const PaletteEntry want = Expected(g, k);
      const PaletteEntry& got = table[g][k];
      // The components are cast to int because a uint8_t would be streamed as a character. EXPECT
      // rather than ASSERT lets one run list every wrong entry.
      EXPECT_TRUE(Same(got, want)) << "group " << g << " colour " << k << ": " << int(got.Red)
                                   << "," << int(got.Green) << "," << int(got.Blue);
    }
  }
}

TEST(ReadKcf, DecodesEveryRecordOfEveryGroup) {
  ScratchDir dir;
  PaletteTable table = Filled(9);
  EXPECT_EQ(ReadKcf(table, dir.Write("A.KCF", KcfBytes())), ReadResult::Success);
  ExpectDecoded(table);
}

TEST(ReadKcf, BytesAfterThe320thAreNotRead) {
  ScratchDir dir;
  std::vector<uint8_t> bytes = KcfBytes();
  // Adds 80 bytes of 0xFF behind the 320 that count; taken for records they would decode to red
  // 15, blue 15 and green 255.
  bytes.resize(400, 0xFF);
  PaletteTable table = Filled(9);
  EXPECT_EQ(ReadKcf(table, dir.Write("LONG.KCF", bytes)), ReadResult::Success);
  ExpectDecoded(table);
}

TEST(ReadKcf, EntriesAShortFileDoesNotSupplyAreBlack) {
  ScratchDir dir;
  std::vector<uint8_t> bytes = KcfBytes();
  bytes.resize(11);  // five records and the first byte of the sixth
  PaletteTable table = Filled(9);
  EXPECT_EQ(ReadKcf(table, dir.Write("SHORT.KCF", bytes)), ReadResult::Success);
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) {
      if (g == 0 && k < 5) {
        EXPECT_TRUE(Same(table[g][k], Expected(g, k))) << k;
      } else if (g == 0 && k == 5) {
        // The file ends after byte 10, which is 0x56: red 5 and blue 6 of colour 5 are there, but
        // its green byte is missing and counts as 0.
        EXPECT_TRUE(Same(table[g][k], PaletteEntry{Expected(0, 5).Red, 0, Expected(0, 5).Blue}));
      } else {
        EXPECT_TRUE(Same(table[g][k], PaletteEntry{0, 0, 0})) << g << " " << k;
      }
    }
  }
}

TEST(ReadKcf, EmptyFileGivesAllBlack) {
  ScratchDir dir;
  PaletteTable table = Filled(9);
  // Made by hand: ScratchDir::Write hands fwrite the null data of an empty vector.
  const std::string path = dir / "EMPTY.KCF";
  // The unnamed stream creates the file and closes it again at the end of this statement, so it
  // exists with length 0 before ReadKcf opens it.
  std::ofstream{path};
  EXPECT_EQ(ReadKcf(table, path), ReadResult::Success);
  for (const auto& group : table) {
    for (const auto& entry : group) EXPECT_TRUE(Same(entry, PaletteEntry{0, 0, 0}));
  }
}

struct FailedOpenCase {
  const char* Path;
  ReadResult Error;
};
// GoogleTest finds this overload through the parameter's namespace and prints the path instead of
// the raw bytes of the struct.
void PrintTo(const FailedOpenCase& c, std::ostream* os) {
  *os << c.Path;
}

class ReadKcfFailedOpen : public ::testing::TestWithParam<FailedOpenCase> {};

TEST_P(ReadKcfFailedOpen, ReturnsTheErrorAndLeavesTheTable) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path() / "SUB.KCF");
  PaletteTable table = Filled(9);
  EXPECT_EQ(ReadKcf(table, dir / GetParam().Path), GetParam().Error);
  for (const auto& group : table) {
    for (const auto& entry : group) EXPECT_TRUE(Same(entry, PaletteEntry{9, 9, 9}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadKcfFailedOpen,
                         ::testing::Values(FailedOpenCase{"NONE.KCF", ReadResult::FileNotFound},
                                           FailedOpenCase{"NODIR/A.KCF", ReadResult::PathNotFound},
                                           FailedOpenCase{"SUB.KCF", ReadResult::AccessDenied}),
                         testing::PrintedName());

TEST(ReadKcf, ReadOnlyFileIsReadAndStaysReadOnly) {
  ScratchDir dir;
  const std::string path = dir.Write("RO.KCF", KcfBytes());
  // A modification time far in the past, so that any write to the file during the read would move
  // it and fail the st_mtime check below.
  const timeval old_times[2] = {{2000000, 0}, {2000000, 0}};
  ASSERT_EQ(::utimes(path.c_str(), old_times), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  PaletteTable table = Filled(9);
  EXPECT_EQ(ReadKcf(table, path), ReadResult::Success);
  ExpectDecoded(table);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions, which must still be
  // 0444.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(st.st_mtime, 2000000);
  EXPECT_EQ(st.st_size, 320);
}

TEST(ReadKcf, GreenKeepsTheWholeByteAndTheRegisterItsLowFourBits) {
  ScratchDir dir;
  auto m = NewMachine();
  std::vector<uint8_t> bytes(320, 0);
  bytes[0] = 0x5A;  // red 5, blue 10
  bytes[1] = 0x1F;
  PaletteTable table;
  ASSERT_EQ(ReadKcf(table, dir.Write("G.KCF", bytes)), ReadResult::Success);
  EXPECT_EQ(table[0][0].Green, 0x1F);
  ApplyPalette(*m, table, 0, Brightness::Full);
  EXPECT_EQ(m->Palette[0].Red, 5);
  EXPECT_EQ(m->Palette[0].Green, 15);
  EXPECT_EQ(m->Palette[0].Blue, 10);
}

// ---- Grey ramp ---------------------------------------------------------------

TEST(FillGreyRamp, GroupsZeroToFourRiseAndFiveToNineFall) {
  PaletteTable table = Filled(3);
  FillGreyRamp(table);
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) {
      // Colour 3 is level 3 in group 4 and level 12 in group 5.
      const auto level = static_cast<uint8_t>(g < 5 ? k : 15 - k);
      EXPECT_TRUE(Same(table[g][k], PaletteEntry{level, level, level})) << g << " " << k;
    }
  }
  EXPECT_TRUE(Same(table[0][0], PaletteEntry{0, 0, 0}));
  EXPECT_TRUE(Same(table[0][15], PaletteEntry{15, 15, 15}));
  EXPECT_TRUE(Same(table[9][0], PaletteEntry{15, 15, 15}));
  EXPECT_TRUE(Same(table[9][15], PaletteEntry{0, 0, 0}));
}

// ---- Palette registers ---------------------------------------------------------

// Puts colour number c at pixel x of line 0 of page 0 as the picture's
// pixels are stored: bit 0 in the blue plane, bit 1 in the green, bit 2 in
// the red and bit 3 in the intensity plane.
void PutColourNumber(Machine& m, int x, int c) {
  // Bits 1 and 2 change places on the way to the planes: colour 2 sets plane 2 and colour 4 sets
  // plane 1, while colours such as 6, with both bits set, land in both.
  const int plane_of_bit[4] = {0, 2, 1, 3};  // planes: 0 blue, 1 red, 2 green, 3 intensity
  for (int bit = 0; bit < 4; ++bit) {
    // Pixel 0 is the top bit of byte 0; pixel 10 is mask 0x20 of byte 1. Bits are only ever set
    // here, so the pixel must be 0 in all four planes beforehand.
    if ((c >> bit & 1) != 0) m.Display.Planes[0][plane_of_bit[bit]][x / 8] |= 0x80 >> x % 8;
  }
}

// The register that the pixel at x of line 0 on the page shown selects, read
// from the four planes (bit 0 blue, 1 red, 2 green, 3 intensity).
int ShownRegister(const Machine& m, int x) {
  const auto& page = m.Display.Planes[m.Display.DisplayPage];
  const int byte = x / 8, bit = 7 - x % 8;
  int reg = 0;
  // Plane n supplies bit n of the register number, without the exchange made when the pixel was
  // stored. A pixel of colour 2 therefore selects register 4, and one of colour 4 register 2.
  for (int plane = 0; plane < 4; ++plane) reg |= ((page[plane][byte] >> bit) & 1) << plane;
  return reg;
}

TEST(ApplyPalette, APixelOfColourNumberCShowsEntryCOfTheGroup) {
  auto m = NewMachine();
  for (int c = 0; c < 16; ++c) PutColourNumber(*m, c, c);
  PaletteTable table;
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) table[g][k] = Expected(g, k);
  }
  // The pixels are drawn once, before this loop; changing the group alters the registers alone.
  for (uint8_t group : {0, 3, 9}) {
    ApplyPalette(*m, table, group, Brightness::Full);
    for (int c = 0; c < 16; ++c) {
      const int reg = ShownRegister(*m, c);
      EXPECT_EQ(reg, HardwareColour(c));
      const PaletteRegister& shown = m->Palette[reg];
      EXPECT_EQ(shown.Red, table[group][c].Red) << "group " << int(group) << " colour " << c;
      EXPECT_EQ(shown.Green, table[group][c].Green) << "group " << int(group) << " colour " << c;
      EXPECT_EQ(shown.Blue, table[group][c].Blue) << "group " << int(group) << " colour " << c;
    }
  }
}

struct HalfCase {
  uint8_t Level;
  uint8_t Half;
};

TEST(ApplyPalette, HalfBrightnessDividesAndTruncates) {
  constexpr HalfCase kCases[] = {{0, 0}, {1, 0}, {2, 1}, {7, 3}, {8, 4}, {14, 7}, {15, 7}};
  auto m = NewMachine();
  PaletteTable table;
  for (int k = 0; k < 16; ++k) {
    const auto level = kCases[k % std::size(kCases)].Level;
    // Green runs three cases ahead of red, so the components of an entry differ. Entry 2 is 2, 14,
    // 13 and must show as 1, 7, 6 at half brightness.
    const auto other = kCases[(k + 3) % std::size(kCases)].Level;
    table[2][k] = PaletteEntry{level, other, static_cast<uint8_t>(15 - level)};
  }
  ApplyPalette(*m, table, 2, Brightness::Half);
  for (int k = 0; k < 16; ++k) {
    const PaletteRegister& r = m->Palette[HardwareColour(k)];
    EXPECT_EQ(r.Red, kCases[k % std::size(kCases)].Half) << k;
    EXPECT_EQ(r.Green, kCases[(k + 3) % std::size(kCases)].Half) << k;
    EXPECT_EQ(r.Blue, (15 - table[2][k].Red) / 2) << k;
  }
}

TEST(ApplyPalette, BrightnessZeroLeavesEveryRegister) {
  auto m = NewMachine();
  // Every entry holds 12 and every register's green is set to 3 below, so writing the full 12, the
  // halved 6 or black would show.
  PaletteTable table = Filled(12);
  for (int k = 0; k < 16; ++k) {
    m->Palette[k] = PaletteRegister{static_cast<uint8_t>(k), 3, static_cast<uint8_t>(15 - k)};
  }
  PaletteRegister before[16];
  std::memcpy(before, m->Palette, sizeof before);
  ApplyPalette(*m, table, 0, static_cast<Brightness>(0));
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(m->Palette[k].Red, before[k].Red);
    EXPECT_EQ(m->Palette[k].Green, before[k].Green);
    EXPECT_EQ(m->Palette[k].Blue, before[k].Blue);
  }
}

// ---- The colour shown ----------------------------------------------------------

// Whatever an entry holds (green up to a whole byte), the colour shown for it
// is what its palette register, programmed by ApplyPalette, shows.
TEST(ShownColour, IsWhatTheRegisterApplyPaletteProgramsShows) {
  auto m = NewMachine();
  PaletteTable table;
  for (int g = 0; g < 10; ++g) {
    for (int k = 0; k < 16; ++k) {
      // Green goes past four bits on purpose, and the cast wraps it at 256: group 9 colour 15 is
      // 240 + 63 = 303, stored as 47.
      table[g][k] =
          PaletteEntry{static_cast<uint8_t>((k + g) & 15), static_cast<uint8_t>(k * 16 + g * 7),
                       static_cast<uint8_t>(15 - k)};
    }
  }
  for (Brightness brightness : {Brightness::Full, Brightness::Half}) {
    for (uint8_t g = 0; g < 10; ++g) {
      ApplyPalette(*m, table, g, brightness);
      for (int k = 0; k < 16; ++k) {
        const PaletteRegister& reg = m->Palette[HardwareColour(k)];
        const ShownRgb shown = ShownColour(table[g][k], brightness);
        // A factor of 17 spreads the register levels 0 to 15 evenly over 0 to 255: level 5 becomes
        // 85 and level 15 becomes 255.
        EXPECT_EQ(shown.Red, 17 * reg.Red) << int(g) << " " << k;
        EXPECT_EQ(shown.Green, 17 * reg.Green) << int(g) << " " << k;
        EXPECT_EQ(shown.Blue, 17 * reg.Blue) << int(g) << " " << k;
      }
    }
  }
  EXPECT_EQ(ShownColour(PaletteEntry{15, 0x1F, 1}, Brightness::Full).Green, 255);
  // Halving comes before the scaling: 15 / 2 truncates to 7, hence 119 and not 127. By the same
  // rule blue 1 goes to 0.
  EXPECT_EQ(ShownColour(PaletteEntry{15, 0x1F, 1}, Brightness::Half).Red, 7 * 17);
  EXPECT_EQ(ShownColour(PaletteEntry{15, 0x1F, 1}, Brightness::Half).Blue, 0);
}

// ---- Encoding and finding palette files -------------------------------------

TEST(EncodeKcf, GivesBackTheBytesItWasDecodedFrom) {
  std::vector<uint8_t> file = KcfBytes();
  // The greens from Expected all fit in four bits, so this byte is the one that would reveal an
  // encoder or decoder dropping the high half.
  file[1] = 0x1F;  // green keeps its whole byte
  uint8_t bytes[kKcfBytes];
  std::copy(file.begin(), file.end(), bytes);
  PaletteTable table;
  DecodeKcf(bytes, table);
  uint8_t again[kKcfBytes] = {};
  EncodeKcf(table, again);
  EXPECT_EQ(std::vector<uint8_t>(again, again + kKcfBytes), file);
}

TEST(FindKcfFor, TakesTheFirstKcfInByteOrderElseTheFirstCcb) {
  ScratchDir dir;
  const std::string picture = dir / "PIC.CEL";
  // Searches afresh on each call, so every file added below can change the answer. Path and
  // pattern are joined by a space, which stands alone when nothing is found.
  const auto found = [&] {
    const KcfFound palette = FindKcfFor(picture);
    return palette.Path + " " + std::string(palette.Pattern);
  };
  EXPECT_EQ(found(), " ");
  dir.Write("b.ccb", {});
  EXPECT_EQ(found(), (dir / "b.ccb") + " *.CCB");
  dir.Write("a.CCB", {});
  EXPECT_EQ(found(), (dir / "a.CCB") + " *.CCB");
  dir.Write("z.kcf", {});
  dir.Write("Y.KCF", {});
  // Both KCF files beat the CCB files already there, and Y.KCF comes before z.kcf although it was
  // written later: the order is that of the names, not of creation.
  EXPECT_EQ(found(), (dir / "Y.KCF") + " *.KCF");
}

}  // namespace
}  // namespace pavo

/*
 * Checks the graphics functions against a machine model built by NewMachine, looking directly at
 * its display planes, palette and console state. FillDisplayMemory puts non-zero bytes everywhere
 * so that a clear, or the absence of one, can be seen, and EnterGraphics brings a machine into
 * graphics mode for tests that start there. RecordingHost counts the mode-change notices.
 * Refusals, restored states and palette mappings run as parameter tables, whose rows hold both the
 * input and what the test expects or derives its expectation from.
 */
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "platform/console.h"
#include "support/param_names.h"
#include "support/test_machine.h"

namespace pavo {
namespace {

using testing::NewMachine;
using testing::RecordingHost;

// Every byte of both pages set to a pattern that tells page, plane and offset
// apart.
void FillDisplayMemory(Machine& m) {
  for (int page = 0; page < 2; ++page) {
    for (int plane = 0; plane < 4; ++plane) {
      for (int i = 0; i < kPlaneBytes; ++i) {
        // The offset part stays below 16 and plane and offset together below 64, so the parts
        // never overlap. Values run from 1 to 125: none is 0, which PageIsBlank relies on, and all
        // fit a byte. Page 1, plane 2, offset 100 gives 1 + 64 + 32 + 9 = 106.
        m.Display.Planes[page][plane][i] =
            static_cast<uint8_t>(1 + page * 64 + plane * 16 + i % 13);
      }
    }
  }
}

bool PageIsBlank(const Machine& m, int page) {
  for (const auto& plane : m.Display.Planes[page]) {
    for (uint8_t byte : plane) {
      if (byte != 0) return false;
    }
  }
  return true;
}

// Rows count from 1, and a row of spaces counts as empty.
bool AnyText(const Machine& m) {
  for (int row = 1; row <= m.Console.TextLines; ++row) {
    if (ScreenRowText(m, row).find_first_not_of(' ') != std::string::npos) return true;
  }
  return false;
}

// A failed ASSERT returns from this helper only; the calling test carries on after it.
void EnterGraphics(Machine& m) {
  ASSERT_GE(RegisterLinkedDriver(m), 0);
  InitGraph(m, kPc98Driver, kPc98Mode16Colours, "");
  ASSERT_EQ(LastGraphError(m), 0);
}

TEST(InitGraph, ShowsAClearedPageZeroAndAClearedTextScreenWithoutCursorOrKeyLine) {
  RecordingHost host;
  auto m = NewMachine(&host);
  FillDisplayMemory(*m);
  ConsoleWriteLine(*m, "text before graphics");
  // Both ports start on page 1, so the zeros checked below show that InitGraph selected page 0
  // itself.
  OutPort(*m, kPortAccessPage, 1);
  OutPort(*m, kPortDisplayPage, 1);
  EXPECT_EQ(RegisterLinkedDriver(*m), kPc98Driver);
  InitGraph(*m, kPc98Driver, kPc98Mode16Colours, "");
  EXPECT_EQ(LastGraphError(*m), 0);

  EXPECT_TRUE(m->Graphics.GraphicsOn);
  EXPECT_EQ(m->Display.AccessPage, 0);
  EXPECT_EQ(m->Display.DisplayPage, 0);
  EXPECT_TRUE(PageIsBlank(*m, 0));
  EXPECT_EQ(m->Display.Planes[1][2][100], 1 + 64 + 32 + 100 % 13);  // page 1 kept
  EXPECT_FALSE(AnyText(*m));
  EXPECT_EQ(ReadCursorForm(*m) & 1, 0);
  EXPECT_FALSE(m->Console.FunctionKeyLine);
  EXPECT_EQ(ScreenRows(*m), 25);
  EXPECT_EQ(m->Console.WindowBottom, 25);
  EXPECT_TRUE(m->Graphics.RecordedCursorShown);
  EXPECT_TRUE(m->Graphics.RecordedFunctionKeyLine);
  EXPECT_EQ(m->Console.SavedModeWord, 0x0102);  // the program's own record stays
  EXPECT_EQ(host.GraphicsModeChanges, 1);
  EXPECT_EQ(host.Transcript, "text before graphics\r\n");  // no sequences in it
}

// One way for InitGraph to refuse. The two flags are set on the machine beforehand; driver, mode
// and path are passed as arguments.
struct RefusalCase {
  const char* Name;
  bool HighResolution;
  bool RegistrationFails;
  int16_t Driver;
  int16_t Mode;
  std::string Path;
};

// GoogleTest finds this overload by argument type and prints the case by name instead of as raw
// bytes.
void PrintTo(const RefusalCase& r, std::ostream* os) {
  *os << r.Name;
}

class InitGraphRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(InitGraphRefusalTest, ReportsAnErrorOnceAndChangesNothing) {
  const RefusalCase& r = GetParam();
  RecordingHost host;
  auto m = NewMachine(&host);
  m->Graphics.HighResolution = r.HighResolution;
  m->Graphics.DriverRegistrationFails = r.RegistrationFails;
  // The pattern and the word written next are witnesses: a refusal that came after clearing had
  // begun would wipe them.
  FillDisplayMemory(*m);
  ConsoleWrite(*m, "kept");
  const int16_t driver = RegisterLinkedDriver(*m);
  EXPECT_EQ(driver < 0, r.RegistrationFails);
  InitGraph(*m, r.Driver, r.Mode, r.Path);
  EXPECT_LT(LastGraphError(*m), 0);
  EXPECT_EQ(LastGraphError(*m), 0);  // reading reset it
  EXPECT_FALSE(m->Graphics.GraphicsOn);
  EXPECT_FALSE(PageIsBlank(*m, 0));
  EXPECT_EQ(ScreenRowText(*m, 1).substr(0, 4), "kept");
  EXPECT_TRUE(m->Console.FunctionKeyLine);
  EXPECT_EQ(ReadCursorForm(*m) & 1, 1);
  EXPECT_EQ(host.GraphicsModeChanges, 0);
}

// By the order of checks in InitGraph the rows give -2, -3, -3, -4 and -10. The row with a path
// shows that a path does not stand in for the registration. The test itself asks only for a
// negative code.
INSTANTIATE_TEST_SUITE_P(Failures, InitGraphRefusalTest,
                         ::testing::Values(RefusalCase{"HighResolution", true, false, 1, 1, ""},
                                           RefusalCase{"RegistrationFailed", false, true, 1, 1, ""},
                                           RefusalCase{"RegistrationFailedWithAPath", false, true,
                                                       1, 1, "C:\\BGI"},
                                           RefusalCase{"OtherDriver", false, false, 2, 1, ""},
                                           RefusalCase{"OtherMode", false, false, 1, 2, ""}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST(LastGraphError, IsZeroWithoutAFailure) {
  auto m = NewMachine();
  EXPECT_EQ(LastGraphError(*m), 0);
}

struct LeaveCase {
  bool CursorShown;
  bool KeyLine;
};

void PrintTo(const LeaveCase& l, std::ostream* os) {
  *os << (l.CursorShown ? "cursor shown" : "cursor hidden")
      << (l.KeyLine ? ", key line shown" : ", key line hidden");
}

class LeaveGraphicsTest : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(LeaveGraphicsTest, RestoresWhatInitGraphRecordedAndKeepsDisplayMemory) {
  const LeaveCase& l = GetParam();
  RecordingHost host;
  auto m = NewMachine(&host);
  SetCursorForm(*m, l.CursorShown ? 3 : 2);
  // Bit 0x100 of the mode word turns the function-key line on. The saved word is read after this
  // call, so it is the value the program's own mode change left behind.
  SetConsoleMode(*m, l.KeyLine ? 0x0102 : 0x0002);
  const uint16_t saved = m->Console.SavedModeWord;
  EnterGraphics(*m);
  // Filled only after entering, because InitGraph clears page 0. Selecting page 1 next makes the
  // snapshot catch a LeaveGraphics that resets the access page.
  FillDisplayMemory(*m);
  SelectActivePage(*m, 1);
  auto before = std::make_unique<DisplayMemory>(m->Display);

  LeaveGraphics(*m);
  EXPECT_FALSE(m->Graphics.GraphicsOn);
  EXPECT_EQ((ReadCursorForm(*m) & 1) != 0, l.CursorShown);
  EXPECT_EQ(m->Console.FunctionKeyLine, l.KeyLine);
  EXPECT_EQ(m->Console.SavedModeWord, saved);
  EXPECT_EQ(std::memcmp(before->Planes, m->Display.Planes, sizeof before->Planes), 0);
  EXPECT_EQ(m->Display.AccessPage, before->AccessPage);
  EXPECT_EQ(m->Display.DisplayPage, before->DisplayPage);
  // One notice for entering and one for leaving.
  EXPECT_EQ(host.GraphicsModeChanges, 2);
}

INSTANTIATE_TEST_SUITE_P(States, LeaveGraphicsTest,
                         ::testing::Values(LeaveCase{true, true}, LeaveCase{true, false},
                                           LeaveCase{false, true}, LeaveCase{false, false}),
                         testing::PrintedName());

TEST(LeaveGraphics, AfterASecondInitGraphStillRestoresTheFirstRecord) {
  auto m = NewMachine();
  EnterGraphics(*m);
  // The driver is still registered, so this call goes through while the cursor and key line are
  // already hidden. Without the Recorded guard it would record them as hidden, and both checks
  // below would fail.
  InitGraph(*m, kPc98Driver, kPc98Mode16Colours, "");
  LeaveGraphics(*m);
  EXPECT_EQ(ReadCursorForm(*m) & 1, 1);
  EXPECT_TRUE(m->Console.FunctionKeyLine);
}

TEST(GraphicsPages, ClearingAndWritesReachTheActivePageOnly) {
  auto m = NewMachine();
  EnterGraphics(*m);
  FillDisplayMemory(*m);
  SelectActivePage(*m, 1);
  // Compares addresses, not contents: the red segment is plane index 1, here on page 1.
  EXPECT_EQ(PlaneMemory(*m, kRedPlane), m->Display.Planes[1][1]);
  ClearActivePage(*m);
  EXPECT_TRUE(PageIsBlank(*m, 1));
  EXPECT_FALSE(PageIsBlank(*m, 0));
  SelectActivePage(*m, 0);
  ClearViewArea(*m);
  EXPECT_TRUE(PageIsBlank(*m, 0));
  SelectVisualPage(*m, 1);
  EXPECT_EQ(m->Display.DisplayPage, 1);
}

// The arguments of one call, then the register and the levels expected in it.
struct PaletteCase {
  int Colour;
  int Red, Green, Blue;
  int Hardware;  // the register it reaches, -1 for none
  uint8_t R, G, B;
};

void PrintTo(const PaletteCase& p, std::ostream* os) {
  *os << "colour " << p.Colour;
}

class SetPaletteRegisterTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(SetPaletteRegisterTest, ExchangesBitsOneAndTwoAndKeepsTheLowFourBits) {
  const PaletteCase& p = GetParam();
  auto m = NewMachine();
  // A copy of the whole palette, so that a write to a wrong register shows up too. With Hardware
  // at -1 no index matches, and all 16 registers must be unchanged.
  PaletteRegister before[16];
  std::memcpy(before, m->Palette, sizeof before);
  SetPaletteRegister(*m, p.Colour, p.Red, p.Green, p.Blue);
  for (int k = 0; k < 16; ++k) {
    const PaletteRegister& reg = m->Palette[k];
    if (k == p.Hardware) {
      EXPECT_EQ(reg.Red, p.R);
      EXPECT_EQ(reg.Green, p.G);
      EXPECT_EQ(reg.Blue, p.B);
    } else {
      EXPECT_EQ(reg.Red, before[k].Red) << k;
      EXPECT_EQ(reg.Green, before[k].Green) << k;
      EXPECT_EQ(reg.Blue, before[k].Blue) << k;
    }
  }
}

// Colour 11 is binary 1011; bit 1 moves to bit 2, giving 1101, register 13. Colour 6 has both
// exchanged bits set and stays 6. In the row for 15 the levels 0x1F, 0x20 and 0xFF are cut to 15,
// 0 and 15. Colours 16 and -1 lie just outside the range on either side.
INSTANTIATE_TEST_SUITE_P(
    Colours, SetPaletteRegisterTest,
    ::testing::Values(PaletteCase{0, 1, 2, 3, 0, 1, 2, 3}, PaletteCase{2, 5, 6, 7, 4, 5, 6, 7},
                      PaletteCase{4, 5, 6, 7, 2, 5, 6, 7}, PaletteCase{6, 9, 9, 9, 6, 9, 9, 9},
                      PaletteCase{11, 1, 1, 1, 13, 1, 1, 1},
                      PaletteCase{15, 0x1F, 0x20, 0xFF, 15, 15, 0, 15},
                      PaletteCase{16, 3, 3, 3, -1, 0, 0, 0}, PaletteCase{-1, 3, 3, 3, -1, 0, 0, 0}),
    testing::PrintedName());

// A pixel written with colour number c (bit 0 in the blue plane, bit 1 in the
// green, bit 2 in the red, bit 3 in the intensity plane) shows the colour
// last set for c once the hardware reads the planes in its own numbering.
TEST(SetPaletteRegister, APixelOfEveryColourNumberShowsTheColourSetForIt) {
  auto m = NewMachine();
  EnterGraphics(*m);
  // Each colour gets its own triple, so a mix-up of two registers cannot pass. Colour 3 gets 12, 3
  // and 21 % 16 = 5.
  for (int c = 0; c < 16; ++c) SetPaletteRegister(*m, c, 15 - c, c, (c * 7) % 16);
  for (int c = 0; c < 16; ++c) {
    // Each colour has a row and byte of its own, 80 bytes to a row: colour 3 uses 80 * 8 + 3 =
    // 643. The OR below needs these bytes to be 0 at first, which InitGraph's clearing of page 0
    // provides.
    const int offset = 80 * (5 + c) + c;  // one pixel, the leftmost of a byte
    const uint16_t segments[4] = {kBluePlane, kGreenPlane, kRedPlane, kIntensityPlane};
    for (int bit = 0; bit < 4; ++bit) {
      if (c & (1 << bit)) PlaneMemory(*m, segments[bit])[offset] |= 0x80;
    }
    auto plane_bit = [&](uint16_t segment) { return (PlaneMemory(*m, segment)[offset] >> 7) & 1; };
    // Red counts as bit 1 and green as bit 2 here, the reverse of the colour number. Colour 2
    // lights only the green plane and reads back as 4, the register SetPaletteRegister filled for
    // colour 2.
    const int hardware = plane_bit(kBluePlane) | plane_bit(kRedPlane) << 1 |
                         plane_bit(kGreenPlane) << 2 | plane_bit(kIntensityPlane) << 3;
    const PaletteRegister& shown = m->Palette[hardware];
    EXPECT_EQ(shown.Red, 15 - c) << c;
    EXPECT_EQ(shown.Green, c) << c;
    EXPECT_EQ(shown.Blue, (c * 7) % 16) << c;
  }
}

}  // namespace
}  // namespace pavo

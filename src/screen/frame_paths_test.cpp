#include "screen/frame_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "screen/frame.h"
#include "screen/glyphs.h"
#include "support/test_machine.h"

namespace pavo::testing {
namespace {

struct Form {
  const char* Name;
  void (*Compose)(const Machine&, Frame&);
  bool (*Available)();
};

bool Always() {
  return true;
}

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
    {"ComposeFrame", ComposeFrame, Always},
    {"Scalar", ComposeFrameScalar, Always},
#if defined(PAVO_FRAME_X86)
    {"Sse2", ComposeFrameSse2, Always},
    {"Avx2", ComposeFrameAvx2, CpuHasAvx2},
#endif
  };
  return forms;
}

enum class TextKind { None, RandomCells, FullScreen };

struct Screen {
  const char* Name;
  bool GraphicsOn;
  int DisplayPage;
  int TextLines;
  bool FunctionKeyLine;
  TextKind Text;
};

// Characters of one and two cells, with 8- and 16-pixel glyphs and none.
constexpr char32_t kCharacters[] = {U'A',      U'g',      U'~',      U'\uFF76', U'\u8AAD',
                                    U'\u3042', U'\u2588', U'\uE000', U'\uFFFF', 0x10000};

// Every cell of every row the console has (those the mode does not show
// too), each blank, a character of one cell, the left or right half of a
// character of two cells, or a character marked wide whose glyph is not, and
// a character of two cells in the last column.
void FillText(Machine& machine, TextKind text, std::mt19937& rng) {
  if (text == TextKind::None) return;
  for (auto& row : machine.Console.Cells) {
    for (int column = 0; column < kTextColumns; ++column) {
      TextCell& cell = row[column];
      const char32_t ch = kCharacters[rng() % std::size(kCharacters)];
      const unsigned kind = rng() % 8;
      if (text == TextKind::RandomCells && kind < 4) {
        cell = {};
      } else if (kind == 5 && column + 1 < kTextColumns) {
        cell = {ch, true, false};
        row[++column] = {ch, false, true};
      } else if (kind == 6) {
        cell = {ch, true, false};
      } else if (kind == 7) {
        cell = {ch, false, true};
      } else {
        cell = {ch, false, false};
      }
    }
    row[kTextColumns - 1] = {U'\u8AAD', true, false};
  }
}

std::string FirstDifference(const Frame& expected, const Frame& actual) {
  if (std::memcmp(expected.Rgb, actual.Rgb, sizeof expected.Rgb) != 0) return "the colours";
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      if (expected.Pixels[y][x] != actual.Pixels[y][x]) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
               std::to_string(expected.Pixels[y][x]) + " expected, " +
               std::to_string(actual.Pixels[y][x]);
      }
    }
  }
  return "";
}

class FrameForms : public ::testing::TestWithParam<Screen> {};

// Every form on random display memory and palette registers gives the
// reference's frame, writing every pixel (the frames start unlike).
TEST_P(FrameForms, GiveTheReferenceFrame) {
  const Screen& screen = GetParam();
  std::mt19937 rng(20240601);
  auto machine = NewMachine();
  for (int round = 0; round < 3; ++round) {
    for (auto& page : machine->Display.Planes) {
      for (auto& plane : page) {
        for (uint8_t& byte : plane) byte = static_cast<uint8_t>(rng());
      }
    }
    for (PaletteRegister& reg : machine->Palette) {
      reg = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    }
    machine->Graphics.GraphicsOn = screen.GraphicsOn;
    OutPort(*machine, kPortDisplayPage, static_cast<uint8_t>(screen.DisplayPage));
    machine->Console.TextLines = screen.TextLines;
    machine->Console.FunctionKeyLine = screen.FunctionKeyLine;
    FillText(*machine, screen.Text, rng);

    auto expected = std::make_unique<Frame>();
    ComposeFrameReference(*machine, *expected);
    for (const Form& form : Forms()) {
      if (!form.Available()) continue;
      auto actual = std::make_unique<Frame>();
      std::memset(actual->Pixels, 0xA5, sizeof actual->Pixels);
      std::memset(actual->Rgb, 0x5A, sizeof actual->Rgb);
      form.Compose(*machine, *actual);
      EXPECT_EQ(FirstDifference(*expected, *actual), "") << form.Name << ", round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FrameForms,
    ::testing::Values(Screen{"Page0", true, 0, 25, false, TextKind::None},
                      Screen{"Page1", true, 1, 25, false, TextKind::None},
                      Screen{"GraphicsOff", false, 0, 25, true, TextKind::RandomCells},
                      Screen{"CellsAndKeyLine", true, 0, 25, true, TextKind::RandomCells},
                      Screen{"FullScreenPage1", true, 1, 25, false, TextKind::FullScreen},
                      Screen{"TwentyLines", true, 0, 20, true, TextKind::RandomCells},
                      Screen{"ThirtyOneLines", true, 1, 31, true, TextKind::FullScreen},
                      Screen{"OtherLineCount", true, 0, 24, true, TextKind::RandomCells}),
    [](const ::testing::TestParamInfo<Screen>& param_info) {
      return std::string(param_info.param.Name);
    });

// The characters the cases rely on: glyphs of both widths and codes without one.
TEST(FrameForms, CharactersCoverBothGlyphWidthsAndNone) {
  int narrow = 0, wide = 0, none = 0;
  for (char32_t ch : kCharacters) {
    const Glyph glyph = FindGlyph(ch);
    if (glyph.Rows == nullptr) {
      ++none;
    } else {
      glyph.Width == 8 ? ++narrow : ++wide;
    }
  }
  EXPECT_GE(narrow, 2);
  EXPECT_GE(wide, 2);
  EXPECT_GE(none, 1);
}

}  // namespace
}  // namespace pavo::testing

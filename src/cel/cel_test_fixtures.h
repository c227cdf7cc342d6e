// Test fixtures of the CEL reader's tests: CEL files made on the spot, and the
// display memory a correct load gives, built row by row with the row writer on
// a second machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "planar/planar_row.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "support/cel_files.h"

namespace pavo::testing {

// What a load draws: rows 0 to `rows` - 1 of the picture from line `top`
// onward, at x. Rows past line 399 go to page 1. Of the file's pixel data
// only `supplied` bytes exist (-1: all); the rest shows colour 0.
struct ExpectedLoad {
  uint16_t Width = 0;
  int Rows = 0;
  uint16_t X = 0;
  int Top = 0;
  int Seed = 0;
  long Supplied = -1;
};

inline void DrawExpected(Machine& machine, const ExpectedLoad& load) {
  const uint16_t row_bytes = RowBytesOf(load.Width);
  std::vector<uint8_t> row(row_bytes + 8u);
  for (int r = 0; r < load.Rows; ++r) {
    std::fill(row.begin(), row.end(), 0);
    for (int k = 0; k < row_bytes; ++k) {
      const long offset = static_cast<long>(r) * row_bytes + k;
      if (load.Supplied < 0 || offset < load.Supplied) row[k] = PictureByte(load.Seed, r, k);
    }
    const int line = load.Top + r;
    SelectActivePage(machine, static_cast<uint8_t>(line / kScreenLines));
    WritePlanarRow(machine, load.Width, static_cast<uint16_t>(line % kScreenLines), load.X,
                   row.data());
  }
  SelectActivePage(machine, 0);
}

// "" when both machines' display memory agree, else the first difference.
inline std::string DisplayDifference(const Machine& actual, const Machine& expected) {
  for (int page = 0; page < 2; ++page) {
    for (int plane = 0; plane < 4; ++plane) {
      const uint8_t* a = actual.Display.Planes[page][plane];
      const uint8_t* e = expected.Display.Planes[page][plane];
      if (std::memcmp(a, e, kPlaneBytes) == 0) continue;
      int i = 0;
      while (a[i] == e[i]) ++i;
      std::ostringstream out;
      out << "page " << page << " plane " << plane << " line " << i / kLineBytes << " byte "
          << i % kLineBytes << ": " << int(a[i]) << " instead of " << int(e[i]);
      return out.str();
    }
  }
  return "";
}

// Fills both pages with a pattern, so that a load's every written byte shows.
inline void FillDisplay(Machine& machine, uint8_t value) {
  std::memset(machine.Display.Planes, value, sizeof machine.Display.Planes);
}

}  // namespace pavo::testing

// Where the 640 x 400 screen goes in a terminal: the largest block of
// character cells of the screen's 16:10 shape that fits, centred.
#pragma once

namespace pavo {

// The terminal's size as TIOCGWINSZ gives it: cells, and the pixels they
// cover (0 when the terminal does not say).
struct TerminalSize {
  int Columns = 0;
  int Rows = 0;
  int WidthPixels = 0;
  int HeightPixels = 0;
  // The cell size in pixels when the terminal said it when asked (CSI 16 t),
  // 0 when not: it wins over the pixels above, which can hold spare pixels
  // beside and below the cells, while its cells fit them.
  int CellWidth = 0;
  int CellHeight = 0;

  bool operator==(const TerminalSize&) const = default;
};

// The cell size assumed when the terminal gives no pixel size: the
// PC-9801's own text cell, 8 x 16.
inline constexpr int kAssumedCellWidth = 8;
inline constexpr int kAssumedCellHeight = 16;

// The largest drawing in pixels each way: a terminal of more cells than this
// gets the picture at this size, centred.
inline constexpr int kMaxDrawingPixels = 4096;

// The block of cells the picture covers, and the size of a cell in pixels.
struct PicturePlace {
  int Column = 0;  // the block's top left cell, from 0
  int Row = 0;
  int Columns = 0;  // the block's size in cells (0: nothing fits)
  int Rows = 0;
  int CellWidth = kAssumedCellWidth;
  int CellHeight = kAssumedCellHeight;

  int WidthPixels() const { return Columns * CellWidth; }
  int HeightPixels() const { return Rows * CellHeight; }
  bool operator==(const PicturePlace&) const = default;
};

// The largest block whose pixels come nearest the 16:10 shape and fit the
// terminal and the largest drawing (max_width x max_height pixels), centred.
// The cells are the whole cells of the pixel size: spare pixels are never
// drawn into. An image leaves the bottom row free: after it the terminal puts
// the cursor on the row below, which must not scroll the screen. Symbols may
// use every row.
PicturePlace FitPicture(const TerminalSize& size, bool image, int max_width = kMaxDrawingPixels,
                        int max_height = kMaxDrawingPixels);

}  // namespace pavo

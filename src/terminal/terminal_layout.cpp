/*
 * Fits the picture in pixels, since cells are seldom square, then turns the result back into whole
 * cells.
 */
#include "terminal/terminal_layout.h"

#include <algorithm>

namespace pavo {

PicturePlace FitPicture(const TerminalSize& size, bool image) {
  PicturePlace place;
  if (size.Columns > 0 && size.Rows > 0 && size.WidthPixels >= size.Columns &&
      size.HeightPixels >= size.Rows) {
    // The checks above keep both quotients at least 1, so the divisions below never meet a zero.
    place.CellWidth = size.WidthPixels / size.Columns;
    place.CellHeight = size.HeightPixels / size.Rows;
  }
  const int rows = image ? size.Rows - 1 : size.Rows;
  if (size.Columns <= 0 || rows <= 0) return place;
  // The 16:10 block in pixels that fills the width or the height, then
  // rounded to whole cells.
  const long width_fit = static_cast<long>(size.Columns) * place.CellWidth;
  const long height_fit = static_cast<long>(rows) * place.CellHeight;
  // 80 x 24 symbol cells of 8 x 16: 640 wide asks for 400 high, but 384 fit, so the width becomes
  // 614, which rounds to 77 columns.
  long width = width_fit, height = width_fit * 10 / 16;
  if (height > height_fit) {
    height = height_fit;
    width = height_fit * 16 / 10;
  }
  place.Columns = static_cast<int>(std::clamp((width + place.CellWidth / 2) / place.CellWidth, 1L,
                                              static_cast<long>(size.Columns)));
  place.Rows = static_cast<int>(
      std::clamp((height + place.CellHeight / 2) / place.CellHeight, 1L, static_cast<long>(rows)));
  place.Column = (size.Columns - place.Columns) / 2;
  place.Row = (rows - place.Rows) / 2;
  return place;
}

}  // namespace pavo

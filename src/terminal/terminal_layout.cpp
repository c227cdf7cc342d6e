#include "terminal/terminal_layout.h"

#include <algorithm>

namespace pavo {

PicturePlace FitPicture(const TerminalSize& size, bool image, int max_width, int max_height) {
  PicturePlace place;
  // The cell size the terminal said, unless its cells no longer fit the
  // pixels (its font changed since).
  const bool no_pixels = size.WidthPixels <= 0 || size.HeightPixels <= 0;
  if (size.CellWidth > 0 && size.CellHeight > 0 &&
      (no_pixels || (static_cast<long>(size.CellWidth) * size.Columns <= size.WidthPixels &&
                     static_cast<long>(size.CellHeight) * size.Rows <= size.HeightPixels))) {
    place.CellWidth = size.CellWidth;
    place.CellHeight = size.CellHeight;
  } else if (size.Columns > 0 && size.Rows > 0 && size.WidthPixels >= size.Columns &&
             size.HeightPixels >= size.Rows) {
    place.CellWidth = size.WidthPixels / size.Columns;
    place.CellHeight = size.HeightPixels / size.Rows;
  }
  // No cell is larger than the largest drawing.
  place.CellWidth = std::min(place.CellWidth, kMaxDrawingPixels);
  place.CellHeight = std::min(place.CellHeight, kMaxDrawingPixels);
  const int rows = image ? size.Rows - 1 : size.Rows;
  if (size.Columns <= 0 || rows <= 0) return place;
  // The 16:10 block in pixels that fills the width or the height, then
  // rounded to whole cells.
  const long width_fit = std::min(static_cast<long>(size.Columns) * place.CellWidth,
                                  static_cast<long>(std::max(max_width, place.CellWidth)));
  const long height_fit = std::min(static_cast<long>(rows) * place.CellHeight,
                                   static_cast<long>(std::max(max_height, place.CellHeight)));
  long width = width_fit, height = width_fit * 10 / 16;
  if (height > height_fit) {
    height = height_fit;
    width = height_fit * 16 / 10;
  }
  // Rounded to the nearest cell, but never past the fit.
  const long columns_fit = std::max(1L, width_fit / place.CellWidth);
  const long rows_fit = std::max(1L, height_fit / place.CellHeight);
  place.Columns = static_cast<int>(
      std::clamp((width + place.CellWidth / 2) / place.CellWidth, 1L, columns_fit));
  place.Rows = static_cast<int>(
      std::clamp((height + place.CellHeight / 2) / place.CellHeight, 1L, rows_fit));
  place.Column = (size.Columns - place.Columns) / 2;
  place.Row = (rows - place.Rows) / 2;
  return place;
}

}  // namespace pavo

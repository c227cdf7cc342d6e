// The screen's pixels as the bytes that draw them in a terminal, in one of
// the terminal forms, by libchafa: scaled to the block of cells the picture
// covers, then sent as a kitty graphics image, an iTerm2 inline image, a
// sixel image, or Unicode symbols in colour.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/terminal_form.h"
#include "terminal/terminal_layout.h"

struct ChafaCanvas;
struct ChafaTermInfo;

namespace pavo {

class ScreenEncoder {
 public:
  explicit ScreenEncoder(TerminalForm form);
  ~ScreenEncoder();
  ScreenEncoder(const ScreenEncoder&) = delete;
  ScreenEncoder& operator=(const ScreenEncoder&) = delete;

  TerminalForm Form() const { return form_; }

  // The bytes that draw the 640 x 400 pixels (0xAARRGGBB, row after row)
  // over the place's cells, scaled to its pixels (kitty and iTerm2 images at
  // most to 1280 x 800: the terminal stretches them over the cells). In place (an alternate
  // screen), each part starts with the cursor moved to where it goes; otherwise the picture is
  // drawn from the cursor down, its rows on lines of their own, and the cursor ends on the line
  // after it.
  std::string Encode(const uint32_t* argb, const PicturePlace& place, bool in_place);

 private:
  void Prepare(const PicturePlace& shown);

  TerminalForm form_;
  ChafaTermInfo* term_info_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  PicturePlace canvas_place_;  // the place canvas_ was made for
};

// libchafa's images can come out with pixels that are not quite opaque
// along some columns; the screen has no transparency. Makes every pixel of
// the kitty graphics and iTerm2 images in the bytes opaque, in place.
void MakeImagesOpaque(std::string& bytes);

}  // namespace pavo

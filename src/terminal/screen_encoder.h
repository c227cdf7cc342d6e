// The screen as the bytes that draw it in a terminal, in one of the terminal
// forms: the screen's PNG as a kitty graphics image or an iTerm2 inline image,
// or by libchafa a sixel image or Unicode symbols in colour, scaled to the
// block of cells the picture covers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/console_text.h"
#include "terminal/terminal_form.h"
#include "terminal/terminal_layout.h"

struct ChafaCanvas;
struct ChafaTermInfo;

namespace pavo {

struct Frame;

// A sixel image is drawn in bands of six pixel rows: a block of fewer rows of
// pixels gets no drawing.
inline constexpr int kSixelBand = 6;
// The two ids a kitty image is drawn under in turn (kitty's ids are the
// window's, shared with whatever else draws there: these are the letters
// "pavo" and the next, which nothing else is likely to take), and the most
// base64 characters in one of its chunks.
inline constexpr uint32_t kKittyImageIds[2] = {0x7061766F, 0x70617670};
inline constexpr size_t kKittyChunk = 4096;

class ScreenEncoder {
 public:
  explicit ScreenEncoder(TerminalForm form);
  ~ScreenEncoder();
  ScreenEncoder(const ScreenEncoder&) = delete;
  ScreenEncoder& operator=(const ScreenEncoder&) = delete;

  TerminalForm Form() const { return form_; }

  // The bytes that draw the screen over the place's cells: the frame (the
  // cursor drawn into it when it shows) and its pixels as 0xAARRGGBB words,
  // row after row. Kitty and iTerm2 get the frame as a PNG file of the
  // screen's own 640 x 400 pixels, which the terminal scales to the cells;
  // sixel and symbols are made by libchafa at the place's pixels. In place
  // (an alternate screen), each part starts with the cursor moved to where it
  // goes and a kitty image replaces the one drawn before; otherwise the
  // picture is drawn from the cursor's line down, its rows on lines of their
  // own, indented to the place's column, and the cursor ends on the line
  // after it. Nothing for a place too small to draw. In the symbols forms
  // the console's text, when given, is written over the symbols as text.
  std::string Encode(const Frame& frame, const uint32_t* argb, const PicturePlace& place,
                     bool in_place, const ConsoleText* text = nullptr);

 private:
  void Prepare(const PicturePlace& place);
  void AppendKittyImage(const std::vector<uint8_t>& png, const PicturePlace& place, bool in_place,
                        std::string& out);
  static void AppendItermImage(const std::vector<uint8_t>& png, const PicturePlace& place,
                               std::string& out);

  TerminalForm form_;
  ChafaTermInfo* term_info_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  PicturePlace canvas_place_;    // the place canvas_ was made for
  uint32_t kitty_shown_id_ = 0;  // the kitty image on the screen, 0 for none
};

}  // namespace pavo

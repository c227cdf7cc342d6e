/*
 * Composes a frame in bands one text row high. Each band is first filled with graphics, or black
 * when graphics are off, and then gets its characters; in the other order the fill would erase
 * them. The routine that draws the graphics is passed in, chosen by build and processor.
 */
#include "screen/frame.h"

#include <algorithm>
#include <cstring>

#include "screen/frame_graphics.h"
#include "screen/frame_paths.h"
#include "screen/frame_text.h"

namespace pavo {

void frame_graphics::ComposeWith(const Machine& machine, Frame& frame, DrawGraphics draw) {
  SetFrameColours(machine, frame);
  const Page& page = machine.Display.Planes[machine.Display.DisplayPage & 1];
  uint8_t* pixels = &frame.Pixels[0][0];
  const auto draw_lines = [&](int first, int end_line) {
    // Cuts off a last text row that would reach below the frame, which would write past Pixels.
    end_line = std::min(end_line, kFrameHeight);
    if (first >= end_line) return;
    if (machine.Graphics.GraphicsOn) {
      draw(page, first * kLineBytes, end_line * kLineBytes, pixels);
    } else {
      std::memset(frame.Pixels[first], kFrameBlack, (end_line - first) * kFrameWidth);
    }
  };
  TextRows text(machine, frame);
  int line = 0;
  for (int row = 0; row < text.Count(); ++row, line += text.Height()) {
    draw_lines(line, line + text.Height());
    text.Draw(row);
  }
  // Fills the lines left under the last text row; does nothing when the rows already reach the
  // bottom.
  draw_lines(line, kFrameHeight);
}

void ComposeFrame(const Machine& machine, Frame& frame) {
#if defined(PAVO_FRAME_X86)
  if (CpuHasAvx2()) return ComposeFrameAvx2(machine, frame);
  ComposeFrameSse2(machine, frame);
#else
  ComposeFrameScalar(machine, frame);
#endif
}

}  // namespace pavo

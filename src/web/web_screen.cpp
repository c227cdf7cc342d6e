/*
 * Composes the screen into packed ARGB words, then unpacks them into the canvas's byte order.
 */
#include "web/web_screen.h"

#include "screen/shown_pixels.h"

namespace pavo {

void RenderScreen(const Machine& machine, bool with_cursor, uint64_t milliseconds,
                  WebScreen& screen) {
  ComposeShown(machine, with_cursor ? std::optional<uint64_t>(milliseconds) : std::nullopt,
               screen.Composed, screen.Argb);
  uint8_t* out = screen.Rgba;
  // Shifts give the same order whatever the machine's endianness: 0xFF102030 becomes 10 20 30 FF.
  for (const uint32_t pixel : screen.Argb) {
    *out++ = static_cast<uint8_t>(pixel >> 16);
    *out++ = static_cast<uint8_t>(pixel >> 8);
    *out++ = static_cast<uint8_t>(pixel);
    *out++ = static_cast<uint8_t>(pixel >> 24);
  }
}

}  // namespace pavo

// A frame as a PNG file's bytes, 640 x 400 pixels in indexed colour: 4-bit
// indices when the frame shows at most 16 colours, else one 8-bit index and
// palette entry per frame colour. The screenshot's file (png_writer.h), the
// page's screenshot and the terminal's kitty and iTerm2 images are these
// bytes.
#pragma once

#include <string>

#include "png/png_row_writer.h"
#include "screen/frame.h"

namespace pavo {

// Hands the file's bytes, in order, to bytes. False with libpng's message in
// error when it gave up, or when bytes refused them.
bool WritePngBytes(const Frame& frame, const PngBytes& bytes, std::string& error);

}  // namespace pavo

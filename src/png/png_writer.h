// Screenshots: a frame written as a PNG file of 640 x 400 pixels in indexed
// colour, one palette entry per frame colour.
#pragma once

#include <string>

#include "screen/frame.h"

namespace pavo {

// Writes the frame to path; false with a message in error when the file
// cannot be written. The file is written under a temporary name beside it and
// then renamed, so a failed write leaves any file of that name as it was.
bool WritePng(const Frame& frame, const std::string& path, std::string& error);

}  // namespace pavo

// Screenshots: a frame written as a PNG file of 640 x 400 pixels in indexed
// colour: 4-bit indices when the frame shows at most 16 colours, else one
// 8-bit index and palette entry per frame colour.
#pragma once

#include <string>

#include "files/output_file.h"
#include "screen/frame.h"

namespace pavo {

// Writes the frame as a PNG file for path, put in place by the rules (see
// OutputFile::Place, which fills in placed). When it Failed, error has the
// cause ("No space left on device"), for the caller to put after the name;
// then, as when it was Refused, nothing was written and no file changed.
PlaceResult WritePng(const Frame& frame, const std::string& path, const OutputRules& rules,
                     Placed& placed, std::string& error);

}  // namespace pavo

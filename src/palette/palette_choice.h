// Which palette file a picture is shown in, and why: the picture's own
// palette (NAME.KCF, else NAME.CCB, beside NAME.CEL), or the viewer's search
// (the first *.KCF beside the picture, else the first *.CCB, else the grey
// ramp). The viewer itself only ever searches; the host, the converter and
// the page take the picture's own palette first.
#pragma once

#include <string>
#include <string_view>

namespace pavo {

enum class PaletteReason {
  Named,     // named on the command line
  Own,       // the picture's own palette
  FirstKcf,  // the first *.KCF beside the picture
  FirstCcb,  // the first *.CCB beside the picture
  GreyRamp,  // no palette file: the grey ramp
};

struct PaletteChoice {
  std::string Path;  // empty for the grey ramp
  PaletteReason Reason = PaletteReason::GreyRamp;
};

// The picture's own palette: the file beside it named as the picture with
// .KCF in place of its extension, else with .CCB, letters in any case (the
// first in byte order of the names when several differ only in case).
// The picture's directory part followed by the file's name; empty when
// there is none.
std::string OwnPaletteFor(const std::string& cel_path);

// The viewer's search for a picture whose palette is not named.
PaletteChoice SearchPaletteFor(const std::string& cel_path);

// The picture's own palette, else the viewer's search.
PaletteChoice PicturePaletteFor(const std::string& cel_path);

// Why, in words: "own palette", "first *.KCF beside the picture", ...
std::string_view PaletteReasonText(PaletteReason reason);

}  // namespace pavo

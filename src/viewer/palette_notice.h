// The palette the viewer is going to take for its arguments, which the
// program itself does not tell, and what pavo says about it on standard
// error (the page shows the same lines): the palette file its search found
// beside the picture, the picture's own palette when that is another, or a
// palette argument that is a CEL picture (pavo *.CEL takes the last picture
// as the palette). The program still does what it does; with the picture's
// own palette asked for, the host names it as the program's palette
// argument, and the program sees an ordinary command line.
#pragma once

#include <string>
#include <vector>

#include "palette/palette_choice.h"

namespace pavo {

// The option that asks for each picture's own palette.
inline constexpr char kOwnPaletteOption[] = "--own-palette";

struct PalettePlan {
  std::vector<std::string> Arguments;  // the program's command line
  PaletteChoice Choice;                // what the program takes (Named: as named)
  std::vector<std::string> Notice;     // lines, without the "pavo: " of standard error
};

// The plan for the viewer's arguments. With own_palette, a picture that has
// its own palette and no palette named gets that palette as its palette
// argument. No notice for a palette named that may be one, for the grey
// ramp for want of a file, or when the arguments show no picture (the help
// screen, a name that is not a CEL file's).
PalettePlan PlanPalette(const std::vector<std::string>& viewer_arguments, bool own_palette);

}  // namespace pavo

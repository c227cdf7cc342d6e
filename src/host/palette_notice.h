// What the host says about the palette the viewer is going to take, which the
// program itself does not tell: the KCF file its search found beside the
// picture, or a palette argument that is a CEL picture (pavo *.CEL takes the
// last picture as the palette). The program still does what it does.
#pragma once

#include <string>
#include <vector>

namespace pavo {

// The notice for the viewer's arguments, without the "pavo: " of standard
// error, or "" when there is nothing to say (a palette named that may be one,
// mono, the grey ramp for want of a file, or no picture to show). The viewer's
// own reading of its command line and its palette search decide.
std::string PaletteNotice(const std::vector<std::string>& viewer_arguments);

}  // namespace pavo

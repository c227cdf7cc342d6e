/*
 * Finds out which palette the viewer would take by running the viewer's own command line and file
 * search on a separate machine, then words the result as a notice or returns an empty string. That
 * machine is static and reset at the start of each call, so calls must not overlap.
 */
#include "host/palette_notice.h"

#include <cctype>
#include <string_view>

#include "platform/dos.h"
#include "platform/machine.h"
#include "viewer/command_line.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The sizes are compared first, since the subtraction would wrap around for a text shorter than
// the ending.
bool EndsWithLetters(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && SameLetters(text.substr(text.size() - end.size()), end);
}

}  // namespace

std::string PaletteNotice(const std::vector<std::string>& viewer_arguments) {
  static Machine machine;
  ResetMachine(machine);
  machine.Host = nullptr;  // the viewer's texts go nowhere
  machine.Dos.Arguments = viewer_arguments;
  Viewer viewer;
  try {
    TakeCommandLine(machine, viewer);
  } catch (const ProcessExit&) {
    return {};  // the help screen, or no picture: no palette is taken
  }
  // The search has not run yet, so a path found here comes from the arguments, and it keeps the
  // search from running.
  if (!viewer.KcfPath.empty()) {
    if (SameLetters(SplitPath(viewer.KcfPath).Extension, texts::kCelExtension)) {
      return "palette file " + viewer.KcfPath + " is a CEL picture, not a KCF palette";
    }
    return {};
  }
  FindKcfBeside(machine, viewer);
  if (viewer.KcfPath == texts::kMono) return {};
  // The search takes *.KCF first and *.CCB only when there is none.
  const std::string_view pattern = EndsWithLetters(viewer.KcfPath, texts::kKcfPattern.substr(1))
                                       ? texts::kKcfPattern
                                       : texts::kCcbPattern;
  return "palette: " + viewer.KcfPath + " (first " + std::string(pattern) + " beside the picture)";
}

}  // namespace pavo

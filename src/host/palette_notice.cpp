/*
 * Parses the arguments into a Viewer of its own, then either checks the extension of the palette
 * named there or runs the palette search, and puts the outcome into words.
 */
#include "host/palette_notice.h"

#include <cctype>
#include <string_view>

#include "palette/palette.h"
#include "platform/dos.h"
#include "viewer/command_line.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // std::toupper is undefined for negative values other than EOF, which bytes from 0x80 up would
    // be where char is signed.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string PaletteNotice(const std::vector<std::string>& viewer_arguments) {
  Viewer viewer;
  if (ReadCommandLine(viewer_arguments, viewer) != CommandLineEnd::Taken) {
    return {};  // the help screen, or no picture: no palette is taken
  }
  // A named palette settles the matter in this branch, so the search below never reports a file
  // that the argument overrides.
  if (!viewer.KcfPath.empty()) {
    if (SameLetters(SplitPath(viewer.KcfPath).Extension, texts::kCelExtension)) {
      return "palette file " + viewer.KcfPath + " is a CEL picture, not a KCF palette";
    }
    return {};
  }
  const KcfFound found = FindKcfFor(viewer.CelPath);
  if (found.Path.empty()) return {};
  std::string notice = "palette: " + found.Path;
  notice.append(" (first ").append(found.Pattern).append(" beside the picture)");
  return notice;
}

}  // namespace pavo

#include "palette/palette_choice.h"

#include "common/host_path.h"
#include "palette/palette.h"
#include "platform/dos.h"

namespace pavo {

namespace {

// Plain files, dot files among them; no directories.
constexpr uint8_t kPlainFiles = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

constexpr std::string_view kOwnExtensions[] = {".KCF", ".CCB"};

char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string OwnPaletteFor(const std::string& cel_path) {
  // The host's directory and name: the picture's whole name, up to the dot
  // of its extension, as pavo-convert names the pair it writes.
  const HostPathParts parts = SplitHostPath(cel_path);
  const std::string directory(parts.Prefix);
  const std::size_t dot = parts.Name.rfind('.');
  const std::string stem(dot == std::string_view::npos || dot == 0 ? parts.Name
                                                                   : parts.Name.substr(0, dot));
  if (stem.empty()) return {};
  for (const std::string_view extension : kOwnExtensions) {
    // Every file with the extension, so that a name holding * or ? matches
    // only itself.
    const FindAllResult found = FindAll(directory + "*" + std::string(extension), kPlainFiles);
    if (found.Error != 0) continue;
    for (const std::string& entry : found.Names) {
      if (SameLetters(entry, stem + std::string(extension))) return directory + entry;
    }
  }
  return {};
}

PaletteChoice SearchPaletteFor(const std::string& cel_path) {
  KcfFound found = FindKcfFor(cel_path);
  if (found.Path.empty()) return {};
  return {std::move(found.Path),
          found.Pattern == kKcfPattern ? PaletteReason::FirstKcf : PaletteReason::FirstCcb};
}

PaletteChoice PicturePaletteFor(const std::string& cel_path) {
  std::string own = OwnPaletteFor(cel_path);
  if (own.empty()) return SearchPaletteFor(cel_path);
  return {std::move(own), PaletteReason::Own};
}

std::string_view PaletteReasonText(PaletteReason reason) {
  switch (reason) {
    case PaletteReason::Named:
      return "named on the command line";
    case PaletteReason::Own:
      return "own palette";
    case PaletteReason::FirstKcf:
      return "first *.KCF beside the picture";
    case PaletteReason::FirstCcb:
      return "first *.CCB beside the picture";
    case PaletteReason::GreyRamp:
      break;
  }
  return "the grey ramp";
}

}  // namespace pavo

#include "viewer/command_line.h"

#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "viewer/texts.h"

namespace pavo {

namespace {

// Every kind of directory entry.
constexpr uint8_t kAnyEntry =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory | kAttrArchive;

// Only the word's second character counts; a word without one is ignored.
void TakeOptionWord(Machine& machine, Viewer& viewer, const std::string& word) {
  if (word.size() < 2) return;
  switch (word[1]) {
    case 'P':
    case 'p':
      viewer.Options.TwoPage = true;
      break;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
      viewer.Options.PositionMode = static_cast<PositionMode>(word[1] - '0');
      break;
    case 'H':
    case 'h':
    case '?':
      ErrorExit(machine, {});
    default:
      break;
  }
}

// The extension must be exactly ".cel" or ".CEL" (cut to four characters, so
// PIC.CELX and PIC.cel.bak pass and PIC.Cel does not).
bool HasCelExtension(const std::string& path) {
  const std::string extension = SplitPath(path).Extension;
  return extension == texts::kCelExtensionLower || extension == texts::kCelExtension;
}

}  // namespace

bool IsOptionWord(std::string_view argument) {
  if (argument.empty()) return false;
  if (argument[0] == '-') return true;
  return argument[0] == '/' && argument.size() == 2;
}

void TakeCommandLine(Machine& machine, Viewer& viewer) {
  const auto& arguments = machine.Dos.Arguments;
  if (arguments.empty()) ErrorExit(machine, {});
  for (const std::string& argument : arguments) {
    if (IsOptionWord(argument)) {
      TakeOptionWord(machine, viewer, argument);
    } else if (viewer.CelPath.empty()) {
      viewer.CelPath = argument;
      if (!HasCelExtension(viewer.CelPath)) ErrorExit(machine, texts::kNameCelFile);
    } else {
      viewer.KcfPath = argument;  // the last one counts
    }
  }
  // Option words alone name no picture.
  if (viewer.CelPath.empty()) ErrorExit(machine, texts::kNameCelFile);
}

void FindKcfBeside(Machine& machine, Viewer& viewer) {
  if (!viewer.KcfPath.empty()) return;
  const std::string directory = SplitPath(viewer.CelPath).Directory;
  for (std::string_view pattern : {texts::kKcfPattern, texts::kCcbPattern}) {
    const FindResult found = FindFirst(directory + std::string(pattern), kAnyEntry);
    if (found.Error == 0) {
      viewer.KcfPath = directory + found.Name;
      return;
    }
  }
  ConsoleWriteLine(machine, texts::kMonotoneNotice);
  viewer.KcfPath = texts::kMono;
}

}  // namespace pavo

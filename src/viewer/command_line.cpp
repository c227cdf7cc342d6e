#include "viewer/command_line.h"

#include <string>

#include "common/text_codec.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "viewer/texts.h"

namespace pavo {

namespace {

// Only the word's second character counts; a word without one is ignored.
// False for the help screen's words.
bool TakeOptionWord(Viewer& viewer, const std::string& word) {
  if (word.size() < 2) return true;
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
      return false;
    default:
      break;
  }
  return true;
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
  if (argument[0] != '/' || argument.size() < 2) return false;
  // The second character: a UTF-8 sequence, or any other byte alone.
  const Utf8Char second = DecodeUtf8(argument.substr(1));
  const std::size_t length = second.Status == Utf8Status::Valid ? second.Length : 1;
  return argument.size() == 1 + length;
}

CommandLineEnd ReadCommandLine(const std::vector<std::string>& arguments, Viewer& viewer) {
  if (arguments.empty()) return CommandLineEnd::Help;
  for (const std::string& argument : arguments) {
    if (IsOptionWord(argument)) {
      if (!TakeOptionWord(viewer, argument)) return CommandLineEnd::Help;
    } else if (viewer.CelPath.empty()) {
      viewer.CelPath = argument;
      if (!HasCelExtension(viewer.CelPath)) return CommandLineEnd::NoCelFile;
    } else {
      viewer.KcfPath = argument;  // the last one counts
    }
  }
  // Option words alone name no picture.
  return viewer.CelPath.empty() ? CommandLineEnd::NoCelFile : CommandLineEnd::Taken;
}

void TakeCommandLine(Machine& machine, Viewer& viewer) {
  switch (ReadCommandLine(machine.Dos.Arguments, viewer)) {
    case CommandLineEnd::Taken:
      return;
    case CommandLineEnd::Help:
      ErrorExit(machine, {});
    case CommandLineEnd::NoCelFile:
      ErrorExit(machine, texts::kNameCelFile);
  }
}

void FindKcfBeside(Machine& machine, Viewer& viewer) {
  if (!viewer.KcfPath.empty()) return;
  viewer.KcfPath = FindKcfFor(viewer.CelPath).Path;
  if (!viewer.KcfPath.empty()) return;
  ConsoleWriteLine(machine, texts::kMonotoneNotice);
  viewer.KcfPath = texts::kMono;
}

}  // namespace pavo

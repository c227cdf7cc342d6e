/*
 * Prints the banner and the help text; the HELP key's screen shows both, the banner first.
 */
#include "platform/console.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace pavo {

void ShowBanner(Machine& machine) {
  ConsoleWrite(machine, texts::kBannerTitle);
  ConsoleWriteLine(machine, texts::kBannerDate);
}

void ShowHelp(Machine& machine) {
  for (std::string_view line : texts::kHelpLines) ConsoleWriteLine(machine, line);
}

}  // namespace pavo

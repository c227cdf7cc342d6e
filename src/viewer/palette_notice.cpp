/*
 * Reads the arguments into a scratch Viewer with the viewer's own reader, then settles the palette
 * in a fixed order: one named in the arguments, the picture's own when asked for, else the result
 * of SearchPaletteFor. Only the second route changes the arguments passed on. Notices are
 * collected in the plan, not printed here.
 */
#include "viewer/palette_notice.h"

#include "platform/dos.h"
#include "viewer/command_line.h"
#include "viewer/texts.h"
#include "viewer/viewer.h"

namespace pavo {

namespace {

std::string NoticeLine(const PaletteChoice& choice) {
  return "palette: " + choice.Path + " (" + std::string(PaletteReasonText(choice.Reason)) + ")";
}

}  // namespace

PalettePlan PlanPalette(const std::vector<std::string>& viewer_arguments, bool own_palette) {
  PalettePlan plan;
  plan.Arguments = viewer_arguments;
  Viewer viewer;
  if (ReadCommandLine(viewer_arguments, viewer) != CommandLineEnd::Taken) {
    return plan;  // the help screen, or no picture: no palette is taken
  }
  if (!viewer.KcfPath.empty()) {
    // A named palette wins even when own_palette is set.
    plan.Choice = {viewer.KcfPath, PaletteReason::Named};
    // A pattern without * or ?: the extension in any case.
    if (MatchesWildcard(texts::kCelExtension, SplitPath(viewer.KcfPath).Extension)) {
      plan.Notice.push_back("palette file " + viewer.KcfPath +
                            " is a CEL picture, not a KCF palette");
    }
    return plan;
  }
  const std::string own = OwnPaletteFor(viewer.CelPath);
  if (own_palette && !own.empty()) {
    plan.Choice = {own, PaletteReason::Own};
    // A bare name such as "-A.KCF" would be read as an option word; "./-A.KCF" is read as a path.
    // No palette was named, so the appended word becomes KcfPath.
    plan.Arguments.push_back(IsOptionWord(own) ? "./" + own : own);
    plan.Notice.push_back(NoticeLine(plan.Choice));
    return plan;
  }
  plan.Choice = SearchPaletteFor(viewer.CelPath);
  if (plan.Choice.Reason == PaletteReason::GreyRamp) return plan;
  plan.Notice.push_back(NoticeLine(plan.Choice));
  // A non-empty own path here means own_palette was false, so the option is worth naming.
  if (!own.empty() && own != plan.Choice.Path) {
    plan.Notice.push_back(own + " is the picture's own palette; pavo " +
                          std::string(kOwnPaletteOption) + " shows the picture in it");
  }
  return plan;
}

}  // namespace pavo

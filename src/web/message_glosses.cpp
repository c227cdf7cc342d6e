/*
 * Finds a message's English by comparing it with a small table keyed by the viewer's own text
 * constants, so rewording a constant there keeps its match here.
 */
#include "web/message_glosses.h"

#include <utility>

#include "viewer/texts.h"

namespace pavo {

namespace {

constexpr std::pair<std::string_view, std::string_view> kGlosses[] = {
    {texts::kNameCelFile, "Name a CEL file: the picture's name must end in .CEL."},
    {texts::kMonotoneNotice, "No KCF file was found, so the grey ramp is used."},
    {texts::kDriverError, "The graphics driver could not be started."},
    {texts::kKcfNotFound, "The KCF file could not be read."},
    {texts::kCelTooLarge, "The CEL picture is larger than the screen can show."},
    {texts::kCelNotFound,
     "The CEL file could not be read: it is missing, cannot be opened, or ends inside its "
     "header."},
};

}  // namespace

// The result views a string literal, so it stays valid after message is gone.
std::string_view MessageGloss(std::string_view message) {
  for (const auto& [text, gloss] : kGlosses) {
    if (message == text) return gloss;
  }
  return {};
}

}  // namespace pavo

/*
 * Finds a neighbour by searching the directory afresh on each call and placing the current name
 * among the results by binary search; the picture found can then be put into the argument list for
 * the next run.
 */
#include "host/picture_browse.h"

#include <algorithm>

#include "common/host_path.h"
#include "platform/dos.h"
#include "viewer/command_line.h"

namespace pavo {

namespace {

constexpr char kCelPattern[] = "*.CEL";
// Plain files only: no directories, no hidden (dot) files.
constexpr uint8_t kPlainFiles = 0;

}  // namespace

std::optional<std::string> NeighbourPicture(const std::string& cel_path, int step) {
  const std::string directory = SplitPath(cel_path).Directory;
  const std::string name = cel_path.substr(directory.size());
  const FindAllResult found = FindAll(directory + kCelPattern, kPlainFiles);
  if (found.Error != 0) return std::nullopt;
  const std::vector<std::string>& names = found.Names;
  // Both searches need the names in std::string order. Among B.cel, C.CEL and a.CEL, the absent
  // BB.CEL has C.CEL as its upper and lower bound, so the step back gives B.cel.
  if (step > 0) {
    const auto next = std::upper_bound(names.begin(), names.end(), name);
    if (next == names.end()) return std::nullopt;
    return directory + *next;
  }
  const auto first_not_before = std::lower_bound(names.begin(), names.end(), name);
  // Also covers an empty list; std::prev must not be applied to begin().
  if (first_not_before == names.begin()) return std::nullopt;
  return directory + *std::prev(first_not_before);
}

bool HasCelPictureName(const std::string& path) {
  return MatchesWildcard(kCelPattern, SplitHostPath(path).Name);
}

// The list is taken by value, so a caller can move its own in.
std::vector<std::string> ArgumentsForPicture(std::vector<std::string> arguments,
                                             const std::string& picture) {
  const std::string argument = IsOptionWord(picture) ? "./" + picture : picture;
  const auto taken = std::find_if(arguments.begin(), arguments.end(),
                                  [&](const std::string& a) { return !IsOptionWord(a); });
  if (taken != arguments.end()) {
    *taken = argument;
  } else {
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace pavo

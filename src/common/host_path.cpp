/*
 * Cuts a path at its last slash; the parts are views into the caller's text, so that text must
 * outlive them.
 */
#include "common/host_path.h"

namespace pavo {

HostPathParts SplitHostPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string HostDirectory(std::string_view path) {
  const std::string_view prefix = SplitHostPath(path).Prefix;
  if (prefix.empty()) return ".";
  // Cutting the slash off here would leave an empty path.
  if (prefix.size() == 1) return "/";
  return std::string(prefix.substr(0, prefix.size() - 1));
}

}  // namespace pavo

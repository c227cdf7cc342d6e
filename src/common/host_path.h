// Host paths held whole, split only where a name or its directory is needed:
// at the last "/", as the host's file system reads them.
#pragma once

#include <string>
#include <string_view>

namespace pavo {

// The path up to and including its last "/" (empty when there is none), and
// the name after it.
struct HostPathParts {
  std::string_view Prefix;
  std::string_view Name;
};
HostPathParts SplitHostPath(std::string_view path);

// The directory that holds the path's last entry, as a path of its own: "."
// for a bare name, "/" for an entry of the root.
std::string HostDirectory(std::string_view path);

}  // namespace pavo

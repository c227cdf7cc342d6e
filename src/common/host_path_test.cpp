// Host paths split at their last "/".
#include "common/host_path.h"

#include <gtest/gtest.h>

#include <string>

namespace pavo {
namespace {

struct HostPathCase {
  const char* Path;
  const char* Prefix;
  const char* Name;
  const char* Directory;
};

TEST(HostPath, SplitsAtTheLastSlash) {
  // A path that ends in a slash has an empty name, so its directory is the path less that slash.
  // The empty path has no slash and counts as a bare name.
  const HostPathCase cases[] = {
      {"PIC.CEL", "", "PIC.CEL", "."},
      {"/PIC.CEL", "/", "PIC.CEL", "/"},
      {"a/b/PIC.CEL", "a/b/", "PIC.CEL", "a/b"},
      {"/srv/pictures/", "/srv/pictures/", "", "/srv/pictures"},
      {"./.hidden", "./", ".hidden", "."},
      {"", "", "", "."},
  };
  for (const HostPathCase& c : cases) {
    const HostPathParts parts = SplitHostPath(c.Path);
    // The parts are string views, so these compare characters, not pointers.
    EXPECT_EQ(parts.Prefix, c.Prefix) << c.Path;
    EXPECT_EQ(parts.Name, c.Name) << c.Path;
    EXPECT_EQ(HostDirectory(c.Path), c.Directory) << c.Path;
  }
}

}  // namespace
}  // namespace pavo

/*
 * Makes uniquely named scratch directories and removes them with their contents at normal process
 * exit.
 */
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace pavo::fuzz {

namespace {

std::vector<std::string>& Made() {
  static std::vector<std::string> made;
  return made;
}

void RemoveMade() {
  std::error_code ignored;
  for (const std::string& dir : Made()) std::filesystem::remove_all(dir, ignored);
}

}  // namespace

std::string MakeScratchDirectory(const char* kind) {
  std::error_code error;
  std::filesystem::path parent = std::filesystem::temp_directory_path(error);
  if (error) parent = "/tmp";
  std::string pattern = (parent / (std::string("pavo-fuzz-") + kind + "-XXXXXX")).string();
  Check(::mkdtemp(pattern.data()) != nullptr, "scratch directory");
  // The call to Made() builds the static list before the handler is registered; exit undoes the
  // two in reverse order, so the handler still finds the list.
  if (Made().empty()) std::atexit(RemoveMade);
  Made().push_back(pattern);
  return pattern;
}

}  // namespace pavo::fuzz

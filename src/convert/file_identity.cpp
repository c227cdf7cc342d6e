/*
 * Asks the system for the device and inode behind a path or an open descriptor, and searches the
 * recorded inputs for that pair, so that two names of one file compare equal.
 */
#include "convert/file_identity.h"

#include <sys/stat.h>

#include <algorithm>

namespace pavo {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> IdentityOfOpen(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool InputFiles::Contains(const FileIdentity& identity) const {
  return std::find(files_.begin(), files_.end(), identity) != files_.end();
}

bool InputFiles::Holds(const std::string& path) const {
  // Looked up afresh on each call; a path that stat cannot resolve counts as not held.
  const std::optional<FileIdentity> identity = IdentityOf(path);
  return identity && Contains(*identity);
}

}  // namespace pavo

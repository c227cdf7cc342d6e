// Files told apart by device and inode, as the system sees them through any
// links: an output must never be one of the run's inputs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace pavo {

struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file that path names now (links followed); nothing when there is none.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The file open on the descriptor.
std::optional<FileIdentity> IdentityOfOpen(int fd);

// The files the run reads: pictures, images and palettes. Filled before the
// conversions start, read by all of them.
class InputFiles {
 public:
  void Add(const FileIdentity& identity) { files_.push_back(identity); }
  bool Contains(const FileIdentity& identity) const;
  // Whether the file that path names now is one of them.
  bool Holds(const std::string& path) const;

 private:
  std::vector<FileIdentity> files_;
};

}  // namespace pavo

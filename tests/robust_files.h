// Robustness tests' support: the state of every entry under a directory
// (kind, permissions, size, modification and change times, and the bytes of
// a file or the target of a link), to show that a run changed, added and
// left behind nothing.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pavo::testing {

inline uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

// One line for each entry under root, in name order, made from lstat: a link
// is described, not followed. The change time moves on every write, chmod,
// chown or truncation, even one that is undone afterwards.
inline std::vector<std::string> DirectoryState(const std::filesystem::path& root) {
  std::vector<std::string> lines;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::ostringstream line;
    line << it->path().lexically_relative(root).string() << " mode " << std::oct << st.st_mode
         << std::dec << " size " << st.st_size << " mtime " << st.st_mtim.tv_sec << "."
         << st.st_mtim.tv_nsec << " ctime " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      line << (in ? " bytes " + std::to_string(Fnv1a(bytes)) : std::string(" unreadable"));
    } else if (S_ISLNK(st.st_mode)) {
      line << " -> " << std::filesystem::read_symlink(it->path(), error).string();
    }
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace pavo::testing

#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/host_path.h"
#include "common/text_codec.h"

namespace pavo {

namespace {

// The length in bytes of the character that starts at byte i. A valid UTF-8
// sequence is one character; otherwise a Shift-JIS lead byte followed by a
// trail byte is one; every other byte stands alone. Taking only a real trail
// byte keeps a stray high byte (a Latin-1 name, say) from swallowing the "/",
// ":" or "." after it; every Shift-JIS double-byte character still steps whole.
std::size_t CharLength(std::string_view s, std::size_t i) {
  const std::string_view rest = s.substr(i);
  const Utf8Char utf8 = DecodeUtf8(rest);
  if (utf8.Status == Utf8Status::Valid) return utf8.Length;
  const bool pair = rest.size() >= 2 && IsShiftJisLead(static_cast<uint8_t>(rest[0])) &&
                    IsShiftJisTrail(static_cast<uint8_t>(rest[1]));
  return pair ? 2 : 1;
}

// The length of the directory part: up to and including the last separator
// of the given kinds, found by the character scan.
std::size_t DirectoryLength(std::string_view path, std::string_view separators) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
    if (separators.find(path[i]) != std::string_view::npos) end = i + 1;
  }
  return end;
}

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameCharacter(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (FoldCase(a[k]) != FoldCase(b[k])) return false;
  }
  return true;
}

bool IsDirectoryEntry(int dir_fd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat st {};
  if (::fstatat(dir_fd, entry.d_name, &st, 0) != 0) return false;  // a dangling link
  return S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory that holds the path's last entry, as the host names it.
std::string HostParent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return HostDirectory(path);
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::optional<std::size_t> star_p;  // the pattern just after the last "*"
  std::size_t star_n = 0;             // the name where that "*" stopped
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_n = n;
      continue;
    }
    const std::size_t n_len = CharLength(name, n);
    if (p < pattern.size()) {
      const std::size_t p_len = CharLength(pattern, p);
      if (pattern[p] == '?' || SameCharacter(pattern.substr(p, p_len), name.substr(n, n_len))) {
        p += p_len;
        n += n_len;
        continue;
      }
    }
    if (!star_p) return false;
    // Let the last "*" take one character more.
    star_n += CharLength(name, star_n);
    n = star_n;
    p = *star_p;
  }
  // Stars left at the end match nothing as well. The program's own patterns
  // (*.KCF, *.CCB) never end in one; the rule is DOS's whole, for any pattern.
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const std::size_t dir_end = DirectoryLength(path, "\\:/");
  parts.Directory = std::string(path.substr(0, dir_end));

  // The name: up to the first "." after the directory part, its first 8
  // characters (a multi-byte character counts as one and is never cut).
  std::size_t i = dir_end;
  std::size_t name_end = dir_end;
  for (int chars = 0; i < path.size() && path[i] != '.'; ++chars) {
    const std::size_t len = CharLength(path, i);
    if (chars < 8) name_end = i + len;
    i += len;
  }
  parts.Name = std::string(path.substr(dir_end, name_end - dir_end));

  // The extension: from that "." on, its first 4 characters, "." included.
  std::size_t j = i;
  for (int chars = 0; j < path.size() && chars < 4; ++chars) j += CharLength(path, j);
  parts.Extension = std::string(path.substr(i, j - i));
  return parts;
}

FindAllResult FindAll(const std::string& pattern, uint8_t attribute_mask) {
  // The directory part ends at the last "\", ":" or "/", but only "/"
  // divides directories on the host. What lies between the host's last "/"
  // and the last separator belongs to the entry's host name, so that the
  // directory part followed by the reported name is the entry's own path.
  const std::size_t dos_dir = DirectoryLength(pattern, "\\:/");
  const std::size_t host_dir = DirectoryLength(pattern, "/");
  const std::string directory = host_dir == 0 ? std::string(".") : pattern.substr(0, host_dir);
  const std::string prefix = pattern.substr(host_dir, dos_dir - host_dir);
  const std::string_view name_pattern = std::string_view(pattern).substr(dos_dir);

  FindAllResult result;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    result.Error = (errno == EACCES || errno == EPERM) ? kDosAccessDenied : kDosPathNotFound;
    return result;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view host_name = entry->d_name;
    if (host_name == "." || host_name == "..") continue;
    if (host_name.size() <= prefix.size() || host_name.substr(0, prefix.size()) != prefix) {
      continue;
    }
    const std::string_view name = host_name.substr(prefix.size());
    if (!MatchesWildcard(name_pattern, name)) continue;
    // Dot files are the host's hidden files.
    if (host_name[0] == '.' && (attribute_mask & kAttrHidden) == 0) continue;
    if ((attribute_mask & kAttrDirectory) == 0 && IsDirectoryEntry(::dirfd(dir), *entry)) continue;
    result.Names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(result.Names.begin(), result.Names.end());
  if (result.Names.empty()) result.Error = kDosFileNotFound;
  return result;
}

FindResult FindFirst(const std::string& pattern, uint8_t attribute_mask) {
  FindAllResult all = FindAll(pattern, attribute_mask);
  FindResult result;
  result.Error = all.Error;
  if (all.Error == 0) result.Name = std::move(all.Names.front());
  return result;
}

uint8_t OpenForReading(const std::string& path, DosFile& file) {
  file.Fd = -1;
  file.ReadError = 0;
  file.HostError = 0;
  file.AheadFrom = file.AheadTo = 0;
  // What is not a regular file is never opened: opening a FIFO lets a writer
  // waiting on it go on, opening a device can act on the device.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) return kDosAccessDenied;
  // Non-blocking so that a FIFO put in its place since cannot hold the open;
  // no controlling terminal from a device.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
        return IsDirectory(HostParent(path)) ? kDosFileNotFound : kDosPathNotFound;
      case ENOTDIR:
      case ELOOP:
      case ENAMETOOLONG:
        return kDosPathNotFound;
      default:
        return kDosAccessDenied;
    }
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.Fd = fd;
  return 0;
}

namespace {

constexpr uint32_t kAheadBytes = 32768;

ssize_t ReadOfTheHost(int fd, void* buffer, std::size_t count) {
  return ::read(fd, buffer, count);
}

HostRead host_read = ReadOfTheHost;

// Reads the next block ahead; the bytes it got, 0 at the end of the file, -1
// when the read failed.
ssize_t ReadAhead(DosFile& file) {
  // Not cleared: every byte handed out was read into it first.
  if (file.Ahead == nullptr) file.Ahead.reset(new uint8_t[kAheadBytes]);
  file.AheadFrom = file.AheadTo = 0;
  for (;;) {
    const ssize_t got = host_read(file.Fd, file.Ahead.get(), kAheadBytes);
    if (got >= 0) {
      file.AheadTo = static_cast<uint32_t>(got);
      return got;
    }
    if (errno != EINTR) {
      file.HostError = errno;
      return -1;
    }
  }
}

}  // namespace

void SetHostRead(HostRead read) {
  host_read = read != nullptr ? read : ReadOfTheHost;
}

uint8_t ReadOneByte(DosFile& file, uint8_t& byte) {
  constexpr uint8_t kInvalidHandle = 6;
  if (file.Fd < 0) return kInvalidHandle;
  if (file.AheadFrom == file.AheadTo) {
    const ssize_t got = ReadAhead(file);
    if (got == 0) return kReadPastEnd;
    if (got < 0) return kDosAccessDenied;
  }
  byte = file.Ahead[file.AheadFrom++];
  return 0;
}

uint16_t ReadFromHandle(DosFile& file, void* buffer, uint16_t count) {
  if (file.Fd < 0) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    if (file.AheadFrom == file.AheadTo) {
      const ssize_t got = ReadAhead(file);
      if (got < 0) file.ReadError = kDosAccessDenied;
      if (got <= 0) break;
    }
    const uint32_t take = std::min<uint32_t>(count - done, file.AheadTo - file.AheadFrom);
    std::memcpy(bytes + done, file.Ahead.get() + file.AheadFrom, take);
    file.AheadFrom += take;
    done = static_cast<uint16_t>(done + take);
  }
  return done;
}

uint8_t SeekFile(DosFile& file, uint32_t offset) {
  constexpr uint8_t kInvalidHandle = 6;
  if (file.Fd < 0) return kInvalidHandle;
  return ::lseek(file.Fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? kDosAccessDenied : 0;
}

uint8_t CloseFile(DosFile& file) {
  constexpr uint8_t kInvalidHandle = 6;
  if (file.Fd < 0) return kInvalidHandle;
  const int fd = file.Fd;
  file.Fd = -1;
  file.Ahead.reset();
  file.AheadFrom = file.AheadTo = 0;
  // After close the descriptor is gone whatever close reports (EINTR too).
  return ::close(fd) == 0 || errno == EINTR ? 0 : kDosAccessDenied;
}

DosFile::~DosFile() {
  if (Fd >= 0) ::close(Fd);
}

void* HeapAllocate(Machine& machine, std::size_t bytes) {
  if (bytes > machine.Dos.HeapFreeBytes) ExitProcess(machine, kExitHeapOverflow);
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) ExitProcess(machine, kExitHeapOverflow);
  machine.Dos.HeapFreeBytes -= bytes;
  return block;
}

void HeapRelease(Machine& machine, void* block, std::size_t bytes) {
  if (block == nullptr) return;
  std::free(block);
  machine.Dos.HeapFreeBytes += bytes;
}

}  // namespace pavo

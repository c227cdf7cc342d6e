// DOS services on the host: the directory search, the path split, files
// opened for reading only, the heap. Error numbers are DOS's: 2 file not
// found, 3 path not found, 5 access denied.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_codes.h"
#include "platform/machine.h"

namespace pavo {

inline constexpr uint8_t kDosFileNotFound = 2;
inline constexpr uint8_t kDosPathNotFound = 3;
inline constexpr uint8_t kDosAccessDenied = 5;
inline constexpr uint8_t kReadPastEnd = 100;  // a read that found the end of the file

// Attribute bits of directory entries.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

struct FindResult {
  uint8_t Error = 0;  // 0 when found
  std::string Name;   // the entry's name as the directory holds it
};

// The first entry matching the pattern (a directory part followed by a name
// with * and ?), letters matched without regard to case, every kind of entry
// the mask allows, never "." or "..", the first in byte order of the names.
// Directories need mask bit 10h; the host's dot files count as hidden and
// need bit 02h; every other kind of entry is taken. The directory part
// followed by the reported name is the entry's path (a part that ends in "\"
// or ":" is, on the host, the start of the entry's name). 2 when nothing
// matches, 3 when the directory is missing or not a directory.
FindResult FindFirst(const std::string& pattern, uint8_t attribute_mask);

// Every entry that FindFirst would consider, in byte order of the names (so
// the first is the one FindFirst reports). Error as FindFirst's.
struct FindAllResult {
  uint8_t Error = 0;
  std::vector<std::string> Names;
};
FindAllResult FindAll(const std::string& pattern, uint8_t attribute_mask);

// The whole name against the pattern, as the directory search matches: "*"
// any run of characters, "?" one character (a multi-byte character is one),
// ASCII letters without regard to case.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// A path divided into directory part (up to and including the last "\", ":"
// or "/"), name (cut to 8 characters) and extension (from the first "." after
// the directory part, cut to 4 characters). A multi-byte character (valid
// UTF-8 sequence, or a Shift-JIS lead byte with its trail byte) is one
// character, so a trail byte 5Ch never splits the path. The cuts count
// characters as the scan walks them and never cut one in two. A high byte
// that starts neither a valid UTF-8 sequence nor a Shift-JIS pair (a lead
// byte and a trail byte 40h-7Eh or 80h-FCh) is a character of its own.
struct PathParts {
  std::string Directory;
  std::string Name;
  std::string Extension;
};
PathParts SplitPath(std::string_view path);

// A file open for reading only. Only regular files are opened.
// DOS closes every handle a process still holds when it ends; here the handle
// closes itself when the process ends (ProcessExit unwinds) with it open.
struct DosFile {
  int Fd = -1;
  // The DOS error number of the last read that failed (DOS's carry flag and
  // AX after function 3Fh), 0 while none has.
  uint8_t ReadError = 0;
  // The host's errno of the last read that failed, for messages in the
  // system's own words ("Input/output error"); 0 while none has.
  int HostError = 0;
  // Bytes read ahead and not yet handed out: the host file is read in large
  // blocks, however small the program's reads are.
  std::unique_ptr<uint8_t[]> Ahead;
  uint32_t AheadFrom = 0, AheadTo = 0;

  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile();
};

// 0, or 2 (no such entry in an existing directory), 3 (a directory of the
// path is missing or not a directory), 5 (permission denied, the path names a
// directory or anything else that is not a regular file).
uint8_t OpenForReading(const std::string& path, DosFile& file);
// The host's read that every DOS file read comes down to: read(2). Tests put
// one in its place that fails part of the way into a file, as a disk does at
// a bad sector (nullptr puts read(2) back).
using HostRead = ssize_t (*)(int fd, void* buffer, std::size_t count);
void SetHostRead(HostRead read);
// One byte; 0, kReadPastEnd at the end of the file, or a DOS error number.
uint8_t ReadOneByte(DosFile& file, uint8_t& byte);
// DOS function 3Fh: reads up to count bytes, returns the count actually read.
// A read that fails (not the end of the file) sets file.ReadError.
uint16_t ReadFromHandle(DosFile& file, void* buffer, uint16_t count);
// DOS function 42h from the start of the file: the next read begins at
// offset. 0 or a DOS error number.
uint8_t SeekFile(DosFile& file, uint32_t offset);
// 0 or a DOS error number.
uint8_t CloseFile(DosFile& file);

// A heap block; a block the heap cannot supply ends the process with the
// run time's heap-overflow exit code, kExitHeapOverflow.
void* HeapAllocate(Machine& machine, std::size_t bytes);
void HeapRelease(Machine& machine, void* block, std::size_t bytes);

}  // namespace pavo

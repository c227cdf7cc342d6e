// Output files that destroy nothing and leave nothing half written.
//
// An output is written into a file without a name in the directory where it
// is to go (O_TMPFILE), so that a run killed at any moment leaves nothing
// behind, and is given its name only once it is whole:
//   - a name that holds nothing is taken without replacing anything, so a
//     file that appeared under it in the meantime is never lost;
//   - a name that holds a file is taken over only when the caller's rule
//     allows it, judged on that very file when the output is put in place,
//     and never when it is one of the run's inputs (the same device and
//     inode, also through hard or symbolic links);
//   - otherwise the output goes under the next free one of the caller's other
//     names (OutputRules::OtherName), created exclusively, or nowhere;
//   - a caller that made the file itself and reads the output back through
//     its own descriptor (a thumbnail service's placeholder) has it written
//     into that very file instead (OutputRules::IntoPlaceholder): truncated,
//     written whole from the finished output, and synced.
// Where the file system has no unnamed files, the output is written under an
// exclusively created random name of bounded length beside the target
// (".pavo-" and ten letters), removed on every failure.
//
// A process that ends on a signal first removes the temporary names of every
// output not yet placed (RemoveTemporaryNames, from a thread that waits for
// the signal): the names are made, changed and removed only while the lock
// of output names is held, so that the removal sees each output either
// before or after a step, never in the middle of one. Outputs that belong
// together (a picture and its palette) are placed under one HoldOutputNames,
// so a signal finds all of them placed or none.
//
// Errors are the cause as the system reports it ("No space left on device",
// "File too large", "Permission denied"), for the caller to put after the
// name: SIGXFSZ is ignored from the first Create on, so that a file beyond
// the size limit (ulimit -f) is a failed write instead of the end of the
// process.
//
// Use:
//   OutputFile out;
//   OutputRules rules{.Inputs = IdentitiesOf(input_paths),
//                     .MayReplace = IsWholePngFile, .Replaceable = "a PNG file"};
//   Placed placed;
//   std::string error;
//   if (!out.Create(path, error)) ...;
//   out.Write(bytes, size);  // ... and more; Place reports a failed write
//   switch (out.Place(rules, placed, error)) ...
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pavo {

// A file as the file system knows it. Two names of one file (hard links, a
// symbolic link and what it leads to) have the same identity.
struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of what path leads to, through symbolic links; nothing when
// it leads nowhere.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The identities of those paths that lead to something.
std::vector<FileIdentity> IdentitiesOf(const std::vector<std::string>& paths);

// What an output may take the place of, and where else it may go.
struct OutputRules {
  // Never replaced, whatever MayReplace says: the files the run reads.
  std::vector<FileIdentity> Inputs;
  // Whether the regular file that holds the name may be replaced; it is given
  // a descriptor of that file open for reading (read it with pread). Empty:
  // an existing file is never replaced. Symbolic links, directories and
  // other kinds of entries are never replaced.
  std::function<bool(int fd)> MayReplace;
  // What MayReplace accepts, for messages: "a PNG file" gives "exists and is
  // not a PNG file".
  std::string Replaceable = "a file that may be replaced";
  // The names tried in turn, from attempt 2 on, when the name asked for
  // holds something that may not be replaced (NumberedName, say). Empty: the
  // output goes nowhere else.
  std::function<std::string(int attempt)> OtherName;
  // A regular file under the name that MayReplace accepts is written into
  // (truncated, written, synced) rather than replaced by another file, so
  // that whoever holds it open reads the output through that descriptor.
  bool IntoPlaceholder = false;
};

// Why an output may not go under path as things stand, as the end of a
// sentence that begins with the path: "is a file this run reads", "is a
// directory", "is a symbolic link", "is not a regular file", "exists and is
// not a PNG file", or the system's cause when it cannot be looked at. Empty
// when nothing is there or the file there may be replaced.
std::string NameProblem(const std::string& path, const OutputRules& rules);

// path with "-N" before the extension of its last component:
// ("out/shot.png", 2) gives "out/shot-2.png", ("notes", 3) "notes-3".
std::string NumberedName(const std::string& path, int n);

// The lock of output names, held while outputs that belong together are
// placed; the same thread may place them under it.
std::unique_lock<std::recursive_mutex> HoldOutputNames();

// Removes the temporary name of every output of the process that has one,
// and keeps the lock of output names from then on: for a process about to
// end on a signal.
void RemoveTemporaryNames();

// How Place ended.
enum class PlaceResult {
  AsAsked,    // the output has the name asked for
  OtherName,  // that name holds what may not be replaced: the output has another
  Refused,    // that name holds what may not be replaced, and there is no other
  Failed,     // the output could not be written or named
};

// Where Place put the output.
struct Placed {
  std::string Path;     // the name it has
  std::string Refused;  // OtherName and Refused: NameProblem of the name asked for
};

// How the output is kept until it is named: unnamed (where the file system
// cannot, Create falls back to a random name), or under a random name from
// the start (for tests of that fallback).
enum class TemporaryKind { Unnamed, RandomName };

class OutputFile {
 public:
  explicit OutputFile(TemporaryKind kind = TemporaryKind::Unnamed);
  // An output that was not put in place is discarded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the output for path, without a name yet, in path's directory.
  // False with the cause in error (the directory is missing, not writable).
  bool Create(const std::string& path, std::string& error);
  // Creates an output that Place copies, whole, to fd (standard output):
  // nothing reaches fd unless the output is complete.
  bool CreateForStream(int fd, std::string& error);
  // The modification time the output is given when it is placed.
  void KeepModificationTime(const timespec& time) { modified_ = time; }

  // Appends bytes, through a buffer. False once a write has failed; Place
  // then reports its cause.
  bool Write(const void* data, std::size_t size);
  // The errno of the write that failed; 0 while none has.
  int WriteErrno() const { return write_errno_; }

  // Writes what is buffered and gives the output its name by the rules,
  // with placed filled in. When it Failed, error has the cause (a failed
  // write included); when it Failed or was Refused, nothing of the output
  // remains and every name is as it was.
  PlaceResult Place(const OutputRules& rules, Placed& placed, std::string& error);

  // Gives the output up: nothing of it remains.
  void Discard();

 private:
  friend void RemoveTemporaryNames();

  bool Flush();
  // Copies a stream's output to its descriptor; 0 or errno.
  int CopyToStream();
  // Gives an unnamed output the random name beside the target; 0 or errno.
  int NameTemporarily();
  // Puts the output under name when it holds nothing; EEXIST when it does.
  int TakeFreeName(const std::string& name);
  // Puts the output in place of the file under name, which was judged on
  // its descriptor as checked. EAGAIN when another file stands there now.
  int TakeOver(const std::string& name, const FileIdentity& checked);
  // Copies the output into the file under name, which was judged as
  // checked. EAGAIN when another file stands there now.
  int WriteInto(const std::string& name, const FileIdentity& checked);

  TemporaryKind kind_;
  int fd_ = -1;
  std::string path_;       // the name asked for
  std::string directory_;  // where the output is made
  std::string temporary_;  // its temporary name; empty while it has none
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t buffered_ = 0;
  int write_errno_ = 0;  // the first failed write's error
  int stream_ = -1;      // CreateForStream: where Place copies the output
  std::optional<timespec> modified_;
};

}  // namespace pavo
